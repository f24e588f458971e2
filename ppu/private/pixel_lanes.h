// Eight pixels side by side in vector lanes, for the loops that work a run of pixels at once:
// the compiler's vector extension, which our compilers lower to SSE2 (and others to what
// their target has), so a run's tests become masks instead of a jump per pixel.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace vorlan::ppu {

constexpr int32_t LaneCount = 8;

using PixelBytes = uint8_t __attribute__((vector_size(8)));     // colour indexes, priorities
using PixelByteMask = int8_t __attribute__((vector_size(8)));   // a byte comparison's lanes
using PixelWords = uint16_t __attribute__((vector_size(16)));   // colours
using PixelWordMask = int16_t __attribute__((vector_size(16))); // a word comparison's lanes

template <class Lanes> inline Lanes LoadLanes(const void* from) {
    Lanes lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

template <class Lanes> inline void StoreLanes(void* to, const Lanes& lanes) {
    std::memcpy(to, &lanes, sizeof lanes);
}

// True when no lane of a comparison is set.
inline bool IsNone(PixelByteMask mask) {
    return std::bit_cast<uint64_t>(mask) == 0;
}

// True when every lane of a comparison is set.
inline bool IsAll(PixelByteMask mask) {
    return std::bit_cast<uint64_t>(mask) == ~uint64_t{0};
}

// Eight copies of a byte, one a lane.
inline PixelBytes Broadcast(uint8_t value) {
    return std::bit_cast<PixelBytes>(uint64_t{value} * 0x0101010101010101u);
}

// A byte comparison widened to the word lanes of the same pixels. Each lane is 0 or all ones,
// so doubling every byte widens it: one interleave, where a sign extension takes several.
inline PixelWords WordsOf(PixelByteMask mask) {
    return std::bit_cast<PixelWords>(
        __builtin_shufflevector(mask, mask, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7));
}

// Eight colour indexes in the opposite order: a tile row flipped horizontally.
inline PixelBytes Mirrored(PixelBytes bytes) {
    return std::bit_cast<PixelBytes>(__builtin_bswap64(std::bit_cast<uint64_t>(bytes)));
}

// The colours that the eight indexes at `indexes` pick from a palette, in display order or,
// for a row flipped horizontally, `Reversed`. Each index is read from memory and each colour
// goes straight into its lane, two steps a pixel: fewer than taking the indexes out of a
// register or gathering the colours in pairs first.
template <bool Reversed = false>
[[gnu::always_inline]] inline PixelWords LookUpColours(const uint16_t* colours,
                                                       const uint8_t* indexes) {
    PixelWords lanes{};
    const auto put = [&](int k) { lanes[k] = colours[indexes[Reversed ? 7 - k : k]]; };
    put(0), put(1), put(2), put(3), put(4), put(5), put(6), put(7);
    return lanes;
}

// Lanes of `a` where the mask is set, of `b` elsewhere.
template <class Lanes> inline Lanes Select(Lanes mask, Lanes a, Lanes b) {
    return (a & mask) | (b & ~mask);
}

} // namespace vorlan::ppu
