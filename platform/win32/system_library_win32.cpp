// Loading system DLLs from the program's and the system's folder, and the process's search.
#include "platform/win32/system_library_win32.h"

#include <cwchar>

namespace vorlan::platform {

HMODULE LoadSystemLibrary(const wchar_t* name) {
    HMODULE module = LoadLibraryExW(
        name, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module || GetLastError() != ERROR_INVALID_PARAMETER)
        return module;
    // A system without the search flags: the system folder by its full path.
    wchar_t path[MAX_PATH + 32] = {};
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    lstrcatW(path, L"\\");
    lstrcatW(path, name);
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// The DLL directory takes the current folder's place in the search. Windows leaves it out for
// an empty directory too, but Wine takes an empty one as none and searches the current folder,
// so the directory named is the program's own folder, which the search begins with anyway.
void RemoveCurrentFolderFromDllSearch() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, folder, MAX_PATH);
    wchar_t* separator = length > 0 && length < MAX_PATH ? wcsrchr(folder, L'\\') : nullptr;
    if (separator) {
        *separator = L'\0';
        if (SetDllDirectoryW(folder))
            return;
    }
    SetDllDirectoryW(L"");
}

} // namespace vorlan::platform
