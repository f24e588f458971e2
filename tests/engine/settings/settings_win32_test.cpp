// The settings store on the platform's own INI calls: the real "VORLAN.ini" written, read back
// and extended, in Unicode, and the path helpers of start-up.
#include "engine/settings/program_settings_win32.h"
#include "platform/win32/windows_win32.h"
#include "tests/support/files_win32.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace vorlan::engine {
namespace {

using platform::FromWide;
using platform::Wide;

// CREATE_ALWAYS replaces whatever file is already there. A failed ASSERT in this helper returns
// from the helper only, so the failure is recorded while the calling test runs on.
void WriteBytes(const std::u16string& path, const std::string& bytes) {
    const HANDLE file = CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // The count pointer may not be null here, because the call passes no OVERLAPPED structure.
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // The file was opened with share mode 0, so the handle must be closed before the settings can
    // open the same file.
    CloseHandle(file);
}

// Gives the bytes of a UTF-16LE file: the mark FF FE, then each 16-bit unit low byte first, so
// u'[' becomes 5B 00. The mark is what makes the platform's INI calls treat an existing file as
// Unicode.
std::string Utf16File(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// The lines of a UTF-16LE file after its byte-order mark, as UTF-8, blank lines left out.
std::vector<std::string> Utf16Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    // Index 2 steps over the byte-order mark. The test on i + 1 drops an odd last byte and gives
    // no lines for a file shorter than one unit after the mark.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        // The casts to unsigned char stop a byte of 0x80 or more from being sign-extended into the
        // upper bits of the unit.
        const uint32_t c =
            static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (c == u'\r')
            continue;
        if (c == u'\n') {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else if (c < 0x80) {
            line += static_cast<char>(c);
        } else {
            line += '?'; // the tests compare ASCII lines only
        }
    }
    // A last line without a line feed still counts.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Uses the same '?' for each unit outside ASCII as Utf16Lines, so a program folder with such
// letters compares equal on both sides.
std::string Utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Unlike Utf16Lines this keeps blank lines and, in binary mode, carriage returns, so the expected
// file must have neither. VORLAN_SOURCE_DIR must be a string literal, since it is joined to the
// path at compile time.
std::vector<std::string> GoldenLines(const std::u16string& program_folder) {
    std::ifstream in(VORLAN_SOURCE_DIR "/tests/engine/settings/testdata/fresh_start.ini",
                     std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        const std::string placeholder = "@PROGRAM_FOLDER@";
        // Replaces the first placeholder of a line only.
        if (const size_t at = line.find(placeholder); at != std::string::npos)
            line.replace(at, placeholder.size(), Utf8(program_folder));
        lines.push_back(line);
    }
    return lines;
}

bool FolderExists(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path));
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so a missing path must be
    // ruled out before that bit is tested.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A fresh program folder under the temporary folder for each test.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The current directory belongs to the whole process and start-up changes it, so it is
        // noted before a test can move it.
        m_original_directory = tests::CurrentFolder();
        m_folder = tests::FreshTempFolder(
            "vorlan_settings_", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_FALSE(m_folder.empty());
    }
    void TearDown() override {
        // Leaving comes first: Windows does not remove a folder that is a process's current
        // directory.
        SetCurrentDirectoryW(Wide(m_original_directory));
        tests::RemoveTree(m_folder);
    }
    std::u16string Ini() const { return m_folder + u"VORLAN.ini"; }

    // Ends in a backslash; Ini() and the tests append names to it directly.
    std::u16string m_folder;
    std::u16string m_original_directory;
};

// The settings object is gone before the file is read, so the comparison covers all it wrote
// during its life. Order matters, since the lines are compared as a sequence.
TEST_F(SettingsFile, FreshStartWritesAUnicodeFileWithEveryKeyInOrder) {
    { ProgramSettings settings(m_folder); }
    const std::string bytes = tests::FileBytes(Ini());
    ASSERT_GE(bytes.size(), 2u) << "no file written";
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "the file must be stored as UTF-16LE";
    EXPECT_EQ(Utf16Lines(bytes), GoldenLines(m_folder));
}

