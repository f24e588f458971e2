// The capture's own image writer: a 32-bit BMP of the preview bitmap, written through a sink
// that reports every failed write, into a temporary file that replaces the target only once
// it is complete. A full disk therefore leaves the old file in place and reports the failure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vorlan::shell {

class ByteSink {
public:
    // False once anything could not be written; the sink stays failed.
    virtual bool Write(const void* data, std::size_t size) = 0;

protected:
    ~ByteSink() = default;
};

constexpr std::size_t BmpHeaderSize = 54;

// The file and info headers for a 32-bit, bottom-up, uncompressed picture; false (and an
// untouched header) when the size does not fit the format's 32-bit fields.
bool MakeBmpHeader(std::uint32_t width, std::uint32_t height,
                   std::array<std::uint8_t, BmpHeaderSize>& header);

// Writes the headers and then the rows as they lie in memory (bottom-up, four bytes a pixel
// in blue, green, red and a fourth byte; width × 4 bytes a row).
bool WriteBmp(ByteSink& sink, const std::uint8_t* rows, std::uint32_t width, std::uint32_t height);

// Writes through write() into a file beside the target, checks the close and renames it over
// the target. Whenever write() or any file step fails, the temporary file is removed, the
// target stays as it was, and the result is false.
bool ReplaceFileWith(const std::u16string& target, const std::function<bool(ByteSink&)>& write);

// The same for a writer that makes the file itself: write(temporary) writes the whole file at
// the temporary path beside the target and says whether it succeeded.
bool ReplaceFileVia(const std::u16string& target,
                    const std::function<bool(const std::u16string& temporary)>& write);

// WriteBmp into the file at path through ReplaceFileWith.
bool SaveBmpFile(const std::u16string& path, const std::uint8_t* rows, std::uint32_t width,
                 std::uint32_t height);

} // namespace vorlan::shell
