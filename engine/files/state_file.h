// State files: the 60-byte header, the chunk walk, the slot and history names, and the rule
// that decides whether a file may be handed to the machine at all. Pure byte work: the caller
// reads and writes the files and makes the fresh save the rule compares against.
#pragma once

#include "core/state/state_block.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlan::engine {

// The unit of every state file: id (first character first), 32-bit little-endian size, data.
struct StateChunk {
    char id[4];
    uint32_t size;
};
static_assert(sizeof(StateChunk) == core::ChunkHeaderBytes);

constexpr uint32_t StateChunkId(const char (&text)[5]) {
    return core::ChunkId(text);
}

// One entry of a parsed file; data points into the parsed bytes.
struct StateChunkRef {
    char id_text[5];
    uint32_t id;
    const uint8_t* data;
    uint32_t size;
};

constexpr uint32_t StateFileHeaderBytes = 60;
constexpr uint16_t StateVersion1x = 0x1100;
constexpr uint16_t StateVersion20 = 0x2000;
constexpr uint16_t StateVersion21 = 0x2100;
constexpr uint16_t StateVersion22 = 0x2200;
constexpr uint32_t StateSlotCount = 100;
// The largest state file read: far above what any console and board save holds (the save RAM
// is at most 512 KB), so that a stray huge file is refused before it is allocated.
constexpr uint64_t StateFileLimitBytes = 16u * 1024 * 1024;

using StateFileHeader = std::array<uint8_t, StateFileHeaderBytes>;

StateFileHeader BuildStateFileHeader();

// Appends one whole chunk.
void AppendStateChunk(std::vector<uint8_t>& out, uint32_t id, const uint8_t* data, uint32_t size);

// The chunks of a byte run; empty unless every chunk lies inside and the last ends exactly at
// size.
std::vector<StateChunkRef> ParseStateChunks(const uint8_t* data, size_t size);
const StateChunkRef* FindStateChunk(const std::vector<StateChunkRef>& chunks, const char* id);

// A little-endian 32-bit word of a file.
inline uint32_t ReadStateWord(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The chunk's first 32-bit word, false when it holds fewer than four bytes.
bool ReadChunkWord(const StateChunkRef& chunk, uint32_t& word);
// True when the chunk's data, up to its first zero, equals text; a chunk without a zero never
// equals.
bool ChunkTextEquals(const StateChunkRef& chunk, const char* text);

// The extension text of a slot file ("sv3", "s42.svx") or a history entry ("r00.svx").
std::string StateFileExtension(int32_t slot, bool history);

struct StateFileCheck {
    bool accepted = false;
    uint16_t version = StateVersion22; // of the file as read
    std::vector<uint8_t> bytes;        // what to hand to Machine::LoadState when accepted
    std::string reason;                // why a file was refused
};

// Accepts a current file (the exact header, a walk that ends exactly at the end, and every chunk
// of fresh_save, the board's "EXCP" aside, present with its size; a chunk the machine takes as
// optional may be absent, as in a file of an earlier build, but not of another size) or a file
// whose upgrade succeeded and walks exactly. fresh_save is Machine::SaveState of the running
// console.
StateFileCheck CheckStateFile(const std::vector<uint8_t>& file,
                              const std::vector<uint8_t>& fresh_save);

} // namespace vorlan::engine

namespace vorlan::core {
class Machine;
}

namespace vorlan::engine {

// The file bytes of a save of the machine now: the header, then Machine::SaveState.
std::vector<uint8_t> SaveStateFile(core::Machine& machine, const StateFileHeader& header);
std::vector<uint8_t> SaveStateFile(core::Machine& machine);
// Checks the file against a fresh save of the machine and, when accepted, loads it; a refused
// file leaves the machine as it was.
StateFileCheck LoadStateFile(core::Machine& machine, const std::vector<uint8_t>& file);

} // namespace vorlan::engine
