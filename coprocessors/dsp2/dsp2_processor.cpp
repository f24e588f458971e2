// The DSP-2's byte protocol and its six commands.
#include "coprocessors/dsp2/dsp2_processor.h"

#include "coprocessors/common/chip_state.h"
#include "core/state/state_block.h"

namespace vorlan::coprocessors {
namespace {
// Collects a command byte and its parameters in an input buffer, runs the command as soon as the
// expected count is reached, and leaves the answer in a separate output buffer for Read. For
// commands of variable length the count is provisional until the first parameter byte arrives. A
// command that produces no output leaves the previous answer in place.
constexpr uint32_t StateChunkId = core::ChunkId("DSP2");
// Masking works as a wraparound only while the buffer size is a power of two.
constexpr uint32_t IndexMask = Dsp2FifoBytes - 1;
constexpr uint32_t TileBytes = 32;

// A 1 for 0x05, 0x06 and 0x0D only gets the length byte in; an unknown command expects nothing and
// so finishes at once.
int32_t ParameterBytes(uint32_t command) {
    switch (command) {
    case 0x01: return 32;
    case 0x03:
    case 0x05:
    case 0x06:
    case 0x0D: return 1;
    case 0x09: return 4;
    default: return 0;
    }
}

// The count once the first parameter byte n is known.
int32_t ParameterBytes(uint32_t command, uint32_t n, int32_t count) {
    // The totals include the length byte itself. For n = 5, 0x0D expects 5 bytes: two counts, then
    // three bytes holding five packed pixels.
    switch (command) {
    case 0x05: return static_cast<int32_t>(2 * n + 1);
    case 0x06: return static_cast<int32_t>(n + 1);
    case 0x0D: return static_cast<int32_t>((n + 1) / 2 + 2);
    default: return count;
    }
}

uint8_t SwapNibbles(uint8_t b) {
    return static_cast<uint8_t>((b << 4) | (b >> 4));
}
} // namespace

// The buffers are left alone: unread output stays readable, and the next command byte restarts the
// input.
void Dsp2Processor::Reset() {
    m_state.waiting_for_command = true;
    m_state.command = 0;
    m_state.transparent_colour = 0;
}

void Dsp2Processor::Write(uint8_t value) {
    Dsp2Fifo& in = m_state.input;
    if (m_state.waiting_for_command) {
        m_state.command = value;
        m_state.waiting_for_command = false;
        in.index = 0;
        in.count = ParameterBytes(value);
    } else {
        in.bytes[in.index & IndexMask] = value;
        in.index = (in.index + 1) & IndexMask;
        // Index 1 means the first parameter has just been stored, the only moment the count is
        // revised.
        if (in.index == 1)
            in.count = ParameterBytes(m_state.command, value, in.count);
    }
    if (static_cast<int64_t>(in.index) < in.count)
        return;
    m_state.waiting_for_command = true;
    RunCommand();
}

uint8_t Dsp2Processor::Read() {
    Dsp2Fifo& out = m_state.output;
    if (static_cast<int64_t>(out.index) >= out.count)
        return 0xFF;
    const uint8_t value = out.bytes[out.index & IndexMask];
    out.index = (out.index + 1) & IndexMask;
    return value;
}

// Clearing matters to the tile command, which only sets bits.
uint8_t* Dsp2Processor::StartOutput(uint32_t count) {
    Dsp2Fifo& out = m_state.output;
    out.bytes.fill(0);
    out.index = 0;
    out.count = static_cast<int32_t>(count);
    return out.bytes.data();
}

void Dsp2Processor::RunCommand() {
    const uint8_t* p = m_state.input.bytes.data();
    const uint32_t n = p[0];
    switch (m_state.command) {
    case 0x01: {
        uint8_t* out = StartOutput(TileBytes);
        for (uint32_t r = 0; r < 8; ++r) {
            for (uint32_t x = 0; x < 8; ++x) {
                // Each byte holds two pixels, the left one in the high nibble. Planes 0 and 1
                // alternate in the first 16 output bytes, planes 2 and 3 in the last 16. A first
                // byte of 0xA0 has left pixel 1010, so bytes 1 and 17 get 0x80.
                const uint8_t pair = p[r * 4 + x / 2];
                const uint32_t pixel = (x & 1) ? pair & 0x0F : pair >> 4;
                const uint8_t bit = static_cast<uint8_t>(0x80 >> x);
                const uint32_t plane_bytes[4] = {2 * r, 2 * r + 1, 16 + 2 * r, 17 + 2 * r};
                for (uint32_t k = 0; k < 4; ++k) {
                    if ((pixel >> k) & 1)
                        out[plane_bytes[k]] |= bit;
                }
            }
        }
        return;
    }
    case 0x03: m_state.transparent_colour = n & 0x0F; return;
    case 0x05: {
        uint8_t* out = StartOutput(n);
        const uint8_t* a = p + 1;
        const uint8_t* b = p + 1 + n;
        const uint32_t colour = m_state.transparent_colour;
        for (uint32_t i = 0; i < n; ++i) {
            // A pixel of b equal to the transparent colour lets a show through, each nibble on its
            // own: with colour 0, a = 0x12 and b = 0x30 give 0x32.
            const uint32_t high = (b[i] >> 4) == colour ? a[i] >> 4 : b[i] >> 4;
            const uint32_t low = (b[i] & 0x0F) == colour ? a[i] & 0x0F : b[i] & 0x0F;
            out[i] = static_cast<uint8_t>((high << 4) | low);
        }
        return;
    }
    case 0x06: {
        // Mirrors a row of pixels, so the nibbles swap as well as the bytes: 0x12 0x34 becomes
        // 0x43 0x21.
        uint8_t* out = StartOutput(n);
        for (uint32_t i = 0; i < n; ++i)
            out[i] = SwapNibbles(p[1 + n - 1 - i]);
        return;
    }
    case 0x09: {
        uint8_t* out = StartOutput(4);
        const uint32_t a = p[0] | (p[1] << 8);
        const uint32_t b = p[2] | (p[3] << 8);
        // The largest product, 0xFFFF squared, still fits 32 unsigned bits; it goes out low byte
        // first.
        const uint32_t product = a * b;
        for (uint32_t i = 0; i < 4; ++i)
            out[i] = static_cast<uint8_t>(product >> (8 * i));
        return;
    }
    case 0x0D: {
        const uint32_t in_pixels = p[0];
        const uint32_t out_bytes = p[1];
        uint8_t* out = StartOutput(out_bytes);
        // Leaves an empty output and keeps the division below from a zero divisor.
        if (out_bytes == 0)
            return;
        // The 2 x out samples step across the `in` pixels the command accepted, so none lies
        // past the data of this command.
        const uint32_t step = (in_pixels << 16) / (2 * out_bytes);
        auto pixel = [p](uint32_t j) -> uint32_t {
            const uint8_t pair = p[2 + j / 2];
            return (j & 1) ? pair & 0x0F : pair >> 4;
        };
        // The position is 16.16 fixed point. Eight pixels into two bytes give a step of 0x20000,
        // which samples pixels 0, 2, 4 and 6.
        uint32_t position = 0;
        for (uint32_t i = 0; i < out_bytes; ++i) {
            const uint32_t first = pixel(position >> 16);
            position += step;
            const uint32_t second = pixel(position >> 16);
            position += step;
            out[i] = static_cast<uint8_t>((first << 4) | second);
        }
        return;
    }
    default: return;
    }
}

template <class Stream> void Dsp2Processor::TransferState(Stream& s) {
    s.Flag(m_state.waiting_for_command);
    s.U32(m_state.command);
    for (Dsp2Fifo* fifo : {&m_state.input, &m_state.output}) {
        s.I32(fifo->count);
        s.U32(fifo->index);
        s.Bytes(fifo->bytes.data(), Dsp2FifoBytes);
    }
    s.U32(m_state.transparent_colour);
}

void Dsp2Processor::SaveState(core::StateStream& stream) {
    SaveChipState(StateChunkId, stream, [this](auto& s) { TransferState(s); });
}

void Dsp2Processor::LoadState(core::StateStream& stream) {
    Dsp2Processor loaded;
    if (!LoadChipState(StateChunkId, stream, [&loaded](auto& s) { loaded.TransferState(s); }))
        return;
    const Dsp2State& s = loaded.m_state;
    // Checked on a temporary copy, so a failing index or count leaves the live state as it was.
    for (const Dsp2Fifo* fifo : {&s.input, &s.output}) {
        if (fifo->index >= Dsp2FifoBytes || fifo->count < 0 ||
            fifo->count > static_cast<int32_t>(Dsp2FifoBytes))
            return;
    }
    m_state = s;
}

} // namespace vorlan::coprocessors
