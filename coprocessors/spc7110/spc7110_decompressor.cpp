// The SPC7110 decompressor: the arithmetic decoder, the three pixel models and the interleave
// tables that turn a row of pixels into bitplane bytes.
#include "coprocessors/spc7110/spc7110_decompressor.h"

#include <bit>
#include <cassert>
#include <cstddef>

namespace vorlan::coprocessors {

// Contexts start at row 0, and each successor is below 53, so a context's state is always a valid
// index. LoadState refuses larger ones to keep that true.
const std::array<Spc7110Probability, 53> Spc7110ProbabilityTable = {{
    {90, 1, 1, 1},   {37, 6, 2, 0},   {17, 8, 3, 0},   {8, 10, 4, 0},   {3, 12, 5, 0},
    {1, 15, 5, 0},   {90, 7, 7, 1},   {63, 19, 8, 0},  {44, 21, 9, 0},  {32, 22, 10, 0},
    {23, 23, 11, 0}, {17, 25, 12, 0}, {12, 26, 13, 0}, {9, 28, 14, 0},  {7, 29, 15, 0},
    {5, 31, 16, 0},  {4, 32, 17, 0},  {3, 34, 18, 0},  {2, 35, 5, 0},   {90, 20, 20, 1},
    {72, 39, 21, 0}, {58, 40, 22, 0}, {46, 42, 23, 0}, {38, 44, 24, 0}, {31, 45, 25, 0},
    {25, 46, 26, 0}, {21, 25, 27, 0}, {17, 26, 28, 0}, {14, 26, 29, 0}, {11, 27, 30, 0},
    {9, 28, 31, 0},  {8, 29, 32, 0},  {7, 30, 33, 0},  {5, 31, 34, 0},  {4, 33, 35, 0},
    {4, 33, 36, 0},  {3, 34, 37, 0},  {2, 35, 38, 0},  {2, 36, 5, 0},   {88, 39, 40, 1},
    {77, 47, 41, 0}, {67, 48, 42, 0}, {59, 49, 43, 0}, {52, 50, 44, 0}, {46, 51, 45, 0},
    {41, 44, 46, 0}, {37, 45, 24, 0}, {86, 47, 48, 1}, {79, 47, 49, 0}, {71, 48, 50, 0},
    {65, 49, 51, 0}, {60, 50, 52, 0}, {55, 51, 43, 0},
}};

// The first level reads node 0, the second 1 or 2, the third 3 to 14 and the fourth 15 to 30, so
// the 32 contexts are enough. Node 31 is only an end mark after the last level.
const std::array<std::array<uint8_t, 2>, 32> Spc7110Mode2Table = {{
    {1, 2},   {3, 8},   {13, 14}, {15, 16}, {17, 18}, {19, 20}, {21, 22}, {23, 24},
    {25, 26}, {25, 26}, {25, 26}, {25, 26}, {25, 26}, {27, 28}, {29, 30}, {31, 31},
    {31, 31}, {31, 31}, {31, 31}, {31, 31}, {31, 31}, {31, 31}, {31, 31}, {31, 31},
    {31, 31}, {31, 31}, {31, 31}, {31, 31}, {31, 31}, {31, 31}, {31, 31}, {31, 31},
}};

namespace {
// Tables 0-1 take the low and high byte of a row of eight 2-bit pixels (pixel j of a byte in
// bits 2j, 2j + 1); tables 2-5 take bytes 0-3 of a row of eight 4-bit pixels. Each spreads the
// pixels' bits into bitplane bytes: plane b of the sum in bits 8b to 8b + 7.
using InterleaveTables = std::array<std::array<uint32_t, 256>, 6>;

constexpr InterleaveTables BuildInterleaveTables() {
    InterleaveTables t{};
    for (uint32_t v = 0; v < 256; ++v) {
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t pixel = (v >> (2 * j)) & 3;
            // The pixel's low bit goes to plane 0 and its high bit to plane 1. For v = $1B the
            // pixels from j = 0 up are 3, 2, 1, 0, so plane 0 gets %0101, plane 1 gets %0011 and
            // the entry is $0305.
            t[0][v] |= ((pixel & 1) << j) | ((pixel >> 1) << (8 + j));
            t[1][v] |= ((pixel & 1) << (4 + j)) | ((pixel >> 1) << (12 + j));
        }
        for (uint32_t k = 0; k < 4; ++k) {
            for (uint32_t half = 0; half < 2; ++half) {
                const uint32_t pixel = (v >> (4 * half)) & 15;
                // Byte k holds pixels 2k and 2k + 1, the first in its low half. The lowest pixel
                // is the newest one decoded, so it lands in bit 0 of each plane byte.
                const uint32_t p = 2 * k + half;
                for (uint32_t b = 0; b < 4; ++b)
                    t[2 + k][v] |= ((pixel >> b) & 1) << (8 * b + p);
            }
        }
    }
    return t;
}

constexpr InterleaveTables Interleave = BuildInterleaveTables();

// Moves `value` to the front of the first `n` entries; a value not in the list drops the last.
void MoveToFront(uint8_t* list, uint32_t n, uint32_t value) {
    uint32_t i = 0;
    // The search stops at the last entry without comparing it, so i stays inside the list whatever
    // the value is.
    while (i + 1 < n && list[i] != value)
        ++i;
    for (; i > 0; --i)
        list[i] = list[i - 1];
    list[0] = static_cast<uint8_t>(value);
}

// Moves the left pixel a to the front of the mode's order list of n entries, and returns a
// copy with c, b and a moved to its front: the pixel's likely values, most likely first.
std::array<uint8_t, 16> WorkingOrder(std::array<uint8_t, 16>& order, uint32_t n, uint32_t a,
                                     uint32_t b, uint32_t c) {
    // The first move changes the coder's own list and lasts; the others touch only the copy. With
    // order 0, 1, 2, 3 and a = 2, b = 1, c = 3, the list becomes 2, 0, 1, 3 and the copy 2, 1, 3,
    // 0. Moving a last puts it first, ahead of b and c.
    MoveToFront(order.data(), n, a);
    std::array<uint8_t, 16> working = order;
    MoveToFront(working.data(), n, c);
    MoveToFront(working.data(), n, b);
    MoveToFront(working.data(), n, a);
    return working;
}

// The context number a pixel's neighbours give: left a, above b, above-left c.
uint32_t NeighbourContext(uint32_t a, uint32_t b, uint32_t c) {
    // The tests run in order, so equality of all three is settled first and 4 is left for three
    // different pixels.
    if (a == b && b == c)
        return 0;
    if (a == b)
        return 1;
    if (b == c)
        return 2;
    return a == c ? 3 : 4;
}

// Writes into a flat buffer or reads from one, so that one walk saves and loads.
struct StateWriter {
    // Both walkers offer Byte and Word under the same names, so TransferState is written once and
    // the saved order cannot differ from the loaded one. Words are little-endian on every host.
    uint8_t* p;
    void Byte(uint8_t v) { *p++ = v; }
    void Word(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            *p++ = static_cast<uint8_t>(v >> (8 * i));
    }
};
struct StateReader {
    const uint8_t* p;
    void Byte(uint8_t& v) { v = *p++; }
    void Word(uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(*p++) << (8 * i);
    }
};

bool IsPermutation(const std::array<uint8_t, 16>& list, uint32_t n) {
    // With n values all below n, every bit is set only if none repeats. MoveToFront depends on
    // this: a repeated value would mean that another is missing and could never be decoded.
    uint32_t seen = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (list[i] >= n)
            return false;
        seen |= 1u << list[i];
    }
    return seen == (1u << n) - 1;
}
} // namespace

