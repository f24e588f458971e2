// The load road through the engine over the real Windows environment, driven by the C client as
// an extension tool drives it: smoke.sfc plain, with a copier header and zipped (through the
// stand-in archiver), in a folder with a Japanese name as well, the bytes smoke.expect names,
// Pause and IsRunning, SaveSram's file, and load_rom0 in "VORLAN.ini" after the last release.
#include "engine/engine.h"
#include "engine/files/game_file_system_win32.h"
#include "engine/windows_engine_environment_win32.h"
#include "platform/win32/windows_win32.h"
#include "tests/engine/engine_factory.h"
#include "tests/support/files_win32.h"
#include "tests/support/watchdog.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vorlan::engine {
namespace {

using platform::FromWide;
using platform::Wide;

std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

const std::u16string Files = Widen(VORLAN_LOAD_ROAD_FILES);
const std::u16string Roms = Widen(VORLAN_LOAD_ROAD_ROMS);
const std::u16string StandIns = Widen(VORLAN_ARCHIVER_STAND_INS);

// The client's byte check, as load_client.c declares it.
struct ByteCheck {
    std::uint32_t address;
    std::uint32_t value;
};

// The WRAM bytes of smoke.expect ("OFFSET BYTE..." lines, hex, '#' comments), as addresses.
std::vector<ByteCheck> SmokeChecks() {
    std::vector<ByteCheck> checks;
    std::istringstream lines(tests::FileBytes(Widen(VORLAN_SMOKE_EXPECT)));
    for (std::string line; std::getline(lines, line);) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first == "frames")
            continue;
        std::uint32_t address = 0x7E0000 + std::stoul(first, nullptr, 16);
        for (std::string byte; words >> byte;)
            checks.push_back(
                {address++, static_cast<std::uint32_t>(std::stoul(byte, nullptr, 16))});
    }
    return checks;
}

bool WriteBytes(const std::u16string& path, const std::string& bytes) {
    const HANDLE file = CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    CloseHandle(file);
    return ok;
}

class LoadRoad : public testing::Test {
protected:
    using LoadAndCheck = int(__cdecl*)(void*, const char16_t*, const ByteCheck*, const ByteCheck*,
                                       int, char*, int);
    using PauseAndResume = int(__cdecl*)(void*, char*, int);
    using SaveSram = int(__cdecl*)(void*, char16_t*, std::uint32_t, char*, int);

    void SetUp() override {
        m_folder = tests::FreshTempFolder(
            "vorlan_road_", testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_FALSE(m_folder.empty());
        m_client = LoadLibraryW(Wide(platform::WidenUtf8(VORLAN_ENGINE_CLIENT_DLL)));
        ASSERT_NE(m_client, nullptr);
        m_load = Find<LoadAndCheck>("ClientLoadAndCheck");
        m_pause = Find<PauseAndResume>("ClientPauseAndResume");
        m_save = Find<SaveSram>("ClientSaveSram");
        ASSERT_TRUE(m_load && m_pause && m_save);
        // The recording zip row: it extracts as the plain one does and logs its command line.
        ASSERT_TRUE(CopyFileW(Wide(StandIns + u"record_seven_zip\\7-zip32.dll"),
                              Wide(m_folder + u"7-zip32.dll"), FALSE));
        m_log = m_folder + u"commands.log";
        SetEnvironmentVariableW(L"VORLAN_ARCHIVER_LOG", Wide(m_log));
        m_environment = std::make_unique<WindowsEngineEnvironment>(m_folder);
        InstallEngineEnvironment(m_environment.get());
    }
    void TearDown() override {
        InstallEngineEnvironment(nullptr);
        m_environment.reset();
        SetEnvironmentVariableW(L"VORLAN_ARCHIVER_LOG", nullptr);
        if (m_client)
            FreeLibrary(m_client);
        tests::RemoveTree(m_folder);
    }

    template <class Function> Function Find(const char* name) {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(m_client, name)));
    }
    IEngine* CreateEngine() { return tests::CreateEngineByFactory(); }
    // Loads `path` through the client and checks the bytes smoke.expect names.
    void LoadSmoke(IEngine* engine, const std::u16string& path) {
        SCOPED_TRACE(Narrow(path));
        const std::vector<ByteCheck> checks = SmokeChecks();
        ASSERT_GT(checks.size(), 10u);
        std::string report(16384, '\0');
        const int failures =
            m_load(engine, path.c_str(), &checks.back(), checks.data(),
                   static_cast<int>(checks.size()), report.data(), static_cast<int>(report.size()));
        report.resize(report.find('\0'));
        EXPECT_EQ(failures, 0) << report;
    }
    // Copies a file, returning the copy's path.
    std::u16string Copy(const std::u16string& from, const std::u16string& to) {
        EXPECT_TRUE(CopyFileW(Wide(from), Wide(to), FALSE)) << Narrow(from);
        return to;
    }

    tests::Watchdog watchdog;
    std::u16string m_folder;
    std::u16string m_log;
    HMODULE m_client = nullptr;
    LoadAndCheck m_load = nullptr;
    PauseAndResume m_pause = nullptr;
    SaveSram m_save = nullptr;
    std::unique_ptr<WindowsEngineEnvironment> m_environment;
};

