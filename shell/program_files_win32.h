// Where the program lives, configured folders made absolute, and directory listings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlan::shell {

// The folder that holds the program file, without a trailing separator; names of any length.
std::u16string GetProgramDirectory();

// A relative path joined to the program's folder and canonicalized; any other path unchanged.
std::u16string MakeAbsolutePath(std::u16string_view path);

// The names (without folder) of every entry the pattern matches, in file-system order,
// directories and "." and ".." included when the pattern matches them; empty when nothing
// matches or the folder does not exist. For "*.ext" only names whose own extension is ext
// (MatchesListedExtension), never one that matched through its short name.
std::vector<std::u16string> ListFiles(std::u16string_view pattern);

// ListFiles of folder + "\" + pattern, each name made folder + "\" + name.
std::vector<std::u16string> ListFilesWithDirectory(std::u16string_view folder,
                                                   std::u16string_view pattern);

} // namespace vorlan::shell
