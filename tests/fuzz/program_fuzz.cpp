// Runs arbitrary programs: the input, repeated, fills a 128 KB image whose vectors all point
// at its first byte, so the main CPU (and the SA-1 or the GSU, which read the same ROM) run it
// and write whatever registers it names. The first byte picks the board. After four frames a
// state just saved must load again.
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
struct Board {
    uint32_t header_at;
    uint8_t map_mode;
    uint8_t cartridge_type;
    uint8_t expansion_ram;
};

constexpr Board Boards[] = {
    {0x7FC0, 0x20, 0x02, 0x00}, // LoROM with save RAM
    {0xFFC0, 0x21, 0x02, 0x00}, // HiROM with save RAM
    {0x7FC0, 0x23, 0x35, 0x00}, // SA-1
    {0x7FC0, 0x20, 0x13, 0x05}, // Super FX
};
constexpr size_t BoardCount = sizeof Boards / sizeof Boards[0];
constexpr uint32_t ImageSize = 0x20000;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > ImageSize)
        return 0;
    const Board& b = Boards[data[0] % BoardCount];
    // The code's first byte is at ROM offset 0 for LoROM ($00:8000) and $8000 for HiROM.
    const uint32_t start = b.header_at == 0xFFC0 ? 0x8000 : 0x0000;
    std::vector<uint8_t> image(ImageSize);
    for (uint32_t i = 0; i < ImageSize; ++i)
        image[(start + i) % ImageSize] = data[1 + i % (size - 1)];
    tests::HeaderFields f;
    f.map_mode = b.map_mode;
    f.cartridge_type = b.cartridge_type;
    f.expansion_ram = b.expansion_ram;
    f.rom_size_code = 0x07;
    f.sram_size_code = 0x03;
    f.reset = f.native_nmi = f.native_irq = f.emulation_nmi = f.emulation_irq = 0x8000;
    tests::WriteHeader(image, b.header_at, f);
    tests::FixChecksum(image, b.header_at);

    tests::QuietHost host;
    core::Machine machine(&host);
    if (!machine.LoadCartridge(image.data(), static_cast<int32_t>(image.size()), nullptr, 0))
        return 0;
    for (int frame = 0; frame < 4; ++frame)
        machine.RunFrame();
    core::StateSerializer saved;
    machine.SaveState(saved);
    if (!machine.LoadState(saved))
        __builtin_trap(); // a state the machine just saved is refused
    machine.RunFrame();
    return 0;
}
