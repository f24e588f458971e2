// The test mapper plug-in DLLs through the real LoadLibraryW: the refused variants are freed,
// and the accepting one, found in the program's plug-in folder by the ROM load, becomes the
// console's board, answers its address and keeps its counter through a state save and restore.
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "engine/files/game_file_system_win32.h"
#include "engine/files/plugin_library_win32.h"
#include "engine/files/plugin_mapper.h"
#include "engine/files/state_file.h"
#include "tests/engine/files/game_file_rig.h"
#include "tests/support/counter_rom.h"
#include "tests/support/files_win32.h"
#include "tests/support/quiet_host.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vorlan::engine {
namespace {

using namespace game_file_test;

// Turns each byte into one UTF-16 unit without decoding, so the text has to be ASCII.
std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Variant() appends the variant's folder name directly, so this path has to end with a separator.
const std::u16string Plugins = Widen(VORLAN_MAPPER_PLUGINS);
// The full address of WRAM $0020, where the NMI handler below stores the board's answer.
constexpr std::uint32_t CounterCopy = 0x7E0020;

// The counter ROM whose NMI copies the board's byte at $00:6000 to WRAM $0020 instead.
std::vector<std::uint8_t> BoardReadingRom() {
    std::vector<std::uint8_t> image = tests::CounterRom(3);
    const std::uint8_t nmi[] = {
        0xAD, 0x00, 0x60, // LDA $6000: the board's counter
        0x8D, 0x20, 0x00, // STA $0020
        0xAD, 0x10, 0x42, // LDA $4210: acknowledge
        0x40,             // RTI
    };
    // Overwrites the counter ROM's own NMI handler at image offset 0x100. This has to come before
    // the checksum is computed, since it changes the bytes summed.
    std::copy(std::begin(nmi), std::end(nmi), image.begin() + 0x100);
    tests::FixChecksum(image, 0x7FC0);
    return image;
}

// Returns void because the fatal assertions need it. A failed one leaves only this helper, and the
// calling test runs on.
void PutFile(const std::u16string& path, const std::vector<std::uint8_t>& bytes) {
    const HANDLE file = CreateFileW(platform::Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // Checked after the handle is closed, so a short write does not leave the file open.
    ASSERT_EQ(written, bytes.size());
}

// Gives each test its own folder and log file. The start counter, by contrast, lives in the
// process environment and carries over from test to test.
class MapperPluginWin32 : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        folder = tests::FreshTempFolder("vorlan_mapper_", test->name());
        ASSERT_FALSE(folder.empty());
        log_path = folder + u"plugin.log";
        // The plug-in looks this variable up each time it records a line, so it has to be set
        // before a DLL is loaded.
        SetEnvironmentVariableW(L"VORLAN_PLUGIN_LOG", platform::Wide(log_path));
        rom = BoardReadingRom();
    }
    void TearDown() override {
        // A null value removes the variable, and a plug-in that does not find it writes no log.
        SetEnvironmentVariableW(L"VORLAN_PLUGIN_LOG", nullptr);
        tests::RemoveTree(folder);
    }
    static std::u16string Variant(const char16_t* name) { return Plugins + name + u"\\board.dll"; }
    // How often a test plug-in's start-up code has run in this process.
    static int Starts() {
        // Zeroed so that an unset variable leaves an empty string, which atoi turns into 0.
        char count[16] = {};
        GetEnvironmentVariableA("VORLAN_MAPPER_PLUGIN_STARTS", count, sizeof count);
        return std::atoi(count);
    }

    std::u16string folder;
    std::u16string log_path;
    std::vector<std::uint8_t> rom;
};

