// Opening a ROM image.
#include "engine/files/rom_file.h"

#include "shell/path_utils.h"

#include <algorithm>

namespace vorlan::engine {

std::u16string LowerExtension(std::u16string_view path) {
    std::u16string name(path);
    shell::StripPath(name);
    std::u16string extension = shell::GetExtension(name);
    // Only ASCII A to Z are folded, which is enough to match ArchiveExtensions, whose entries are
    // all lower-case ASCII: "ZIP" becomes "zip".
    for (char16_t& c : extension)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + (u'a' - u'A'));
    return extension;
}

bool IsArchivePath(std::u16string_view path) {
    const std::u16string extension = LowerExtension(path);
    return std::find(ArchiveExtensions.begin(), ArchiveExtensions.end(), extension) !=
           ArchiveExtensions.end();
}

ReadResult OpenRomFile(GameFileSystem& files, ArchiveSource* archives, const std::u16string& path,
                       LoadError& error, std::vector<std::uint8_t>& bytes) {
    error = {};
    // Emptied before any branch, so the early return for a missing archiver cannot leave an
    // earlier image in the caller's buffer.
    bytes.clear();
    if (IsArchivePath(path)) {
        if (archives == nullptr) {
            error.code = LoadError::ArchiverMissing;
            return ReadResult::Missing;
        }
        return archives->Extract(path, error, bytes);
    }
    // error keeps code None on this path even if the read fails, so a caller has to judge plain
    // files by the ReadResult.
    return ReadWholeFile(files, path, RomFileLimitBytes, bytes);
}

} // namespace vorlan::engine
