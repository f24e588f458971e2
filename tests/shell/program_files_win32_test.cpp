// The path helpers against the platform's shell path functions (the behaviour they keep), the
// program folder and directory listings.
#include "platform/win32/windows_win32.h"
#include "shell/path_utils.h"
#include "shell/program_files_win32.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <shlwapi.h>

namespace vorlan::shell {

using platform::FromWide;
using platform::Wide;

namespace {

// Both sides of a comparison pass through here, so a mismatch is reported as plain UTF-8 text.
std::string Narrow(const std::u16string& s) {
    return platform::NarrowToUtf8(s);
}

// The entries aim at the edges where path helpers tend to differ: ".." that climbs past the root
// (C:\x\..\..), trailing separators, a dot in a folder name but not in the file name
// (C:\dir.old\file), a name ending in a dot and an extension with a space in it. A new entry is
// run through every comparison in the loop below without further code.
const char16_t* const Paths[] = {
    u"C:\\Emu\\save",
    u"C:\\Emu\\.\\save\\",
    u"C:\\Emu\\..\\data",
    u"C:\\a\\b\\..\\..\\c",
    u"C:\\",
    u"C:\\x\\..\\..",
    u"D:\\x\\..\\y",
    u"save",
    u".\\plugin\\",
    u"\\root\\dir",
    u"C:\\dir.old\\file",
    u"image.PNG",
    u"a.b.bmp",
    u"name.",
    u"file.a b",
    u"C:\\Emu\\lang\\jp.dll",
    u"C:\\Emu\\lang\\",
    u"jp.dll",
};

// The expected values are computed by the shell functions at run time instead of being written
// out, so the helpers are held to what the platform really does. For example, C:\a\b\..\..\c must
// come out as C:\c on both sides.
TEST(PathUtilsOnWindows, AgreeWithTheShellPathFunctions) {
    for (const char16_t* path : Paths) {
        const std::string name = Narrow(path);
        EXPECT_EQ(IsRelativePath(path), PathIsRelativeW(Wide(path)) != FALSE) << name;

        wchar_t theirs[MAX_PATH];
        std::u16string ours = path;
        if (!IsRelativePath(path)) { // the shell canonicalizes only absolute paths for us
            PathCanonicalizeW(theirs, Wide(path));
            CanonicalizePath(ours);
            EXPECT_EQ(Narrow(ours), Narrow(FromWide(theirs))) << "canonicalize " << name;
        }

        lstrcpyW(theirs, Wide(path));
        PathStripPathW(theirs);
        // The raw path is needed again, because CanonicalizePath may have rewritten ours in place;
        // PathStripPathW likewise gets a fresh copy above.
        ours = path;
        StripPath(ours);
        EXPECT_EQ(Narrow(ours), Narrow(FromWide(theirs))) << "strip " << name;

        // The shell returns a pointer to the dot, or to the terminating null when there is no
        // extension, while GetExtension gives the text after the dot. For image.PNG the pointer is
        // at ".PNG" and "PNG" is expected; for C:\dir.old\file it is at the null and the expected
        // text is empty.
        const wchar_t* extension = PathFindExtensionW(Wide(path));
        const std::u16string expected = *extension == L'.' ? FromWide(extension + 1) : u"";
        EXPECT_EQ(Narrow(GetExtension(path)), Narrow(expected)) << "extension " << name;
    }
    for (const char16_t* tail : {u"save", u"\\save", u"..\\data", u".\\save\\", u"D:\\other"}) {
        for (const char16_t* base : {u"C:\\Emu", u"C:\\Emu\\", u"C:\\"}) {
            wchar_t theirs[MAX_PATH];
            lstrcpyW(theirs, Wide(base));
            // The shell's result is the yardstick, so it must have succeeded before anything is
            // compared with it. Appending ..\data to C:\Emu gives C:\data: the joined path is
            // canonicalized too.
            ASSERT_TRUE(PathAppendW(theirs, Wide(tail)));
            std::u16string ours = base;
            AppendPath(ours, tail);
            EXPECT_EQ(Narrow(ours), Narrow(FromWide(theirs)))
                << "append " << Narrow(tail) << " to " << Narrow(base);
        }
    }
}

TEST(ProgramFiles, ProgramDirectoryIsTheFolderOfTheRunningProgram) {
    wchar_t module[1024];
    GetModuleFileNameW(nullptr, module, 1024);
    const std::u16string folder = GetProgramDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), u'\\') << "no trailing separator";
    const std::u16string full = FromWide(module);
    // These three checks together fix the folder exactly: it is a prefix of the module's path, a
    // separator follows it, and no other separator comes later, so only the file name is left
    // over.
    EXPECT_EQ(Narrow(full.substr(0, folder.size())), Narrow(folder));
    EXPECT_EQ(full[folder.size()], u'\\');
    EXPECT_EQ(full.find(u'\\', folder.size() + 1), std::u16string::npos);

    EXPECT_EQ(Narrow(MakeAbsolutePath(u"save")), Narrow(folder + u"\\save"));
    // An absolute path comes back untouched, its ".." included; making a path absolute does not
    // canonicalize it.
    EXPECT_EQ(Narrow(MakeAbsolutePath(u"D:\\x\\..\\y")), "D:\\x\\..\\y");
}

