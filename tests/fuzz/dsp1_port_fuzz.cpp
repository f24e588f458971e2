// Drives the DSP-1's port with arbitrary reads and writes: two bytes per access, the first
// choosing read or write and one of the port, status and outside addresses. Every command runs
// inside one access, so the run time is bounded by the input length; the sanitizer checks that
// no read leaves the result buffers or the data ROM. A state round trip ends each input.
#include "coprocessors/dsp1/dsp1_processor.h"
#include "core/state/state_block.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
constexpr uint16_t Addresses[] = {0x6000, 0x6001, 0x8000, 0x8001, 0x7000, 0xC001, 0x5000, 0x6FFE};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorlan::coprocessors::Dsp1Processor dsp;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const uint16_t address = Addresses[(data[i] >> 1) & 7];
        if (data[i] & 1)
            dsp.Read(address);
        else
            dsp.Write(address, data[i + 1]);
        if (data[i] == 0xFF)
            dsp.Reset();
    }
    vorlan::core::StateSerializer saved;
    dsp.SaveState(saved);
    vorlan::coprocessors::Dsp1Processor copy;
    copy.LoadState(saved);
    if (copy.Read(0x6000) != dsp.Read(0x6000))
        std::abort();
    return 0;
}
