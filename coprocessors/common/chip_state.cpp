// Chunk framing of the command-level chips' saved state.
#include "coprocessors/common/chip_state.h"

namespace vorlan::coprocessors {
namespace {
// Frames a chip's saved body as id, size and bytes, both header words little-endian whatever the
// host. Writing gathers the whole chunk before one stream write; reading checks the length before
// it copies and the header before it returns a body.
void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
    for (uint32_t shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t GetLe32(const uint8_t* at) {
    // Each byte is widened before its shift, since a top byte of 0x80 or more would otherwise
    // shift into the sign bit of an int.
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}
} // namespace

void ChipStateWriter::WriteChunk(uint32_t id, core::StateStream& stream) const {
    std::vector<uint8_t> chunk;
    chunk.reserve(core::ChunkHeaderBytes + m_body.size());
    PutLe32(chunk, id);
    PutLe32(chunk, static_cast<uint32_t>(m_body.size()));
    chunk.insert(chunk.end(), m_body.begin(), m_body.end());
    stream.WriteAll(chunk.data(), static_cast<uint32_t>(chunk.size()));
}

std::vector<uint8_t> ReadChipChunk(uint32_t id, uint32_t body_bytes, core::StateStream& stream) {
    if (stream.Size() != core::ChunkHeaderBytes + body_bytes)
        return {};
    std::vector<uint8_t> chunk(stream.Size());
    stream.ReadAll(chunk.data());
    if (GetLe32(chunk.data()) != id || GetLe32(chunk.data() + 4) != body_bytes)
        return {};
    return std::vector<uint8_t>(chunk.begin() + core::ChunkHeaderBytes, chunk.end());
}

} // namespace vorlan::coprocessors
