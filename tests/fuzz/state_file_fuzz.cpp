// Feeds arbitrary bytes through the state-file upgrade, the chunk walk and the acceptance rule,
// then loads what was accepted into a machine running a synthetic ROM. Any read outside a
// buffer ends the run.
#include "core/machine/machine.h"
#include "engine/files/state_file.h"
#include "engine/files/state_upgrade.h"
#include "tests/support/counter_rom.h"
#include "tests/support/quiet_host.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace vorlan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> rom = tests::CounterRom(3);
    const std::vector<uint8_t> file(data, data + size);

    uint16_t version = 0;
    std::vector<uint8_t> upgraded;
    if (engine::UpgradeStateFile(file, version, upgraded)) {
        if (version != engine::StateVersion1x && version != engine::StateVersion20 &&
            version != engine::StateVersion21)
            std::abort();
    }
    const std::vector<engine::StateChunkRef> chunks = engine::ParseStateChunks(data, size);
    size_t walked = 0;
    for (const engine::StateChunkRef& chunk : chunks)
        walked += 8 + chunk.size;
    if (!chunks.empty() && walked != size)
        std::abort();

    tests::QuietHost host;
    core::Machine machine(&host);
    machine.LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0);
    machine.RunFrame();
    const std::vector<uint8_t> before = engine::SaveStateFile(machine);
    const engine::StateFileCheck check = engine::LoadStateFile(machine, file);
    // A refused file leaves the console exactly as it was.
    if (!check.accepted && engine::SaveStateFile(machine) != before)
        std::abort();
    machine.RunFrame();
    return 0;
}
