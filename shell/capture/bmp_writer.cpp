#include "shell/capture/bmp_writer.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace vorlan::shell {
namespace {

void Put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

class FileSink final : public ByteSink {
public:
    explicit FileSink(const std::filesystem::path& path)
        : m_file(path, std::ios::binary | std::ios::trunc) {}
    bool IsOpen() const { return m_file.is_open(); }
    bool Write(const void* data, std::size_t size) override {
        if (m_file.good())
            m_file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        return m_file.good();
    }
    bool Close() {
        m_file.close();
        return !m_file.fail();
    }

private:
    std::ofstream m_file;
};

} // namespace

bool MakeBmpHeader(std::uint32_t width, std::uint32_t height,
                   std::array<std::uint8_t, BmpHeaderSize>& header) {
    const std::uint64_t image_size = std::uint64_t{width} * 4 * height;
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || image_size + BmpHeaderSize > 0xFFFFFFFF)
        return false;
    header.fill(0);
    header[0] = 'B';
    header[1] = 'M';
    Put32(&header[2], static_cast<std::uint32_t>(image_size + BmpHeaderSize));
    Put32(&header[10], BmpHeaderSize);
    Put32(&header[14], 40);
    Put32(&header[18], width);
    Put32(&header[22], height);
    Put16(&header[26], 1);
    Put16(&header[28], 32);
    Put32(&header[34], static_cast<std::uint32_t>(image_size));
    return true;
}

bool WriteBmp(ByteSink& sink, const std::uint8_t* rows, std::uint32_t width, std::uint32_t height) {
    std::array<std::uint8_t, BmpHeaderSize> header;
    if (!rows || !MakeBmpHeader(width, height, header) || !sink.Write(header.data(), header.size()))
        return false;
    const std::size_t row_bytes = std::size_t{width} * 4;
    for (std::uint32_t y = 0; y < height; ++y)
        if (!sink.Write(rows + row_bytes * y, row_bytes))
            return false;
    return true;
}

bool ReplaceFileVia(const std::u16string& target,
                    const std::function<bool(const std::u16string& temporary)>& write) {
    const std::u16string temporary = target + u".tmp";
    std::error_code error;
    if (write(temporary)) {
        std::filesystem::rename(std::filesystem::path(temporary), std::filesystem::path(target),
                                error);
        if (!error)
            return true;
    }
    std::filesystem::remove(std::filesystem::path(temporary), error);
    return false;
}

bool ReplaceFileWith(const std::u16string& target, const std::function<bool(ByteSink&)>& write) {
    return ReplaceFileVia(target, [&](const std::u16string& temporary) {
        FileSink sink{std::filesystem::path(temporary)};
        if (!sink.IsOpen())
            return false;
        const bool written = write(sink);
        return sink.Close() && written;
    });
}

bool SaveBmpFile(const std::u16string& path, const std::uint8_t* rows, std::uint32_t width,
                 std::uint32_t height) {
    if (!rows)
        return false;
    return ReplaceFileWith(path,
                           [&](ByteSink& sink) { return WriteBmp(sink, rows, width, height); });
}

} // namespace vorlan::shell
