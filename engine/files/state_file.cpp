/*
 * Builds, parses, checks and loads state files, which are a flat run of chunks: a four-byte id, a
 * little-endian size, then the data. Saving puts a fixed header, itself made of chunks, in front
 * of the machine's own serialized chunks. Loading first saves the running machine, uses that save
 * as the pattern for the chunks a current file must hold, and hands the bytes to the machine only
 * once they are accepted. A file without the current header goes through the upgrade step instead.
 */
#include "engine/files/state_file.h"

#include "core/machine/machine.h"
#include "engine/files/state_upgrade.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vorlan::engine {
namespace {

// Turns an id back into text for the refusal messages, low byte first as it lies in the file;
// unprintable bytes show as '?', so a damaged id cannot garble the message.
std::string ChunkName(uint32_t id) {
    std::string name(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((id >> (8 * i)) & 0xFF);
        name[i] = (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return name;
}

} // namespace

StateFileHeader BuildStateFileHeader() {
    StateFileHeader header{};
    uint8_t* at = header.data();
    const auto put_chunk = [&at](const char (&id)[5], uint32_t size) {
        std::memcpy(at, id, 4);
        for (int i = 0; i < 4; ++i)
            at[4 + i] = static_cast<uint8_t>(size >> (8 * i));
        at += core::ChunkHeaderBytes;
    };
    // The size of 0 makes this mark an ordinary empty chunk, so ParseStateChunks can walk a whole
    // file from its first byte without skipping the header.
    put_chunk("VRSF", 0);
    put_chunk("VERN", 4);
    at[0] = StateVersion22 & 0xFF;
    at[1] = StateVersion22 >> 8;
    at += 4;
    put_chunk("INFO", 32);
    std::memcpy(at, "VORLAN SAVE STATE FILE Ver. 2.2", 31); // and the zero already there
    return header;
}

// data must not point into out, because the resize may move its storage before the copy. With size
// 0 data is not touched and may be null.
void AppendStateChunk(std::vector<uint8_t>& out, uint32_t id, const uint8_t* data, uint32_t size) {
    const size_t at = out.size();
    out.resize(at + core::ChunkHeaderBytes + size);
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(id >> (8 * i));
        out[at + 4 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    if (size != 0)
        std::memcpy(out.data() + at + core::ChunkHeaderBytes, data, size);
}

// All or nothing: one chunk that does not fit discards the whole list, so an empty result means
// either empty input or a damaged one. The returned entries point into data, which must outlive
// them and stay unmodified.
std::vector<StateChunkRef> ParseStateChunks(const uint8_t* data, size_t size) {
    std::vector<StateChunkRef> chunks;
    size_t offset = 0;
    while (offset < size) {
        if (size - offset < core::ChunkHeaderBytes)
            return {};
        const uint32_t chunk_size = ReadStateWord(data + offset + 4);
        // The check above ensures that this subtraction cannot wrap. Comparing against the bytes
        // left, rather than adding chunk_size to offset, keeps a huge size such as 0xFFFFFFFF from
        // overflowing past the test.
        if (chunk_size > size - offset - core::ChunkHeaderBytes)
            return {};
        StateChunkRef ref{};
        std::memcpy(ref.id_text, data + offset, 4);
        ref.id_text[4] = '\0';
        ref.id = ReadStateWord(data + offset);
        ref.data = data + offset + core::ChunkHeaderBytes;
        ref.size = chunk_size;
        chunks.push_back(ref);
        offset += core::ChunkHeaderBytes + chunk_size;
    }
    return chunks;
}

// Compares exactly four bytes, so id needs at least four characters. With duplicate ids the first
// chunk wins, and the pointer is valid only as long as the vector is unchanged.
const StateChunkRef* FindStateChunk(const std::vector<StateChunkRef>& chunks, const char* id) {
    for (const StateChunkRef& chunk : chunks) {
        if (std::memcmp(chunk.id_text, id, 4) == 0)
            return &chunk;
    }
    return nullptr;
}

// A longer chunk is accepted and only its first four bytes are read; on failure word keeps its old
// value.
bool ReadChunkWord(const StateChunkRef& chunk, uint32_t& word) {
    if (chunk.size < 4)
        return false;
    word = ReadStateWord(chunk.data);
    return true;
}

bool ChunkTextEquals(const StateChunkRef& chunk, const char* text) {
    // The search stops at the chunk's end, so text without a zero inside the chunk is a mismatch.
    // Bytes after the zero are ignored, which lets padded text compare equal.
    const void* zero = std::memchr(chunk.data, 0, chunk.size);
    if (zero == nullptr)
        return false;
    const size_t length = static_cast<const uint8_t*>(zero) - chunk.data;
    return length == std::strlen(text) && std::memcmp(chunk.data, text, length) == 0;
}

std::string StateFileExtension(int32_t slot, bool history) {
    char text[16];
    // Slot 3 gives "r03.svx" as history and "sv3" otherwise; slot 12 gives "s12.svx".
    if (history)
        std::snprintf(text, sizeof text, "r%02d.svx", static_cast<int>(slot));
    else if (slot < 10)
        std::snprintf(text, sizeof text, "sv%d", static_cast<int>(slot));
    else
        std::snprintf(text, sizeof text, "s%02d.svx", static_cast<int>(slot));
    return text;
}

StateFileCheck CheckStateFile(const std::vector<uint8_t>& file,
                              const std::vector<uint8_t>& fresh_save) {
    StateFileCheck check;
    static const StateFileHeader header = BuildStateFileHeader();
    // The size test comes first because the comparison reads a full header's length from file. A
    // single differing byte sends the file to the upgrade path.
    if (file.size() >= StateFileHeaderBytes &&
        std::equal(header.begin(), header.end(), file.begin())) {
        const std::vector<StateChunkRef> chunks = ParseStateChunks(file.data(), file.size());
        if (chunks.empty()) {
            check.reason = "a chunk runs past the end of the file";
            return check;
        }
        const std::vector<StateChunkRef> wanted =
            ParseStateChunks(fresh_save.data(), fresh_save.size());
        // The walk goes over the fresh save's chunks, so extra chunks in the file do not cause a
        // refusal.
        for (const StateChunkRef& chunk : wanted) {
            // This chunk is neither required nor compared in size.
            if (chunk.id == StateChunkId("EXCP"))
                continue;
            const StateChunkRef* found = FindStateChunk(chunks, chunk.id_text);
            // Optional chunks may be absent, but one that is present still has to pass the size
            // test below.
            if (found == nullptr && core::Machine::IsOptionalChunk(chunk.id))
                continue;
            if (found == nullptr) {
                check.reason = "chunk " + ChunkName(chunk.id) + " is missing";
                return check;
            }
            if (found->size != chunk.size && !core::Machine::IsSizedByContents(chunk.id)) {
                check.reason = "chunk " + ChunkName(chunk.id) + " holds " +
                               std::to_string(found->size) + " bytes instead of " +
                               std::to_string(chunk.size);
                return check;
            }
        }
        check.accepted = true;
        check.bytes = file;
        return check;
    }
    uint16_t version = 0;
    std::vector<uint8_t> upgraded;
    // Upgraded bytes are tested only for being whole, not against fresh_save; whether their chunks
    // suit the machine is left to its LoadState.
    if (!UpgradeStateFile(file, version, upgraded)) {
        check.reason = "not a state file of a known version";
        return check;
    }
    if (ParseStateChunks(upgraded.data(), upgraded.size()).empty()) {
        check.reason = "the upgraded file is not whole";
        return check;
    }
    check.accepted = true;
    check.version = version;
    check.bytes = std::move(upgraded);
    return check;
}

std::vector<uint8_t> SaveStateFile(core::Machine& machine) {
    static const StateFileHeader header = BuildStateFileHeader();
    return SaveStateFile(machine, header);
}

std::vector<uint8_t> SaveStateFile(core::Machine& machine, const StateFileHeader& header) {
    core::StateSerializer stream;
    machine.SaveState(stream);
    std::vector<uint8_t> file(StateFileHeaderBytes + stream.Bytes().size());
    std::memcpy(file.data(), header.data(), StateFileHeaderBytes);
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!stream.Bytes().empty())
        std::memcpy(file.data() + StateFileHeaderBytes, stream.Bytes().data(),
                    stream.Bytes().size());
    return file;
}

StateFileCheck LoadStateFile(core::Machine& machine, const std::vector<uint8_t>& file) {
    core::StateSerializer fresh;
    // Taken from the machine as it is now, so the expected chunks and sizes match the cartridge
    // and board currently in use.
    machine.SaveState(fresh);
    StateFileCheck check = CheckStateFile(file, fresh.Bytes());
    // A file refused here never reaches LoadState on the machine.
    if (!check.accepted)
        return check;
    core::StateSerializer stream;
    stream.WriteAll(check.bytes.data(), static_cast<uint32_t>(check.bytes.size()));
    // The machine can still refuse after the check passed. The result then carries a reason while
    // bytes and version stay filled in, so callers must go by accepted.
    if (!machine.LoadState(stream)) {
        check.accepted = false;
        check.reason = machine.LoadRefusal().empty() ? "the console does not load its chunks"
                                                     : machine.LoadRefusal();
    }
    return check;
}

} // namespace vorlan::engine
