// The capture's files: its own 32-bit BMP of the preview bitmap, and the one save step of every
// capture writer, the engine's safe replace (a new temporary file of its own beside the
// target, every write, the flush and the close checked, then a write-through move over the
// target). A full disk or a failed step therefore leaves the old file in place, and a user's
// file of any name beside the target is never touched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorlan::engine {
class GameFileSystem;
}

namespace vorlan::shell {

constexpr std::size_t BmpHeaderSize = 54;

// The file and info headers for a 32-bit, bottom-up, uncompressed picture; false (and an
// untouched header) when the size does not fit the format's 32-bit fields.
bool MakeBmpHeader(std::uint32_t width, std::uint32_t height,
                   std::array<std::uint8_t, BmpHeaderSize>& header);

// The whole file: the headers, then the rows as they lie in memory (bottom-up, four bytes a
// pixel in blue, green, red and a fourth byte; width × 4 bytes a row). Empty without rows or
// for a size the format (or this process) cannot hold.
std::vector<std::uint8_t> EncodeBmp(const std::uint8_t* rows, std::uint32_t width,
                                    std::uint32_t height);

// A capture's whole file at path through the safe replace; false for no bytes or any failed
// step, the old file then as it was.
bool SaveCaptureFile(engine::GameFileSystem& files, const std::u16string& path,
                     std::span<const std::uint8_t> bytes);

} // namespace vorlan::shell
