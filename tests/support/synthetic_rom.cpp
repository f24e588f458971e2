// Builds synthetic cartridge images with a consistent internal header.
#include "tests/support/synthetic_rom.h"

namespace vorlan::tests {
namespace {
// Builds a zero-to-end filled image, writes the header fields and vectors over it, and computes
// the checksum last, because it covers all the bytes before it. Put16 stores words low byte first.
// The image must reach past the reset vector at header + 0x3C, so a HiROM spec needs a size of
// 0x10000.
void Put16(std::vector<uint8_t>& rom, uint32_t at, uint16_t value) {
    rom[at] = static_cast<uint8_t>(value);
    rom[at + 1] = static_cast<uint8_t>(value >> 8);
}
} // namespace

std::vector<uint8_t> MakeRom(const SyntheticRom& spec) {
    std::vector<uint8_t> rom(spec.size, spec.fill);
    const uint32_t header = spec.hirom ? 0xFFC0 : 0x7FC0;
    const char title[] = "VORLAN TEST          ";
    for (uint32_t i = 0; i < 21; ++i)
        rom[header + i] = static_cast<uint8_t>(title[i]);
    rom[header + 0x15] = spec.hirom ? 0x21 : 0x20;
    rom[header + 0x16] = 0x00;
    // Smallest power of two, in KiB, that holds the image: 0x8000 bytes gives 5, since 1024 << 5
    // is 32768.
    uint32_t code = 0;
    while ((1024u << code) < spec.size)
        ++code;
    rom[header + 0x17] = static_cast<uint8_t>(code);
    rom[header + 0x18] = spec.sram_code;
    rom[header + 0x19] = 0x01;
    rom[header + 0x1A] = 0x33;
    Put16(rom, header + 0x2A, spec.native_nmi);
    Put16(rom, header + 0x2E, spec.native_irq);
    Put16(rom, header + 0x3C, spec.reset);
    // The placeholders add 0x1FE to the sum, exactly what any checksum and its complement add, so
    // the stored sum still matches the finished image.
    Put16(rom, header + 0x1C, 0xFFFF);
    Put16(rom, header + 0x1E, 0x0000);
    uint32_t sum = 0;
    for (uint8_t b : rom)
        sum += b;
    Put16(rom, header + 0x1E, static_cast<uint16_t>(sum));
    Put16(rom, header + 0x1C, static_cast<uint16_t>(~sum));
    return rom;
}

} // namespace vorlan::tests
