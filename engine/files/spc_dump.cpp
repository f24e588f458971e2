/*
 * Extracts the sound unit's chunk from a fresh in-memory save and numbers the files such dumps are
 * written to.
 */
#include "engine/files/spc_dump.h"

#include "core/machine/machine.h"
#include "engine/files/state_file.h"

#include <cstdio>

namespace vorlan::engine {

bool MakeSpcDump(core::Machine& machine, std::vector<uint8_t>& dump) {
    core::StateSerializer stream;
    machine.SaveState(stream);
    if (stream.Size() == 0)
        return false;
    const std::vector<StateChunkRef> chunks =
        ParseStateChunks(stream.Bytes().data(), stream.Bytes().size());
    const StateChunkRef* spcf = FindStateChunk(chunks, "SPCF");
    // A chunk of any other length is refused, since the bytes become the file as they are.
    if (spcf == nullptr || spcf->size != SpcDumpBytes)
        return false;
    // Copied because the chunk only points into stream, which is gone after the return.
    dump.assign(spcf->data, spcf->data + spcf->size);
    return true;
}

std::string SpcDumpExtension(int32_t number) {
    char text[16];
    std::snprintf(text, sizeof text, "%03d.spc", static_cast<int>(number));
    return text;
}

int32_t FirstFreeSpcNumber(const std::function<bool(int32_t)>& is_taken, int32_t from) {
    // A negative start counts as 0; a start of 1000 or more yields -1 without calling is_taken.
    for (int32_t number = from < 0 ? 0 : from; number < SpcDumpNumbers; ++number) {
        if (!is_taken(number))
            return number;
    }
    return -1;
}

} // namespace vorlan::engine
