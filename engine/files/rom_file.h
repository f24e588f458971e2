// Opening a ROM image: a plain file read whole, or the image an archive holds. The extensions
// that make a file an archive and the ROM extensions looked for inside one.
#pragma once

#include "engine/files/whole_file.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::engine {

class GameFileSystem;

// The result of the last archive extraction.
struct LoadError {
    enum : std::int32_t {
        None = 0,
        ArchiverMissing = 1, // detail: the archiver DLL's file name
        NoImage = 2,
        // The archive or the extraction folder has no ANSI form (not even a short name) for
        // the archiver's command line, or the line would be too long; detail: that path.
        PathNotAnsi = 3,
    };
    std::int32_t code = None;
    std::u16string detail;
};

inline constexpr std::array<std::u16string_view, 7> RomExtensions = {u"smc", u"fig", u"078", u"swc",
                                                                     u"sfc", u"058", u"048"};
inline constexpr std::array<std::u16string_view, 14> ArchiveExtensions = {
    u"lzh", u"zip", u"rar", u"cab", u"arj", u"gca", u"yz1",
    u"tar", u"tgz", u"gz",  u"z",   u"bz2", u"taz", u"7z"};

// The lower-cased extension of a path's file name.
std::u16string LowerExtension(std::u16string_view path);
bool IsArchivePath(std::u16string_view path);

// Takes the ROM image out of an archive (the archiver DLLs on Windows).
class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;
    virtual ReadResult Extract(const std::u16string& archive, LoadError& error,
                               std::vector<std::uint8_t>& bytes) = 0;
};

// Clears the error; an archive goes to the source (none: code 1 with an empty name), any
// other file is read whole up to RomFileLimitBytes.
ReadResult OpenRomFile(GameFileSystem& files, ArchiveSource* archives, const std::u16string& path,
                       LoadError& error, std::vector<std::uint8_t>& bytes);

} // namespace vorlan::engine
