// Path operations with the semantics of the platform's shell path functions; see path_utils.h.
#include "shell/path_utils.h"

#include <algorithm>
#include <vector>

namespace vorlan::shell {
namespace {

// Only the colon is tested, so any character before it passes as a drive letter.
bool IsDriveAt(std::u16string_view path) {
    return path.size() >= 2 && path[1] == u':';
}

bool IsUncPath(std::u16string_view path) {
    return path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\';
}

// The part of the path that ".." cannot remove: "\\", "X:\", "X:" or "\".
std::size_t RootLength(std::u16string_view path) {
    // Server and share names are not part of the root, so ".." can remove them: "\\srv\share\.."
    // becomes "\\srv".
    if (IsUncPath(path))
        return 2;
    if (IsDriveAt(path))
        return path.size() >= 3 && path[2] == u'\\' ? 3 : 2;
    if (!path.empty() && path[0] == u'\\')
        return 1;
    return 0;
}

} // namespace

bool IsRelativePath(std::u16string_view path) {
    if (path.empty())
        return true;
    // "\dir" and "C:dir" count as absolute although they depend on the current drive or directory.
    // A leading "/" does not make a path absolute.
    return !(path[0] == u'\\' || IsDriveAt(path));
}

// Splits the part after the root at backslashes, resolves "." and "..", and joins what is left:
// "C:\a\.\b\..\c\" yields the parts a and c and becomes "C:\a\c\".
void CanonicalizePath(std::u16string& path) {
    const std::size_t root_length = RootLength(path);
    const std::u16string_view view(path);
    const std::u16string_view root = view.substr(0, root_length);
    const std::u16string_view rest = view.substr(root_length);

    std::vector<std::u16string_view> parts;
    const bool trailing_separator = !rest.empty() && rest.back() == u'\\';
    std::size_t start = 0;
    // The "<=" admits an empty last part; the loop ends because a part without a following
    // separator sets start to size + 1.
    while (start <= rest.size()) {
        std::size_t end = rest.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = rest.size();
        const std::u16string_view part = rest.substr(start, end - start);
        if (part == u"..") {
            // With nothing left to remove, ".." is dropped, so a path can't climb above its root:
            // "C:\..\x" becomes "C:\x", and the relative "..\x" becomes "x".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        start = end + 1;
    }

    std::u16string result(root);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += u'\\';
        result += parts[i];
    }
    if (trailing_separator && !parts.empty())
        result += u'\\';
    // An empty path, or one that cancels itself out such as "a\..", becomes "\".
    if (result.empty())
        result = u"\\";
    // The views in parts and root point into path, so it may be overwritten only after result is
    // complete.
    path = std::move(result);
}

bool AppendPath(std::u16string& path, std::u16string_view tail) {
    // Leading backslashes are removed so that "\save" lands below path; a tail starting with two
    // backslashes is kept whole and replaces path, as does one with a drive.
    if (!IsUncPath(tail)) {
        while (!tail.empty() && tail[0] == u'\\')
            tail.remove_prefix(1);
    }
    std::u16string joined;
    if (tail.empty()) {
        joined = path;
    } else if (!IsRelativePath(tail)) {
        joined = tail;
    } else {
        joined = path;
        if (!joined.empty() && joined.back() != u'\\')
            joined += u'\\';
        joined += tail;
    }
    CanonicalizePath(joined);
    path = std::move(joined);
    return true;
}

std::u16string MakeAbsolutePath(std::u16string_view path, std::u16string_view program_directory) {
    // An absolute path is returned as it came, with any ".." still in it; only a joined path is
    // canonicalized.
    if (!IsRelativePath(path))
        return std::u16string(path);
    std::u16string result(program_directory);
    AppendPath(result, path);
    CanonicalizePath(result);
    return result;
}

void RemoveFileSpec(std::u16string& path) {
    const std::size_t root_length = RootLength(path);
    const std::size_t separator = path.rfind(u'\\');
    // Keeps the root whole: in "C:\game.sfc" the separator at index 2 lies inside the root of
    // length 3, so "C:\" remains. A bare file name becomes empty.
    if (separator == std::u16string::npos || separator < root_length) {
        path.resize(root_length);
        return;
    }
    path.resize(separator);
}

void StripPath(std::u16string& path) {
    // The name begins after the last separator (or drive colon) that has text after it.
    std::size_t name_start = 0;
    // Writing the bound as i + 1 keeps next in range and copes with an empty path. A trailing
    // separator starts no name, so "C:\a\" becomes "a\".
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const char16_t c = path[i];
        const char16_t next = path[i + 1];
        if ((c == u'\\' || c == u'/' || c == u':') && next != u'\\' && next != u'/')
            name_start = i + 1;
    }
    path.erase(0, name_start);
}

std::u16string GetExtension(std::u16string_view path) {
    std::size_t dot = std::u16string_view::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // A backslash or a space after a dot cancels it, so "v1.2\game" and "a.b c" have no
        // extension.
        if (path[i] == u'\\' || path[i] == u' ')
            dot = std::u16string_view::npos;
        else if (path[i] == u'.')
            dot = i;
    }
    if (dot == std::u16string_view::npos)
        return {};
    return std::u16string(path.substr(dot + 1));
}

bool ExtractExtension(std::u16string& path) {
    std::u16string extension = GetExtension(path);
    // Also taken for a name ending in a dot; path is then left unchanged.
    if (extension.empty())
        return false;
    path = std::move(extension);
    return true;
}

bool MatchesListedExtension(std::u16string_view name, std::u16string_view pattern) {
    const std::size_t separator = pattern.find_last_of(u"\\/:");
    const std::u16string_view last =
        separator == std::u16string_view::npos ? pattern : pattern.substr(separator + 1);
    // Only a plain "*.ext" pattern can reject a name. Others, such as "*.*" or "*.s?c", return
    // true for every name.
    if (last.size() < 3 || last[0] != u'*' || last[1] != u'.')
        return true;
    const std::u16string_view wanted = last.substr(2);
    if (wanted.find_first_of(u"*?.") != std::u16string_view::npos)
        return true;
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return false;
    const std::u16string_view own = name.substr(dot + 1);
    const auto fold = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    // Lengths must agree, so "*.sfc" accepts "a.SFC" but not "a.sfcx"; only the letters A to Z are
    // folded.
    return own.size() == wanted.size() &&
           std::equal(own.begin(), own.end(), wanted.begin(),
                      [&](char16_t a, char16_t b) { return fold(a) == fold(b); });
}

} // namespace vorlan::shell
