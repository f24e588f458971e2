// The game-file manager driven through the engine: the session's settings copy, the files
// that the save commands write, and save RAM that the memory viewer changed.
#include "core/cartridge/cartridge_image.h"
#include "engine/engine.h"
#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "tests/engine/engine_rig.h"
#include "tests/support/counter_rom.h"
#include "tests/support/native_game_file_system.h"
#include "tests/support/synthetic_rom.h"
#include "tests/support/watchdog.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace vorlan::engine {
namespace {

using namespace platform::result;

// The user interface's settings copy, taken while game A ran and written back after game B
// loaded, still names A: saving must still write B's save RAM to B's file and leave A's alone.
TEST(GameFilesThroughTheEngine, AStaleSettingsCopyNeverWritesIntoTheOtherGamesFile) {
    tests::Watchdog watchdog;
    tests::NativeGameFileSystem files;
    const std::vector<std::uint8_t> rom = tests::MakeRom({.sram_code = 1});
    files.PutFile(u"C:\\roms\\a.sfc", std::string(rom.begin(), rom.end()));
    files.PutFile(u"C:\\roms\\b.sfc", std::string(rom.begin(), rom.end()));
    files.PutFile(u"C:\\vorlan\\save\\a.srm", std::string(2048, '\xAA'));
    tests::TestEnvironment environment;
    environment.game_file_system = &files;
    Engine* engine = nullptr;
    ASSERT_EQ(platform::CreateComObject(&engine, environment), Ok);
    const EngineInit init{};
    ASSERT_EQ(engine->Initialize(&init), Ok);

    ASSERT_EQ(engine->LoadRom(u"C:\\roms\\a.sfc"), Ok);
    ASSERT_EQ(engine->SaveSram(), Ok);
    const std::string a_before = files.FileText(u"C:\\vorlan\\save\\a.srm");
    EXPECT_EQ(a_before, std::string(2048, '\xAA'));
    auto copy = std::make_unique<SettingsBlock>();
    ASSERT_EQ(engine->TransferSettings(copy.get(), 0), Ok);
    ASSERT_EQ(std::u16string(copy->load_rom[0]), u"C:\\roms\\a.sfc");

    ASSERT_EQ(engine->LoadRom(u"C:\\roms\\b.sfc"), Ok);
    ASSERT_EQ(engine->TransferSettings(copy.get(), 1), Ok);
    ASSERT_EQ(engine->SaveSram(), Ok);
    EXPECT_EQ(engine->Release(), 0u);

    EXPECT_EQ(files.FileText(u"C:\\vorlan\\save\\b.srm"), std::string(2048, '\xFF'));
    EXPECT_EQ(files.FileText(u"C:\\vorlan\\save\\a.srm"), a_before);
}

// An S-RTC game with 2 KB of save RAM: it has a save RAM file and a clock file.
std::string ClockGame() {
    std::vector<std::uint8_t> rom =
        tests::MakeRom({.size = 0x10000, .hirom = true, .sram_code = 1});
    const char title[] = "DAIKAIJYUMONOGATARI2 ";
    std::copy(title, title + 21, rom.begin() + 0xFFC0);
    rom[0xFFD5] = 0x35;
    return std::string(rom.begin(), rom.end());
}

struct EngineRig {
    EngineRig() {
        files.PutFile(u"C:\\vorlan\\save\\.keep", "");
        environment.game_file_system = &files;
        EXPECT_EQ(platform::CreateComObject(&engine, environment), Ok);
        const EngineInit init{};
        EXPECT_EQ(engine->Initialize(&init), Ok);
        auto block = std::make_unique<SettingsBlock>();
        EXPECT_EQ(engine->TransferSettings(block.get(), 0), Ok);
        block->save_state_save_last = true; // leaving a game writes its last state too
        EXPECT_EQ(engine->TransferSettings(block.get(), 1), Ok);
    }
    // Every file of the save folder with its bytes.
    std::map<std::string, std::string> SaveFolder() const {
        std::map<std::string, std::string> all;
        for (const std::string& name : files.FolderNames(u"C:\\vorlan\\save")) {
            all[name] =
                files.FileText(u"C:\\vorlan\\save\\" + std::u16string(name.begin(), name.end()));
        }
        return all;
    }
    // The first byte of the running game's save RAM, changed while the emulation is paused.
    void ChangeSaveRam(std::uint8_t value) {
        EXPECT_EQ(engine->Pause(), Ok);
        EXPECT_EQ(engine->IsRomLoaded(), Ok); // the pause has run
        environment.machine->Cartridge()->Sram()[0] = value;
    }
    std::u16string BatteryPath() {
        char16_t path[256] = {u'#'};
        EXPECT_EQ(engine->GetBatteryFilePath(path, 256, 0), Ok);
        return path;
    }

