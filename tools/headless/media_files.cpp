// Whole-file, PNG (through libpng) and WAV input and output of the headless runner.
#include "tools/headless/media_files.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vorlan::tools {
namespace {
// Reads errno when called, so it must run before any other library call that could replace the
// code.
std::string Reason(const std::string& path) {
    return path + ": " + std::strerror(errno);
}

// Emits the low byte first, whatever the host byte order: value 0x0102 with bytes = 2 appends 02,
// then 01.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
} // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = Reason(path);
        return false;
    }
    // Cleared only once the file is open, so a failed open leaves the caller's old contents, while
    // a read error further down leaves the bytes read so far.
    out.clear();
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.insert(out.end(), chunk, chunk + got);
    // fread returns 0 both at end of file and on error. Only ferror tells them apart, and it needs
    // the stream still open.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = path + ": read error";
        return false;
    }
    return true;
}

bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size, std::string& error) {
    // The temporary name sits beside the target, so the rename stays within one directory.
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        error = Reason(temp);
        return false;
    }
    // A size of 0 skips fwrite, so data may then be null and an empty file results.
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    // Buffered bytes may reach the disk only at close, so a failed fclose counts as a failed
    // write.
    const bool closed = std::fclose(f) == 0;
    // The tests short-circuit: rename runs only after a full write and a good close, otherwise the
    // old target stays untouched.
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        // The message is built before remove, which could change errno.
        error = Reason(path);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int32_t width,
              int32_t height, std::string& error) {
    // The sign checks come first because a negative width would turn into a huge size_t. A buffer
    // larger than needed is accepted.
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height * 3) {
        error = path + ": no picture to write";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t bytes = 0;
    // With a null buffer libpng only reports the size needed in bytes. The stride is width * 3
    // components per row, with no padding.
    if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, rgb.data(), width * 3, nullptr)) {
        error = path + ": " + image.message;
        return false;
    }
    std::vector<uint8_t> encoded(bytes);
    if (!png_image_write_to_memory(&image, encoded.data(), &bytes, 0, rgb.data(), width * 3,
                                   nullptr)) {
        error = path + ": " + image.message;
        return false;
    }
    // The second call updates bytes to the length actually written, so that is passed on rather
    // than encoded.size().
    return WriteWholeFile(path, encoded.data(), bytes, error);
}

bool ReadPng(const std::string& path, std::vector<uint8_t>& rgb, int32_t& width, int32_t& height,
             std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE depends on the format, so RGB must be set first: a 4 by 2 picture gives 24
    // bytes.
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        error = path + ": " + image.message;
        return false;
    }
    width = static_cast<int32_t>(image.width);
    height = static_cast<int32_t>(image.height);
    return true;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int32_t rate_hz,
              std::string& error) {
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + data_bytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // Counts everything after this field: 36 header bytes plus the samples. Two stereo frames hold
    // 8 data bytes, so this is 44 and the file is 52 bytes long.
    PutLe(out, 36 + data_bytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(out, 16, 4);
    PutLe(out, 1, 2); // PCM
    PutLe(out, 2, 2); // stereo
    PutLe(out, static_cast<uint32_t>(rate_hz), 4);
    // Bytes per second, at 4 bytes per stereo frame: 48000 Hz gives 192000.
    PutLe(out, static_cast<uint32_t>(rate_hz) * 4, 4);
    PutLe(out, 4, 2);
    PutLe(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(out, data_bytes, 4);
    for (int16_t s : samples)
        PutLe(out, static_cast<uint16_t>(s), 2);
    return WriteWholeFile(path, out.data(), out.size(), error);
}

} // namespace vorlan::tools
