// Block decoding and the four prediction filters, on hand-worked values.
#include "apu/dsp/private/brr_decoder.h"

#include <gtest/gtest.h>
#include <vector>

namespace vorlan::apu {
namespace {

// Runs tables of fixed inputs through the sample filter and the block decoder and compares exact
// integers. The first table hands ApplyBrrFilter an already scaled value and two earlier samples,
// so the prediction is tested apart from nibble unpacking. The second goes through DecodeBrrBlock,
// where shift, filter and carried history act together. The last test lays a block across the end
// of the 64 KB RAM.
struct FilterCase {
    int32_t s;
    int filter;
    int32_t p1;
    int32_t p2;
    int32_t expected;
    const char* why;
};

// Arithmetic shifts floor toward minus infinity before bit 0 is dropped; the worked sums are
// in the comments.
constexpr FilterCase FilterCases[] = {
    {1, 0, 0, 0, 0, "filter 0 drops bit 0 of the scaled nibble"},
    {-3, 0, 0, 0, -4, "dropping bit 0 rounds a negative value down"},
    {0, 1, 1000, 0, 936, "1000 + (-63 & ~1): the shift floors -62.5 to -63"},
    {0, 1, -1000, 0, -938, "-1000 + (62 & ~1)"},
    {0, 2, 1000, 500, 1436, "2000 - 500 + (-94 & ~1) + (31 & ~1)"},
    {0, 3, 1000, 500, 1388, "2000 - 500 + (-204 & ~1) + (93 & ~1)"},
    {28672, 1, 32000, 0, -6864, "58672 is inside the clamp and wraps to negative"},
    {28672, 2, 32766, -32768, -2, "a sum above 65535 clamps, then doubles to -2"},
    {-32768, 2, -32768, 32766, 0, "a sum below -65536 clamps, then doubles to 0"},
    {-32768, 0, 0, 0, -32768, "the lowest nibble at shift 12 is the lowest sample"},
};

TEST(BrrDecoder, FiltersPredictFromTheTwoPreviousSamples) {
    for (const FilterCase& c : FilterCases) {
        EXPECT_EQ(ApplyBrrFilter(c.s, c.filter, BrrHistory{c.p1, c.p2}), c.expected) << c.why;
    }
}

// Bits 4-7 of the header are the shift and bits 2-3 the filter: 0xB4 is shift 11 with filter 1.
struct BlockCase {
    uint8_t header;
    uint8_t first_bytes[2]; // the first four nibbles; the rest of the block is zero
    BrrHistory history;
    int16_t expected[4];
    const char* why;
};

// With 0xB4, nibble 1 scales to 1 << 11 = 2048. The second sample is 2048 + 2048 - 128 = 3968; the
// third has nibble 0 and is pure prediction, 3968 - 248 = 3720.
constexpr BlockCase BlockCases[] = {
    {0xC0, {0x7F, 0x80}, {}, {28672, -4096, -32768, 0}, "shift 12: high nibble first, signed"},
    {0x00, {0x7F, 0x12}, {}, {6, -2, 0, 2}, "shift 0 keeps only the even part"},
    {0xB0, {0x12, 0x34}, {}, {2048, 4096, 6144, 8192}, "shift 11"},
    {0xD0, {0x7F, 0x08}, {}, {0, -4096, 0, -4096}, "reserved shift 13: sign only, zero stays 0"},
    {0xF0, {0x18, 0x00}, {}, {0, -4096, 0, 0}, "reserved shift 15 behaves as 13"},
    {0xB4, {0x11, 0x00}, {}, {2048, 3968, 3720, 3486}, "filter 1 carries the history"},
    {0x08, {0x00, 0x00}, {200, 100}, {286, 356, 408, 442}, "filter 2 from a given history"},
    {0x0C, {0x00, 0x00}, {200, 100}, {276, 330, 366, 386}, "filter 3 from a given history"},
};

TEST(BrrDecoder, DecodesEachRangeAndFilter) {
    for (const BlockCase& c : BlockCases) {
        std::vector<uint8_t> ram(65536, 0);
        ram[0x1000] = c.header;
        ram[0x1001] = c.first_bytes[0];
        ram[0x1002] = c.first_bytes[1];
        // The decoder updates the history in place, so it gets a copy of the const table entry.
        BrrHistory history = c.history;
        int16_t out[16] = {};
        EXPECT_EQ(DecodeBrrBlock(ram.data(), 0x1000, history, out), c.header) << c.why;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.expected[i]) << c.why << ", sample " << i;
        // p1 must end as the newest sample and p2 as the one before it, since the next block
        // predicts from them in that order.
        EXPECT_EQ(history.p1, out[15]) << c.why;
        EXPECT_EQ(history.p2, out[14]) << c.why;
    }
}

TEST(BrrDecoder, BlockRunningPastTheTopOfRamContinuesAtZero) {
    std::vector<uint8_t> ram(65536, 0);
    ram[0xFFFC] = 0xC0; // shift 12, filter 0
    ram[0xFFFD] = 0x11;
    ram[0xFFFE] = 0x22;
    ram[0xFFFF] = 0x33;
    ram[0x0000] = 0x44;
    ram[0x0004] = 0x7F; // last data byte: samples 14 and 15
    ram[0x0005] = 0x55; // next block's header, not data
    BrrHistory history;
    int16_t out[16] = {};
    DecodeBrrBlock(ram.data(), 0xFFFC, history, out);
    EXPECT_EQ(out[4], 3 * 4096);
    EXPECT_EQ(out[6], 4 * 4096);
    EXPECT_EQ(out[14], 7 * 4096);
    // The low nibble of 0x7F is -1, hence -4096; reading 0x0005 instead would give 5 * 4096 =
    // 20480.
    EXPECT_EQ(out[15], -4096);
}

} // namespace
} // namespace vorlan::apu
