// File helpers of the Windows tests: a whole file's bytes read or written and removing a
// folder tree.
#pragma once

#include "platform/win32/windows_win32.h"

#include <string>

namespace vorlan::tests {

inline std::string FileBytes(const std::u16string& path) {
    const HANDLE file = CreateFileW(platform::Wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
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

// Writes the whole file, replacing an old one.
inline bool WriteFileBytes(const std::u16string& path, const std::string& bytes) {
    const HANDLE file = CreateFileW(platform::Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool done = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                      written == bytes.size();
    CloseHandle(file);
    return done;
}

// folder ends with a backslash.
inline void RemoveTree(const std::u16string& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(platform::Wide(folder + u"*"), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::u16string name = platform::FromWide(found.cFileName);
            if (name == u"." || name == u"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(folder + name + u"\\");
            else
                DeleteFileW(platform::Wide(folder + name));
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(platform::Wide(folder));
}

// A fresh, empty folder "<prefix><process id>_<name>\\" under the temporary folder (with its
// trailing backslash); empty when it cannot be made.
inline std::u16string FreshTempFolder(const std::string& prefix, const std::string& name) {
    wchar_t temp[MAX_PATH];
    if (GetTempPathW(MAX_PATH, temp) == 0)
        return {};
    const std::string leaf = prefix + std::to_string(GetCurrentProcessId()) + "_" + name;
    const std::u16string folder =
        platform::FromWide(temp) + std::u16string(leaf.begin(), leaf.end()) + u"\\";
    RemoveTree(folder);
    if (!CreateDirectoryW(platform::Wide(folder), nullptr))
        return {};
    return folder;
}

// The process's current folder.
inline std::u16string CurrentFolder() {
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    return platform::FromWide(folder);
}

} // namespace vorlan::tests
