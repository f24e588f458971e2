// The folder creation of the directory page on the real file system under Wine.
#include "platform/win32/windows_win32.h"
#include "shell/settings/directory_file_system_win32.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace vorlan::shell {
namespace {

// Runs CreateDirectoryTree through the Windows implementation of the file system interface, on
// folders that really exist or really fail. One test builds and removes a tree below the temporary
// directory, with the process id in its name to keep parallel runs apart; the other aims at a
// drive letter without a root.
TEST(WindowsDirectoryFileSystem, CreatesAFolderTreeBelowAnExistingRoot) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("vorlan_tree_" + std::to_string(GetCurrentProcessId()));
    // A run that broke off may have left a folder of this name, and its contents would spoil the
    // expectations.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    WindowsDirectoryFileSystem files;
    const std::u16string base = root.u16string();
    EXPECT_TRUE(files.IsDirectory(base));
    EXPECT_TRUE(files.IsDirectory(base + u"\\")) << "a last separator names the same folder";

    const std::u16string deep = base + u"\\a\\b\\";
    EXPECT_TRUE(CreateDirectoryTree(files, deep));
    EXPECT_TRUE(std::filesystem::is_directory(root / "a" / "b"));
    EXPECT_TRUE(CreateDirectoryTree(files, deep)) << "an existing tree passes";

    std::filesystem::create_directories(root);
    const std::u16string file = base + u"\\file";
    {
        // wchar_t has 16 bits on Windows, so the char16_t path can be passed on by a cast.
        std::FILE* f = _wfopen(reinterpret_cast<const wchar_t*>(file.c_str()), L"wb");
        std::fclose(f);
    }
    EXPECT_FALSE(files.IsDirectory(file)) << "a file is no folder";
    EXPECT_FALSE(CreateDirectoryTree(files, file + u"\\below")) << "a file blocks the path";
    std::filesystem::remove_all(root);
}

TEST(WindowsDirectoryFileSystem, FailsOnADriveThatDoesNotExist) {
    // Wine maps C: and Z:; a letter near the end of the alphabet is free.
    wchar_t drive[] = L"Q:\\";
    // Tries Q to X and stops at the first letter without a root, which then stays in the drive
    // text.
    for (wchar_t letter = L'Q'; letter < L'Y'; ++letter) {
        drive[0] = letter;
        if (GetDriveTypeW(drive) == DRIVE_NO_ROOT_DIR)
            break;
    }
    WindowsDirectoryFileSystem files;
    std::u16string path(reinterpret_cast<const char16_t*>(drive));
    // Two levels below the absent root, so the parents have to be attempted and fail as well.
    path += u"vorlan\\new\\";
    EXPECT_FALSE(CreateDirectoryTree(files, path));
}

} // namespace
} // namespace vorlan::shell
