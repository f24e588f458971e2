// The DSP-2's commands: the byte protocol's cases, the tile conversion against a planar
// reference, the scaler's sampling and the saved state; and the board's port pages.
#include "coprocessors/dsp2/dsp2_mapper.h"
#include "core/memory/memory_map.h"
#include "core/state/state_block.h"
#include "tests/coprocessors/common/board_bench.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace vorlan::coprocessors {
namespace {

// Sends byte sequences to the DSP-2 and checks the bytes it returns. The port has no address, so
// command, counts and data travel in one stream and only their order tells them apart. Exchange
// writes the whole stream and then reads as many bytes as asked, with 0xFF coming back once the
// output is used up. Some tests keep one processor across several calls to see what survives a
// command, a reset or a saved state, and the last one reaches the chip through a console's memory
// map.
std::vector<uint8_t> Exchange(Dsp2Processor& dsp, const std::vector<uint8_t>& bytes,
                              uint32_t reads) {
    for (uint8_t b : bytes)
        dsp.Write(b);
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < reads; ++i)
        out.push_back(dsp.Read());
    return out;
}

struct Dsp2Case {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> reads; // what reading back gives, 0xFF past the output
    const char* why;
};

TEST(Dsp2Commands, ProtocolCases) {
    // In the overlay rows a nibble of B equal to the set colour is replaced by A's: with colour 0,
    // A = 0xAB and B = 0x10 give 0x1B. Products come low byte first, so 0x1234 x 0x0100 =
    // 0x00123400 reads 00 34 12 00. Scaling counts its input in pixels and its output in bytes of
    // two pixels.
    const Dsp2Case cases[] = {
        {{0x06, 0x00}, {0xFF}, "reverse of nothing runs after the count byte"},
        {{0x06, 0x02, 0x12, 0x34}, {0x43, 0x21, 0xFF}, "reverse swaps the nibbles"},
        {{0x03, 0x00, 0x05, 0x01, 0xAB, 0x10}, {0x1B, 0xFF}, "colour 0 takes A's low nibble"},
        {{0x03, 0x01, 0x05, 0x01, 0xAB, 0x11}, {0xAB}, "colour 1 in both nibbles of B"},
        {{0x09, 0x34, 0x12, 0x00, 0x01}, {0x00, 0x34, 0x12, 0x00, 0xFF}, "0x1234 x 0x0100"},
        {{0x09, 0xFF, 0xFF, 0xFF, 0xFF}, {0x01, 0x00, 0xFE, 0xFF}, "the full 32-bit product"},
        {{0x42, 0x06, 0x01, 0x5A}, {0xA5, 0xFF}, "an undefined byte is consumed alone"},
        {{0x0D, 0x04, 0x02, 0x12, 0x34}, {0x12, 0x34, 0xFF}, "in = 4 pixels onto 2 bytes"},
        {{0x0D, 0x02, 0x02, 0x12}, {0x11, 0x22, 0xFF}, "2 pixels doubled"},
        {{0x0D, 0x03, 0x00, 0x12, 0x30}, {0xFF}, "out = 0 leaves no output"},
    };
    for (const Dsp2Case& c : cases) {
        Dsp2Processor dsp;
        EXPECT_EQ(Exchange(dsp, c.bytes, static_cast<uint32_t>(c.reads.size())), c.reads) << c.why;
    }
}

TEST(Dsp2Commands, TransparentColourSurvivesOtherCommandsButNotReset) {
    Dsp2Processor dsp;
    // A reverse command runs between setting colour 7 and the overlay. Both nibbles of 0x77 then
    // still match the colour and yield 0xCD, while after the reset they no longer match and 0x77
    // stays.
    Exchange(dsp, {0x03, 0x07, 0x06, 0x01, 0x12}, 1);
    EXPECT_EQ(Exchange(dsp, {0x05, 0x01, 0xCD, 0x77}, 1), (std::vector<uint8_t>{0xCD}));
    dsp.Reset();
    EXPECT_EQ(Exchange(dsp, {0x05, 0x01, 0xCD, 0x77}, 1), (std::vector<uint8_t>{0x77}));
}

TEST(Dsp2Commands, BitmapToBitplanesMatchesAPlanarReference) {
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> tile(32);
        for (uint8_t& b : tile)
            b = static_cast<uint8_t>(rng());
        // Reference: gather plane k of row r pixel by pixel, left pixel in bit 7.
        std::vector<uint8_t> expected(32, 0);
        for (int r = 0; r < 8; ++r) {
            for (int k = 0; k < 4; ++k) {
                uint8_t plane = 0;
                for (int x = 0; x < 8; ++x) {
                    // A row is four bytes with the left pixel in the high nibble: pixel 5 of row 1
                    // is the low nibble of byte 6.
                    const uint8_t pair = tile[static_cast<size_t>(r * 4 + x / 2)];
                    const int pixel = x % 2 == 0 ? pair >> 4 : pair & 15;
                    plane = static_cast<uint8_t>((plane << 1) | ((pixel >> k) & 1));
                }
                // Planes 0 and 1 alternate in the first 16 bytes, planes 2 and 3 in the last 16.
                // Plane 3 of row 2 lands at 16 + 4 + 1 = 21.
                expected[static_cast<size_t>((k / 2) * 16 + 2 * r + (k % 2))] = plane;
            }
        }
        Dsp2Processor dsp;
        // The conversion takes no count byte: the 32 tile bytes follow the command directly.
        std::vector<uint8_t> bytes = {0x01};
        bytes.insert(bytes.end(), tile.begin(), tile.end());
        EXPECT_EQ(Exchange(dsp, bytes, 32), expected);
        EXPECT_EQ(dsp.Read(), 0xFF);
    }
}

