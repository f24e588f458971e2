// The S-DD1's graphics decompressor: a context model over the bits of up to eight bitplanes,
// whose symbols come from eight run-length bit generators reading one compressed bit stream.
// It unpacks a whole transfer at once into the board's DMA buffer.
#pragma once

#include <array>
#include <cstdint>

namespace vorlan::coprocessors {

// One row of the state machine that adapts a context's code: the generator it uses and the
// states that follow a more probable and a less probable symbol.
struct Sdd1EvolutionState {
    uint8_t code_index;
    uint8_t next_after_mps;
    uint8_t next_after_lps;
};

extern const std::array<Sdd1EvolutionState, 33> Sdd1EvolutionTable;

// The compressed bytes a transfer may read: the host buffer behind the source page and its
// size. Bytes past the end (or of a source without a buffer) read 0.
struct Sdd1Input {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

class Sdd1Decompressor {
public:
    // Unpacks `count` bytes from `input`; byte i goes to buffer[(start + step * i) & 0xFFFF],
    // the place a DMA stepping by `step` from `start` reads it from.
    void Decompress(Sdd1Input input, uint8_t* buffer, uint32_t start, int32_t step, uint32_t count);

private:
    struct Generator {
        int32_t run_count = 0;
        bool ends_with_lps = false;
        bool end_of_run = true;
    };
    struct Context {
        uint8_t code_index = 0;
        uint8_t state = 0;
        uint8_t mps = 0;
    };

    void Begin(Sdd1Input input);
    uint32_t ReadBit();
    uint32_t ReadBits(uint32_t count);
    // One symbol of the generator with code number `code_index` + 1: 1 for the less probable.
    uint32_t StepGenerator(uint32_t code_index);
    uint32_t NextPlaneBit(uint32_t plane);

    Sdd1Input m_input;
    uint32_t m_byte_index = 0;
    int32_t m_bit_counter = 7;
    uint32_t m_high_mask = 0;
    uint32_t m_low_mask = 0;
    std::array<uint32_t, 8> m_history{};
    std::array<Generator, 8> m_generators{};
    std::array<Context, 32> m_contexts{};
};

} // namespace vorlan::coprocessors
