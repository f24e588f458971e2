// The game-file manager driven through the engine: the session's settings copy and the files
// that the save commands write.
#include "engine/engine.h"
#include "engine/settings/settings_block.h"
#include "tests/engine/engine_rig.h"
#include "tests/support/native_game_file_system.h"
#include "tests/support/synthetic_rom.h"
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vorlan::engine {
namespace {

using namespace shell::result;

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
    ASSERT_EQ(shell::CreateComObject(&engine, environment), Ok);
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

} // namespace
} // namespace vorlan::engine