void Spc7110Decompressor::Reset() {
    // Mode 3 has no refill, so NextByte gives 0 until Start. The contexts and coders can stay as
    // they are because Start clears what its mode uses.
    m_mode = 3;
    m_read = m_write = m_count = 0;
}

void Spc7110Decompressor::InitCoder(Coder& c) {
    c = Coder{};
    // The first stream byte becomes the value and the second waits as input. They are read in
    // separate statements because m_offset must advance in this order.
    c.value = m_rom.Read(m_offset++);
    c.input = m_rom.Read(m_offset++);
    c.bits_left = 8;
}

void Spc7110Decompressor::Start(uint32_t mode, uint32_t address, uint32_t skip) {
    m_mode = mode;
    m_offset = address;
    m_read = m_write = m_count = 0;
    // The contexts are shared by the three modes, so each start clears them, while only the chosen
    // mode's coder is set up again.
    m_contexts.fill(Context{});
    if (mode <= 2)
        InitCoder(m_coders[mode]);
    else
        return;
    // Skipped bytes must really be decoded, since every later bit depends on the coder and context
    // state they leave behind.
    for (uint32_t i = 0; i < skip; ++i)
        NextByte();
}

uint8_t Spc7110Decompressor::NextByte() {
    // A refill runs only on an empty ring and stops once at least 32 bytes are in. Modes without
    // one return here, before m_count could fall below 0.
    if (m_count == 0) {
        switch (m_mode) {
        case 0: RefillMode0(m_coders[0]); break;
        case 1: RefillMode1(m_coders[1]); break;
        case 2: RefillMode2(m_coders[2]); break;
        default: return 0;
        }
    }
    const uint8_t byte = m_ring[m_read];
    m_read = (m_read + 1) % RingBytes;
    --m_count;
    return byte;
}

