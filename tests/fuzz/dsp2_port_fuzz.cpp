// Drives the DSP-2 with arbitrary bytes: a byte with the top bit set in an even place reads,
// anything else is written. Commands run inside one write; the sanitizer checks that neither
// the parameters nor the scaler's samples leave the 512-byte queues.
#include "coprocessors/dsp2/dsp2_processor.h"
#include "core/state/state_block.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorlan::coprocessors::Dsp2Processor dsp;
    for (size_t i = 0; i < size; ++i) {
        if ((i & 1) == 0 && (data[i] & 0x80) && i + 1 < size) {
            for (uint32_t n = 0; n <= data[i + 1]; ++n)
                dsp.Read();
            ++i;
            continue;
        }
        if (data[i] == 0x7F)
            dsp.Reset();
        dsp.Write(data[i]);
    }
    vorlan::core::StateSerializer saved;
    dsp.SaveState(saved);
    vorlan::coprocessors::Dsp2Processor copy;
    copy.LoadState(saved);
    if (copy.Read() != dsp.Read())
        std::abort();
    return 0;
}
