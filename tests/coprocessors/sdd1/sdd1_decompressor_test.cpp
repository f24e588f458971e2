// The S-DD1 decompressor against a stream worked out by hand from the chip's model, and in
// round trips through the independent test encoder over every bitplane layout and context rule.
#include "coprocessors/sdd1/sdd1_decompressor.h"
#include "tests/coprocessors/sdd1/sdd1_test_encoder.h"
#include "tests/coprocessors/tile_data.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorlan::coprocessors {
namespace {
using Buffer = std::vector<uint8_t>;

Buffer Unpack(const Buffer& stream, uint32_t count, uint32_t start = 0, int32_t step = 1) {
    Buffer buffer(65536, 0xEE);
    auto d = std::make_unique<Sdd1Decompressor>();
    d->Decompress({stream.data(), static_cast<uint32_t>(stream.size())}, buffer.data(), start, step,
                  count);
    return buffer;
}

// Header 0000 (planes 0 and 1 in pairs, context rule 0), then, per step, a bit of plane 0 and
// one of plane 1. Every context starts in state 0 (generator 1: one bit per run).
//  1 p0 ctx0  reads 1: LPS at once -> bit 1; state 0 flips the MPS to 1, state 25.
//    p1 ctx16 reads 0: MPS -> 0; state 25.
//  2 p0 ctx1  (h=1) reads 0 -> 0; state 25.   p1 ctx16 reads 0 -> 0; state 26 (generator 2).
//  3 p0 ctx0  reads 0: MPS, and the MPS is 1 -> 1; state 26 (generator 2).
//    p1 ctx16 generator 2 reads 1, then 1 (inverted: n = 0) -> LPS -> 1; state 2.
//  4 p0 ctx1  (h=101) reads 1 -> LPS -> 1; state 1.   p1 ctx17 (h=1) reads 0 -> 0.
//  5 p0 ctx1  reads 0 -> 0; state 2.   p1 ctx16 (h=10) reads 0 -> 0; state 3.
//  6 p0 ctx0  (h=10110) generator 2 reads 0: a run of two MPS; first -> 1, no state change.
//    p1 ctx16 reads 0 -> 0; state 4.
//  7 p0 ctx1  (h=101101) reads 1 -> 1; state 1.   p1 ctx16 reads 0 -> 0; state 5 (generator 2).
//  8 p0 ctx3  (h=1011011: bits 5-7 give 2) reads 0 -> 0.
//    p1 ctx16 generator 2 ends the run ctx0 started, reading nothing -> 0.
// Plane 0: 10110110 = $B6, plane 1: 00100000 = $20. Bits read: 0000 10 00 011 10 00 00 10 0.
TEST(Sdd1Decompressor, DecodesAStreamWorkedByHand) {
    const Buffer out = Unpack({0x08, 0x70, 0x40}, 2);
    EXPECT_EQ(out[0], 0xB6);
    EXPECT_EQ(out[1], 0x20);
    EXPECT_EQ(out[2], 0xEE) << "only the asked count is written";
}

struct RoundTripCase {
    uint32_t bitplane_type;
    uint32_t bits_per_pixel;
    uint32_t tiles;
    uint32_t extra_bytes; // a length that ends inside a tile or a plane step
    const char* why;
};

constexpr RoundTripCase RoundTripCases[] = {
    {0, 2, 9, 0, "2 bits per pixel in one plane pair"},
    {0, 2, 3, 7, "an odd length keeps only the first byte of the last pair"},
    {1, 8, 5, 0, "plane pairs move by two every 16 bytes"},
    {1, 8, 2, 17, "a length past a plane step"},
    {2, 4, 6, 0, "4 bits per pixel alternate planes 0 and 2"},
    {2, 4, 2, 9, "4 bits per pixel ending inside a plane step"},
    {3, 8, 4, 0, "eight planes per byte"},
    {3, 8, 1, 3, "eight planes, partial tile"},
};

TEST(Sdd1Decompressor, RoundTripsTilesThroughEveryLayoutAndContextRule) {
    for (const RoundTripCase& c : RoundTripCases) {
        for (uint32_t context_type = 0; context_type < 4; ++context_type) {
            for (uint32_t noise : {3u, 30u, 100u}) {
                Buffer data = tests::RandomTiles(c.tiles, c.bits_per_pixel,
                                                 context_type * 101 + noise + c.tiles, noise);
                data.resize(data.size() + c.extra_bytes, 0x5A);
                const Buffer stream =
                    tests::Sdd1TestEncoder::Encode(data, c.bitplane_type, context_type);
                const Buffer out = Unpack(stream, static_cast<uint32_t>(data.size()));
                EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()))
                    << c.why << ", context rule " << context_type << ", noise " << noise;
                if (noise == 3) {
                    EXPECT_LT(stream.size(), data.size()) << c.why << ": smooth tiles pack";
                }
            }
        }
    }
}

TEST(Sdd1Decompressor, StoresEachByteWhereTheDmaReadsIt) {
    const Buffer data = tests::RandomTiles(2, 4, 7, 40);
    const Buffer stream = tests::Sdd1TestEncoder::Encode(data, 2, 1);
    const uint32_t n = static_cast<uint32_t>(data.size());
    struct Case {
        uint32_t start;
        int32_t step;
        const char* why;
    };
    for (const Case& c : {Case{0xFFF0, 1, "forward across the 16-bit wrap"},
                          Case{0x0010, -1, "a decrementing DMA reads u, u - 1, ..."},
                          Case{0x1234, -1, "decrementing inside the buffer"}}) {
        const Buffer out = Unpack(stream, n, c.start, c.step);
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(out[(c.start + c.step * static_cast<int32_t>(i)) & 0xFFFF], data[i])
                << c.why << ", byte " << i;
    }
}

TEST(Sdd1Decompressor, ReadsZerosPastItsInput) {
    const Buffer data = tests::RandomTiles(4, 2, 3, 50);
    Buffer stream = tests::Sdd1TestEncoder::Encode(data, 0, 2);
    const Buffer whole = Unpack(stream, 0x4000);
    // The same stream cut short at its last byte, and again with explicit zeros behind it.
    stream.resize(stream.size() + 64, 0);
    EXPECT_EQ(Unpack(stream, 0x4000), whole);
    Buffer empty_out(65536, 0xEE);
    Sdd1Decompressor d;
    d.Decompress({nullptr, 100}, empty_out.data(), 0, 1, 256);
    EXPECT_EQ(Unpack(Buffer(4, 0), 256), empty_out) << "no buffer behaves as zeros";
}

} // namespace
} // namespace vorlan::coprocessors
