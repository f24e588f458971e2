// The DSP-2 at command level: a command byte, its parameter bytes (the count recomputed from
// the first of them), and output bytes read back one by one. The commands convert 4-bit
// bitmaps (left pixel in the high nibble) for the console's tile format.
#pragma once

#include <array>
#include <cstdint>

namespace vorlan::core {
class StateStream;
}

namespace vorlan::coprocessors {

constexpr uint32_t Dsp2FifoBytes = 512;

struct Dsp2Fifo {
    int32_t count = 0;
    uint32_t index = 0;
    std::array<uint8_t, Dsp2FifoBytes> bytes{};
};

struct Dsp2State {
    bool waiting_for_command = true;
    uint32_t command = 0;
    Dsp2Fifo input;  // count: parameter bytes needed, index: bytes received
    Dsp2Fifo output; // count: bytes produced, index: next byte to read
    uint32_t transparent_colour = 0;
};

class Dsp2Processor {
public:
    void Write(uint8_t value);
    // The next output byte, 0xFF past the end.
    uint8_t Read();
    // The next byte is a command byte; both queues stay.
    void Reset();

    // One chunk "DSP2" with the whole state; a chunk of another size or with an index outside
    // the queues is ignored.
    void SaveState(core::StateStream& stream);
    void LoadState(core::StateStream& stream);

    const Dsp2State& State() const { return m_state; }

private:
    template <class Stream> void TransferState(Stream& s);
    void RunCommand();
    uint8_t* StartOutput(uint32_t count);

    Dsp2State m_state;
};

} // namespace vorlan::coprocessors
