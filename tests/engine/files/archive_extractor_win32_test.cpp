// The real extractor with the stand-in archiver DLLs in a test program folder: extraction,
// the rows' order and commands, hostile members, the folder's removal, short names and DLL
// planting.
#include "engine/files/archive_extractor.h"
#include "engine/files/archiver_loader_win32.h"
#include "engine/files/game_file_system_win32.h"
#include "tests/support/files_win32.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vorlan::engine {
namespace {

std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

const std::u16string Fixtures = Widen(VORLAN_ARCHIVER_FIXTURES);
const std::u16string StandIns = Widen(VORLAN_ARCHIVER_STAND_INS);

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// The extraction folders this process's extractor makes in the temporary folder. Only this
// process's own names count: other test processes make and remove folders there meanwhile.
std::vector<std::u16string> ExtractionFolders() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    wchar_t pattern[32];
    wsprintfW(pattern, L"vorlan-%lx-*", GetCurrentProcessId());
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(
        platform::Wide(platform::FromWide(temp) + platform::FromWide(pattern)), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        names.push_back(platform::FromWide(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

class ArchiveWin32 : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        program = tests::FreshTempFolder("vorlan_archiver_", test->name());
        ASSERT_FALSE(program.empty());
        rom = tests::FileBytes(Fixtures + u"game.sfc");
        ASSERT_EQ(rom.size(), 65536u);
    }
    void TearDown() override { tests::RemoveTree(program); }

    // Copies a stand-in variant's DLL into the program folder.
    void Install(const char16_t* variant, const char16_t* dll) {
        ASSERT_TRUE(CopyFileW(platform::Wide(StandIns + variant + u"\\" + dll),
                              platform::Wide(program + dll), FALSE))
            << Narrow(std::u16string(variant));
    }
    // A fixture copied beside the program under another name.
    std::u16string Archive(const char16_t* fixture, const std::u16string& name) {
        const std::u16string path = program + name;
        CopyFileW(platform::Wide(Fixtures + fixture), platform::Wide(path), FALSE);
        return path;
    }
    ReadResult Extract(const std::u16string& archive) {
        const std::vector<std::u16string> before = ExtractionFolders();
        ArchiverLoaderWin32 loader(program);
        ArchiveExtractor extractor(files, loader);
        std::vector<std::uint8_t> out;
        const ReadResult result = extractor.Extract(archive, error, out);
        bytes.assign(out.begin(), out.end());
        EXPECT_EQ(ExtractionFolders(), before) << "the extraction folder is left";
        return result;
    }

    GameFileSystemWin32 files;
    std::u16string program;
    std::string rom;
    std::string bytes;
    LoadError error;
};

TEST_F(ArchiveWin32, ExtractsAZippedRomByteForByte) {
    Install(u"seven_zip", u"7-zip32.dll");
    ASSERT_EQ(Extract(Archive(u"game.zip", u"GAME.ZIP")), ReadResult::Read);
    EXPECT_EQ(bytes, rom);
    ASSERT_EQ(Extract(Archive(u"two_roms.zip", u"two.zip")), ReadResult::Read);
    EXPECT_EQ(bytes, rom) << "b.smc wins over a.sfc";
}

// The first zip row keeps member folders, and only the folder's top level is listed.
TEST_F(ArchiveWin32, ARomInAFolderNeedsTheRowThatDropsFolders) {
    Install(u"seven_zip", u"7-zip32.dll");
    EXPECT_EQ(Extract(Archive(u"in_folder.zip", u"in.7z")), ReadResult::Missing);
    EXPECT_EQ(error.code, LoadError::NoImage);
    EXPECT_EQ(Extract(Archive(u"in_folder.zip", u"in.zip")), ReadResult::Missing);
    EXPECT_EQ(error.code, LoadError::ArchiverMissing) << "the last row tried";
    Install(u"unzip", u"UnZip32.dll");
    ASSERT_EQ(Extract(Archive(u"in_folder.zip", u"in.zip")), ReadResult::Read);
    EXPECT_EQ(bytes, rom);
}

TEST_F(ArchiveWin32, FindsNoImageInAZipWithoutOne) {
    Install(u"seven_zip", u"7-zip32.dll");
    Install(u"unzip", u"UnZip32.dll");
    EXPECT_EQ(Extract(Archive(u"no_rom.zip", u"none.zip")), ReadResult::Missing);
    EXPECT_EQ(error.code, LoadError::NoImage);
    EXPECT_EQ(Extract(Archive(u"bad_crc.zip", u"bad.zip")), ReadResult::Missing);
    EXPECT_EQ(error.code, LoadError::NoImage);
}

// The program's UnZip32.dll reads zip alone, and inflates no member beyond the image limit:
// nothing is written, so the load finds no image instead of a 32 MB file to refuse.
TEST_F(ArchiveWin32, OurUnZipReadsZipAloneAndNothingBeyondTheImageLimit) {
    Install(u"unzip", u"UnZip32.dll");
    ASSERT_EQ(Extract(Archive(u"game.zip", u"game.zip")), ReadResult::Read);
    EXPECT_EQ(bytes, rom);
    EXPECT_EQ(Extract(Archive(u"game.zip", u"game.7z")), ReadResult::Missing);
    EXPECT_EQ(error.code, LoadError::ArchiverMissing);
    EXPECT_EQ(error.detail, u"7-zip32.dll");
    EXPECT_EQ(Extract(Archive(u"too_large.zip", u"big.zip")), ReadResult::Missing);
    EXPECT_EQ(error.code, LoadError::NoImage);
}

// Our UnZip32.dll writes only the member the load takes: 200 entries sharing one 32 MB member give
// no image (not 6.7 GB of files), a member quoted inside another's data is passed over, and a
// thousand members give one image.
TEST_F(ArchiveWin32, OurUnZipWritesOneMemberAndNoneThatSharesItsData) {
    Install(u"unzip", u"UnZip32.dll");
    EXPECT_EQ(Extract(Archive(u"bomb_200.zip", u"bomb.zip")), ReadResult::Missing);
    EXPECT_EQ(error.code, LoadError::NoImage);
    ASSERT_EQ(Extract(Archive(u"overlap.zip", u"overlap.zip")), ReadResult::Read);
    EXPECT_EQ(bytes, rom) << "c.sfc, not a.sfc or the b.sfc inside it";
    ASSERT_EQ(Extract(Archive(u"thousand.zip", u"thousand.zip")), ReadResult::Read);
    EXPECT_EQ(bytes, std::string(1u << 20, '\0'));
}

TEST_F(ArchiveWin32, HostileMembersWriteNothingOutsideTheFolder) {
    Install(u"seven_zip", u"7-zip32.dll");
    Install(u"unzip", u"UnZip32.dll");
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::u16string outside[] = {platform::FromWide(temp) + u"x.sfc",
                                      platform::FromWide(temp) + u"y.sfc", u"C:\\x.sfc",
                                      program + u"x.sfc"};
    EXPECT_EQ(Extract(Archive(u"hostile.zip", u"hostile.zip")), ReadResult::Missing);
    EXPECT_EQ(error.code, LoadError::NoImage);
    for (const std::u16string& path : outside)
        EXPECT_EQ(GetFileAttributesW(platform::Wide(path)), INVALID_FILE_ATTRIBUTES)
            << Narrow(path);
}

// What a real archiver can leave in the extraction folder: read-only files, a read-only file two
// folders down and a folder link to an outside folder. The whole folder goes, after success and
// after a failure, and the outside folder's file stays.
TEST_F(ArchiveWin32, RemovesAReadOnlyTreeButNeverFollowsAFolderLink) {
    Install(u"leaves_tree", u"7-zip32.dll");
    const std::u16string outside = program + u"outside";
    ASSERT_TRUE(CreateDirectoryW(platform::Wide(outside), nullptr));
    const std::u16string keep = outside + u"\\keep.txt";
    const HANDLE file = CreateFileW(platform::Wide(keep), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "keep", 4, &written, nullptr);
    CloseHandle(file);
    // Whether this system makes folder links at all (Wine 8 answers success and makes none):
    // where it cannot, the stand-in leaves none and only the native case sees a link.
    const std::u16string probe = program + u"probe";
    CreateSymbolicLinkW(platform::Wide(probe), platform::Wide(outside),
                        SYMBOLIC_LINK_FLAG_DIRECTORY);
    const DWORD probe_attributes = GetFileAttributesW(platform::Wide(probe));
    const bool links = probe_attributes != INVALID_FILE_ATTRIBUTES &&
                       (probe_attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (probe_attributes != INVALID_FILE_ATTRIBUTES)
        RemoveDirectoryW(platform::Wide(probe));
    RecordProperty("folder_links", links ? "made" : "not supported here");
    SetEnvironmentVariableW(L"VORLAN_ARCHIVER_LINK_TARGET", platform::Wide(outside));
    ASSERT_EQ(Extract(Archive(u"game.zip", u"game.zip")), ReadResult::Read);
    EXPECT_EQ(bytes, rom);
    EXPECT_EQ(tests::FileBytes(keep), "keep");
    EXPECT_EQ(Extract(Archive(u"no_rom.zip", u"none.7z")), ReadResult::Missing);
    EXPECT_EQ(error.code, LoadError::NoImage) << "only the first zip row reads .7z";
    EXPECT_EQ(tests::FileBytes(keep), "keep");
    SetEnvironmentVariableW(L"VORLAN_ARCHIVER_LINK_TARGET", nullptr);
}

TEST_F(ArchiveWin32, ADllWithoutTheExportCountsAsMissing) {
    Install(u"no_export", u"7-zip32.dll");
    EXPECT_EQ(Extract(Archive(u"game.zip", u"game.7z")), ReadResult::Missing);
    EXPECT_EQ(error.code, LoadError::ArchiverMissing);
    EXPECT_EQ(error.detail, u"7-zip32.dll");
}

TEST_F(ArchiveWin32, EveryRowsCommandReachesItsDll) {
    const char16_t* variants[] = {
        u"record_seven_zip", u"record_seven_zip", u"record_unzip", u"record_unlha", u"record_unrar",
        u"record_cab",       u"record_ungca",     u"record_unarj", u"record_yz1",   u"record_tar",
        u"record_tar",       u"record_tar",       u"record_tar",   u"record_tar",   u"record_tar"};
    const std::u16string log = program + u"commands.log";
    SetEnvironmentVariableW(L"VORLAN_ARCHIVER_LOG", platform::Wide(log));
    for (std::size_t r = 0; r < ArchiverTable.size(); ++r) {
        const ArchiverRow& row = ArchiverTable[r];
        SCOPED_TRACE(r);
        const std::u16string dll(row.dll);
        Install(variants[r], dll.c_str());
        DeleteFileW(platform::Wide(log));
        const std::u16string archive =
            Archive(u"game.zip", u"game." + std::u16string(row.extension));
        ASSERT_EQ(Extract(archive), ReadResult::Read);
        EXPECT_EQ(bytes, rom);
        // smc, fig, 078 and swc find nothing; sfc finds the image.
        std::string expected;
        const std::string lines = tests::FileBytes(log);
        const std::size_t open = lines.find('"', lines.find('"', lines.find('"') + 1) + 1);
        const std::string folder = lines.substr(open + 1, lines.find('"', open + 1) - open - 1);
        for (std::size_t e = 0; e < 5; ++e)
            expected +=
                Narrow(FormatArchiverCommand(row, archive, Widen(folder), RomExtensions[e])) + "\n";
        EXPECT_EQ(lines, expected);
        DeleteFileW(platform::Wide(program + dll));
    }
    SetEnvironmentVariableW(L"VORLAN_ARCHIVER_LOG", nullptr);
}

TEST_F(ArchiveWin32, GivesAPathOutsideTheCodePageByItsShortName) {
    Install(u"seven_zip", u"7-zip32.dll");
    const std::u16string folder = program + u"\x65E5\x672C\x8A9E\\";
    ASSERT_TRUE(CreateDirectoryW(platform::Wide(folder), nullptr));
    const std::u16string archive = folder + u"\x30B2\x30FC\x30E0.zip";
    ASSERT_TRUE(CopyFileW(platform::Wide(Fixtures + u"game.zip"), platform::Wide(archive), FALSE));
    const std::u16string short_name = files.ShortPath(archive);
    RecordProperty("short_name", Narrow(short_name));
    if (short_name.empty()) {
        // Without a short name the load names the path instead of finding no image.
        EXPECT_EQ(Extract(archive), ReadResult::Missing);
        EXPECT_EQ(error.code, LoadError::PathNotAnsi);
        EXPECT_EQ(error.detail, archive);
        return;
    }
    ASSERT_EQ(Extract(archive), ReadResult::Read);
    EXPECT_EQ(bytes, rom);
}

TEST_F(ArchiveWin32, NeverLoadsADllPlantedInTheCurrentFolder) {
    const std::u16string planted = program + u"planted\\";
    ASSERT_TRUE(CreateDirectoryW(platform::Wide(planted), nullptr));
    ASSERT_TRUE(CopyFileW(platform::Wide(StandIns + u"planted\\7-zip32.dll"),
                          platform::Wide(planted + u"7-zip32.dll"), FALSE));
    const std::u16string marker = program + u"planted.marker";
    SetEnvironmentVariableW(L"VORLAN_PLANTED_MARKER", platform::Wide(marker));
    const std::u16string before = tests::CurrentFolder();
    ASSERT_TRUE(SetCurrentDirectoryW(platform::Wide(planted)));
    const std::u16string empty_program = program + u"program\\";
    CreateDirectoryW(platform::Wide(empty_program), nullptr);
    ArchiverLoaderWin32 loader(empty_program);
    ArchiveExtractor extractor(files, loader);
    std::vector<std::uint8_t> out;
    const ReadResult result = extractor.Extract(Archive(u"game.zip", u"game.zip"), error, out);
    SetCurrentDirectoryW(platform::Wide(before));
    EXPECT_EQ(result, ReadResult::Missing);
    EXPECT_EQ(error.code, LoadError::ArchiverMissing);
    EXPECT_EQ(GetFileAttributesW(platform::Wide(marker)), INVALID_FILE_ATTRIBUTES);
    // The planted DLL does write its marker when it is loaded: the test would see it.
    HMODULE loaded = LoadLibraryW(platform::Wide(planted + u"7-zip32.dll"));
    ASSERT_NE(loaded, nullptr);
    FreeLibrary(loaded);
    SetEnvironmentVariableW(L"VORLAN_PLANTED_MARKER", nullptr);
    EXPECT_NE(GetFileAttributesW(platform::Wide(marker)), INVALID_FILE_ATTRIBUTES);
}

} // namespace
} // namespace vorlan::engine