TEST(Dsp2Commands, ScaleSamplesOnlyTheAcceptedPixels) {
    Dsp2Processor dsp;
    // Leave a marker nibble F in the parameter queue beyond what the next command sends.
    std::vector<uint8_t> fill = {0x06, 0xFF};
    // The 255 reversed bytes are never read. The scaler's output takes their place, as the check
    // of out[0] shows.
    fill.insert(fill.end(), 255, 0xFF);
    Exchange(dsp, fill, 0);
    // 255 pixels need 128 bytes, and the last byte 0xE0 holds pixel 254 in its high nibble. No
    // accepted pixel is F, so an F in the output would have come from the older data in the queue.
    std::vector<uint8_t> bytes = {0x0D, 255, 255};
    for (int i = 0; i < 128; ++i)
        bytes.push_back(i == 127 ? 0xE0 : 0x12); // pixel 255 is past in = 255
    const std::vector<uint8_t> out = Exchange(dsp, bytes, 256);
    for (int i = 0; i < 255; ++i) {
        EXPECT_NE(out[static_cast<size_t>(i)] >> 4, 0xF) << "byte " << i;
        EXPECT_NE(out[static_cast<size_t>(i)] & 0xF, 0xF) << "byte " << i;
    }
    EXPECT_EQ(out[0], 0x11) << "255 pixels over 510 samples: each taken about twice";
    EXPECT_EQ(out[255], 0xFF) << "255 output bytes";
}

TEST(Dsp2Commands, ResetBetweenCommandAndParameters) {
    Dsp2Processor dsp;
    Exchange(dsp, {0x06, 0x02, 0x12, 0x34}, 1);
    // Multiply now waits for four bytes. Without the reset, the next three would be taken as its
    // operands and no output would appear.
    dsp.Write(0x09);
    dsp.Reset();
    EXPECT_EQ(Exchange(dsp, {0x06, 0x01, 0x5A}, 2), (std::vector<uint8_t>{0xA5, 0xFF}))
        << "the byte after the reset is a command byte";
    Dsp2Processor kept;
    Exchange(kept, {0x06, 0x02, 0x12, 0x34}, 1);
    kept.Reset();
    EXPECT_EQ(kept.Read(), 0x21) << "output from before the reset is still readable";
}

TEST(Dsp2State, RoundTripBetweenParameters) {
    Dsp2Processor first;
    // The overlay stops after one of its four data bytes. The rest completes A = AB CD and B = 55
    // 05 with colour 5, which gives AB, then 0D, then 0xFF for the spent output.
    Exchange(first, {0x03, 0x05, 0x05, 0x02, 0xAB}, 0);
    core::StateSerializer saved;
    first.SaveState(saved);
    Dsp2Processor second;
    second.LoadState(saved);
    const std::vector<uint8_t> rest = {0xCD, 0x55, 0x05};
    EXPECT_EQ(Exchange(second, rest, 3), Exchange(first, rest, 3));
    EXPECT_EQ(Exchange(second, {}, 0).size(), 0u);

    std::vector<uint8_t> bytes = saved.Bytes();
    bytes[8 + 5 + 4] = 0x10; // the input index beyond the queue
    bytes[8 + 5 + 5] = 0x10;
    core::StateSerializer hostile;
    hostile.WriteAll(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Dsp2Processor target;
    target.LoadState(hostile);
    EXPECT_EQ(target.State().input.index, 0u);
    core::StateSerializer other_size;
    other_size.WriteAll(bytes.data(), 100);
    target.LoadState(other_size);
    EXPECT_TRUE(target.State().waiting_for_command);
}

TEST(Dsp2Mapper, PortPagesAtSixteenClocks) {
    tests::BoardBench<Dsp2Mapper> bench(tests::ChipImage(0x40000, 0x7FC0, 0x20, 0x05, 0x08));
    core::Console& console = *bench.console;
    ASSERT_TRUE(console.Cartridge().Flags() & core::cartridge_flag::Dsp2);
    using core::MemoryMap;
    for (uint32_t address : {0x208000u, 0x3FBFFFu, 0xA08000u, 0xBFB000u}) {
        EXPECT_EQ(MemoryMap::read_kind[MemoryMap::PageOf(address)], core::PageKind::Board);
        EXPECT_EQ(MemoryMap::cost1[MemoryMap::PageOf(address)], 16u);
    }
    EXPECT_NE(MemoryMap::read_kind[MemoryMap::PageOf(0x20C000)], core::PageKind::Board);
    // Fast ROM would make ordinary ROM in the upper banks cheaper, so the port page in bank $A0 is
    // looked at again after the switch.
    console.Registers()[core::reg::Memsel] = 1;
    console.SetRomSpeed();
    EXPECT_EQ(MemoryMap::cost1[MemoryMap::PageOf(0xA08000)], 16u);
    // The bytes are written at one port address and the result is read at another in a different
    // bank.
    for (uint8_t b : {0x06, 0x01, 0x5A})
        console.WriteIo(0x208000, b);
    EXPECT_EQ(console.ReadIo(0xBF9999), 0xA5) << "the address is not decoded";
}

} // namespace
} // namespace vorlan::coprocessors
