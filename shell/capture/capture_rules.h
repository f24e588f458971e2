// The capture dialog's decisions that need no window: when a picture is doubled in height,
// which folder and name a save proposes, the save dialog's type filter from the image
// encoders, which name a save writes and how it is asked for, and which encoder a file name
// picks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::shell {

// Pictures much wider than tall (the high-resolution modes) have half-height pixels.
constexpr bool NeedsDoubling(std::uint32_t width, std::uint32_t height) {
    return width > (std::uint64_t{3} * height) / 2;
}

// The folder of the last saved capture, or, while none was saved (IsFolderSet says no), the
// folder of the most recently loaded ROM, or, with no ROM in a folder either, the program's.
std::u16string CaptureFolder(const char16_t* saved_folder, std::u16string_view recent_rom,
                             std::u16string_view program_folder);

// The ROM's file name without its folder and extension.
std::u16string CaptureBaseName(std::u16string_view recent_rom);

// folder\base.n for the first n from 0 to 999 for which folder\base.n.format does not exist;
// folder\base when all thousand do.
std::u16string ProposeCaptureName(std::u16string_view folder, std::u16string_view base,
                                  std::u16string_view format,
                                  const std::function<bool(const std::u16string&)>& exists);

struct ImageEncoder {
    std::u16string description; // "PNG"
    std::u16string extensions;  // "*.PNG"
};

// The one type offered without GDI+: our own BMP writer's.
inline const ImageEncoder BitmapOnlyType{u"Bitmap", u"*.bmp"};

// "%s File(%s)|%s|" for each encoder and a closing "|"; the save dialog turns "|" into the
// separators it wants.
std::u16string BuildEncoderFilter(const std::vector<ImageEncoder>& encoders);

// The zero-based entry to preselect: the last whose filter text contains the format text,
// else the first. Case does not count: a file saved as "shot.png" leaves the format "png".
std::size_t PreselectedEncoder(const std::vector<ImageEncoder>& encoders,
                               std::u16string_view format);

// The first encoder whose extension list names the path's extension, whatever the case;
// none for a path without an extension or one no encoder lists.
std::optional<std::size_t> FindEncoder(const std::vector<ImageEncoder>& encoders,
                                       std::u16string_view path);

// The file a save writes for the name the save dialog returned and the type chosen in its
// list (zero-based). A name that ends in an image extension is kept as typed; any other name,
// such as the offered "game.0" (whose ".0" the dialog takes for an extension, so it adds none),
// gets the chosen type's first extension. A chosen type outside the list counts as the first.
std::u16string CaptureFileName(const std::vector<ImageEncoder>& types, std::size_t chosen,
                               std::u16string_view typed);

// The save dialog's answer: the name as typed and the type chosen in its list (zero-based).
struct CaptureSaveAnswer {
    std::u16string typed;
    std::size_t chosen = 0;
};

// The file a save writes, or none when the user cancels. ask shows the save dialog offering a
// name and gives its answer, or none for Cancel; the dialog itself asks about replacing the
// name it returns. A name completed here (CaptureFileName) that names an existing file is put
// to confirm_replace: yes writes it, no shows the dialog again with the typed name offered, so
// that the user may choose another.
std::optional<std::u16string> ChooseCaptureFile(
    const std::vector<ImageEncoder>& types, const std::u16string& offered,
    const std::function<std::optional<CaptureSaveAnswer>(const std::u16string& offered)>& ask,
    const std::function<bool(const std::u16string&)>& exists,
    const std::function<bool(const std::u16string& path)>& confirm_replace);

} // namespace vorlan::shell
