// decompress-bench: the cost of the decompressing chips alone: a 64 KB S-DD1 decompressing DMA
// (as the board feeds it, through DmaSource) for each bitplane layout, and 64 KB of SPC7110 $4800
// reads in each mode, over packed random tiles; the fastest and the median of several runs, in
// microseconds (the fastest is the steadier figure on a busy machine).
#include "coprocessors/sdd1/sdd1_mapper.h"
#include "coprocessors/spc7110/spc7110_mapper.h"
#include "core/board/mapper.h"
#include "core/console/console.h"
#include "tests/coprocessors/chip_image.h"
#include "tests/coprocessors/sdd1/sdd1_test_encoder.h"
#include "tests/coprocessors/spc7110/spc7110_test_encoder.h"
#include "tests/coprocessors/tile_data.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
using namespace vorlan;
using Clock = std::chrono::steady_clock;
constexpr uint32_t TransferBytes = 65536;
constexpr int Runs = 15;

// Lays a packed stream into an image built with the chosen chip's header. Nothing checks the
// bounds, so at + stream.size() must stay within the 0x200000 bytes asked for; a stream at
// 0x100000 has 1 MB of room.
std::vector<uint8_t> Image(bool spc7110, const std::vector<uint8_t>& stream, uint32_t at) {
    std::vector<uint8_t> image =
        tests::ChipImage(0x200000, spc7110 ? tests::Spc7110Header : tests::Sdd1Header, 0, 1);
    std::copy(stream.begin(), stream.end(), image.begin() + at);
    return image;
}

struct RunTimes {
    double fastest_us;
    double median_us;
};

// Calls work again and again on the same state, so work has to start its own transfer afresh; both
// callers do so with a register write at the top.
template <class Work>
RunTimes Time(Work work) {
    std::vector<double> times;
    for (int r = 0; r < Runs; ++r) {
        const auto begin = Clock::now();
        work();
        // The clock is read before push_back runs, so the growth of the vector stays out of the
        // measured time.
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
    }
    std::sort(times.begin(), times.end());
    // With 15 runs, index 7 is the exact middle of the sorted times; an even Runs would give the
    // upper of the two middle values.
    return {times[0], times[Runs / 2]};
}

// Volatile, so that the stores count as observable and the results feeding them have to be
// produced.
volatile uint32_t g_sink = 0;
} // namespace

int main() {
    // 2, 8, 4 and 8 bits per pixel for the S-DD1's four layouts: 64 KB of tiles each.
    const uint32_t sdd1_bits[4] = {2, 8, 4, 8};
    for (uint32_t type = 0; type < 4; ++type) {
        // An 8x8 tile takes 8 bytes per bit of depth: 16 bytes at 2 bits gives 4096 tiles, 64
        // bytes at 8 bits gives 1024, and both come to 65536 bytes.
        const uint32_t tile_bytes = 8 * sdd1_bits[type];
        const std::vector<uint8_t> tiles =
            tests::RandomTiles(TransferBytes / tile_bytes, sdd1_bits[type], type + 1);
        const std::vector<uint8_t> stream = tests::Sdd1TestEncoder::Encode(tiles, type, 0);
        const std::vector<uint8_t> image = Image(false, stream, 0x100000);
        auto console = std::make_unique<core::Console>();
        console->Cartridge().Load(image.data(), static_cast<int32_t>(image.size()), nullptr, 0);
        auto board = std::make_unique<coprocessors::Sdd1Mapper>(console.get());
        console->BuildMemoryMap();
        board->Reset();
        uint8_t channel[16] = {0x09};
        const RunTimes t = Time([&] {
            board->Write(0x4801, 1);
            core::DmaSourceRequest request;
            request.channel = channel;
            request.address = 0xD00000;
            request.count = TransferBytes;
            board->DmaSource(request);
            g_sink = g_sink + request.host_base[0x1234];
        });
        std::printf("S-DD1 64 KB DMA, bitplane type %u: %6.0f us fastest, %6.0f us median (%zu "
                    "packed bytes)\n",
                    type, t.fastest_us, t.median_us, stream.size());
        // The board was declared after the console and so is destroyed first; detaching it here
        // keeps the console from holding a pointer to a destroyed board.
        console->SetMapper(nullptr);
    }
    for (uint32_t mode = 0; mode < 3; ++mode) {
        const uint32_t bits = mode == 2 ? 4 : 2;
        // Two tiles more than the reads take: at 2 bits, 65536 / 16 + 2 = 4098 tiles, so the
        // source data goes on 32 bytes past the last read.
        const std::vector<uint8_t> tiles =
            tests::RandomTiles(TransferBytes / (8 * bits) + 2, bits, mode + 7);
        const std::vector<uint8_t> stream = tests::Spc7110TestEncoder::Encode(tiles, mode);
        std::vector<uint8_t> image = Image(true, stream, 0x100100);
        // The mode, then the stream's offset with its high byte first: 00 01 00 is 0x100, which
        // counted from 0x100000 gives the 0x100100 passed to Image.
        const uint8_t entry[4] = {static_cast<uint8_t>(mode), 0x00, 0x01, 0x00};
        std::copy(entry, entry + 4, image.begin() + 0x100000);
        auto console = std::make_unique<core::Console>();
        console->Cartridge().Load(image.data(), static_cast<int32_t>(image.size()), nullptr, 0);
        auto board = std::make_unique<coprocessors::Spc7110Mapper>(console.get());
        console->BuildMemoryMap();
        board->Reset();
        const RunTimes t = Time([&] {
            board->Write(0x4806, 0);
            // At most 65536 * 255, which fits in 32 bits; the sum makes the value of each read
            // count towards g_sink.
            uint32_t sum = 0;
            for (uint32_t i = 0; i < TransferBytes; ++i)
                sum += board->Read(0x4800);
            g_sink = g_sink + sum;
        });
        std::printf("SPC7110 64 KB of $4800 reads, mode %u: %6.0f us fastest, %6.0f us median (%zu "
                    "packed bytes)\n",
                    mode, t.fastest_us, t.median_us, stream.size());
        console->SetMapper(nullptr);
    }
    return 0;
}