void Spc7110Decompressor::Put(uint8_t byte) {
    m_ring[m_write] = byte;
    m_write = (m_write + 1) % RingBytes;
    ++m_count;
}

uint32_t Spc7110Decompressor::DecodeBit(Coder& c, uint32_t k) {
    Context& context = m_contexts[k];
    const Spc7110Probability& row = Spc7110ProbabilityTable[context.state];
    const uint32_t p = row.probability;
    uint32_t span = c.span;
    uint32_t value = c.value;
    uint32_t flag = 0;
    // The value always lies in 0 to span. The lower part, up to span - p, is the likely symbol and
    // the top p values the unlikely one. With span 255 and p 90, values up to 165 are likely and
    // leave span 165; a value of 200 becomes 200 - 166 = 34 with span 89.
    if (value <= span - p) {
        span -= p;
    } else {
        value -= span - (p - 1);
        span = p - 1;
        flag = 1;
    }
    // Renormalise: span = 2 span + 1 until it reaches $7F, the value taking one input bit per
    // step, done as one shift of as many steps (at most 7, so at most one byte is loaded).
    uint32_t shifts = 0;
    if (span < 0x7F) {
        // Span 89 gives bit_width(90) = 7, so one shift, and the span becomes 90 * 2 - 1 = 179.
        shifts = 8 - static_cast<uint32_t>(std::bit_width(span + 1));
        span = ((span + 1) << shifts) - 1;
        uint32_t bits = 0;
        // Unread bits sit at the top of c.input. The equal case takes the other branch, which
        // loads the next byte at once, so bits_left is never 0 between calls.
        if (shifts < c.bits_left) {
            bits = static_cast<uint32_t>(c.input) >> (8 - shifts);
            c.input = static_cast<uint8_t>(c.input << shifts);
            c.bits_left = static_cast<uint8_t>(c.bits_left - shifts);
        } else {
            // The rest of this byte, then the first bits of the next.
            const uint32_t from_next = shifts - c.bits_left;
            const uint32_t next = m_rom.Read(m_offset++);
            bits = ((static_cast<uint32_t>(c.input) >> (8 - c.bits_left)) << from_next) |
                   (next >> (8 - from_next));
            c.input = static_cast<uint8_t>(next << from_next);
            c.bits_left = static_cast<uint8_t>(8 - from_next);
        }
        value = ((value << shifts) | bits) & 0xFF;
    }
    c.span = static_cast<uint8_t>(span);
    c.value = static_cast<uint8_t>(value);
    c.lps_history = (c.lps_history << 1) | flag;
    // The invert bit is recorded as it was for this symbol, before an LPS may flip it below. The
    // decoded bit is therefore the xor of the newest bits of both histories, which is how the
    // refills read it.
    c.invert_history = (c.invert_history << 1) | context.invert;
    if (flag != 0) {
        context.invert ^= row.toggle_invert;
        // An MPS moves the estimate only when it caused a shift, whereas an LPS moves it every
        // time.
        context.state = row.next_after_lps;
    } else if (shifts != 0) {
        context.state = row.next_after_mps;
    }
    return flag;
}