// The platform's answer reaches the settings: a file that cannot be made is reported.
TEST_F(SettingsFile, AKeyThatCannotBeStoredIsReported) {
    PrivateProfileStore store;
    // The control case: section, key and value are the same as in the failing call, so only the
    // folder can make the difference.
    EXPECT_TRUE(store.WriteString(u"section", u"key", u"value", Ini()));
    // The folder "missing" does not exist, and writing a key creates a file but not the folder
    // above it.
    EXPECT_FALSE(
        store.WriteString(u"section", u"key", u"value", m_folder + u"missing\\VORLAN.ini"));
}

TEST_F(SettingsFile, StartUpCreatesTheSaveFolderAndReturnsToTheProgram) {
    ProgramSettings settings(m_folder);
    EXPECT_TRUE(FolderExists(m_folder + u"save")) << "the default save_dir is made";
    EXPECT_TRUE(FolderExists(m_folder + u"plugin"));
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    // Windows reports a current directory below the root without a closing backslash, so one is
    // added before comparing with m_folder.
    EXPECT_EQ(FromWide(current) + u"\\", m_folder);
}

// The first object is destroyed at the end of the inner block, and only then does the second read
// the file, so the values can have travelled through the file alone. The last character of the ROM
// name takes two 16-bit units, which must both survive.
TEST_F(SettingsFile, PathsOutsideTheAnsiCodePageSurviveARestart) {
    // Japanese, Greek and Cyrillic letters, and a character beyond the 16-bit range.
    const std::u16string rom = u"C:\\ゲーム\\Ωмега\\テスト\U0001F3AE.sfc";
    const std::u16string save = m_folder + u"セーブ\\";
    {
        ProgramSettings settings(m_folder);
        CopySettingsText(settings.Block().load_rom[0], rom);
        CopySettingsText(settings.Block().save_dir, save);
        settings.Block().renderer.normal_fps = 75;
        // 1.25 is exact in binary and fits in the written digits, so the exact comparison after
        // the restart holds.
        settings.Block().renderer.screen_gamma = 1.25;
        settings.Block().renderer.pad_buttons[1][4] = 4294967295u;
    }
    ProgramSettings again(m_folder);
    EXPECT_EQ(std::u16string(again.Block().load_rom[0]), rom);
    EXPECT_EQ(std::u16string(again.Block().save_dir), save);
    // The first object started with the default save_dir, so this folder comes from the second
    // start.
    EXPECT_TRUE(FolderExists(save)) << "the Unicode save folder is made at start";
    EXPECT_EQ(again.Block().renderer.normal_fps, 75);
    EXPECT_EQ(again.Block().renderer.screen_gamma, 1.25);
    EXPECT_EQ(again.Block().renderer.pad_buttons[1][4], 4294967295u);
}

// The file starts with two keys of [spc], one of them unknown to the settings, and one key of
// [directory]. Existing lines must keep their place and value while the missing keys are added
// behind them, section by section.
TEST_F(SettingsFile, AMissingKeyJoinsTheEndOfItsSection) {
    WriteBytes(Ini(), Utf16File(u"[spc]\r\nparam=8\r\nsomeone_elses_key=kept\r\n"
                                u"[directory]\r\nsave_dir=.\\mine\\\r\n"));
    {
        ProgramSettings settings(m_folder);
        EXPECT_EQ(settings.Block().sound.param, 8u);
        EXPECT_EQ(std::u16string(settings.Block().save_dir), u".\\mine\\");
        // The stored path is relative, and it is resolved against the program folder.
        EXPECT_TRUE(FolderExists(m_folder + u"mine"));
    }
    const std::vector<std::string> lines = Utf16Lines(tests::FileBytes(Ini()));
    // Guards the iterator and index uses below: 12 lines of [spc] with its heading, then the
    // [directory] heading and two of its keys make 15.
    ASSERT_GE(lines.size(), 15u);
    const std::vector<std::string> spc(lines.begin(), lines.begin() + 13);
    const std::vector<std::string> expected = {
        "[spc]",         "param=8",       "someone_elses_key=kept", "timer_variabled=0",
        "ch0_enabled=1", "ch1_enabled=1", "ch2_enabled=1",          "ch3_enabled=1",
        "ch4_enabled=1", "ch5_enabled=1", "ch6_enabled=1",          "ch7_enabled=1",
        "[directory]"};
    EXPECT_EQ(spc, expected) << "the missing keys follow the file's own keys of the section";
    EXPECT_EQ(lines[13], "save_dir=.\\mine\\");
    EXPECT_EQ(lines[14], "save_common_dir=1");
}

