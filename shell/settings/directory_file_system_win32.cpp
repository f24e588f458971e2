/*
 * Answers the folder checks through the Win32 file calls, copying each view into a string first
 * because those calls need a terminated path.
 */
#include "shell/settings/directory_file_system_win32.h"

#include "platform/win32/windows_win32.h"

#include <string>

namespace vorlan::shell {

bool WindowsDirectoryFileSystem::IsDirectory(std::u16string_view path) {
    const std::u16string text(path);
    const DWORD attributes = GetFileAttributesW(platform::Wide(text));
    // The failure value has all bits set, the directory bit included, so it must be ruled out
    // first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WindowsDirectoryFileSystem::CreateFolder(std::u16string_view path) {
    // CreateDirectoryW makes the last folder of the path only, which is why CreateDirectoryTree
    // creates the parents first.
    const std::u16string text(path);
    return CreateDirectoryW(platform::Wide(text), nullptr) != 0;
}

} // namespace vorlan::shell
