// The data-only view of a plug-in file for the export check, and the guarded load.
#include "platform/win32/plugin_module_win32.h"

#include <cstdint>
#include <span>

namespace vorlan::platform {
namespace {

// Closes what the mapping took, on every path.
struct FileView {
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr;
    const void* view = nullptr;

    ~FileView() {
        if (view)
            UnmapViewOfFile(view);
        if (mapping)
            CloseHandle(mapping);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
};

} // namespace

PeExport FindFileExport(const wchar_t* path, const char* name) {
    FileView f;
    f.file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f.file == INVALID_HANDLE_VALUE)
        return PeExport::NotAnImage;
    LARGE_INTEGER size{};
    // An empty file cannot be mapped; one beyond 2 GB is no plug-in of a 32-bit program.
    if (!GetFileSizeEx(f.file, &size) || size.QuadPart <= 0 || size.QuadPart > 0x7FFFFFFF)
        return PeExport::NotAnImage;
    f.mapping = CreateFileMappingW(f.file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!f.mapping)
        return PeExport::NotAnImage;
    f.view = MapViewOfFile(f.mapping, FILE_MAP_READ, 0, 0, 0);
    if (!f.view)
        return PeExport::NotAnImage;
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(f.view),
                                              static_cast<std::size_t>(size.QuadPart));
    return FindPeExport(bytes, name);
}

HMODULE LoadPluginModule(const wchar_t* path) {
    DWORD previous = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
    HMODULE module = LoadLibraryW(path);
    SetThreadErrorMode(previous, nullptr);
    return module;
}

} // namespace vorlan::platform
