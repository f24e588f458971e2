// The saved state of a command-level chip: one chunk (four-character id, 32-bit size, body)
// written into the board's stream inside "EXCP". A processor walks its fields once through a
// template `TransferState`, and the writer, the reader and the size count share that walk.
#pragma once

#include "core/state/state_block.h"

#include <cstdint>
#include <vector>

namespace vorlan::coprocessors {

// Appends every field little-endian at its stated width.
class ChipStateWriter {
public:
    void U8(uint8_t& v) { m_body.push_back(v); }
    void Flag(bool& v) { m_body.push_back(v ? 1 : 0); }
    void U16(uint16_t& v) {
        m_body.push_back(static_cast<uint8_t>(v));
        m_body.push_back(static_cast<uint8_t>(v >> 8));
    }
    void I16(int16_t& v) {
        uint16_t u = static_cast<uint16_t>(v);
        U16(u);
    }
    void U32(uint32_t& v) {
        for (uint32_t shift = 0; shift < 32; shift += 8)
            m_body.push_back(static_cast<uint8_t>(v >> shift));
    }
    void I32(int32_t& v) {
        uint32_t u = static_cast<uint32_t>(v);
        U32(u);
    }
    void Bytes(uint8_t* data, uint32_t count) { m_body.insert(m_body.end(), data, data + count); }

    // The chunk: its header, then the body.
    void WriteChunk(uint32_t id, core::StateStream& stream) const;

private:
    std::vector<uint8_t> m_body;
};

// Reads the fields back from a body whose size was checked against the walk's size.
class ChipStateReader {
public:
    explicit ChipStateReader(const uint8_t* body) : m_at(body) {}
    void U8(uint8_t& v) { v = *m_at++; }
    void Flag(bool& v) { v = *m_at++ != 0; }
    void U16(uint16_t& v) {
        v = static_cast<uint16_t>(m_at[0] | (m_at[1] << 8));
        m_at += 2;
    }
    void I16(int16_t& v) {
        uint16_t u = 0;
        U16(u);
        v = static_cast<int16_t>(u);
    }
    void U32(uint32_t& v) {
        v = static_cast<uint32_t>(m_at[0]) | (static_cast<uint32_t>(m_at[1]) << 8) |
            (static_cast<uint32_t>(m_at[2]) << 16) | (static_cast<uint32_t>(m_at[3]) << 24);
        m_at += 4;
    }
    void I32(int32_t& v) {
        uint32_t u = 0;
        U32(u);
        v = static_cast<int32_t>(u);
    }
    void Bytes(uint8_t* data, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            data[i] = m_at[i];
        m_at += count;
    }

private:
    const uint8_t* m_at;
};

// Counts the bytes of the walk, so a stored chunk of another size is refused whole.
class ChipStateSizer {
public:
    void U8(uint8_t&) { m_bytes += 1; }
    void Flag(bool&) { m_bytes += 1; }
    void U16(uint16_t&) { m_bytes += 2; }
    void I16(int16_t&) { m_bytes += 2; }
    void U32(uint32_t&) { m_bytes += 4; }
    void I32(int32_t&) { m_bytes += 4; }
    void Bytes(uint8_t*, uint32_t count) { m_bytes += count; }
    uint32_t Size() const { return m_bytes; }

private:
    uint32_t m_bytes = 0;
};

// The body of the chunk `id` of `body_bytes` bytes when the stream holds exactly that chunk;
// empty otherwise.
std::vector<uint8_t> ReadChipChunk(uint32_t id, uint32_t body_bytes, core::StateStream& stream);

// Writes the chunk `id` whose body is the walk: `walk(stream)` calls the processor's
// TransferState with the stream it is given.
template <class Walk> void SaveChipState(uint32_t id, core::StateStream& stream, Walk&& walk) {
    ChipStateWriter writer;
    walk(writer);
    writer.WriteChunk(id, stream);
}

// Reads the chunk `id` through the walk (into a scratch processor, which the caller checks
// before taking it); false when the stream holds no chunk of that id and the walk's size.
template <class Walk> bool LoadChipState(uint32_t id, core::StateStream& stream, Walk&& walk) {
    ChipStateSizer sizer;
    walk(sizer);
    const std::vector<uint8_t> body = ReadChipChunk(id, sizer.Size(), stream);
    if (body.empty())
        return false;
    ChipStateReader reader(body.data());
    walk(reader);
    return true;
}

} // namespace vorlan::coprocessors
