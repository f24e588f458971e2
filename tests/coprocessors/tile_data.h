// Random graphics for the decompressor round trips: tiles in the console's planar layouts, drawn
// from pixels that mostly repeat their left neighbour, so runs and skewed contexts occur as in
// game graphics, with a share of noise so that every symbol path is taken.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace vorlan::tests {

// `tiles` tiles of 8 x 8 pixels of `bits_per_pixel` (2, 4 or 8) bits in the planar tile layout:
// plane pairs (0, 1), (2, 3), ... each as eight rows of two bytes.
inline std::vector<uint8_t> RandomTiles(uint32_t tiles, uint32_t bits_per_pixel, uint32_t seed,
                                        uint32_t noise_percent = 10) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    const uint32_t colours = 1u << bits_per_pixel;
    for (uint32_t t = 0; t < tiles; ++t) {
        uint8_t pixels[8][8];
        uint32_t colour = rng() % colours;
        for (auto& row : pixels) {
            for (uint8_t& pixel : row) {
                if (rng() % 100 < noise_percent)
                    colour = rng() % colours;
                pixel = static_cast<uint8_t>(colour);
            }
        }
        for (uint32_t pair = 0; pair < bits_per_pixel / 2; ++pair) {
            for (const auto& row : pixels) {
                uint8_t low = 0;
                uint8_t high = 0;
                for (uint32_t x = 0; x < 8; ++x) {
                    low = static_cast<uint8_t>(low << 1 | ((row[x] >> (2 * pair)) & 1));
                    high = static_cast<uint8_t>(high << 1 | ((row[x] >> (2 * pair + 1)) & 1));
                }
                out.push_back(low);
                out.push_back(high);
            }
        }
    }
    return out;
}

} // namespace vorlan::tests
