// The block decoder and its four prediction filters.
#include "apu/dsp/private/brr_decoder.h"

namespace vorlan::apu {

namespace {

// The scaled nibble plus filter F's prediction, before the clamp. The filters' fractional
// terms are arithmetic shifts with bit 0 dropped, as the chip computes them on its 15-bit
// samples.
template <int F> int32_t Predict(int32_t s, int32_t p1, int32_t p2) {
    const int32_t r = s & ~1;
    if constexpr (F == 0)
        return r;
    else if constexpr (F == 1)
        return r + p1 + (((-p1) >> 4) & ~1);
    else if constexpr (F == 2)
        return r + 2 * p1 - p2 + (((-3 * p1) >> 5) & ~1) + ((p2 >> 4) & ~1);
    else
        return r + 2 * p1 - p2 + (((-13 * p1) >> 6) & ~1) + (((3 * p2) >> 4) & ~1);
}

// Clamped to the chip's 16-bit range, then doubled with a 16-bit wrap: in doubled form a
// positive overflow gives -2, a negative one 0, and the rest wraps.
int32_t ClampDoubled(int32_t r) {
    if (r > 65535)
        return -2;
    if (r < -65536)
        return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(r & 0xFFFF));
}

int32_t ScaleNibble(int nibble_bits, int shift) {
    const int32_t nibble = (nibble_bits ^ 8) - 8;
    if (shift <= 12)
        return nibble * (1 << shift);
    // The reserved shifts keep only the nibble's sign.
    return nibble < 0 ? -4096 : 0;
}

// The sixteen samples of a block whose header asks for filter F: the filter is chosen once per
// block, not per sample.
template <int F>
void DecodeSamples(const uint8_t* ram, uint16_t address, int shift, BrrHistory& history,
                   int16_t* out) {
    int32_t p1 = history.p1;
    int32_t p2 = history.p2;
    for (int i = 0; i < BrrBlockSamples; ++i) {
        const uint8_t byte = ram[static_cast<uint16_t>(address + 1 + i / 2)];
        const int nibble_bits = (i & 1) ? (byte & 0x0F) : (byte >> 4);
        const int32_t r = ClampDoubled(Predict<F>(ScaleNibble(nibble_bits, shift), p1, p2));
        p2 = p1;
        p1 = r;
        out[i] = static_cast<int16_t>(r);
    }
    history.p1 = p1;
    history.p2 = p2;
}

} // namespace

int32_t ApplyBrrFilter(int32_t s, int filter, const BrrHistory& history) {
    switch (filter & 3) {
    case 0: return ClampDoubled(Predict<0>(s, history.p1, history.p2));
    case 1: return ClampDoubled(Predict<1>(s, history.p1, history.p2));
    case 2: return ClampDoubled(Predict<2>(s, history.p1, history.p2));
    default: return ClampDoubled(Predict<3>(s, history.p1, history.p2));
    }
}

uint8_t DecodeBrrBlock(const uint8_t* ram, uint16_t address, BrrHistory& history, int16_t* out) {
    const uint8_t header = ram[address];
    const int shift = header >> 4;
    switch ((header >> 2) & 3) {
    case 0: DecodeSamples<0>(ram, address, shift, history, out); break;
    case 1: DecodeSamples<1>(ram, address, shift, history, out); break;
    case 2: DecodeSamples<2>(ram, address, shift, history, out); break;
    default: DecodeSamples<3>(ram, address, shift, history, out); break;
    }
    return header;
}

} // namespace vorlan::apu
