// The game files' file system over the platform's W functions.
#include "engine/files/game_file_system_win32.h"

#include "platform/win32/windows_win32.h"
#include "shell/path_utils.h"

namespace vorlan::engine {
namespace {

// Turns each operation of the seam into a few Win32 calls and reports failure through the return
// value: null, false, an empty string or an empty list. The two open functions test the handle
// first and hand it to a stream object, which from then on owns it and closes it. Reading loops
// until the whole request is filled, while writing makes one system call and leaves the loop to
// the caller. The folder functions pair up: one makes a uniquely named folder, the other empties
// and removes a tree from the leaves upwards.
class HandleReadable final : public ReadableFile {
public:
    explicit HandleReadable(HANDLE file) : m_file(file) {}
    ~HandleReadable() override { CloseHandle(m_file); }
    // A failed query gives 0, the same as an empty file.
    std::uint64_t Size() override {
        LARGE_INTEGER size;
        return GetFileSizeEx(m_file, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    }
    // A request of 0x250000 bytes goes out as 0x100000, 0x100000 and 0x50000. On false the
    // destination may be partly filled and the file position has moved.
    bool Read(std::uint8_t* destination, std::size_t size) override {
        while (size > 0) {
            DWORD got = 0;
            const DWORD ask = size > 0x100000 ? 0x100000 : static_cast<DWORD>(size);
            // At the end of the file ReadFile succeeds with 0 bytes, so without the second test a
            // short file would loop forever.
            if (!ReadFile(m_file, destination, ask, &got, nullptr) || got == 0)
                return false;
            destination += got;
            size -= got;
        }
        return true;
    }

private:
    HANDLE m_file;
};

class HandleWritable final : public WritableFile {
public:
    explicit HandleWritable(HANDLE file) : m_file(file) {}
    ~HandleWritable() override {
        if (m_file != INVALID_HANDLE_VALUE)
            CloseHandle(m_file);
    }
    // Sends at most 0x100000 bytes per call, so true with written below size is normal: the caller
    // advances by written and calls again.
    bool Write(const std::uint8_t* bytes, std::size_t size, std::size_t& written) override {
        const DWORD ask = size > 0x100000 ? 0x100000 : static_cast<DWORD>(size);
        DWORD done = 0;
        const bool ok = WriteFile(m_file, bytes, ask, &done, nullptr) != 0;
        written = done;
        return ok;
    }
    bool Flush() override { return FlushFileBuffers(m_file) != 0; }
    bool Close() override {
        const bool closed = CloseHandle(m_file) != 0;
        // Marks the handle as gone even when closing failed, so the destructor does not close it a
        // second time.
        m_file = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE m_file;
};

// Matches exactly "." and ".."; a name such as ".cfg" is an ordinary entry.
bool IsDots(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

} // namespace

std::unique_ptr<ReadableFile> GameFileSystemWin32::OpenForReading(const std::u16string& path) {
    // Other readers are let in, but the open fails while someone holds the file for writing, and
    // no writer can open it until this handle closes.
    const HANDLE file = CreateFileW(platform::Wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::make_unique<HandleReadable>(file);
}

std::unique_ptr<WritableFile> GameFileSystemWin32::CreateNewFile(const std::u16string& path) {
    // CREATE_NEW makes the existence test and the creation one step, and share mode 0 keeps
    // everyone else out until the handle closes.
    const HANDLE file = CreateFileW(platform::Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::make_unique<HandleWritable>(file);
}

// Folders count as well, and a failed query of whatever cause reads as not existing.
bool GameFileSystemWin32::FileExists(const std::u16string& path) {
    return GetFileAttributesW(platform::Wide(path)) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::u16string> GameFileSystemWin32::ListFiles(const std::u16string& pattern) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(platform::Wide(pattern), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::u16string name = platform::FromWide(found.cFileName);
        // The search also matches 8.3 short names, so "*.dll" can turn up "map.dllx"; the second
        // test looks at the long name.
        if (!IsDots(found.cFileName) && shell::MatchesListedExtension(name, pattern))
            names.push_back(std::move(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool GameFileSystemWin32::MoveReplacing(const std::u16string& from, const std::u16string& to) {
    // Without MOVEFILE_COPY_ALLOWED a file move to another volume fails rather than turning into a
    // copy.
    return MoveFileExW(platform::Wide(from), platform::Wide(to),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool GameFileSystemWin32::MoveNew(const std::u16string& from, const std::u16string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    return MoveFileExW(platform::Wide(from), platform::Wide(to), MOVEFILE_WRITE_THROUGH) != 0;
}

bool GameFileSystemWin32::CopyOver(const std::u16string& from, const std::u16string& to) {
    return CopyFileW(platform::Wide(from), platform::Wide(to), FALSE) != 0;
}

bool GameFileSystemWin32::RemoveFile(const std::u16string& path) {
    // DeleteFileW refuses read-only files, which is why RemoveFolderTree resets the attributes
    // before it deletes.
    return DeleteFileW(platform::Wide(path)) != 0;
}

std::u16string GameFileSystemWin32::MakePrivateFolder() {
    std::u16string temporary = shell::ReadGrowingString([](char16_t* buffer, std::uint32_t size) {
        return static_cast<std::uint32_t>(GetTempPathW(size, platform::Wide(buffer)));
    });
    if (temporary.empty())
        return u"";
    if (temporary.back() != u'\\')
        temporary.push_back(u'\\');
    const DWORD process = GetCurrentProcessId();
    const DWORD start = GetTickCount();
    // CreateDirectoryW fails on an existing name, so success proves the folder is new. With
    // process 0x1a2c and start 0x5f00 the tries are vorlan-1a2c-5f00, vorlan-1a2c-5f01 and so on,
    // 100 at most.
    for (DWORD i = 0; i < 100; ++i) {
        wchar_t name[64];
        wsprintfW(name, L"vorlan-%lx-%lx", process, start + i);
        const std::u16string folder = temporary + platform::FromWide(name);
        if (CreateDirectoryW(platform::Wide(folder), nullptr))
            return folder + u"\\";
    }
    return u"";
}

bool GameFileSystemWin32::RemoveFolderTree(const std::u16string& folder) {
    std::u16string base = folder;
    if (!base.empty() && base.back() != u'\\')
        base.push_back(u'\\');
    // Stays false after the first failure, yet the loop goes on: each delete stands left of the
    // &&, so it runs whatever happened before.
    bool removed = true;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(platform::Wide(base + u"*"), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (IsDots(found.cFileName))
                continue;
            const std::u16string path = base + platform::FromWide(found.cFileName);
            SetFileAttributesW(platform::Wide(path), FILE_ATTRIBUTE_NORMAL);
            // Read from the search result, so the attribute reset just above does not change it. A
            // junction carries both the directory and the reparse bit, hence the reparse test has
            // to come first.
            const bool folder_entry = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // A reparse point (a junction or a folder link) is removed as the link itself: its
            // target lies outside and is never entered.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                removed = (folder_entry ? RemoveDirectoryW(platform::Wide(path))
                                        : DeleteFileW(platform::Wide(path))) &&
                          removed;
            else if (folder_entry)
                removed = RemoveFolderTree(path) && removed;
            else
                removed = DeleteFileW(platform::Wide(path)) && removed;
        } while (FindNextFileW(search, &found));
        // An open search keeps the folder in use, so it ends before the folder itself is removed.
        FindClose(search);
    }
    SetFileAttributesW(platform::Wide(base), FILE_ATTRIBUTE_NORMAL);
    return RemoveDirectoryW(platform::Wide(base)) && removed;
}

std::u16string GameFileSystemWin32::ShortPath(const std::u16string& path) {
    const std::u16string query = path;
    std::u16string result = shell::ReadGrowingString([&](char16_t* buffer, std::uint32_t size) {
        const DWORD length = GetShortPathNameW(platform::Wide(query), platform::Wide(buffer), size);
        // On success the length excludes the terminator; on a too small buffer it includes it.
        return static_cast<std::uint32_t>(length);
    });
    return result;
}

std::string GameFileSystemWin32::ToAnsi(const std::u16string& text, bool* lossless) {
    if (lossless)
        *lossless = true;
    if (text.empty())
        return {};
    BOOL defaulted = FALSE;
    // The first call only measures. WC_NO_BEST_FIT_CHARS stops lookalike replacements: on code
    // page 1252 "ā" becomes the default character and sets defaulted, instead of quietly turning
    // into "a".
    const int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, platform::Wide(text),
                            static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, platform::Wide(text),
                            static_cast<int>(text.size()), out.data(), length, nullptr, &defaulted);
    if (lossless)
        *lossless = length > 0 && !defaulted;
    return out;
}

std::u16string GameFileSystemWin32::FromAnsi(const std::string& text) {
    if (text.empty())
        return {};
    // The size is asked for first because bytes and characters need not match: on code page 932
    // two bytes can form one character.
    const int length =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                        platform::Wide(out.data()), length);
    return out;
}

} // namespace vorlan::engine
