// Loads arbitrary board state streams into the S-DD1 and SPC7110 boards (the first byte picks
// the board; the rest is the stream), then exercises the board's registers, decompressor and
// DMA from the loaded state, and saves and loads again.
#include "coprocessors/sdd1/sdd1_mapper.h"
#include "coprocessors/spc7110/spc7110_mapper.h"
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "core/state/state_block.h"
#include "tests/support/quiet_host.h"
#include "tests/coprocessors/chip_image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace vorlan;

namespace {
std::vector<uint8_t> Image(bool spc7110) {
    return spc7110 ? tests::ChipImage(0x180000, tests::Spc7110Header, 3, 9)
                   : tests::ChipImage(0x100000, tests::Sdd1Header, 3, 9);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> images[2] = {Image(false), Image(true)};
    if (size < 1)
        return 0;
    const bool spc7110 = data[0] & 1;
    tests::QuietHost host;
    core::Machine machine(&host);
    const std::vector<uint8_t>& image = images[spc7110];
    machine.LoadCartridge(image.data(), static_cast<int32_t>(image.size()), nullptr, 0);
    core::Console& console = *machine.GetConsole();
    core::Mapper* board = console.Board();
    core::StateSerializer stream;
    stream.WriteAll(data + 1, static_cast<uint32_t>(size - 1));
    board->LoadState(stream);
    for (uint32_t a = 0x4800; a < 0x4850; ++a)
        console.ReadIo(a);
    for (uint32_t i = 0; i < 300; ++i)
        console.ReadIo(0x500000 + i);
    // A DMA of 4 KB from bank $50 (the SPC7110's stream) or, armed, from $C0 (the S-DD1's).
    console.WriteIo(0x4801, 1);
    const uint8_t dma[] = {0x09, 0x18, 0x00, 0x00, spc7110 ? uint8_t{0x50} : uint8_t{0xC0},
                           0x00, 0x10};
    for (uint32_t i = 0; i < sizeof dma; ++i)
        console.WriteIo(0x4300 + i, dma[i]);
    console.WriteIo(0x420B, 1);
    core::StateSerializer again;
    board->SaveState(again);
    board->LoadState(again);
    return 0;
}
