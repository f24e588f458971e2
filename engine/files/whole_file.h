// Whole-file reads with a size limit and the safe replace through a temporary file, over the
// GameFileSystem seam. Every file the engine writes for a game goes through WriteWholeFile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlan::engine {

class GameFileSystem;

// The largest ROM image or archive member read: well above the largest image any board maps,
// and far below what a 32-bit process can allocate.
inline constexpr std::uint64_t RomFileLimitBytes = 32u * 1024 * 1024;
inline constexpr std::uint64_t SramFileLimitBytes = 524288;
inline constexpr std::uint64_t RtcFileLimitBytes = 20;

enum class ReadResult {
    Read,
    Missing, // cannot be opened, or empty
    TooLarge,
    Failed, // opened but not read whole
};

// A file larger than limit is refused before anything is allocated; false for a missing or
// empty one.
ReadResult ReadWholeFile(GameFileSystem& files, const std::u16string& path, std::uint64_t limit,
                         std::vector<std::uint8_t>& bytes);
// Reads at most limit bytes from the start of a file of any size: battery files whose tail is
// never used.
bool ReadFileStart(GameFileSystem& files, const std::u16string& path, std::uint64_t limit,
                   std::vector<std::uint8_t>& bytes);

// Writes the bytes to a new file beside the target, checks every write, the flush and the
// close, and only then moves it over the target. On any failure the old file is untouched,
// the temporary file is gone and the result is false.
bool WriteWholeFile(GameFileSystem& files, const std::uint8_t* bytes, std::size_t size,
                    const std::u16string& path);
// The first half of the safe replace, for callers that move several files into place together:
// the bytes in a new temporary file beside path, every write, the flush and the close checked.
// The temporary file's path, or empty (and nothing left behind) on failure.
std::u16string WriteTemporaryFile(GameFileSystem& files, const std::uint8_t* bytes,
                                  std::size_t size, const std::u16string& path);

} // namespace vorlan::engine
