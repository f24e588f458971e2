// File helpers of the Windows tests: a whole file's bytes and removing a folder tree.
#pragma once

#include "shell/win32/windows_win32.h"

#include <string>

namespace vorlan::tests {

inline std::string FileBytes(const std::u16string& path) {
    const HANDLE file = CreateFileW(shell::Wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

// folder ends with a backslash.
inline void RemoveTree(const std::u16string& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(shell::Wide(folder + u"*"), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::u16string name = shell::FromWide(found.cFileName);
            if (name == u"." || name == u"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(folder + name + u"\\");
            else
                DeleteFileW(shell::Wide(folder + name));
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(shell::Wide(folder));
}

} // namespace vorlan::tests