TEST_F(MapperPluginWin32, RefusesEveryIncompleteVariantAndFreesIt) {
    struct Case {
        const char16_t* variant;
        const char* log; // PluginTerminate runs when the plug-in had set it
        bool runs;       // its code runs: it exports the entry, so it is loaded and asked
    };
    // entry_zero returns before it sets PluginTerminate, so its log stays empty. The last two set
    // it first and are refused afterwards, so they log one "terminate". no_entry must not even run
    // its start-up code.
    const Case cases[] = {
        {u"no_entry", "", false},
        {u"entry_zero", "", true},
        {u"no_initialize", "terminate\n", true},
        {u"initialize_zero", "terminate\n", true},
    };
    tests::QuietHost host;
    core::Machine machine(&host);
    ASSERT_TRUE(
        machine.LoadCartridge(rom.data(), static_cast<std::int32_t>(rom.size()), nullptr, 0));
    for (const Case& c : cases) {
        const std::u16string path = Variant(c.variant);
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        // The plug-in appends to its log, so the lines of the case before have to go. In the first
        // case there is no file yet, and the result is ignored.
        DeleteFileW(platform::Wide(log_path));
        // Earlier cases and tests have already raised the count, so only the difference tells
        // something.
        const int starts = Starts();
        PluginMapper mapper(&machine, std::make_unique<WindowsPluginLibrary>());
        EXPECT_FALSE(mapper.Load(path));
        EXPECT_EQ(Starts(), starts + (c.runs ? 1 : 0));
        EXPECT_FALSE(mapper.IsLoaded());
        // The mapper is still alive here, so the DLL was freed by the refused Load and not by the
        // destructor.
        EXPECT_EQ(GetModuleHandleW(platform::Wide(path)), nullptr) << "the DLL is freed";
        EXPECT_EQ(tests::FileBytes(log_path), c.log);
    }
}

// The plug-in folder is the language and filter DLLs' folder too, and users switch a plug-in
// off by renaming it: a ROM load runs the code of neither.
TEST_F(MapperPluginWin32, ARomLoadRunsNoDllOfAnotherKindAndNoSwitchedOffPlugin) {
    const std::u16string plugin_folder = folder + u"plugin\\";
    ASSERT_TRUE(CreateDirectoryW(platform::Wide(plugin_folder), nullptr));
    // This variant lacks the entry point but still counts its starts, so loading it merely to look
    // would show in Starts().
    ASSERT_TRUE(CopyFileW(platform::Wide(Variant(u"no_entry")),
                          platform::Wide(plugin_folder + u"language.dll"), FALSE));
    // The accepting variant would become the board if the changed extension were overlooked.
    ASSERT_TRUE(CopyFileW(platform::Wide(Variant(u"accepting")),
                          platform::Wide(plugin_folder + u"board.dll_off"), FALSE));
    PutFile(folder + u"game.sfc", rom);

    tests::QuietHost host;
    core::Machine machine(&host);
    auto settings = std::make_unique<SettingsBlock>();
    ApplyDefaults(*settings, folder);
    RecordingSink sink;
    GameFileSystemWin32 files;
    // Taken before the manager exists, so a DLL started by its constructor would count too.
    const int starts = Starts();
    GameFileManager manager(machine, *settings, &sink, files, nullptr,
                            std::make_unique<WindowsPluginLibrary>());
    // The load succeeds without a plug-in: finding none is not an error.
    ASSERT_TRUE(manager.LoadRom(folder + u"game.sfc"));
    EXPECT_FALSE(manager.IsMapperPluginLoaded());
    EXPECT_EQ(Starts(), starts) << "no DLL of the plug-in folder ran its code";
}

