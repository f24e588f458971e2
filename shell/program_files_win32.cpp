// Program folder and file listings through the platform's file functions.
#include "shell/program_files_win32.h"

#include "platform/win32/windows_win32.h"
#include "shell/path_utils.h"

namespace vorlan::shell {

std::u16string GetProgramDirectory() {
    // A return equal to size means GetModuleFileNameW cut the path, so the helper goes on from 256
    // to 512 characters, then 1024.
    std::u16string path = ReadGrowingString([](char16_t* buffer, std::uint32_t size) {
        return static_cast<std::uint32_t>(
            GetModuleFileNameW(nullptr, platform::Wide(buffer), size));
    });
    RemoveFileSpec(path);
    return path;
}

std::u16string MakeAbsolutePath(std::u16string_view path) {
    if (!IsRelativePath(path))
        return std::u16string(path);
    return MakeAbsolutePath(path, GetProgramDirectory());
}

std::vector<std::u16string> ListFiles(std::u16string_view pattern) {
    std::vector<std::u16string> names;
    // FindFirstFileW needs a terminated string, which a view does not promise.
    const std::u16string query(pattern);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(platform::Wide(query), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::u16string name = platform::FromWide(found.cFileName);
        if (MatchesListedExtension(name, pattern))
            names.push_back(std::move(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::vector<std::u16string> ListFilesWithDirectory(std::u16string_view folder,
                                                   std::u16string_view pattern) {
    // Folder "C:\Lang" with "*.dll" queries "C:\Lang\*.dll"; the listing gives bare names, so the
    // same prefix goes back in front of each. A folder that ends in a separator would get a
    // doubled one, which is why ListLanguageFiles trims it first.
    const std::u16string prefix = std::u16string(folder) + u"\\";
    std::vector<std::u16string> names = ListFiles(prefix + std::u16string(pattern));
    for (std::u16string& name : names)
        name.insert(0, prefix);
    return names;
}

} // namespace vorlan::shell
