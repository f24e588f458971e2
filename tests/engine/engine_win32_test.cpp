// The engine over the real Windows environment: an extension-tool-style C client calls every
// slot with a balanced stack, the settings file is written whole at the last release, and the
// worker's thread priority follows cpu_priority.
#include "engine/engine.h"
#include "engine/settings/settings_block.h"
#include "engine/windows_engine_environment_win32.h"
#include "platform/win32/windows_win32.h"
#include "tests/engine/engine_factory.h"
#include "tests/support/files_win32.h"
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vorlan::engine {
namespace {

using platform::FromWide;
using platform::Wide;

// Key lines ("name=value") of an INI file in UTF-16LE after its byte-order mark.
int CountKeys(const std::string& bytes) {
    int keys = 0;
    bool in_line_key = false;
    bool line_start = true;
    // Starts after the two bytes of the mark. The test on i + 1 leaves out a single odd byte at
    // the end instead of reading past it.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        // Low byte first: 3D 00 gives 0x3D, '='. Without the unsigned casts a byte of 0x80 or more
        // would sign-extend and spoil the other half.
        const unsigned c =
            static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (c == '\n') {
            line_start = true;
            in_line_key = false;
            continue;
        }
        if (line_start && c == '[')
            in_line_key = true; // a section line, not a key
        line_start = false;
        if (c == '=' && !in_line_key) {
            ++keys;
            in_line_key = true; // only the first '=' of a line
        }
    }
    return keys;
}

class WindowsEngine : public testing::Test {
protected:
    void SetUp() override {
        // Saved before the environment exists, so TearDown can go back whatever the test or the
        // engine did to the current folder.
        m_original_directory = tests::CurrentFolder();
        m_folder = tests::FreshTempFolder(
            "vorlan_engine_", testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_FALSE(m_folder.empty());
        m_environment = std::make_unique<WindowsEngineEnvironment>(m_folder);
        // The fixture keeps ownership and installs a plain pointer, so this must come before a
        // test creates its engine.
        InstallEngineEnvironment(m_environment.get());
    }
    void TearDown() override {
        // Uninstalled before it is destroyed, so the installed pointer never dangles. The current
        // folder goes back before the tree is removed, because Windows does not delete a folder
        // that is a process's current one.
        InstallEngineEnvironment(nullptr);
        m_environment.reset();
        SetCurrentDirectoryW(Wide(m_original_directory));
        tests::RemoveTree(m_folder);
    }

    IEngine* CreateEngine() { return tests::CreateEngineByFactory(); }

    tests::Watchdog watchdog;
    std::u16string m_folder;
    std::u16string m_original_directory;
    std::unique_ptr<WindowsEngineEnvironment> m_environment;
};

TEST_F(WindowsEngine, ACClientCallsEverySlotWithABalancedStack) {
    const HMODULE client = LoadLibraryW(Wide(platform::WidenUtf8(VORLAN_ENGINE_CLIENT_DLL)));
    ASSERT_NE(client, nullptr);
    using RunClient = int(__cdecl*)(void*, char*, int);
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // pointer types.
    const auto run = reinterpret_cast<RunClient>(
        reinterpret_cast<void*>(GetProcAddress(client, "RunEngineClient")));
    ASSERT_NE(run, nullptr);

    IEngine* engine = CreateEngine();
    ASSERT_NE(engine, nullptr);
    const EngineInit init{};
    ASSERT_EQ(engine->Initialize(&init), platform::result::Ok);
    // Zero-filled, so the client's text ends at the first NUL and the resize below cuts there. The
    // client must leave at least one NUL in the buffer.
    std::string report(16384, '\0');
    const int failures = run(engine, report.data(), static_cast<int>(report.size()));
    report.resize(report.find('\0'));
    EXPECT_EQ(failures, 0) << report;
    // Zero means this was the last reference. The INI file must be read after this line, since the
    // last release writes it.
    EXPECT_EQ(engine->Release(), 0u);
    FreeLibrary(client);

    const std::string ini = tests::FileBytes(m_folder + u"VORLAN.ini");
    ASSERT_GE(ini.size(), 2u);
    EXPECT_EQ(ini.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(CountKeys(ini), 390);
}

TEST_F(WindowsEngine, WorkerPriorityFollowsCpuPriority) {
    // Written before Initialize, so the worker starts with the priority from the file and not with
    // a default.
    ASSERT_TRUE(WritePrivateProfileStringW(L"environment", L"cpu_priority", L"1",
                                           Wide(m_folder + u"VORLAN.ini")));
    IEngine* engine = CreateEngine();
    ASSERT_NE(engine, nullptr);
    const EngineInit init{};
    ASSERT_EQ(engine->Initialize(&init), platform::result::Ok);
    const HANDLE worker = m_environment->Win32Threads().LastThreadHandle();
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(GetThreadPriority(worker), 1);

    auto block = std::make_unique<SettingsBlock>();
    // With 0 the engine's settings are copied into the block; with 1, below, the engine takes them
    // from the block. Reading first keeps the other settings unchanged when only the priority is
    // edited.
    ASSERT_EQ(engine->TransferSettings(block.get(), 0), platform::result::Ok);
    EXPECT_EQ(block->cpu_priority, 1);
    block->cpu_priority = -1;
    ASSERT_EQ(engine->TransferSettings(block.get(), 1), platform::result::Ok);
    // The handle is the one fetched before the transfer, so the running worker itself must have
    // changed, from 1 (above normal) to -1 (below normal).
    EXPECT_EQ(GetThreadPriority(worker), -1);
    EXPECT_EQ(engine->Release(), 0u);
}

} // namespace
} // namespace vorlan::engine
