// Pieces of old state files for the upgrade tests and the state-file fuzz target.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace vorlan::tests {

// A 32-byte "INFO" text, zero-padded.
inline std::vector<uint8_t> StateInfoText(const char* text) {
    std::vector<uint8_t> info(32, 0);
    std::memcpy(info.data(), text, std::strlen(text));
    return info;
}

// One 1.x section: the zero-terminated name, the 32-bit size, the data.
inline void AppendStateSection(std::vector<uint8_t>& out, const char* name, const uint8_t* data,
                               uint32_t size) {
    out.insert(out.end(), name, name + std::strlen(name) + 1);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(size >> (8 * i)));
    if (size != 0)
        out.insert(out.end(), data, data + size);
}

} // namespace vorlan::tests