void Spc7110Decompressor::RefillMode0(Coder& c) {
    while (m_count < 32) {
        for (uint32_t i = 0; i < 8; ++i) {
            // Each half of the byte walks its own tree of 15 contexts, chosen by the bits already
            // decoded in that half. At i = 6 with the last two bits %10, the mask is 3 and k = 3 +
            // 2 + 15 = 20.
            const uint32_t mask = (1u << (i & 3)) - 1;
            uint32_t k = mask + ((c.invert_history ^ c.lps_history) & mask);
            if (i > 3)
                k += 15;
            DecodeBit(c, k);
            // The prediction is the bit two bytes back, turned by the context's invert bit.
            const uint32_t bit = ((c.out >> 15) ^ c.invert_history ^ c.lps_history) & 1;
            c.out = (c.out << 1) | bit;
        }
        Put(static_cast<uint8_t>(c.out));
    }
}

void Spc7110Decompressor::RefillMode1(Coder& c) {
    while (m_count < 32) {
        for (uint32_t x = 0; x < 8; ++x) {
            // The current pixel is not in c.out yet, so its lowest pixel is one back. Bits 2-3
            // hold the pixel two back, bits 14-15 the one eight back, directly above, and bits
            // 16-17 the one nine back.
            const uint32_t a = (c.out >> 2) & 3;
            const uint32_t b = (c.out >> 14) & 3;
            const uint32_t cc = (c.out >> 16) & 3;
            const uint32_t con = NeighbourContext(a, b, cc);
            const std::array<uint8_t, 16> working = WorkingOrder(c.order, 4, a, b, cc);
            DecodeBit(c, con);
            // The second bit uses contexts 5 to 14, two for each neighbour context, picked by the
            // bit just decoded.
            DecodeBit(c, 5 + 2 * con + ((c.lps_history ^ c.invert_history) & 1));
            // The two decoded bits, first one highest, are a rank in the working list and not the
            // pixel itself: rank 0 is the likeliest colour.
            const uint32_t pixel = working[(c.lps_history ^ c.invert_history) & 3];
            c.out = (c.out << 2) | pixel;
        }
        const uint32_t v = Interleave[0][c.out & 0xFF] + Interleave[1][(c.out >> 8) & 0xFF];
        // Plane 1's byte leaves before plane 0's.
        Put(static_cast<uint8_t>(v >> 8));
        Put(static_cast<uint8_t>(v));
    }
}