    tests::Watchdog watchdog;
    tests::NativeGameFileSystem files;
    tests::TestEnvironment environment;
    Engine* engine = nullptr;
};

// A file the cartridge reader refuses, opened while a game runs: the running game's files are
// written before the attempt, and afterwards nothing of either game is written on its behalf,
// whatever comes next (a release, another load, the exit); the engine holds no ROM and names
// no battery file.
TEST(GameFilesThroughTheEngine, ARefusedRomCostsNoGameItsSave) {
    EngineRig rig;
    rig.files.PutFile(u"C:\\roms\\game.sfc", ClockGame());
    std::string text(1000, ' ');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + (i * 7919) % 26);
    rig.files.PutFile(u"C:\\roms\\text.sfc", text);
    for (const char* extension : {"srm", "rtc", "r00.svx"})
        rig.files.PutFile(u"C:\\vorlan\\save\\text." +
                              std::u16string(extension, extension + std::strlen(extension)),
                          std::string("the refused file's own ") + extension);
    rig.files.PutFile(u"C:\\roms\\other.sfc", ClockGame());

    ASSERT_EQ(rig.engine->LoadRom(u"C:\\roms\\game.sfc"), Ok);
    rig.ChangeSaveRam(0x5C);
    EXPECT_EQ(rig.engine->LoadRom(u"C:\\roms\\text.sfc"), Fail);
    const std::map<std::string, std::string> after_attempt = rig.SaveFolder();
    ASSERT_EQ(after_attempt.count("game.srm"), 1u) << "written before the attempt";
    EXPECT_EQ(after_attempt.at("game.srm")[0], '\x5C');
    EXPECT_EQ(after_attempt.count("game.rtc"), 1u);
    EXPECT_EQ(after_attempt.count("game.r00.svx"), 1u);
    EXPECT_EQ(after_attempt.at("text.srm"), "the refused file's own srm");

    EXPECT_EQ(rig.engine->IsRomLoaded(), Fail);
    EXPECT_EQ(rig.BatteryPath(), u"");
    char16_t name[32] = {u'#'};
    EXPECT_EQ(rig.engine->GetRomName(name, 32), Ok);
    EXPECT_EQ(std::u16string(name), u"");
    auto block = std::make_unique<SettingsBlock>();
    ASSERT_EQ(rig.engine->TransferSettings(block.get(), 0), Ok);
    EXPECT_EQ(std::u16string(block->load_rom[0]), u"C:\\roms\\game.sfc")
        << "the refused file does not enter the recent list";

    EXPECT_EQ(rig.engine->ReleaseRom(), Ok);
    EXPECT_EQ(rig.SaveFolder(), after_attempt) << "release";
    EXPECT_EQ(rig.engine->LoadRom(u"C:\\roms\\text.sfc"), Fail);
    EXPECT_EQ(rig.SaveFolder(), after_attempt) << "the refused load once more";
    EXPECT_EQ(rig.engine->LoadRom(u"C:\\roms\\other.sfc"), Ok);
    EXPECT_EQ(rig.SaveFolder(), after_attempt) << "another game";
    EXPECT_EQ(rig.engine->Release(), 0u);
    std::map<std::string, std::string> after_exit = rig.SaveFolder();
    for (const char* other : {"other.srm", "other.rtc", "other.r00.svx"})
        EXPECT_EQ(after_exit.erase(other), 1u) << other << ": the exit saves the other game";
    EXPECT_EQ(after_exit, after_attempt) << "exit";
}

