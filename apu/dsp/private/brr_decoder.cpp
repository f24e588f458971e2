// The block decoder and its four prediction filters.
#include "apu/dsp/private/brr_decoder.h"

namespace vorlan::apu {

int32_t ApplyBrrFilter(int32_t s, int filter, const BrrHistory& history) {
    const int32_t p1 = history.p1;
    const int32_t p2 = history.p2;
    int32_t r = s & ~1;
    // The filters' fractional terms are arithmetic shifts with bit 0 dropped, as the chip
    // computes them on its 15-bit samples.
    switch (filter & 3) {
    case 0: break;
    case 1: r += p1 + (((-p1) >> 4) & ~1); break;
    case 2: r += 2 * p1 - p2 + (((-3 * p1) >> 5) & ~1) + ((p2 >> 4) & ~1); break;
    case 3: r += 2 * p1 - p2 + (((-13 * p1) >> 6) & ~1) + (((3 * p2) >> 4) & ~1); break;
    }
    // Clamped to the chip's 16-bit range, then doubled with a 16-bit wrap: in doubled form a
    // positive overflow gives -2, a negative one 0, and the rest wraps.
    if (r > 65535)
        return -2;
    if (r < -65536)
        return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(r & 0xFFFF));
}

uint8_t DecodeBrrBlock(const uint8_t* ram, uint16_t address, BrrHistory& history, int16_t* out) {
    const uint8_t header = ram[address];
    const int shift = header >> 4;
    const int filter = (header >> 2) & 3;
    for (int i = 0; i < BrrBlockSamples; ++i) {
        const uint8_t byte = ram[static_cast<uint16_t>(address + 1 + i / 2)];
        const int nibble_bits = (i & 1) ? (byte & 0x0F) : (byte >> 4);
        const int32_t nibble = (nibble_bits ^ 8) - 8;
        int32_t s = 0;
        if (shift <= 12) {
            s = nibble * (1 << shift);
        } else {
            // The reserved shifts keep only the nibble's sign.
            s = nibble < 0 ? -4096 : 0;
        }
        const int32_t r = ApplyBrrFilter(s, filter, history);
        history.p2 = history.p1;
        history.p1 = r;
        out[i] = static_cast<int16_t>(r);
    }
    return header;
}

} // namespace vorlan::apu
