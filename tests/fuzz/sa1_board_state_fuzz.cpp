// Loads arbitrary board state streams into the SA-1 board ("SA1S" and "SA1R" chunks of any
// content), then runs frames with both CPUs from the loaded state, touches the registers and
// the data units, and saves and loads again.
#include "coprocessors/sa1/sa1_mapper.h"
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "core/state/state_block.h"
#include "tests/support/quiet_host.h"
#include "tests/support/synthetic_image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace vorlan;

namespace {
std::vector<uint8_t> Image() {
    std::vector<uint8_t> image = tests::PatternImage(0x48000, 3);
    tests::HeaderFields f;
    f.map_mode = 0x23;
    f.cartridge_type = 0x35;
    f.sram_size_code = 5;
    tests::WriteHeader(image, 0x7FC0, f);
    tests::FixChecksum(image, 0x7FC0);
    return image;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> image = Image();
    tests::QuietHost host;
    core::Machine machine(&host);
    machine.LoadCartridge(image.data(), static_cast<int32_t>(image.size()), nullptr, 0);
    core::Console& console = *machine.GetConsole();
    core::Mapper* board = console.Board();
    core::StateSerializer stream;
    stream.WriteAll(data, static_cast<uint32_t>(size));
    board->LoadState(stream);
    machine.RunFrame();
    for (uint32_t a = 0x2300; a < 0x2310; ++a)
        console.ReadIo(a);
    core::DmaSourceRequest request;
    request.address = 0x400000;
    request.count = 0x100;
    board->DmaSource(request);
    core::StateSerializer again;
    board->SaveState(again);
    board->LoadState(again);
    machine.RunFrame();
    return 0;
}
