// The SPC7110's graphics decompressor: an 8-bit binary arithmetic decoder over adaptive
// contexts that unpacks 1, 2 or 4 bits per pixel from the data ROM into a 64-byte ring, read a
// byte at a time through $4800. All its state belongs to one board and is saved with it.
#pragma once

#include <array>
#include <cstdint>

namespace vorlan::coprocessors {

// One state of a context's probability estimate: the LPS probability (of 256), the states
// after an LPS and after an MPS, and whether an LPS flips the context's invert bit.
struct Spc7110Probability {
    uint8_t probability;
    uint8_t next_after_lps;
    uint8_t next_after_mps;
    uint8_t toggle_invert;
};

extern const std::array<Spc7110Probability, 53> Spc7110ProbabilityTable;
// Mode 2's context tree: the node after a 0 and after a 1.
extern const std::array<std::array<uint8_t, 2>, 32> Spc7110Mode2Table;

// The data ROM as the decompressor and the data port read it: offsets wrap at its size, and
// a board without a data ROM reads 0.
struct Spc7110DataRom {
    const uint8_t* data = nullptr;
    uint32_t size = 0;

    uint8_t Read(uint32_t offset) const { return size != 0 ? data[offset % size] : 0; }
};

class Spc7110Decompressor {
public:
    static constexpr uint32_t RingBytes = 64;
    // The saved form: mode, data offset, ring, contexts and the three coders.
    static constexpr uint32_t StateBytes = 295;

    void SetDataRom(Spc7110DataRom rom) { m_rom = rom; }
    // Idle: mode 3 with an empty ring.
    void Reset();
    // Starts `mode` at data-ROM offset `address` and drops the first `skip` bytes.
    void Start(uint32_t mode, uint32_t address, uint32_t skip);
    // The next byte of the stream; 0 when the mode produces nothing.
    uint8_t NextByte();

    void SaveState(uint8_t* out);
    // False (and nothing changed) when a value could not have been saved by SaveState.
    bool LoadState(const uint8_t* in);

    uint32_t Mode() const { return m_mode; }

private:
    struct Context {
        uint8_t state = 0;
        uint8_t invert = 0;
    };
    struct Coder {
        uint8_t input = 0;
        uint8_t value = 0;
        uint8_t span = 0xFF;
        uint8_t bits_left = 8;
        uint32_t out = 0;  // the pixel (or, in mode 0, bit) history, newest lowest
        uint32_t prev = 0; // mode 2: the earlier pixels above, newest lowest
        uint32_t lps_history = 0;
        uint32_t invert_history = 0;
        std::array<uint8_t, 16> order{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        std::array<uint8_t, 16> side{};
        uint8_t side_count = 0;
    };
    template <class Walk> void TransferState(Walk& walk);

    void InitCoder(Coder& c);
    // One coded bit with context k: 1 when the less probable symbol came.
    uint32_t DecodeBit(Coder& c, uint32_t k);
    void Put(uint8_t byte);
    void RefillMode0(Coder& c);
    void RefillMode1(Coder& c);
    void RefillMode2(Coder& c);

    Spc7110DataRom m_rom;
    uint32_t m_mode = 3;
    uint32_t m_offset = 0;
    std::array<uint8_t, RingBytes> m_ring{};
    uint32_t m_read = 0;
    uint32_t m_write = 0;
    uint32_t m_count = 0;
    std::array<Context, 32> m_contexts{};
    std::array<Coder, 3> m_coders{};
};

} // namespace vorlan::coprocessors
