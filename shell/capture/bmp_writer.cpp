/*
 * Builds BMP files in memory and hands finished captures to the engine's file writer. EncodeBmp
 * places the header from MakeBmpHeader before the rows, and an empty result stands for failure,
 * which SaveCaptureFile turns into false.
 */
#include "shell/capture/bmp_writer.h"

#include "engine/files/whole_file.h"

#include <cstring>
#include <limits>

namespace vorlan::shell {
namespace {

// Writes the low byte first and drops the bits above 16, which Put32 relies on when it passes the
// whole value.
void Put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

} // namespace

bool MakeBmpHeader(std::uint32_t width, std::uint32_t height,
                   std::array<std::uint8_t, BmpHeaderSize>& header) {
    // For 256 by 224 this gives 229376 bytes, and 229430 with the header. The product can wrap
    // only when a side exceeds 0x7FFFFFFF, which the next test refuses.
    const std::uint64_t image_size = std::uint64_t{width} * 4 * height;
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || image_size + BmpHeaderSize > 0xFFFFFFFF)
        return false;
    // Fields not set below stay zero, among them the compression at offset 30, where zero means
    // uncompressed.
    header.fill(0);
    header[0] = 'B';
    header[1] = 'M';
    Put32(&header[2], static_cast<std::uint32_t>(image_size + BmpHeaderSize));
    Put32(&header[10], BmpHeaderSize);
    Put32(&header[14], 40);
    Put32(&header[18], width);
    // A positive height marks the rows as bottom-up.
    Put32(&header[22], height);
    Put16(&header[26], 1);
    Put16(&header[28], 32);
    Put32(&header[34], static_cast<std::uint32_t>(image_size));
    return true;
}

std::vector<std::uint8_t> EncodeBmp(const std::uint8_t* rows, std::uint32_t width,
                                    std::uint32_t height) {
    std::array<std::uint8_t, BmpHeaderSize> header;
    if (!rows || !MakeBmpHeader(width, height, header))
        return {};
    // The header's check bounds the size by 4 GiB; a 32-bit process holds less.
    const std::uint64_t image_size = std::uint64_t{width} * 4 * height;
    if (image_size > std::numeric_limits<std::size_t>::max() - BmpHeaderSize)
        return {};
    std::vector<std::uint8_t> file(BmpHeaderSize + static_cast<std::size_t>(image_size));
    std::memcpy(file.data(), header.data(), BmpHeaderSize);
    if (image_size > 0)
        std::memcpy(file.data() + BmpHeaderSize, rows, static_cast<std::size_t>(image_size));
    return file;
}

bool SaveCaptureFile(engine::GameFileSystem& files, const std::u16string& path,
                     std::span<const std::uint8_t> bytes) {
    return !bytes.empty() && engine::WriteWholeFile(files, bytes.data(), bytes.size(), path);
}

} // namespace vorlan::shell