TEST_F(LoadRoad, PlainHeaderedAndZippedImagesRunAndTheZipIsRemembered) {
    const std::u16string roms = m_folder + u"roms\\";
    ASSERT_TRUE(CreateDirectoryW(Wide(roms), nullptr));
    const std::string smoke = tests::FileBytes(Roms + u"smoke.sfc");
    ASSERT_EQ(smoke.size(), 32768u);
    const std::u16string plain = Copy(Roms + u"smoke.sfc", roms + u"smoke.sfc");
    const std::u16string headered = roms + u"headered.smc";
    ASSERT_TRUE(WriteBytes(headered, std::string(512, '\0') + smoke));
    const std::u16string with_ram = Copy(Roms + u"smoke_sram.sfc", roms + u"with_ram.sfc");
    const std::u16string zipped = Copy(Files + u"smoke.zip", roms + u"smoke.zip");

    IEngine* engine = CreateEngine();
    ASSERT_NE(engine, nullptr);
    const EngineInit init{};
    ASSERT_EQ(engine->Initialize(&init), platform::result::Ok);
    LoadSmoke(engine, plain);
    LoadSmoke(engine, headered);

    // The save file's bytes reach save RAM at the load; SaveSram writes them back after the
    // file is gone.
    std::string pattern(8192, '\0');
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<char>(i * 7 + (i >> 8));
    const std::u16string srm = m_folder + u"save\\with_ram.srm";
    CreateDirectoryW(Wide(m_folder + u"save\\"), nullptr);
    ASSERT_TRUE(WriteBytes(srm, pattern));
    LoadSmoke(engine, with_ram);
    ASSERT_TRUE(DeleteFileW(Wide(srm)));
    char16_t path[MAX_PATH] = {};
    std::string report(16384, '\0');
    EXPECT_EQ(m_save(engine, path, MAX_PATH, report.data(), static_cast<int>(report.size())), 0)
        << report.c_str();
    EXPECT_EQ(std::u16string(path), srm);
    EXPECT_TRUE(tests::FileBytes(srm) == pattern) << "the save RAM in " << Narrow(srm);

    LoadSmoke(engine, zipped);
    EXPECT_NE(tests::FileBytes(m_log).find(Narrow(zipped)), std::string::npos)
        << "the zip went to the archiver";
    EXPECT_EQ(m_pause(engine, report.data(), static_cast<int>(report.size())), 0) << report.c_str();
    EXPECT_EQ(engine->Release(), 0u);

    wchar_t recent[MAX_PATH] = {};
    GetPrivateProfileStringW(L"recent", L"load_rom0", L"", recent, MAX_PATH,
                             Wide(m_folder + u"VORLAN.ini"));
    EXPECT_EQ(FromWide(recent), zipped);
}

// The whole load from a folder whose name the ANSI code page cannot hold: the plain image by its
// wide path, the zip handed to the archiver by its short name.
TEST_F(LoadRoad, AFolderWithAJapaneseNameLoadsPlainAndZipped) {
    const std::u16string folder = m_folder + u"\x30B2\x30FC\x30E0\\";
    ASSERT_TRUE(CreateDirectoryW(Wide(folder), nullptr));
    const std::u16string plain = Copy(Roms + u"smoke.sfc", folder + u"smoke.sfc");
    const std::u16string zipped = Copy(Files + u"smoke.zip", folder + u"\x8A66\x9A13.zip");
    GameFileSystemWin32 files;
    const std::u16string short_zip = files.ShortPath(zipped);
    RecordProperty("short_name", Narrow(short_zip));

    IEngine* engine = CreateEngine();
    ASSERT_NE(engine, nullptr);
    const EngineInit init{};
    ASSERT_EQ(engine->Initialize(&init), platform::result::Ok);
    LoadSmoke(engine, plain);
    if (short_zip.empty()) {
        // Without a short name the load fails, naming the path (not "no image").
        EXPECT_EQ(engine->LoadRom(zipped.c_str()), platform::result::Fail);
    } else {
        LoadSmoke(engine, zipped);
        const std::string commands = tests::FileBytes(m_log);
        EXPECT_NE(commands.find(Narrow(short_zip)), std::string::npos) << commands;
        EXPECT_EQ(commands.find('?'), std::string::npos) << commands;
    }
    EXPECT_EQ(engine->Release(), 0u);
}

} // namespace
} // namespace vorlan::engine
