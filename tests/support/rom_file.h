// Reads a ROM image (a built test ROM) whole; empty when the file is missing.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vorlan::tests {

inline std::vector<uint8_t> ReadRomFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

} // namespace vorlan::tests
