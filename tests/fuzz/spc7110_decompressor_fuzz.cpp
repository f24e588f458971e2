// Runs the SPC7110 decompressor over an arbitrary data ROM: the first bytes choose the mode
// (any value), the start offset, the skip and the bytes read; then a saved state taken in the
// middle of the stream must load and continue the same way. Data ROM reads outside the input
// end the run.
#include "coprocessors/spc7110/spc7110_decompressor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using vorlan::coprocessors::Spc7110Decompressor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6)
        return 0;
    const uint32_t mode = data[0] % 4 == 3 ? data[0] : data[0] % 4;
    const uint32_t address = data[1] | (data[2] << 8);
    const uint32_t skip = data[3] & 0x3F;
    const uint32_t reads = 1 + (data[4] | (data[5] << 8)) % 2048;
    const std::vector<uint8_t> rom(data + 6, data + size);
    Spc7110Decompressor d;
    d.SetDataRom({rom.empty() ? nullptr : rom.data(), static_cast<uint32_t>(rom.size())});
    d.Start(mode, address, skip);
    for (uint32_t i = 0; i < reads / 2; ++i)
        d.NextByte();
    std::vector<uint8_t> state(Spc7110Decompressor::StateBytes);
    d.SaveState(state.data());
    std::vector<uint8_t> first;
    for (uint32_t i = reads / 2; i < reads; ++i)
        first.push_back(d.NextByte());
    Spc7110Decompressor resumed;
    resumed.SetDataRom({rom.empty() ? nullptr : rom.data(), static_cast<uint32_t>(rom.size())});
    if (!resumed.LoadState(state.data()))
        std::abort();
    for (uint8_t byte : first)
        if (resumed.NextByte() != byte)
            std::abort();
    // An arbitrary state must be refused or run safely.
    if (rom.size() >= Spc7110Decompressor::StateBytes && resumed.LoadState(rom.data()))
        for (uint32_t i = 0; i < 256; ++i)
            resumed.NextByte();
    return 0;
}
