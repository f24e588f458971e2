// Feeds files through the state-file upgrade, the chunk walk and the acceptance rule, then
// loads what was accepted into a machine running a synthetic ROM. An input is either the file
// itself or a version (2.2, 2.1, 2.0, 1.x) of a real save with patches and a cut, so that the
// fuzzer reaches every conversion with well-formed neighbours. Any read outside a buffer ends
// the run, and so does a refused file that changed the console.
#include "core/machine/machine.h"
#include "engine/files/state_file.h"
#include "engine/files/state_upgrade.h"
#include "tests/support/counter_rom.h"
#include "tests/support/quiet_host.h"
#include "tests/support/state_file_fixtures.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vorlan;
using namespace vorlan::engine;

namespace {

// A save two frames into the counter program, in each file version.
struct Templates {
    std::vector<uint8_t> rom = tests::CounterRom(3);
    std::vector<uint8_t> versions[4];

    Templates() {
        tests::QuietHost host;
        core::Machine machine(&host);
        machine.LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0);
        machine.RunFrame();
        machine.RunFrame();
        const std::vector<uint8_t> file = SaveStateFile(machine);
        const std::vector<StateChunkRef> chunks = ParseStateChunks(file.data(), file.size());
        std::vector<uint8_t>& v21 = versions[1];
        std::vector<uint8_t>& v20 = versions[2];
        std::vector<uint8_t>& v1x = versions[3];
        versions[0] = file;
        AppendStateChunk(v21, StateChunkId("VRSF"), nullptr, 0);
        const uint8_t vern[4] = {0x00, 0x21, 0, 0};
        AppendStateChunk(v21, StateChunkId("VERN"), vern, 4);
        const std::vector<uint8_t> info21 = tests::StateInfoText("VORLAN SAVE STATE FILE Ver. 2.1");
        AppendStateChunk(v21, StateChunkId("INFO"), info21.data(), 32);
        AppendStateChunk(v20, StateChunkId("VRSF"), nullptr, 0);
        const std::vector<uint8_t> info20 = tests::StateInfoText("VORLAN SAVE STATE FILE Ver. 2.0");
        AppendStateChunk(v20, StateChunkId("INFO"), info20.data(), 32);
        for (size_t i = 3; i < chunks.size(); ++i) {
            const StateChunkRef& chunk = chunks[i];
            AppendStateChunk(v21, chunk.id, chunk.data, chunk.size);
            const bool inst = chunk.id == StateChunkId("INST");
            AppendStateChunk(v20, chunk.id, chunk.data, inst ? Inst20Bytes : chunk.size);
        }
        const uint8_t board[4] = {1, 2, 3, 4};
        AppendStateChunk(v21, StateChunkId("SDD1"), board, 4);
        AppendStateChunk(v21, StateChunkId("SA1R"), board, 2);
        AppendStateChunk(v21, StateChunkId("SA1S"), board, 3);
        const char* const sections[][2] = {{"RAM", "WRAM"},
                                           {"VRAM", "VRAM"},
                                           {"INTERNALSTATE", "INST"},
                                           {"SPCFILE", "SPCF"},
                                           {"65816REGS", "CPUR"}};
        for (const auto& section : sections) {
            const StateChunkRef* chunk = FindStateChunk(chunks, section[1]);
            if (chunk == nullptr)
                continue;
            uint32_t size = chunk->size;
            if (std::strcmp(section[0], "SPCFILE") == 0)
                size = 0x10200;
            else if (std::strcmp(section[0], "INTERNALSTATE") == 0)
                size = Inst20Bytes;
            tests::AppendStateSection(v1x, section[0], chunk->data, size);
        }
    }
};

// Patches: [offset (3 bytes), length, bytes...] repeated, the offset wrapping within the file.
void Patch(std::vector<uint8_t>& file, const uint8_t* data, size_t size) {
    size_t at = 0;
    while (size - at >= 4 && !file.empty()) {
        const uint32_t offset = data[at] | (data[at + 1] << 8) | (data[at + 2] << 16);
        const uint32_t length = data[at + 3];
        at += 4;
        for (uint32_t i = 0; i < length && at < size; ++i, ++at)
            file[(offset + i) % file.size()] = data[at];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Templates templates;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> file;
    if (mode & 0x80) {
        file = templates.versions[mode & 3];
        Patch(file, data + 1, size - 1);
        if ((mode & 0x40) && !file.empty())
            file.resize(file.size() - (data[size - 1] * 997u) % file.size());
    } else {
        file.assign(data + 1, data + size);
    }

    uint16_t version = 0;
    std::vector<uint8_t> upgraded;
    if (UpgradeStateFile(file, version, upgraded) && version != StateVersion1x &&
        version != StateVersion20 && version != StateVersion21)
        std::abort();
    const std::vector<StateChunkRef> chunks = ParseStateChunks(file.data(), file.size());
    size_t walked = 0;
    for (const StateChunkRef& chunk : chunks)
        walked += core::ChunkHeaderBytes + chunk.size;
    if (!chunks.empty() && walked != file.size())
        std::abort();

    tests::QuietHost host;
    core::Machine machine(&host);
    machine.LoadCartridge(templates.rom.data(), static_cast<int32_t>(templates.rom.size()), nullptr,
                          0);
    machine.RunFrame();
    const std::vector<uint8_t> before = SaveStateFile(machine);
    const StateFileCheck check = LoadStateFile(machine, file);
    if (!check.accepted && SaveStateFile(machine) != before)
        std::abort();
    machine.RunFrame();
    return 0;
}
