// Folders and files for the shell's Windows tests: a fresh temporary folder that is also the
// current directory for the test's lifetime, the fixture DLLs copied into it, and small file
// helpers.
#pragma once

#include "platform/win32/windows_win32.h"

#include <fstream>
#include <sstream>
#include <string>

namespace vorlan::tests {

inline std::wstring FixturePath(const std::wstring& name) {
    std::wstring path = platform::Wide(platform::WidenUtf8(VORLAN_SHELL_FIXTURES).c_str());
    for (wchar_t& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    return path + L"\\" + name;
}

inline bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::string ReadWholeFile(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool WriteWholeFile(const std::wstring& path, const std::string& text) {
    std::ofstream out(path.c_str(), std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// A new folder under the temporary folder, made the current directory; both undone at the end
// (files of DLLs that stay loaded may stay behind).
class TempFolder {
public:
    TempFolder() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        static int counter = 0;
        m_path = std::wstring(base) + L"vorlan_shell_" + std::to_wstring(GetCurrentProcessId()) +
                 L"_" + std::to_wstring(++counter);
        CreateDirectoryW(m_path.c_str(), nullptr);
        wchar_t old[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, old);
        m_old = old;
        SetCurrentDirectoryW(m_path.c_str());
    }
    ~TempFolder() {
        SetCurrentDirectoryW(m_old.c_str());
        Remove(m_path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }
    // Makes a folder (and its parents) below this one; returns its full path.
    std::wstring MakeFolder(const std::wstring& relative) const {
        std::wstring path = m_path;
        std::wstring::size_type start = 0;
        while (start < relative.size()) {
            const std::wstring::size_type end = relative.find(L'\\', start);
            path += L"\\" + relative.substr(start, end - start);
            CreateDirectoryW(path.c_str(), nullptr);
            if (end == std::wstring::npos)
                break;
            start = end + 1;
        }
        return path;
    }
    bool CopyFixture(const std::wstring& fixture, const std::wstring& relative) const {
        return CopyFileW(FixturePath(fixture).c_str(), (*this / relative).c_str(), FALSE) != 0;
    }

private:
    static void Remove(const std::wstring& folder) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = folder + L"\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(path);
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring m_path;
    std::wstring m_old;
};

// Runs the thread's messages until done() or the time is up; true when done() held.
template <class Done> bool PumpUntil(Done done, DWORD milliseconds = 5000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > milliseconds)
            return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    }
    return true;
}

inline void PumpPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Under Wine the X server confirms a change of the active window a little later.
inline bool BringToFront(HWND window) {
    return PumpUntil([window] {
        SetForegroundWindow(window);
        return GetForegroundWindow() == window;
    });
}

} // namespace vorlan::tests