TEST(SettingsPaths, ProgramFolderHoldsTheExecutable) {
    const std::u16string folder = GetProgramFolder();
    // back() on an empty string is undefined, so the test must stop here if there is no folder.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), u'\\');
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::u16string module_path = FromWide(module);
    EXPECT_EQ(module_path.substr(0, folder.size()), folder);
    EXPECT_EQ(module_path.find(u'\\', folder.size()), std::u16string::npos)
        << "the folder is the executable's own, not a parent";
    EXPECT_EQ(DirectoryOfPath(u"C:\\Roms\\Game.v1.sfc"), u"C:\\Roms\\");
}

// GetProgramFolder gives an empty folder for a program folder that does not fit the record's
// texts; the settings then keep their defaults and write no file in the current directory.
TEST_F(SettingsFile, WithoutAProgramFolderNoFileIsWrittenInTheCurrentDirectory) {
    // The run of letters alone already fills SettingsTextChars, so the path is too long however
    // short the temporary folder is.
    const std::u16string too_long = m_folder + std::u16string(SettingsTextChars, u'a') + u"\\";
    for (const std::u16string& folder : {std::u16string(), too_long}) {
        // With the test folder as current directory, a file written under the bare name would land
        // exactly where the checks look.
        ASSERT_TRUE(SetCurrentDirectoryW(Wide(m_folder)));
        {
            ProgramSettings settings(folder);
            EXPECT_FALSE(settings.Store().IsPersistent()) << folder.size();
            // Even an explicit save must write nothing; the checks follow the block so that the
            // destructor is covered as well.
            settings.Store().Save();
        }
        EXPECT_EQ(GetFileAttributesW(Wide(Ini())), INVALID_FILE_ATTRIBUTES) << folder.size();
        // The bare name also catches a file in another folder, should the settings have changed
        // the current directory.
        EXPECT_EQ(GetFileAttributesW(L"VORLAN.ini"), INVALID_FILE_ATTRIBUTES) << folder.size();
    }
}

TEST_F(SettingsFile, EnsureFolderMakesOnlyTheLastLevel) {
    EXPECT_TRUE(EnsureFolder(m_folder, u".\\one\\")) << "a missing last level is made";
    EXPECT_TRUE(FolderExists(m_folder + u"one"));
    // The same folder as above, now without the leading dot or closing backslash; success also
    // makes it the current directory, which is checked next.
    EXPECT_TRUE(EnsureFolder(m_folder, u"one")) << "an existing folder is entered";
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_EQ(FromWide(current), m_folder + u"one");
    EXPECT_FALSE(EnsureFolder(m_folder, u"two\\three\\")) << "a missing parent is not made";
    EXPECT_FALSE(FolderExists(m_folder + u"two"));
}

TEST_F(SettingsFile, AFolderPastMaxPathIsNeverMadeInTheCurrentDirectory) {
    // Joined to the program folder the name passes MAX_PATH. A join that gave up and left the
    // name relative would make it wherever the last folder entered had left the current
    // directory.
    const std::u16string elsewhere = m_folder + u"elsewhere\\";
    ASSERT_TRUE(CreateDirectoryW(Wide(elsewhere), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(Wide(elsewhere)));
    // With MAX_PATH at 260 this is 220 letters, short enough for a single folder name, so only the
    // joined length is at issue.
    const std::u16string name(MAX_PATH - 40, u'n');
    // Holds only while the test folder's path is longer than 40 characters; otherwise the case
    // would not be reached.
    ASSERT_GT(m_folder.size() + name.size(), size_t{MAX_PATH});
    const bool made = EnsureFolder(m_folder, name);
    EXPECT_FALSE(FolderExists(elsewhere + name)) << "made relative to the current directory";
    // Either outcome is accepted, as long as the returned value agrees with what is on disk.
    EXPECT_EQ(made, FolderExists(m_folder + name)) << "made, or reported as not made";
}

} // namespace
} // namespace vorlan::engine
