// The eleven converters, in the order a registry registers them, and the plain per-pixel
// formulas that the fast paths finish a row with.
#pragma once

#include "output/converters/pixel_format_converter.h"
#include "platform/com/com_ptr.h"
#include "shell/cpu_features.h"

#include <vector>

namespace vorlan::output {

// Colour expansion of 5- and 6-bit channels to 8 bits with the low bits filled.
constexpr std::uint32_t Expand5(std::uint32_t x) {
    return (x << 3) | (x >> 2);
}
constexpr std::uint32_t Expand6(std::uint32_t x) {
    return (x << 2) | (x >> 4);
}

constexpr std::uint16_t Bgr555ToRgb565(std::uint16_t p) {
    return static_cast<std::uint16_t>((p & 0x1F) << 11 | ((p >> 5) & 0x1F) << 6 |
                                      ((p >> 10) & 0x1F));
}
constexpr std::uint16_t Bgr555ToRgb555(std::uint16_t p) {
    return static_cast<std::uint16_t>((p & 0x1F) << 10 | (p & 0x03E0) | ((p >> 10) & 0x1F));
}
// The SIMD form of BGR555 to XRGB8888: each channel times 8, no low-bit fill.
constexpr std::uint32_t Bgr555ToXrgbTimes8(std::uint16_t p) {
    return (p & 0x1Fu) << 19 | ((p >> 5) & 0x1Fu) << 11 | ((p >> 10) & 0x1Fu) << 3;
}

// Creates the converters that a processor with these features gets, in registration order.
// Throws std::bad_alloc when memory cannot be had.
void CreateConverters(const shell::CpuFeatureSet& features,
                      std::vector<platform::ComPtr<PixelFormatConverter>>& converters);

// The fast converters, built only where the processor has the instructions.
platform::ComPtr<PixelFormatConverter> CreateMmxBgr555ToRgb565();
platform::ComPtr<PixelFormatConverter> CreateMmxBgr555ToRgb555();
platform::ComPtr<PixelFormatConverter> CreateMmxExtBgr555ToXrgb8888();
platform::ComPtr<PixelFormatConverter> CreateSse2Bgr555ToXrgb8888();

} // namespace vorlan::output
