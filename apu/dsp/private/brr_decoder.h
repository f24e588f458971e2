// Decoding of the sound chip's compressed samples: 9-byte blocks of a header and sixteen
// 4-bit nibbles, each block predicting from the two samples before it.
#pragma once

#include <cstdint>

namespace vorlan::apu {

constexpr int BrrBlockBytes = 9;
constexpr int BrrBlockSamples = 16;

// Header byte fields.
constexpr uint8_t BrrEndFlag = 0x01;
constexpr uint8_t BrrLoopFlag = 0x02;

// The two most recent decoded samples of a voice; p1 is the newer.
struct BrrHistory {
    int32_t p1 = 0;
    int32_t p2 = 0;
};

// Applies prediction filter 0-3 to the scaled nibble s (already shifted) with the history,
// and cuts the result to the stored sample range. Does not update the history.
int32_t ApplyBrrFilter(int32_t s, int filter, const BrrHistory& history);

// Decodes the block whose header is at address (16-bit, wrapping through the 64 KiB RAM)
// into out[0..15], updating the history. Returns the header byte. Samples are kept at twice
// the chip's 15-bit scale with bit 0 clear.
uint8_t DecodeBrrBlock(const uint8_t* ram, uint16_t address, BrrHistory& history, int16_t* out);

} // namespace vorlan::apu
