// Save folders by kind and setting, per-ROM names, and hostile ROM paths.
#include "engine/files/save_paths.h"
#include "engine/settings/settings_block.h"

#include <gtest/gtest.h>
#include <memory>

namespace vorlan::engine {
namespace {

std::unique_ptr<SettingsBlock> Settings() {
    auto settings = std::make_unique<SettingsBlock>();
    ApplyDefaults(*settings, u"C:\\vorlan\\");
    CopySettingsText(settings->last_dir, u"C:\\roms\\");
    CopySettingsText(settings->load_rom[0], u"C:\\roms\\game.sfc");
    CopySettingsText(settings->save_dir, u"D:\\common");
    CopySettingsText(settings->save_sram_dir, u"sram\\");
    CopySettingsText(settings->save_state_dir, u".\\save\\");
    CopySettingsText(settings->save_spc_dir, u"E:\\spc\\");
    return settings;
}

TEST(SavePaths, ChoosesTheFolderByKindAndSettings) {
    struct Case {
        const char* name;
        int common, rom_dir, sram_to_rom, state_to_rom, spc_to_rom;
        const char16_t* folders[5]; // kinds 0, 1, 2, 3 and 7
    };
    const Case cases[] = {
        {"common folder",
         1,
         0,
         1,
         1,
         1,
         {u"D:\\common\\", u"D:\\common\\", u"D:\\common\\", u"D:\\common\\", u"D:\\common\\"}},
        {"common, beside the ROM",
         1,
         1,
         0,
         0,
         0,
         {u"C:\\roms\\", u"C:\\roms\\", u"C:\\roms\\", u"C:\\roms\\", u"C:\\roms\\"}},
        {"per kind",
         0,
         1,
         0,
         0,
         0,
         {u"C:\\vorlan\\sram\\", u"C:\\vorlan\\save\\", u"E:\\spc\\", u"C:\\vorlan\\sram\\",
          u"C:\\vorlan\\sram\\"}},
        {"per kind, save RAM beside the ROM",
         0,
         0,
         1,
         0,
         0,
         {u"C:\\roms\\", u"C:\\vorlan\\save\\", u"E:\\spc\\", u"C:\\roms\\", u"C:\\roms\\"}},
        {"per kind, states beside the ROM",
         0,
         0,
         0,
         1,
         0,
         {u"C:\\vorlan\\sram\\", u"C:\\roms\\", u"E:\\spc\\", u"C:\\vorlan\\sram\\",
          u"C:\\vorlan\\sram\\"}},
        {"per kind, SPC beside the ROM",
         0,
         0,
         0,
         0,
         1,
         {u"C:\\vorlan\\sram\\", u"C:\\vorlan\\save\\", u"C:\\roms\\", u"C:\\vorlan\\sram\\",
          u"C:\\vorlan\\sram\\"}},
    };
    const std::int32_t kinds[5] = {0, 1, 2, 3, 7};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = Settings();
        settings->save_common_dir = c.common;
        settings->save_rom_dir = c.rom_dir;
        settings->save_sram_to_rom_dir = c.sram_to_rom;
        settings->save_state_to_rom_dir = c.state_to_rom;
        settings->save_spc_to_rom_dir = c.spc_to_rom;
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(SaveDirectory(*settings, settings->last_dir, kinds[k]), c.folders[k])
                << "kind " << kinds[k];
    }
}

TEST(SavePaths, AppendsABackslashOnlyPastOneCharacter) {
    auto settings = Settings();
    CopySettingsText(settings->save_dir, u"\\");
    EXPECT_EQ(SaveDirectory(*settings, settings->last_dir, 0), u"\\");
    CopySettingsText(settings->save_dir, u"D:");
    EXPECT_EQ(SaveDirectory(*settings, settings->last_dir, 0), u"D:\\");
    CopySettingsText(settings->save_dir, u"s");
    EXPECT_EQ(SaveDirectory(*settings, settings->last_dir, 0), u"C:\\vorlan\\s\\");
}

TEST(SavePaths, NamesEveryKindAfterTheRom) {
    struct Case {
        const char16_t* rom;
        const char16_t* extension;
        const char16_t* name;
    };
    const Case cases[] = {
        {u"C:\\roms\\game.sfc", u"srm", u"game.srm"},
        {u"C:\\roms\\game.sfc", u"rtc", u"game.rtc"},
        {u"C:\\roms\\game.sfc", u"sv3", u"game.sv3"},
        {u"C:\\roms\\game.sfc", u"s42.svx", u"game.s42.svx"},
        {u"C:\\roms\\game.sfc", u"r00.svx", u"game.r00.svx"},
        {u"C:\\roms\\game.sfc", u"000.spc", u"game.000.spc"},
        {u"C:\\roms\\game", u"srm", u"game.srm"},
        {u"C:\\roms\\a.b.sfc", u"srm", u"a.b.srm"},
        {u"C:\\r.d\\game", u"srm", u"game.srm"},
        // Hostile forms: the name is always the last component, or none.
        {u"C:\\roms/../../x.sfc", u"srm", u"x.srm"},
        {u"C:\\roms\\sub\\", u"srm", u"sub.srm"},
        {u"C:x.sfc", u"srm", u"x.srm"},
        {u"C:\\roms\\game.sfc:stream", u"srm", u"stream.srm"},
        {u"..", u"srm", u""},
        {u"C:\\roms\\..", u"srm", u""},
        {u"C:\\roms/.", u"srm", u""},
        {u"C:\\", u"srm", u"C.srm"}, // a drive root: still a name inside the folder
        {u"", u"srm", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PerRomFileName(c.rom, c.extension), c.name)
            << std::string(c.rom, c.rom + std::char_traits<char16_t>::length(c.rom)).c_str();
}

TEST(SavePaths, BuildsTheBatteryPathsOrNone) {
    auto settings = Settings();
    settings->save_common_dir = 1;
    EXPECT_EQ(
        SaveFilePath(*settings, settings->load_rom[0], settings->last_dir, BatteryExtension(0), 0),
        u"D:\\common\\game.srm");
    EXPECT_EQ(
        SaveFilePath(*settings, settings->load_rom[0], settings->last_dir, BatteryExtension(1), 1),
        u"D:\\common\\game.st0");
    EXPECT_EQ(
        SaveFilePath(*settings, settings->load_rom[0], settings->last_dir, BatteryExtension(2), 2),
        u"D:\\common\\game.spc");
    EXPECT_EQ(
        SaveFilePath(*settings, settings->load_rom[0], settings->last_dir, BatteryExtension(3), 3),
        u"D:\\common\\game.rtc");
    EXPECT_EQ(
        SaveFilePath(*settings, settings->load_rom[0], settings->last_dir, BatteryExtension(9), 9),
        u"D:\\common\\game.srm");
    CopySettingsText(settings->load_rom[0], u"C:\\roms\\..");
    EXPECT_EQ(SaveFilePath(*settings, settings->load_rom[0], settings->last_dir, u"srm", 0), u"");
}

TEST(SavePaths, PutsTheBaseUnitDataBesideItsRomOrInTheSaveFolder) {
    auto settings = Settings();
    CopySettingsText(settings->rom_name, u"F:\\bios\\base.sfc");
    EXPECT_EQ(BsxDataFilePath(*settings), u"D:\\common\\base.srm");
    settings->save_rom_dir = 1;
    EXPECT_EQ(BsxDataFilePath(*settings), u"F:\\bios\\base.srm");
}

} // namespace
} // namespace vorlan::engine
