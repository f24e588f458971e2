// Runs the GSU on random ROM bytes from random registers: the first 1024 bytes of an input are
// a state image (loaded as a state would be, so every register value reaches the core), the
// rest the ROM, in a size of whole 8 KB blocks; several bursts run over the board's own page
// table and a RAM of 1 to 128 KB in the console's 512 KB buffer, with register-window accesses
// between them. Any read or write outside a buffer, or undefined arithmetic, ends the run.
#include "coprocessors/gsu/gsu_host.h"
#include "core/cartridge/sram_size.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace vorlan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < coprocessors::GsuStateBytes + 1)
        return 0;
    coprocessors::GsuStateImage image;
    std::memcpy(image.data(), data, coprocessors::GsuStateBytes);
    const uint8_t* rest = data + coprocessors::GsuStateBytes;
    const size_t rest_size = size - coprocessors::GsuStateBytes;

    // The RAM size code as a cartridge declares it ($FFBD & 7, 0 meaning 32 KB), and the ROM.
    const uint32_t code = rest[0] & 7;
    const uint32_t ram_size = core::SramSizeFromCode(code == 0 ? 5 : code);
    const uint32_t blocks = static_cast<uint32_t>(std::min<size_t>(rest_size / 0x2000, 128));
    const uint32_t rom_size = std::max<uint32_t>(blocks, 1) * 0x2000;
    const uint8_t* rom_bytes = rest_size > 1 ? rest + 1 : rest;
    const size_t rom_bytes_size = rest_size > 1 ? rest_size - 1 : 1;
    std::vector<uint8_t> rom(rom_size);
    for (uint32_t i = 0; i < rom_size; ++i)
        rom[i] = rom_bytes[i % rom_bytes_size];
    std::vector<uint8_t> ram(core::SramBufferBytes, 0xFF);

    coprocessors::GsuHost host;
    host.BuildPageTable({rom.data(), static_cast<int32_t>(rom_size), ram.data(),
                         static_cast<int32_t>(ram_size), nullptr});
    host.LoadState(image);
    for (int burst = 0; burst < 6; ++burst) {
        // The main CPU starts it again as a game would, from wherever R15 points.
        host.WriteRegister(0x3039, rest[0] >> 7); // CLSR: normal or high speed
        host.WriteRegister(0x301F, static_cast<uint8_t>(host.Core().Regs().r[15] >> 8));
        host.Core().Run();
        host.ReadRegister(0x3031);
    }
    coprocessors::GsuStateImage saved;
    host.SaveState(saved);
    return 0;
}
