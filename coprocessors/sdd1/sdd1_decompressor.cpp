// The S-DD1 decompressor: a four-bit header (bitplane layout, context rule), then one symbol per
// output bit, each from the generator its context currently selects.
#include "coprocessors/sdd1/sdd1_decompressor.h"

namespace vorlan::coprocessors {

const std::array<Sdd1EvolutionState, 33> Sdd1EvolutionTable = {{
    {0, 25, 25}, {0, 2, 1},   {0, 3, 1},   {0, 4, 2},   {0, 5, 3},   {1, 6, 4},   {1, 7, 5},
    {1, 8, 6},   {1, 9, 7},   {2, 10, 8},  {2, 11, 9},  {2, 12, 10}, {2, 13, 11}, {3, 14, 12},
    {3, 15, 13}, {3, 16, 14}, {3, 17, 15}, {4, 18, 16}, {4, 19, 17}, {5, 20, 18}, {5, 21, 19},
    {6, 22, 20}, {6, 23, 21}, {7, 24, 22}, {7, 24, 23}, {0, 26, 1},  {1, 27, 2},  {2, 28, 4},
    {3, 29, 8},  {4, 30, 12}, {5, 31, 16}, {6, 32, 18}, {7, 24, 22},
}};

void Sdd1Decompressor::Begin(Sdd1Input input) {
    m_input = input.data != nullptr ? input : Sdd1Input{};
    m_byte_index = 0;
    m_bit_counter = 7;
    m_history.fill(0);
    m_generators.fill(Generator{});
    m_contexts.fill(Context{});
}

inline uint32_t Sdd1Decompressor::ReadBit() {
    uint32_t bit = 0;
    if (m_byte_index < m_input.size)
        bit = (m_input.data[m_byte_index] >> m_bit_counter) & 1;
    if (--m_bit_counter < 0) {
        m_bit_counter = 7;
        // Past the end the index stops, so a long transfer cannot wrap it back into the data.
        if (m_byte_index < m_input.size)
            ++m_byte_index;
    }
    return bit;
}

uint32_t Sdd1Decompressor::ReadBits(uint32_t count) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i)
        value = (value << 1) | ReadBit();
    return value;
}

inline uint32_t Sdd1Decompressor::StepGenerator(uint32_t code_index) {
    Generator& g = m_generators[code_index];
    if (g.end_of_run) {
        g.end_of_run = false;
        if (ReadBit() == 0) {
            g.run_count = 1 << code_index;
            g.ends_with_lps = false;
        } else {
            // The run length's bits come inverted, the first one lowest.
            uint32_t length = 0;
            for (uint32_t i = 0; i < code_index; ++i)
                length |= (ReadBit() ^ 1) << i;
            g.run_count = static_cast<int32_t>(length);
            g.ends_with_lps = true;
        }
    }
    --g.run_count;
    if (!g.ends_with_lps) {
        g.end_of_run = g.run_count == 0;
        return 0;
    }
    if (g.run_count >= 0)
        return 0;
    g.end_of_run = true;
    return 1;
}

uint32_t Sdd1Decompressor::NextPlaneBit(uint32_t plane) {
    uint32_t& h = m_history[plane];
    const uint32_t m = ((h >> 5) & m_high_mask) | (h & m_low_mask);
    Context& c = m_contexts[16 * (plane & 1) + m];
    const uint32_t mps = c.mps;
    const uint32_t lps = StepGenerator(c.code_index);
    if (m_generators[c.code_index].end_of_run) {
        if (lps != 0) {
            if (c.state <= 1)
                c.mps ^= 1;
            c.state = Sdd1EvolutionTable[c.state].next_after_lps;
        } else {
            c.state = Sdd1EvolutionTable[c.state].next_after_mps;
        }
        c.code_index = Sdd1EvolutionTable[c.state].code_index;
    }
    const uint32_t bit = lps ^ mps;
    h = (h << 1) | bit;
    return bit;
}

void Sdd1Decompressor::Decompress(Sdd1Input input, uint8_t* buffer, uint32_t start, int32_t step,
                                  uint32_t count) {
    Begin(input);
    const uint32_t bitplane_type = ReadBits(2);
    // The four context rules: which bits of (history >> 5) and of the history itself count.
    constexpr uint8_t HighMasks[4] = {14, 12, 6, 12};
    constexpr uint8_t LowMasks[4] = {1, 1, 1, 3};
    const uint32_t context_type = ReadBits(2);
    m_high_mask = HighMasks[context_type];
    m_low_mask = LowMasks[context_type];
    // The buffer position of output byte i; the 16-bit wrap is the DMA's own.
    const auto store = [&](uint32_t i, uint32_t byte) {
        buffer[(start + static_cast<uint32_t>(step) * i) & 0xFFFF] = static_cast<uint8_t>(byte);
    };
    if (bitplane_type == 3) {
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t byte = 0;
            for (uint32_t k = 0; k < 8; ++k)
                byte |= NextPlaneBit(k) << k;
            store(i, byte);
        }
        return;
    }
    uint32_t plane = 0;
    for (uint32_t i = 0; i < count;) {
        uint32_t first = 0;
        uint32_t second = 0;
        for (uint32_t s = 0; s < 8; ++s) {
            first = (first << 1) | NextPlaneBit(plane);
            second = (second << 1) | NextPlaneBit(plane + 1);
        }
        store(i++, first);
        if (i < count)
            store(i++, second);
        if (i % 16 != 0)
            continue;
        // Types 1 and 2 move to the next plane pair after every 16 bytes.
        if (bitplane_type == 1)
            plane = (plane + 2) & 7;
        else if (bitplane_type == 2)
            plane = (plane - 2) & 3;
    }
}

} // namespace vorlan::coprocessors