TEST(ProgramFiles, ReadsTheWholeModuleNameWhenTheFirstBufferIsTooSmall) {
    // The platform's call cuts the name to the buffer and returns the buffer size then; a
    // first buffer of 4 characters makes the growth loop run as it would for a long path.
    wchar_t module[1024];
    const DWORD length = GetModuleFileNameW(nullptr, module, 1024);
    // More than 8 characters cannot fit in the first buffer of 4, nor in one of twice that size,
    // so the retry is certain to be exercised.
    ASSERT_GT(length, 8u);
    const std::u16string read = ReadGrowingString(
        [](char16_t* buffer, std::uint32_t size) {
            return static_cast<std::uint32_t>(GetModuleFileNameW(nullptr, Wide(buffer), size));
        },
        4);
    EXPECT_EQ(Narrow(read), Narrow(FromWide(module, length)));
}

// Each test gets a new folder with three files and a subfolder whose name ends in .dll, so that a
// *.dll pattern also meets a directory. TearDown deletes only these names, and RemoveDirectoryW
// fails on a folder that is not empty, so a test that adds files must delete them itself.
class ListFilesTest : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        wchar_t folder[MAX_PATH];
        GetTempFileNameW(temp, L"vrl", 0, folder); // a unique name; made a folder below
        // Given 0 as its number, GetTempFileNameW also creates an empty file under the name, and a
        // folder cannot be created while that file exists.
        DeleteFileW(folder);
        ASSERT_TRUE(CreateDirectoryW(folder, nullptr));
        m_folder = FromWide(folder);
        for (const char16_t* name : {u"jp.dll", u"en.dll", u"readme.txt"})
            Touch(m_folder + u"\\" + name);
        CreateDirectoryW(Wide(m_folder + u"\\sub.dll"), nullptr);
    }
    void TearDown() override {
        for (const char16_t* name : {u"jp.dll", u"en.dll", u"readme.txt"})
            DeleteFileW(Wide(m_folder + u"\\" + name));
        RemoveDirectoryW(Wide(m_folder + u"\\sub.dll"));
        RemoveDirectoryW(Wide(m_folder));
    }
    static void Touch(const std::u16string& path) {
        HANDLE file = CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // The file was opened without sharing, so the handle has to be closed before the file can
        // be deleted.
        CloseHandle(file);
    }
    // The order of a directory listing depends on the file system, so names are sorted before they
    // are compared. The order is by bytes: capitals come before small letters, which puts
    // UPPER.DLL ahead of en.dll.
    static std::vector<std::string> Sorted(const std::vector<std::u16string>& names) {
        std::vector<std::string> result;
        for (const auto& n : names)
            result.push_back(platform::NarrowToUtf8(n));
        std::sort(result.begin(), result.end());
        return result;
    }
    std::u16string m_folder;
};

TEST_F(ListFilesTest, ListsWhatThePatternMatchesDirectoriesIncluded) {
    EXPECT_EQ(Sorted(ListFiles(m_folder + u"\\*.dll")),
              (std::vector<std::string>{"en.dll", "jp.dll", "sub.dll"}));
    EXPECT_EQ(Sorted(ListFiles(m_folder + u"\\*")),
              (std::vector<std::string>{".", "..", "en.dll", "jp.dll", "readme.txt", "sub.dll"}))
        << "the dot entries come too when the pattern matches them";
    EXPECT_TRUE(ListFiles(m_folder + u"\\*.xml").empty());
}

TEST_F(ListFilesTest, AnExtensionPatternListsNoNameThatMatchedThroughItsShortName) {
    // Switched off by renaming, as users do; its 8.3 name still ends in .DLL.
    for (const char16_t* name : {u"filter.dll_off", u"filter.dllx", u"UPPER.DLL"})
        Touch(m_folder + u"\\" + name);
    // UPPER.DLL must stay while filter.dllx goes: the extension is compared whole, but without
    // regard to case.
    EXPECT_EQ(Sorted(ListFiles(m_folder + u"\\*.dll")),
              (std::vector<std::string>{"UPPER.DLL", "en.dll", "jp.dll", "sub.dll"}));
    EXPECT_EQ(Sorted(ListFiles(m_folder + u"\\*.dll_off")),
              (std::vector<std::string>{"filter.dll_off"}));
    // The expectations above do not leave the test when they fail, so this is reached either way
    // and TearDown finds the folder as it set it up.
    for (const char16_t* name : {u"filter.dll_off", u"filter.dllx", u"UPPER.DLL"})
        DeleteFileW(Wide(m_folder + u"\\" + name));
}

TEST_F(ListFilesTest, WithDirectoryGivesFullPaths) {
    const std::string folder = platform::NarrowToUtf8(m_folder);
    EXPECT_EQ(
        Sorted(ListFilesWithDirectory(m_folder, u"*.dll")),
        (std::vector<std::string>{folder + "\\en.dll", folder + "\\jp.dll", folder + "\\sub.dll"}));
}

TEST_F(ListFilesTest, AMissingFolderGivesAnEmptyList) {
    EXPECT_TRUE(ListFiles(m_folder + u"\\missing\\*.dll").empty());
    EXPECT_TRUE(ListFilesWithDirectory(m_folder + u"\\missing", u"*.dll").empty());
}

} // namespace
} // namespace vorlan::shell
