// Chunk building and parsing for save states. Sizes in a parsed stream are outside input:
// every one is checked against what is left, in a form that cannot wrap.
#include "core/state/state_block.h"

#include "core/memory/little_endian.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace vorlan::core {

// Moves live memory into tagged chunks and back. On a save, AddField registers memory with a
// StateBlock, Write copies it in behind an eight-byte header, AppendBlock stores the block and
// WriteTo joins the buffers in append order. On a load, Parse has to run first because the Find
// methods walk its index; FindBlock then fills a block's buffer and Restore copies that out to the
// fields. The index holds offsets into the image's own byte copy, so both are replaced together.
void StateSerializer::ReadAll(uint8_t* destination) const {
    if (!m_bytes.empty())
        std::memcpy(destination, m_bytes.data(), m_bytes.size());
}

void StateSerializer::WriteAll(const uint8_t* source, uint32_t count) {
    if (source == nullptr)
        count = 0;
    m_bytes.assign(source, source + count);
}

void StateSerializer::EraseFront(uint32_t count) {
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + std::min<size_t>(count, m_bytes.size()));
}

// Fields may come in any order and leave gaps, since only the furthest end is kept: offset 0 with
// size 4 returns 4, then offset 4 with size 2 returns 6, and the required size becomes 6.
uint32_t StateBlock::AddField(void* pointer, uint32_t offset, uint32_t size) {
    assert(size <= UINT32_MAX - offset && "a field must end inside 32-bit chunk sizes");
    m_fields.push_back({static_cast<uint8_t*>(pointer), offset, size});
    m_required_size = std::max(m_required_size, offset + size);
    return offset + size;
}

void StateBlock::ClearFields() {
    m_fields.clear();
    m_required_size = 0;
}

bool StateBlock::Write() {
    if (m_required_size > m_declared_size)
        return false;
    // Bytes that no field covers are zero in a fresh buffer, but resize keeps the old contents
    // when a block is written again.
    m_buffer.resize(ChunkHeaderBytes + m_declared_size);
    StoreLe32(m_buffer.data(), m_id);
    StoreLe32(m_buffer.data() + 4, m_declared_size);
    uint8_t* data = m_buffer.data() + ChunkHeaderBytes;
    for (const StateField& f : m_fields) {
        // A field of size zero may have a null pointer, which memcpy must not be given even for no
        // bytes.
        if (f.size != 0)
            std::memcpy(data + f.offset, f.pointer, f.size);
    }
    return true;
}

bool StateBlock::Restore() {
    // The buffer must hold the fields too: a declared size below them is no licence to read
    // past the buffer's end.
    const size_t needed = static_cast<size_t>(std::max(m_declared_size, m_required_size));
    // The header test comes first so that the unsigned subtraction after it cannot wrap.
    if (m_buffer.size() < ChunkHeaderBytes || m_buffer.size() - ChunkHeaderBytes < needed)
        return false;
    // The stored size only has to cover the fields. Both checks finish before the first copy, so a
    // refused chunk leaves the live state untouched.
    if (LoadLe32(m_buffer.data()) != m_id || LoadLe32(m_buffer.data() + 4) < m_required_size)
        return false;
    const uint8_t* data = m_buffer.data() + ChunkHeaderBytes;
    for (const StateField& f : m_fields) {
        if (f.size != 0)
            std::memcpy(f.pointer, data + f.offset, f.size);
    }
    return true;
}

void StateImage::Clear() {
    m_blocks.clear();
    m_index.clear();
    m_bytes.clear();
    m_found = 0;
    m_written = 0;
    m_refusal.clear();
}

void StateImage::Release() {
    Clear();
    m_blocks.shrink_to_fit();
    m_index.shrink_to_fit();
    m_bytes.shrink_to_fit();
}

void StateImage::AppendBlock(const StateBlock& block) {
    m_blocks.push_back(block);
}

void StateImage::CollectBytes(std::vector<uint8_t>& out) const {
    out.clear();
    for (const StateBlock& b : m_blocks)
        out.insert(out.end(), b.Buffer().begin(), b.Buffer().end());
}

bool StateImage::WriteTo(StateStream& stream) const {
    std::vector<uint8_t> bytes;
    CollectBytes(bytes);
    if (bytes.empty())
        return false;
    stream.WriteAll(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return true;
}

bool StateImage::Parse(const uint8_t* bytes, uint32_t size) {
    m_index.clear();
    if (bytes == nullptr)
        size = 0;
    m_bytes.assign(bytes, bytes + size);
    if (size < ChunkHeaderBytes)
        return false;
    uint32_t at = 0;
    while (at < size) {
        if (size - at < ChunkHeaderBytes)
            return false;
        const uint32_t body = LoadLe32(m_bytes.data() + at + 4);
        // The header test above keeps this subtraction from wrapping, and passing here keeps the
        // next offset within size. For 20 bytes holding bodies of 4 and 0, the spans are 0 to 12
        // and 12 to 20.
        if (body > size - at - ChunkHeaderBytes)
            return false;
        m_index.push_back({at, at + ChunkHeaderBytes + body});
        at += ChunkHeaderBytes + body;
    }
    return true;
}

bool StateImage::FindBlock(StateBlock& block) {
    for (const ChunkSpan& span : m_index) {
        const uint8_t* chunk = m_bytes.data() + span.begin;
        // A chunk with the right id but another size is passed over, and the search goes on to
        // later ones.
        if (LoadLe32(chunk) != block.Id() || LoadLe32(chunk + 4) != block.DeclaredSize())
            continue;
        block.Buffer().assign(chunk, chunk + (span.end - span.begin));
        ++m_found;
        return true;
    }
    return false;
}

bool StateImage::FindExtraChunk(StateSerializer& serializer) const {
    for (const ChunkSpan& span : m_index) {
        if (LoadLe32(m_bytes.data() + span.begin) != ChunkId("EXCP"))
            continue;
        serializer.WriteAll(m_bytes.data() + span.begin, span.end - span.begin);
        return true;
    }
    return false;
}

bool StateImage::FindChunkData(uint32_t id, const uint8_t*& data, uint32_t& size) const {
    for (const ChunkSpan& span : m_index) {
        const uint8_t* chunk = m_bytes.data() + span.begin;
        if (LoadLe32(chunk) != id)
            continue;
        data = chunk + ChunkHeaderBytes;
        size = span.end - span.begin - ChunkHeaderBytes;
        return true;
    }
    return false;
}

bool StateImage::LoadExtraChunk(StateSerializer& serializer) const {
    if (!FindExtraChunk(serializer))
        return false;
    // FindExtraChunk hands over the whole chunk, so the header is cut off here to leave just the
    // data that AddExtraChunk was given.
    serializer.EraseFront(ChunkHeaderBytes);
    return true;
}

bool StateImage::AddExtraChunk(const StateSerializer& serializer) {
    if (serializer.Size() == 0)
        return false;
    // A field needs a writable pointer, so it points at a local copy; CollectBytes later reads the
    // block's buffer alone.
    std::vector<uint8_t> copy = serializer.Bytes();
    StateBlock block(ChunkId("EXCP"), static_cast<uint32_t>(copy.size()));
    block.AddField(copy.data(), 0, static_cast<uint32_t>(copy.size()));
    block.Write();
    AppendBlock(block);
    ++m_written;
    return true;
}

} // namespace vorlan::core
