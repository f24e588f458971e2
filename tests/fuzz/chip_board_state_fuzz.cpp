// Loads arbitrary board state streams into the Super FX, Cx4, DSP-1, DSP-2, S-RTC and BS-X
// boards (the first byte picks the board), runs a frame from the loaded state, reads the
// board's ports, and saves and loads again.
#include "core/board/mapper.h"
#include "core/cartridge/cartridge_image.h"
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
namespace flag = core::cartridge_flag;

struct Board {
    uint32_t flag; // what the image must be recognised as
    uint32_t size;
    uint32_t header_at;
    uint8_t map_mode;
    uint8_t cartridge_type;
    uint8_t sram_code;     // a memory pack's map byte for the BS-X base cartridge
    uint8_t expansion_ram; // the Super FX's RAM size code
    const char* title;     // the S-RTC and the BS-X base cartridge are known by their titles
    uint32_t port;         // a range of the board's registers, read after the load
};

constexpr Board Boards[] = {
    {flag::SuperFx, 0x40000, 0x7FC0, 0x20, 0x13, 0x00, 0x05, "FUZZ", 0x3000},
    {flag::Cx4, 0x80000, 0x7FC0, 0x20, 0xF3, 0x00, 0x00, "FUZZ", 0x7F40},
    {flag::Dsp1, 0x40000, 0x7FC0, 0x20, 0x03, 0x00, 0x00, "FUZZ", 0x308000},
    {flag::Dsp2, 0x40000, 0x7FC0, 0x20, 0x05, 0x00, 0x00, "FUZZ", 0x208000},
    {flag::Srtc, 0x100000, 0xFFC0, 0x35, 0x02, 0x01, 0x00, "DAIKAIJYUMONOGATARI2", 0x2800},
    {flag::BsxLo, 0x80000, 0x7FC0, 0x20, 0x00, 0x20, 0x00, "Satellaview BS-X", 0x2188},
};
constexpr size_t BoardCount = sizeof Boards / sizeof Boards[0];

std::vector<uint8_t> Image(const Board& b) {
    std::vector<uint8_t> image = tests::PatternImage(b.size, 5);
    tests::HeaderFields f;
    f.title = b.title;
    f.map_mode = b.map_mode;
    f.cartridge_type = b.cartridge_type;
    f.expansion_ram = b.expansion_ram;
    f.rom_size_code = 0x09;
    f.sram_size_code = b.sram_code;
    tests::WriteHeader(image, b.header_at, f);
    tests::FixChecksum(image, b.header_at);
    return image;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::vector<uint8_t>> images = [] {
        std::vector<std::vector<uint8_t>> all;
        for (const Board& b : Boards)
            all.push_back(Image(b));
        return all;
    }();
    if (size < 1)
        return 0;
    const size_t which = (data[0] & 0x7F) % BoardCount;
    tests::QuietHost host;
    core::Machine machine(&host);
    const std::vector<uint8_t>& image = images[which];
    // The images are made to be these boards: anything else is a fault of the fixture.
    if (!machine.LoadCartridge(image.data(), static_cast<int32_t>(image.size()), nullptr, 0) ||
        !(machine.GetConsole()->Cartridge().Flags() & Boards[which].flag))
        __builtin_trap();
    core::Console& console = *machine.GetConsole();
    core::Mapper* board = console.Board();
    // Bit 7 of the first byte: the rest patches the board's own saved state (a 3-byte offset
    // and a value each), which reaches every field of well-formed chunks; else it is the stream.
    std::vector<uint8_t> bytes;
    if (data[0] & 0x80) {
        core::StateSerializer own;
        board->SaveState(own);
        bytes = own.Bytes();
        for (size_t at = 1; at + 4 <= size && !bytes.empty(); at += 4)
            bytes[(data[at] | data[at + 1] << 8 | data[at + 2] << 16) % bytes.size()] = data[at + 3];
    } else {
        bytes.assign(data + 1, data + size);
    }
    core::StateSerializer stream;
    stream.WriteAll(bytes.data(), static_cast<uint32_t>(bytes.size()));
    board->LoadState(stream);
    machine.RunFrame();
    for (uint32_t a = Boards[which].port; a < Boards[which].port + 0x40; ++a)
        console.ReadIo(a);
    core::StateSerializer again;
    board->SaveState(again);
    board->LoadState(again);
    machine.RunFrame();
    return 0;
}
