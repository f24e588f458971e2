// Files the headless runner reads and writes: whole binary files, PNG pictures and WAV sound.
// Writes go to a temporary file first and are renamed into place, so a failed write loses
// nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlan::tools {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error);
bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size, std::string& error);
// 8-bit RGB rows, width * 3 bytes each.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int32_t width,
              int32_t height, std::string& error);
// Signed 16-bit stereo frames, left first.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int32_t rate_hz,
              std::string& error);
// Reads a PNG back as 8-bit RGB (used by the tests to check pictures).
bool ReadPng(const std::string& path, std::vector<uint8_t>& rgb, int32_t& width, int32_t& height,
             std::string& error);

} // namespace vorlan::tools
