// The Windows path helpers of the settings store.
#include "engine/settings/settings_paths_win32.h"

#include "shell/win32/windows_win32.h"

#include <shlwapi.h>
#include <stdlib.h>

namespace vorlan::engine {
namespace {

using shell::FromWide;
using shell::Wide;

// Drive and folder of a path, joined again: the path with its file name and extension removed.
std::u16string DriveAndFolder(const wchar_t* path) {
    wchar_t drive[_MAX_DRIVE];
    wchar_t folder[PathChars];
    if (_wsplitpath_s(path, drive, _MAX_DRIVE, folder, PathChars, nullptr, 0, nullptr, 0) != 0)
        return {};
    wchar_t joined[PathChars];
    if (_wmakepath_s(joined, PathChars, drive, folder, nullptr, nullptr) != 0)
        return {};
    return FromWide(joined);
}

} // namespace

void GetProgramFolder(char16_t (&buffer)[PathChars]) {
    buffer[0] = u'\0';
    wchar_t module[PathChars];
    const DWORD chars = GetModuleFileNameW(nullptr, module, PathChars);
    if (chars == 0 || chars >= PathChars)
        return; // a cut name would give a wrong folder; an empty one resolves to the current
    const std::u16string folder = DriveAndFolder(module);
    buffer[folder.copy(buffer, PathChars - 1)] = u'\0';
}

std::u16string GetProgramFolder() {
    char16_t buffer[PathChars];
    GetProgramFolder(buffer);
    return buffer;
}

std::u16string ResolveProgramPath(const std::u16string& program_folder,
                                  const std::u16string& path) {
    if (!PathIsRelativeW(Wide(path)))
        return path;
    wchar_t joined[PathChars] = {};
    program_folder.copy(reinterpret_cast<char16_t*>(joined), PathChars - 1);
    if (!PathAppendW(joined, Wide(path)))
        return path;
    // PathCanonicalizeW needs a buffer of MAX_PATH; PathAppendW already kept the text below it.
    wchar_t canonical[PathChars] = {};
    if (!PathCanonicalizeW(canonical, joined))
        return FromWide(joined);
    return FromWide(canonical);
}

std::u16string ResolveProgramPath(const std::u16string& path) {
    return ResolveProgramPath(GetProgramFolder(), path);
}

bool EnsureFolder(const std::u16string& program_folder, const std::u16string& path) {
    const std::u16string resolved = ResolveProgramPath(program_folder, path);
    if (SetCurrentDirectoryW(Wide(resolved)))
        return true;
    return CreateDirectoryW(Wide(resolved), nullptr) != 0;
}

bool EnsureFolder(const std::u16string& path) {
    return EnsureFolder(GetProgramFolder(), path);
}

std::u16string DirectoryOfPath(const std::u16string& path) {
    return DriveAndFolder(Wide(path));
}

bool WindowsFolderAccess::EnsureFolder(const std::u16string& path) {
    return engine::EnsureFolder(m_program_folder, path);
}

void WindowsFolderAccess::EnterFolder(const std::u16string& path) {
    SetCurrentDirectoryW(Wide(path));
}

} // namespace vorlan::engine
