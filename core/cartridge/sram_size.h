// The save-RAM size a cartridge declares, clamped to the buffer every board maps. The header's
// code n gives 1024 << n bytes for n of 1 to 16, which for n above 9 exceeds the buffer; every
// user of the size (map building, state chunks, plug-in callbacks) goes through this one helper.
#pragma once

#include <cstdint>

namespace vorlan::core {

constexpr uint32_t SramBufferBytes = 512 * 1024;

constexpr uint32_t SramSizeFromCode(uint32_t code) {
    if (code < 1 || code > 16)
        return 0;
    const uint32_t declared = 1024u << code;
    return declared < SramBufferBytes ? declared : SramBufferBytes;
}

} // namespace vorlan::core