// A release whose save cannot be written keeps the game, as the load does: no ROM is loaded
// afterwards, but the next release writes the save once the volume takes it.
TEST(GameFilesThroughTheEngine, AReleaseWhoseSaveFailsKeepsTheGameForTheNextWrite) {
    EngineRig rig;
    rig.files.PutFile(u"C:\\roms\\game.sfc", ClockGame());
    ASSERT_EQ(rig.engine->LoadRom(u"C:\\roms\\game.sfc"), Ok);
    rig.ChangeSaveRam(0x5C);
    rig.files.faults.volume_free_bytes = 0;
    EXPECT_EQ(rig.engine->ReleaseRom(), Ok);
    EXPECT_EQ(rig.engine->IsRomLoaded(), Fail);
    EXPECT_EQ(rig.SaveFolder().count("game.srm"), 0u);
    rig.files.faults = {};
    EXPECT_EQ(rig.engine->ReleaseRom(), Ok);
    ASSERT_EQ(rig.SaveFolder().count("game.srm"), 1u);
    EXPECT_EQ(rig.SaveFolder().at("game.srm")[0], '\x5C');
    EXPECT_EQ(rig.engine->Release(), 0u);
}

// A load stopped because the running game's save cannot be written leaves that game as it was:
// loaded and running, and the periodic save-RAM write still reaches it.
TEST(GameFilesThroughTheEngine, ALoadStoppedByTheRunningGamesSaveLeavesThatGameRunning) {
    EngineRig rig;
    const std::vector<std::uint8_t> counter = tests::CounterRom(1);
    rig.files.PutFile(u"C:\\roms\\game.sfc", std::string(counter.begin(), counter.end()));
    rig.files.PutFile(u"C:\\roms\\other.sfc", ClockGame());
    ASSERT_EQ(rig.engine->LoadRom(u"C:\\roms\\game.sfc"), Ok);
    rig.files.faults.fail_writes_containing = u"game.srm";
    EXPECT_EQ(rig.engine->LoadRom(u"C:\\roms\\other.sfc"), Fail);
    rig.files.faults = {};

    EXPECT_EQ(rig.engine->IsRomLoaded(), Ok);
    EXPECT_EQ(rig.engine->IsRunning(), Ok);
    EXPECT_EQ(rig.BatteryPath(), u"C:\\vorlan\\save\\game.srm");
    const auto frames = [&] { return rig.environment.machine->frames.load(); };
    const std::uint64_t stopped_at = frames();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (frames() < stopped_at + 3 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(frames(), stopped_at + 3) << "the game goes on running";
    // The game counts its frames into its save RAM.
    rig.ChangeSaveRam(0x5C);
    EXPECT_EQ(rig.engine->SaveSram(), Ok) << "the periodic write";
    ASSERT_EQ(rig.SaveFolder().count("game.srm"), 1u);
    EXPECT_EQ(rig.SaveFolder().at("game.srm")[0], '\x5C');
    EXPECT_EQ(rig.engine->Release(), 0u);
}

// The engine changes controller_type (a load returns it to the joypad) and windowing (a screen
// switch) itself: a copy taken out before such a change keeps the engine's value when it is
// written back, while its own changes, and every change of a copy taken out afterwards, stand.
TEST(GameFilesThroughTheEngine, AStaleCopyKeepsTheEnginesControllerAndScreen) {
    EngineRig rig;
    rig.files.PutFile(u"C:\\roms\\game.sfc", ClockGame());
    auto stale = std::make_unique<SettingsBlock>();
    ASSERT_EQ(rig.engine->TransferSettings(stale.get(), 0), Ok);
    ASSERT_TRUE(stale->reset_controller_type);
    const bool windowing = stale->renderer.windowing;
    stale->controller_type = 1; // the mouse, chosen by the user
    ASSERT_EQ(rig.engine->TransferSettings(stale.get(), 1), Ok);
    ASSERT_EQ(rig.engine->TransferSettings(stale.get(), 0), Ok);
    ASSERT_EQ(stale->controller_type, 1);

    ASSERT_EQ(rig.engine->LoadRom(u"C:\\roms\\game.sfc"), Ok);
    ASSERT_EQ(rig.engine->SwitchScreen(0), Ok);
    CopySettingsText(stale->save_dir, u"D:\\saves\\");
    ASSERT_EQ(rig.engine->TransferSettings(stale.get(), 1), Ok);
    auto now = std::make_unique<SettingsBlock>();
    ASSERT_EQ(rig.engine->TransferSettings(now.get(), 0), Ok);
    EXPECT_EQ(now->controller_type, 0) << "the load's joypad stays";
    EXPECT_EQ(now->renderer.windowing, !windowing) << "the switched screen stays";
    EXPECT_EQ(std::u16string(now->save_dir), u"D:\\saves\\") << "the copy's own change";

    now->controller_type = 2;
    now->renderer.windowing = windowing;
    ASSERT_EQ(rig.engine->TransferSettings(now.get(), 1), Ok);
    ASSERT_EQ(rig.engine->TransferSettings(stale.get(), 0), Ok);
    EXPECT_EQ(stale->controller_type, 2) << "a copy taken after the load changes it";
    EXPECT_EQ(stale->renderer.windowing, windowing);
    EXPECT_EQ(rig.engine->Release(), 0u);
}

// The memory viewer's road through the engine's memory interface: a game's save RAM shown, a
// byte typed over it, and that byte in the battery file the next save writes.
TEST(GameFilesThroughTheEngine, TheViewerShowsSaveRamAndWhatItTypesThereIsSaved) {
    EngineRig rig;
    const std::vector<std::uint8_t> rom = tests::MakeRom({.sram_code = 1}); // 2 KB, LoROM
    rig.files.PutFile(u"C:\\roms\\game.sfc", std::string(rom.begin(), rom.end()));
    std::string battery(2048, '\0');
    for (std::size_t i = 0; i < battery.size(); ++i)
        battery[i] = static_cast<char>(i * 5 + 1);
    rig.files.PutFile(u"C:\\vorlan\\save\\game.srm", battery);
    ASSERT_EQ(rig.engine->LoadRom(u"C:\\roms\\game.sfc"), Ok);
    ASSERT_EQ(rig.engine->Pause(), Ok);
    void* face = nullptr;
    ASSERT_EQ(rig.engine->QueryInterface(IEngineMemory::Iid, &face), Ok);
    auto* memory = static_cast<IEngineMemory*>(face);

    std::uint8_t row[16] = {};
    ASSERT_EQ(memory->ReadBlock(row, 0x700000, 16), Ok);
    EXPECT_EQ(std::string(row, row + 16), battery.substr(0, 16)) << "the viewer's row at $70:0000";
    std::uint8_t byte = 0;
    ASSERT_EQ(memory->ReadByte(&byte, 0x7107FF), Ok);
    EXPECT_EQ(byte, static_cast<std::uint8_t>(battery[0x7FF])) << "$71 wraps at 2 KB";
    ASSERT_EQ(memory->WriteByte(0x700002, 0xA5), Ok);
    ASSERT_EQ(memory->ReadByte(&byte, 0x700002), Ok);
    EXPECT_EQ(byte, 0xA5);
    ASSERT_EQ(memory->WriteByte(0x004200, 0x81), Ok); // NMITIMEN: a register, not memory
    ASSERT_EQ(memory->ReadByte(&byte, 0x004200), Ok);
    EXPECT_EQ(byte, 0);
    memory->Release();

    ASSERT_EQ(rig.engine->SaveSram(), Ok);
    std::string expected = battery;
    expected[2] = '\xA5';
    EXPECT_EQ(rig.files.FileText(u"C:\\vorlan\\save\\game.srm"), expected);
    EXPECT_EQ(rig.engine->Release(), 0u);
}

} // namespace
} // namespace vorlan::engine