void Spc7110Decompressor::RefillMode2(Coder& c) {
    while (m_count < 32) {
        for (uint32_t x = 0; x < 8; ++x) {
            const uint32_t a = c.out & 15;
            const uint32_t b = (c.out >> 28) & 15;
            const uint32_t cc = c.prev & 15;
            const uint32_t con = NeighbourContext(a, b, cc);
            const std::array<uint8_t, 16> working = WorkingOrder(c.order, 16, a, b, cc);
            uint32_t node = 0;
            for (uint32_t level = 0; level < 4; ++level) {
                // This must be read before DecodeBit, which may flip the context's invert bit.
                const uint32_t invert = m_contexts[node].invert;
                const uint32_t bit = invert ^ DecodeBit(c, node);
                // The neighbour context matters only after a first bit of 0: node 1 leads to nodes
                // 3-7 or 8-12, one for each context number.
                node = Spc7110Mode2Table[node][bit] + (node == 1 ? con : 0);
            }
            const uint32_t pixel = working[(c.lps_history ^ c.invert_history) & 15];
            // Eight 4-bit pixels fill c.out, so the next shift drops b. Keeping it in prev makes
            // it the above-left pixel of the next step.
            c.prev = (c.prev << 4) | b;
            c.out = (c.out << 4) | pixel;
        }
        const uint32_t v = Interleave[2][c.out & 0xFF] + Interleave[3][(c.out >> 8) & 0xFF] +
                           Interleave[4][(c.out >> 16) & 0xFF] + Interleave[5][c.out >> 24];
        Put(static_cast<uint8_t>(v >> 24));
        Put(static_cast<uint8_t>(v >> 16));
        // Planes 3 and 2 go out row by row, while planes 1 and 0 wait until eight rows are done. A
        // tile is thus 16 direct bytes and then 16 held ones, 32 in all, which is just what one
        // refill gives.
        c.side[c.side_count++] = static_cast<uint8_t>(v >> 8);
        c.side[c.side_count++] = static_cast<uint8_t>(v);
        if (c.side_count == 16) {
            for (uint8_t byte : c.side)
                Put(byte);
            c.side_count = 0;
        }
    }
}

template <class Walk> void Spc7110Decompressor::TransferState(Walk& walk) {
    // The walkers work on bytes, so the wider members pass through byte copies and are written
    // back at the end. For a save this puts back the same values.
    uint8_t mode = static_cast<uint8_t>(m_mode);
    uint8_t read = static_cast<uint8_t>(m_read);
    uint8_t write = static_cast<uint8_t>(m_write);
    uint8_t count = static_cast<uint8_t>(m_count);
    walk.Byte(mode);
    walk.Word(m_offset);
    for (uint8_t& byte : m_ring)
        walk.Byte(byte);
    walk.Byte(read);
    walk.Byte(write);
    walk.Byte(count);
    for (Context& context : m_contexts) {
        walk.Byte(context.state);
        walk.Byte(context.invert);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        Coder& c = m_coders[i];
        walk.Byte(c.input);
        walk.Byte(c.value);
        walk.Byte(c.span);
        walk.Byte(c.bits_left);
        walk.Word(c.out);
        walk.Word(c.prev);
        walk.Word(c.lps_history);
        walk.Word(c.invert_history);
        for (uint8_t& byte : c.order)
            walk.Byte(byte);
        for (uint8_t& byte : c.side)
            walk.Byte(byte);
        walk.Byte(c.side_count);
    }
    m_mode = mode;
    m_read = read;
    m_write = write;
    m_count = count;
}

void Spc7110Decompressor::SaveState(uint8_t* out) {
    StateWriter writer{out};
    TransferState(writer);
    assert(writer.p == out + StateBytes && "the walk must fill the saved form exactly");
}

bool Spc7110Decompressor::LoadState(const uint8_t* in) {
    // The walk fills a copy, so a refused state leaves this object untouched. The copy also
    // carries over the data ROM, which is not part of the saved form.
    Spc7110Decompressor loaded = *this;
    StateReader reader{in};
    loaded.TransferState(reader);
    if (loaded.m_read >= RingBytes || loaded.m_write >= RingBytes || loaded.m_count > RingBytes ||
        (loaded.m_read + loaded.m_count) % RingBytes != loaded.m_write)
        return false;
    for (const Context& context : loaded.m_contexts)
        if (context.state >= Spc7110ProbabilityTable.size() || context.invert > 1)
            return false;
    for (size_t i = 0; i < loaded.m_coders.size(); ++i) {
        const Coder& c = loaded.m_coders[i];
        // An odd side_count would step from 15 to 17, past the flush at 16 and the end of the
        // array. Coder 1 uses only the first four entries of its order list.
        if (c.bits_left == 0 || c.bits_left > 8 || c.side_count >= 16 || (c.side_count & 1) ||
            !IsPermutation(c.order, i == 1 ? 4 : 16))
            return false;
    }
    *this = loaded;
    return true;
}

} // namespace vorlan::coprocessors
