/*
 * Turns the ROM path, the saved folder and the encoder list into the folder, name, type and file
 * that a save uses. CaptureFolder and CaptureBaseName make the parts that ProposeCaptureName joins
 * and numbers. ChooseCaptureFile then loops over the dialog's answers, and CaptureFileName
 * completes each one with the help of FindEncoder. Nothing is remembered between calls: file
 * checks and questions to the user come in as callbacks, so these rules run without a window or a
 * disk.
 */
#include "shell/capture/capture_rules.h"

#include "engine/settings/settings_block.h"
#include "shell/path_utils.h"

#include <algorithm>

namespace vorlan::shell {
namespace {

// Folds a to z only, so the result does not depend on the locale; accented letters must match
// exactly.
char16_t FoldCase(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool ContainsIgnoringCase(std::u16string_view text, std::u16string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char16_t a, char16_t b) { return FoldCase(a) == FoldCase(b); }) !=
           text.end();
}

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

// The extensions of a list such as "*.JPG;*.JPEG", without their "*.".
std::vector<std::u16string_view> ListedExtensions(std::u16string_view list) {
    // The views point into the caller's list, so they are valid only as long as that string lives
    // unchanged.
    std::vector<std::u16string_view> extensions;
    while (!list.empty()) {
        // Without a further semicolon find gives npos, and the minimum turns that into the rest of
        // the list.
        const std::size_t end = std::min(list.find(u';'), list.size());
        std::u16string_view pattern = list.substr(0, end);
        if (pattern.starts_with(u"*."))
            pattern.remove_prefix(2);
        if (!pattern.empty())
            extensions.push_back(pattern);
        // Steps over the semicolon too, but not past the end, which remove_prefix does not allow.
        // For "*.JPG;*.JPEG" the first round removes 6 characters; in the second, end is 6 and the
        // 7 is cut to the 6 that are left.
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return extensions;
}

bool ListsExtension(const ImageEncoder& encoder, std::u16string_view extension) {
    for (std::u16string_view listed : ListedExtensions(encoder.extensions)) {
        if (EqualIgnoringCase(listed, extension))
            return true;
    }
    return false;
}

// "PNG" with "*.PNG" becomes "PNG File(*.PNG)|*.PNG|": the text shown, then the pattern.
std::u16string FilterEntry(const ImageEncoder& encoder) {
    return encoder.description + u" File(" + encoder.extensions + u")|" + encoder.extensions + u"|";
}

} // namespace

std::u16string CaptureFolder(const char16_t* saved_folder, std::u16string_view recent_rom,
                             std::u16string_view program_folder) {
    if (engine::IsFolderSet(saved_folder))
        return saved_folder;
    std::u16string folder(recent_rom);
    RemoveFileSpec(folder);
    // Without either, an empty folder would put the proposal at the root of the current drive.
    return folder.empty() ? std::u16string(program_folder) : folder;
}

std::u16string CaptureBaseName(std::u16string_view recent_rom) {
    std::u16string name(recent_rom);
    StripPath(name);
    const std::u16string extension = GetExtension(name);
    // The extension comes without its dot, hence the extra 1: "game.rom" is cut to 8 - 3 - 1 = 4
    // characters, "game".
    if (!extension.empty())
        name.resize(name.size() - extension.size() - 1);
    return name;
}

std::u16string ProposeCaptureName(std::u16string_view folder, std::u16string_view base,
                                  std::u16string_view format,
                                  const std::function<bool(const std::u16string&)>& exists) {
    std::u16string stem(folder);
    if (stem.empty() || stem.back() != u'\\') // a drive's root keeps its one separator
        stem += u'\\';
    stem += base;
    // The format serves only for the test and is not part of the result. With game.0.PNG and
    // game.1.PNG present, "game.2" is returned, and CaptureFileName adds the extension after the
    // dialog.
    for (int n = 0; n <= 999; ++n) {
        std::u16string numbered = stem + u".";
        for (char c : std::to_string(n))
            numbered += static_cast<char16_t>(c);
        if (!exists(numbered + u"." + std::u16string(format)))
            return numbered;
    }
    return stem;
}

std::u16string BuildEncoderFilter(const std::vector<ImageEncoder>& encoders) {
    std::u16string filter;
    for (const ImageEncoder& encoder : encoders)
        filter += FilterEntry(encoder);
    return filter + u"|";
}

std::size_t PreselectedEncoder(const std::vector<ImageEncoder>& encoders,
                               std::u16string_view format) {
    std::size_t chosen = 0;
    // The loop runs on after a match so that the last one wins. An empty format is found in every
    // entry and therefore selects the last encoder.
    for (std::size_t i = 0; i < encoders.size(); ++i)
        if (ContainsIgnoringCase(FilterEntry(encoders[i]), format))
            chosen = i;
    return chosen;
}

std::optional<std::size_t> FindEncoder(const std::vector<ImageEncoder>& encoders,
                                       std::u16string_view path) {
    const std::u16string extension = GetExtension(path);
    if (extension.empty())
        return std::nullopt;
    // Whole extensions are compared here, unlike in PreselectedEncoder: "jp" does not find an
    // encoder that lists "*.JPG".
    for (std::size_t i = 0; i < encoders.size(); ++i)
        if (ListsExtension(encoders[i], extension))
            return i;
    return std::nullopt;
}

std::u16string CaptureFileName(const std::vector<ImageEncoder>& types, std::size_t chosen,
                               std::u16string_view typed) {
    std::u16string name(typed);
    // An extension of any listed type counts, not just the chosen one's: "shot.bmp" stays as it is
    // with PNG chosen, provided some type lists "*.bmp".
    if (types.empty() || FindEncoder(types, name))
        return name;
    const std::vector<std::u16string_view> extensions =
        ListedExtensions(types[chosen < types.size() ? chosen : 0].extensions);
    if (extensions.empty())
        return name;
    if (name.empty() || name.back() != u'.') // "shot." gets one dot, not two
        name += u'.';
    return name + std::u16string(extensions.front());
}

std::optional<std::u16string> ChooseCaptureFile(
    const std::vector<ImageEncoder>& types, const std::u16string& offered,
    const std::function<std::optional<CaptureSaveAnswer>(const std::u16string& offered)>& ask,
    const std::function<bool(const std::u16string&)>& exists,
    const std::function<bool(const std::u16string& path)>& confirm_replace) {
    std::u16string name = offered;
    for (;;) {
        const std::optional<CaptureSaveAnswer> answer = ask(name);
        if (!answer)
            return std::nullopt;
        std::u16string path = CaptureFileName(types, answer->chosen, answer->typed);
        // The order matters: a name that was not changed has already been confirmed by the dialog,
        // so it is accepted before exists or a second question is reached.
        if (path == answer->typed || !exists(path) || confirm_replace(path))
            return path;
        // The typed name is offered again, not the completed one, so the next answer can still get
        // the extension of a newly chosen type.
        name = answer->typed;
    }
}

} // namespace vorlan::shell