TEST_F(MapperPluginWin32, TheAcceptingPluginIsTheBoardAndKeepsItsCounterInStates) {
    const std::u16string plugin_folder = folder + u"plugin\\";
    ASSERT_TRUE(CreateDirectoryW(platform::Wide(plugin_folder), nullptr));
    // The state file game.sv1 is written to this folder further down.
    ASSERT_TRUE(CreateDirectoryW(platform::Wide(folder + u"save\\"), nullptr));
    const std::u16string plugin = plugin_folder + u"board.dll";
    ASSERT_TRUE(CopyFileW(platform::Wide(Variant(u"accepting")), platform::Wide(plugin), FALSE));
    PutFile(folder + u"game.sfc", rom);

    tests::QuietHost host;
    core::Machine machine(&host);
    auto settings = std::make_unique<SettingsBlock>();
    ApplyDefaults(*settings, folder);
    RecordingSink sink;
    GameFileSystemWin32 files;
    {
        // The inner scope ends the manager before the last checks, while the machine, settings,
        // sink and file system it refers to are still alive.
        GameFileManager manager(machine, *settings, &sink, files, nullptr,
                                std::make_unique<WindowsPluginLibrary>());
        ASSERT_TRUE(manager.LoadRom(folder + u"game.sfc"));
        ASSERT_TRUE(manager.IsMapperPluginLoaded());
        EXPECT_EQ(sink.logs.back(), u"Mapper plugin [TEST PLUGIN BOARD] is loaded.\n\n");
        EXPECT_NE(machine.GetConsole()->Board(), nullptr);
        // The plug-in asks for base boards 0, 1 and 2 in turn and logs the low byte of each
        // answer, here 0, 1 and 1.
        EXPECT_EQ(tests::FileBytes(log_path), "sram 8192 board 0 1 1\n")
            << "the capped save-RAM size, and no base board for flags 0";

        // The game runs from the ROM the plug-in mapped, and reads its counter each frame.
        for (int i = 0; i < 10; ++i)
            machine.RunFrame();
        // The plug-in answers first and counts up afterwards, so the copy in WRAM is one behind
        // its counter. The first answer after a reset is 0, so a value above 0 takes at least two
        // reads.
        const std::uint8_t before_save = machine.Memory()->ReadByte(CounterCopy);
        EXPECT_GT(before_save, 0);
        ASSERT_TRUE(manager.SaveState(1, 0));
        const std::string file = tests::FileBytes(folder + u"save\\game.sv1");
        const std::vector<std::uint8_t> bytes(file.begin(), file.end());
        const std::vector<StateChunkRef> chunks = ParseStateChunks(bytes.data(), bytes.size());
        const StateChunkRef* excp = FindStateChunk(chunks, "EXCP");
        ASSERT_NE(excp, nullptr);
        // The plug-in saves a single byte, its counter.
        ASSERT_EQ(excp->size, 1u);
        // If the copy shows 9, the counter already stands at 10, and that is the byte saved.
        EXPECT_EQ(excp->data[0], before_save + 1) << "the counter's next answer";

        for (int i = 0; i < 5; ++i)
            machine.RunFrame();
        // One read per frame: 9 becomes 14. Saving the state has not disturbed the running
        // counter.
        EXPECT_EQ(machine.Memory()->ReadByte(CounterCopy), before_save + 5);
        ASSERT_TRUE(manager.RestoreState(1, 0));
        // The copy changes only when the NMI handler runs, so a frame is needed to see the
        // restored counter. From a copy of 9 it answers 10; a counter that had not been restored
        // would answer 15.
        machine.RunFrame();
        EXPECT_EQ(machine.Memory()->ReadByte(CounterCopy), before_save + 1)
            << "the counter came back with the state";
        // Shows that the DLL is loaded up to here, which gives the null handle after the scope its
        // meaning.
        EXPECT_NE(GetModuleHandleW(platform::Wide(plugin)), nullptr);
    }
    EXPECT_EQ(GetModuleHandleW(platform::Wide(plugin)), nullptr) << "unloaded with the manager";
    // The whole log is compared, so the plug-in was initialized once and terminated once, and
    // neither the save nor the restore started it again.
    EXPECT_EQ(tests::FileBytes(log_path), "sram 8192 board 0 1 1\nterminate\n");
}

} // namespace
} // namespace vorlan::engine
