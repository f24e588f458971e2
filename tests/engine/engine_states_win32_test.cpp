// The engine's state slots, history and SPC dumps over the real Windows environment, driven by
// a C client as an extension tool would: the files land in the save folder, rotated with the
// platform's moves, and the dump's name is shown on screen through the engine's text 8.
#include "engine/engine.h"
#include "engine/windows_engine_environment_win32.h"
#include "output/null_renderer.h"
#include "platform/win32/windows_win32.h"
#include "tests/support/counter_rom.h"
#include "tests/support/files_win32.h"
#include "tests/support/watchdog.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::engine {
namespace {

using platform::FromWide;
using platform::Wide;

// The folder must end in a backslash, since the search pattern is made by appending "*". The
// result is sorted because the search order depends on the file system. Names are narrowed one
// unit at a time, which keeps ASCII names intact.
std::vector<std::string> FolderNames(const std::u16string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(Wide(folder + u"*"), &found);
    // A folder that cannot be searched gives an empty list, so the caller's comparison fails with
    // a readable difference.
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::u16string name = FromWide(found.cFileName);
        if (name != u"." && name != u"..")
            names.emplace_back(name.begin(), name.end());
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Writes a small ROM to a fresh folder, makes an engine through the class factory and passes it to
// a function in a separately loaded DLL. The client's own checks come back as a failure count with
// a report; the test then checks the files left on disk.
TEST(WindowsEngineStates, ACClientSavesRestoresAndDumpsThroughTheSaveFolder) {
    tests::Watchdog watchdog;
    const std::u16string folder = tests::FreshTempFolder("vorlan_states_", "client");
    ASSERT_FALSE(folder.empty());
    const std::u16string save = folder + u"save\\";
    ASSERT_TRUE(CreateDirectoryW(Wide(save), nullptr));
    const std::vector<std::uint8_t> rom = tests::CounterRom(3);
    {
        // Share mode 0 keeps others from opening the file while this handle is open, so it must be
        // closed before the engine loads the ROM.
        const HANDLE file = CreateFileW(Wide(folder + u"game.sfc"), GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, rom.data(), static_cast<DWORD>(rom.size()), &written, nullptr);
        CloseHandle(file);
    }
    WindowsEngineEnvironment environment(folder);
    // Has to come before CreateInstance, which fails when no environment is installed.
    InstallEngineEnvironment(&environment);

    const HMODULE client = LoadLibraryW(Wide(platform::WidenUtf8(VORLAN_STATE_CLIENT_DLL)));
    ASSERT_NE(client, nullptr);
    using RunClient = int(__cdecl*)(void*, const char16_t*, char*, int);
    // The cast goes through void* because a direct cast between unlike function pointer types
    // draws warnings. The RunClient signature and calling convention must match the DLL's export,
    // as nothing checks them.
    const auto run = reinterpret_cast<RunClient>(
        reinterpret_cast<void*>(GetProcAddress(client, "RunStateClient")));
    ASSERT_NE(run, nullptr);

    platform::ClassFactory* factory = nullptr;
    ASSERT_EQ(CreateEngineClassFactory(&factory), platform::result::Ok);
    void* created = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IEngine::Iid, &created), platform::result::Ok);
    factory->Release();
    IEngine* engine = static_cast<IEngine*>(created);
    const EngineInit init{};
    ASSERT_EQ(engine->Initialize(&init), platform::result::Ok);

    const std::u16string rom_path = folder + u"game.sfc";
    // Filled with zeros, so the first zero marks the end of the client's text. The client has to
    // leave at least one zero within the 4096 characters for the resize below.
    std::string report(4096, '\0');
    const int failures =
        run(engine, rom_path.c_str(), report.data(), static_cast<int>(report.size()));
    report.resize(report.find('\0'));
    EXPECT_EQ(failures, 0) << report;
    ASSERT_NE(environment.LastNullRenderer(), nullptr);
    EXPECT_EQ(environment.LastNullRenderer()->ShownTexts(),
              (std::vector<std::u16string>{u"game.000.spc saved", u"game.001.spc saved"}));
    // A count of 0 proves that the client gave back each reference it took. The engine goes before
    // the DLL and the environment, so both are still present while it shuts down.
    EXPECT_EQ(engine->Release(), 0u);
    FreeLibrary(client);
    InstallEngineEnvironment(nullptr);

    // Slot 42's save moved slot 3's history entry on to r01, and took r00 itself.
    EXPECT_EQ(FolderNames(save),
              (std::vector<std::string>{"game.000.spc", "game.001.spc", "game.r00.svx",
                                        "game.r01.svx", "game.s42.svx", "game.srm", "game.sv3"}));
    // Slot 42 was saved last, so the newest history entry equals its file, and the older entry
    // equals slot 3's. The comparison is byte for byte, so a history file has the same content as
    // the slot's save.
    EXPECT_EQ(tests::FileBytes(save + u"game.r00.svx"), tests::FileBytes(save + u"game.s42.svx"));
    EXPECT_EQ(tests::FileBytes(save + u"game.r01.svx"), tests::FileBytes(save + u"game.sv3"));
    EXPECT_EQ(tests::FileBytes(save + u"game.000.spc").size(), 0x10240u);
    EXPECT_EQ(tests::FileBytes(save + u"game.001.spc").size(), 0x10240u);
    tests::RemoveTree(folder);
}

} // namespace
} // namespace vorlan::engine
