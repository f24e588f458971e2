// The Windows path helpers of the settings store.
#include "engine/settings/settings_paths_win32.h"

#include "platform/win32/windows_win32.h"
#include "shell/path_utils.h"
#include "shell/program_files_win32.h"

#include <stdlib.h>

namespace vorlan::engine {
namespace {

using platform::FromWide;
using platform::Wide;

constexpr size_t PathChars = 1024; // the buffers of DirectoryOfPath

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

std::u16string GetProgramFolder() {
    std::u16string folder = shell::GetProgramDirectory();
    if (!folder.empty() && folder.back() != u'\\')
        folder += u'\\'; // a folder at a drive's root has its backslash already
    // The settings record keeps the folder in a fixed text: a cut one would name another
    // folder, while an empty one resolves against the current directory.
    if (folder.size() >= SettingsTextChars)
        return {};
    return folder;
}

bool EnsureFolder(const std::u16string& program_folder, const std::u16string& path) {
    const std::u16string resolved = shell::MakeAbsolutePath(path, program_folder);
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
