// Path handling shared by the shell and the output side: Windows-form wide paths (backslash
// separators) with the semantics of the platform's shell path functions, as plain string code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlan::shell {

// False for a path that starts with a backslash or a drive ("X:"), true otherwise.
bool IsRelativePath(std::u16string_view path);

// Removes "." and ".." components; ".." never climbs above the root.
void CanonicalizePath(std::u16string& path);

// Appends tail with exactly one separator between and canonicalizes the result; a tail with a
// drive replaces the path. Leading separators of the tail are skipped (a UNC tail keeps them).
bool AppendPath(std::u16string& path, std::u16string_view tail);

// A relative path joined to program_directory and canonicalized; any other path unchanged.
std::u16string MakeAbsolutePath(std::u16string_view path, std::u16string_view program_directory);

// Removes the last component and the separator before it ("C:\Emu\vorlan.exe" -> "C:\Emu";
// "C:\vorlan.exe" -> "C:\").
void RemoveFileSpec(std::u16string& path);

// Keeps only the last component (the file name).
void StripPath(std::u16string& path);

// The extension of the last component without its dot; empty when there is none. A dot that
// is followed by a space or a separator does not begin an extension.
std::u16string GetExtension(std::u16string_view path);

// Replaces the path by its extension and returns true; leaves it and returns false when it
// has none.
bool ExtractExtension(std::u16string& path);

// Whether a name a folder listing gave for pattern belongs in the result: for a pattern whose
// last component is "*.ext", the name's own extension (after its last dot) must be ext, case
// aside. The listing also matches the 8.3 short names, so "*.dll" brings "x.dll_off" (short
// name X~1.DLL) with it. Patterns of any other shape keep every name.
bool MatchesListedExtension(std::u16string_view name, std::u16string_view pattern);

// Reads a string of unknown length from a platform call that cuts it to the buffer: ask(buffer,
// size) returns the length written; a length not below the size means the text was cut, so
// the buffer doubles and the call is repeated.
template <class Ask> std::u16string ReadGrowingString(Ask ask, std::uint32_t first_size = 256) {
    std::u16string buffer(first_size, u'\0');
    for (;;) {
        const std::uint32_t length = ask(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.assign(buffer.size() * 2, u'\0');
    }
}

} // namespace vorlan::shell
