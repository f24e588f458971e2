// Save-state chunks: a state is a flat sequence of chunks (four-character id, 32-bit size,
// data). A StateBlock names the live bytes that make up one chunk; a StateImage collects the
// chunks of one save or parses those of one load; a StateStream carries the finished bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlan::core {

constexpr uint32_t ChunkHeaderBytes = 8;

// The four characters of a chunk id in memory (reading) order, as a little-endian word.
constexpr uint32_t ChunkId(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24);
}

// A whole-buffer byte stream through which a machine state travels.
class StateStream {
public:
    virtual ~StateStream() = default;
    virtual uint32_t Size() const = 0;
    virtual void ReadAll(uint8_t* destination) const = 0;
    virtual void WriteAll(const uint8_t* source, uint32_t count) = 0;
};

// The in-memory StateStream over a growable byte array.
class StateSerializer final : public StateStream {
public:
    uint32_t Size() const override { return static_cast<uint32_t>(m_bytes.size()); }
    void ReadAll(uint8_t* destination) const override;
    void WriteAll(const uint8_t* source, uint32_t count) override;
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    void EraseFront(uint32_t count);

private:
    std::vector<uint8_t> m_bytes;
};

// One piece of a block: live bytes at a place within the chunk's data.
struct StateField {
    uint8_t* pointer = nullptr;
    uint32_t offset = 0;
    uint32_t size = 0;
};

class StateBlock {
public:
    StateBlock() = default;
    StateBlock(uint32_t id, uint32_t declared_size) : m_id(id), m_declared_size(declared_size) {}

    // Appends a field and returns the offset just past it.
    uint32_t AddField(void* pointer, uint32_t offset, uint32_t size);
    void ClearFields();
    void SetId(uint32_t id) { m_id = id; }
    void SetDeclaredSize(uint32_t size) { m_declared_size = size; }

    // Saves every field into the chunk buffer; false when the fields exceed the declared size.
    bool Write();
    // Loads every field from the chunk buffer; false unless it holds a whole chunk of this id.
    bool Restore();

    uint32_t Id() const { return m_id; }
    uint32_t DeclaredSize() const { return m_declared_size; }
    uint32_t RequiredSize() const { return m_required_size; }
    std::vector<uint8_t>& Buffer() { return m_buffer; }
    const std::vector<uint8_t>& Buffer() const { return m_buffer; }

private:
    std::vector<StateField> m_fields;
    std::vector<uint8_t> m_buffer;
    uint32_t m_id = 0;
    uint32_t m_declared_size = 0;
    uint32_t m_required_size = 0;
};

// The working set of one save or load.
class StateImage {
public:
    void Clear();
    // Empties the image and frees what it held.
    void Release();

    void AppendBlock(const StateBlock& block);
    void CollectBytes(std::vector<uint8_t>& out) const;
    bool WriteTo(StateStream& stream) const;

    // Copies and indexes the chunks of a byte sequence; true when there is at least one chunk
    // header and the last chunk ends exactly at the end. Every chunk indexed before a fault
    // (a truncated header or a size that runs past the end) stays usable.
    bool Parse(const uint8_t* bytes, uint32_t size);
    // Copies the first chunk with the block's id and declared size into the block's buffer.
    bool FindBlock(StateBlock& block);
    bool FindExtraChunk(StateSerializer& serializer) const;
    // The data of the first chunk with this id, whatever its size, for a chunk whose size
    // follows its contents; false when there is none. Valid while the image holds its bytes.
    bool FindChunkData(uint32_t id, const uint8_t*& data, uint32_t& size) const;
    bool LoadExtraChunk(StateSerializer& serializer) const;
    bool AddExtraChunk(const StateSerializer& serializer);

    uint32_t FoundCount() const { return m_found; }
    uint32_t WrittenCount() const { return m_written; }

    // A part that refuses a chunk of a load says which and why here ("chunk SPCT: ..."), so the
    // reason reaches whoever asked for the load; the first reason stays.
    void Refuse(const std::string& reason) {
        if (m_refusal.empty())
            m_refusal = reason;
    }
    const std::string& Refusal() const { return m_refusal; }

private:
    struct ChunkSpan {
        uint32_t begin;
        uint32_t end;
    };
    std::vector<StateBlock> m_blocks;
    std::vector<ChunkSpan> m_index;
    std::vector<uint8_t> m_bytes;
    uint32_t m_found = 0;
    uint32_t m_written = 0;
    std::string m_refusal;
};

} // namespace vorlan::core
