/*
 * Brings an older state file to the 2.2 chunk layout one version at a time. UpgradeStateFile finds
 * out which layout the bytes have and runs the converters from there, so a 1.x file passes through
 * 2.0 and 2.1 on its way. The first two converters leave the mark by which the next step is
 * chosen: the INFO text of 2.0, then the VERN word of 2.1. The steps share nothing but the buffers
 * handed from one to the next, and the caller's version and out are set only once the whole chain
 * has succeeded.
 */
#include "engine/files/state_upgrade.h"

#include "engine/files/state_file.h"

#include <cstring>
#include <string_view>

namespace vorlan::engine {
namespace {

constexpr uint32_t Max1xNameCharacters = 63;

uint32_t ReadLe32(const uint8_t* p) {
    // Each byte is widened before its shift, since p[3] << 24 done as an int could run into the
    // sign bit. The caller makes sure that four bytes are there.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The text and its zero must fit in 32 bytes; the texts used here have 31 characters and just do.
// The zero has to stay, because ChunkTextEquals never matches a chunk without one.
void AppendInfo(std::vector<uint8_t>& out, const char* text) {
    uint8_t info[32] = {};
    std::memcpy(info, text, std::strlen(text));
    AppendStateChunk(out, StateChunkId("INFO"), info, sizeof info);
}

// 0x2100 is stored as 00 21 00 00. The two zero bytes are needed: ReadChunkWord fails on fewer
// than four.
void AppendVersion(std::vector<uint8_t>& out, uint16_t version) {
    const uint8_t word[4] = {static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8), 0,
                             0};
    AppendStateChunk(out, StateChunkId("VERN"), word, 4);
}

// The zero-terminated name at offset, at most limit characters and inside the buffer; false
// when no zero comes in time.
bool ReadName(const std::vector<uint8_t>& in, size_t offset, size_t limit, std::string_view& name) {
    // offset must not lie past the end, or the subtraction wraps round. The extra one is for the
    // zero behind a name of exactly limit characters.
    const size_t room = std::min(in.size() - offset, limit + 1);
    const void* zero = std::memchr(in.data() + offset, 0, room);
    if (zero == nullptr)
        return false;
    name = std::string_view(reinterpret_cast<const char*>(in.data() + offset),
                            static_cast<const uint8_t*>(zero) - (in.data() + offset));
    return true;
}

struct SectionRow {
    const char* name;
    // Four characters and the zero, the size StateChunkId takes; shorter ids are filled up with a
    // space.
    char id[5];
};

constexpr SectionRow Sections1x[] = {
    {"RAM", "WRAM"},     {"SRAM", "SRAM"},      {"VRAM", "VRAM"},          {"OAM", "OAM "},
    {"PALETTE", "PAL "}, {"SNESREG", "SREG"},   {"INTERNALSTATE", "INST"}, {"HDMASTATE", "HDST"},
    {"SPCPORT", "SPCP"}, {"65816REGS", "CPUR"}, {"SPCFILE", "SPCF"},       {"PPU_REGBUF", "PPUR"},
    {"CLOCKS", "CLCK"},
};

struct InstRow {
    uint32_t to;
    uint32_t width;
    uint32_t from;
    // The number of bytes copied. In the last row two bytes go into a four-byte field, whose upper
    // half keeps the zeros the new chunk starts with.
    uint32_t from_width;
};

// Where each field of the 196-byte "INST" comes from in the 68-byte one.
constexpr InstRow Inst20To21[] = {
    {0x00, 4, 0x04, 4}, {0x04, 2, 0x02, 2}, {0x06, 1, 0x00, 1}, {0x07, 1, 0x08, 1},
    {0x08, 1, 0x09, 1}, {0x09, 1, 0x0A, 1}, {0x0A, 2, 0x0C, 2}, {0x0C, 2, 0x10, 2},
    {0x0E, 1, 0x0E, 1}, {0x0F, 1, 0x12, 1}, {0x10, 4, 0x14, 4}, {0x14, 4, 0x18, 4},
    {0x18, 4, 0x1C, 4}, {0x1C, 4, 0x20, 4}, {0x20, 4, 0x24, 4}, {0x24, 1, 0x28, 1},
    {0x25, 1, 0x29, 1}, {0x26, 1, 0x2A, 1}, {0x27, 1, 0x2B, 1}, {0x28, 4, 0x30, 4},
    {0x2C, 1, 0x2C, 1}, {0x2D, 1, 0x34, 1}, {0x2E, 1, 0x35, 1}, {0x2F, 1, 0x40, 1},
    {0x30, 4, 0x38, 4}, {0x34, 4, 0x3C, 4}, {0x38, 4, 0x36, 2},
};

// A 1.x file opens with its version text or directly with the RAM section. A chunk file cannot
// match: its first name would read "VRSF", ended by the zero size behind it.
bool IsLeading1xName(const std::vector<uint8_t>& bytes) {
    std::string_view name;
    if (!ReadName(bytes, 0, Max1xNameCharacters, name))
        return false;
    return name == "VORLAN SAVE STATE FILE Ver. 1.1" || name == "RAM";
}

} // namespace

// Walks name, zero, 32-bit size and data, section by section. out is cleared first and so must not
// be the same vector as in; after a failure it holds only part of a file.
bool ConvertState1xTo20(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    out.clear();
    AppendStateChunk(out, StateChunkId("VRSF"), nullptr, 0);
    AppendInfo(out, "VORLAN SAVE STATE FILE Ver. 2.0");
    size_t offset = 0;
    const size_t size = in.size();
    while (offset < size) {
        std::string_view name;
        if (!ReadName(in, offset, Max1xNameCharacters, name))
            return false;
        offset += name.size() + 1;
        // A size field that ends exactly at the end is an empty last section, not the end.
        if (offset + 4 > size)
            break;
        const uint32_t section_size = ReadLe32(in.data() + offset);
        offset += 4;
        // Compared by subtraction, as offset + section_size could overflow where size_t has 32
        // bits; offset is at most size here.
        if (section_size > size - offset)
            return false;
        const uint8_t* data = in.data() + offset;
        offset += section_size;
        if (name == "SPCFILE") {
            if (section_size < Spc1xMinimumBytes)
                return false;
            std::vector<uint8_t> spc(data, data + section_size);
            // Repeats the 64 bytes at 0x10180 behind the section, so the smallest one grows from
            // 0x101C0 to 0x10200 bytes. The source is data, not spc, whose storage may move during
            // the insert.
            spc.insert(spc.end(), data + Spc1xExtraAt, data + Spc1xExtraAt + SpcExtraBytes);
            AppendStateChunk(out, StateChunkId("SPCF"), spc.data(),
                             static_cast<uint32_t>(spc.size()));
            continue;
        }
        // A section whose name is not in the table, such as the opening version text, is dropped
        // without an error.
        for (const SectionRow& row : Sections1x) {
            if (name == row.name) {
                AppendStateChunk(out, StateChunkId(row.id), data, section_size);
                break;
            }
        }
    }
    return offset == size;
}

bool ConvertState20To21(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    out.clear();
    AppendStateChunk(out, StateChunkId("VRSF"), nullptr, 0);
    AppendInfo(out, "VORLAN SAVE STATE FILE Ver. 2.1");
    AppendVersion(out, StateVersion21);
    const std::vector<StateChunkRef> chunks = ParseStateChunks(in.data(), in.size());
    if (chunks.empty())
        return false;
    for (const StateChunkRef& chunk : chunks) {
        if (chunk.id != StateChunkId("INST")) {
            AppendStateChunk(out, chunk.id, chunk.data, chunk.size);
            continue;
        }
        // Every 2.0 writer made 68 bytes; a shorter one has lost fields the console needs.
        if (chunk.size < Inst20Bytes)
            return false;
        // Starts as zeros, so whatever the table does not fill is defined in the new chunk.
        uint8_t inst[Inst21Bytes] = {};
        for (const InstRow& row : Inst20To21)
            std::memcpy(inst + row.to, chunk.data + row.from, row.from_width);
        AppendStateChunk(out, chunk.id, inst, Inst21Bytes);
    }
    return true;
}

bool ConvertState21To22(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    out.clear();
    AppendStateChunk(out, StateChunkId("VRSF"), nullptr, 0);
    AppendInfo(out, "VORLAN SAVE STATE FILE Ver. 2.2");
    AppendVersion(out, StateVersion22);
    const std::vector<StateChunkRef> chunks = ParseStateChunks(in.data(), in.size());
    if (chunks.empty())
        return false;
    const StateChunkRef* sa1s = FindStateChunk(chunks, "SA1S");
    // The chunk with its own header, which lies right before its data in the parsed bytes.
    const auto whole = [](const StateChunkRef& chunk) {
        return chunk.data - core::ChunkHeaderBytes;
    };
    for (const StateChunkRef& chunk : chunks) {
        if (chunk.id == StateChunkId("SA1R")) {
            if (sa1s == nullptr)
                continue;
            // Both chunks go in with their headers, wherever SA1S stands in the file: 100 and 200
            // bytes of data make an EXCP of 316.
            std::vector<uint8_t> pair(whole(chunk), chunk.data + chunk.size);
            pair.insert(pair.end(), whole(*sa1s), sa1s->data + sa1s->size);
            AppendStateChunk(out, StateChunkId("EXCP"), pair.data(),
                             static_cast<uint32_t>(pair.size()));
        } else if (chunk.id == StateChunkId("SDD1")) {
            AppendStateChunk(out, StateChunkId("EXCP"), whole(chunk),
                             chunk.size + core::ChunkHeaderBytes);
        } else {
            AppendStateChunk(out, chunk.id, chunk.data, chunk.size);
        }
    }
    return true;
}

bool UpgradeStateFile(const std::vector<uint8_t>& bytes, uint16_t& version,
                      std::vector<uint8_t>& out) {
    if (bytes.size() < 32)
        return false;
    std::vector<StateChunkRef> chunks = ParseStateChunks(bytes.data(), bytes.size());
    if (std::memcmp(bytes.data(), "VRSF", 4) == 0) {
        uint32_t word = 0;
        const StateChunkRef* vern = FindStateChunk(chunks, "VERN");
        if (vern != nullptr && ReadChunkWord(*vern, word) && word == StateVersion22)
            return false;
    }
    uint16_t found = 0;
    std::vector<uint8_t> work = bytes;
    std::vector<uint8_t> next;
    bool converted = false;
    if (IsLeading1xName(work)) {
        if (!ConvertState1xTo20(work, next))
            return false;
        work.swap(next);
        found = StateVersion1x;
        converted = true;
    }
    // Parsed again after each step, because the old entries point into the buffer that was swapped
    // out and that the next conversion clears.
    chunks = ParseStateChunks(work.data(), work.size());
    const StateChunkRef* info = FindStateChunk(chunks, "INFO");
    if (info != nullptr && ChunkTextEquals(*info, "VORLAN SAVE STATE FILE Ver. 2.0")) {
        if (!ConvertState20To21(work, next))
            return false;
        work.swap(next);
        // Kept from the first step that ran, so a 1.x file is still reported as 1.x after passing
        // through 2.0.
        if (found == 0)
            found = StateVersion20;
        converted = true;
    }
    chunks = ParseStateChunks(work.data(), work.size());
    const StateChunkRef* vern = FindStateChunk(chunks, "VERN");
    uint32_t word = 0;
    if (vern != nullptr && ReadChunkWord(*vern, word) && word == StateVersion21) {
        if (!ConvertState21To22(work, next))
            return false;
        work.swap(next);
        if (found == 0)
            found = StateVersion21;
        converted = true;
    }
    if (!converted)
        return false;
    version = found;
    out = std::move(work);
    return true;
}

} // namespace vorlan::engine
