// Loads arbitrary save states into a running machine and runs frames from them. An input is
// either the stream itself (any chunk ids and sizes, truncated anywhere) or a list of patches
// to a real saved state, so that the fuzzer reaches every register and latch value of
// well-formed chunks. Mode bit 3 makes the host take sound at another rate than the state's, so
// the loaded synthesizer renders and is carried over to that rate. Any read or write outside a
// buffer, or undefined arithmetic, ends the run.
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "core/state/state_block.h"
#include "engine/settings/settings_block.h"
#include "tests/support/counter_rom.h"
#include "tests/support/quiet_host.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace vorlan;

namespace {
// Takes a video frame's sound at 32000 Hz, which the baseline's machine (no sound taken, so at
// the power-on rate) was not saved at.
class SoundHost final : public core::MachineHost {
public:
    void GetVideoBuffer(ppu::VideoFrame* frame) override { frame->pixels = nullptr; }
    void GetAudioBuffer(apu::AudioBlock* block) override {
        block->buffer = m_samples;
        block->rate = 32000;
        block->bits = 16;
        block->frames = 534;
        block->speed = 65536;
    }
    void GetInput(core::InputQuery* query) override { core::AnswerInput(query, m_pads, nullptr); }
    void PresentVideo(ppu::VideoFrame*) override {}
    void SubmitAudio(apu::AudioBlock*) override {}
    void Log(const char*, ...) override {}

private:
    int16_t m_samples[2 * 534] = {};
    int32_t m_pads[5 * core::PadButtonCount] = {};
};

// A machine two frames into the counter program, and the state it saved there.
struct Baseline {
    std::vector<uint8_t> rom = tests::CounterRom(3);
    std::vector<uint8_t> state;
    std::vector<uint32_t> chunk_starts; // data offsets of the chunks
    std::vector<uint32_t> chunk_sizes;

    Baseline() {
        tests::QuietHost host;
        core::Machine machine(&host);
        machine.LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0);
        machine.RunFrame();
        machine.RunFrame();
        core::StateSerializer stream;
        machine.SaveState(stream);
        state = stream.Bytes();
        for (uint32_t at = 0; state.size() - at >= 8;) {
            const uint32_t size = state[at + 4] | (state[at + 5] << 8) | (state[at + 6] << 16) |
                                  (static_cast<uint32_t>(state[at + 7]) << 24);
            chunk_starts.push_back(at + 8);
            chunk_sizes.push_back(size);
            at += 8 + size;
        }
    }
};

// Patches: [chunk, offset (3 bytes), length, bytes...] repeated; the offset wraps within the
// chunk. A final cut length may truncate the stream.
std::vector<uint8_t> PatchedState(const Baseline& base, const uint8_t* data, size_t size) {
    std::vector<uint8_t> state = base.state;
    size_t at = 0;
    while (size - at >= 5) {
        const uint32_t chunk = data[at] % base.chunk_starts.size();
        const uint32_t chunk_size = base.chunk_sizes[chunk];
        const uint32_t offset = data[at + 1] | (data[at + 2] << 8) | (data[at + 3] << 16);
        const uint32_t length = data[at + 4];
        at += 5;
        for (uint32_t i = 0; i < length && at < size && chunk_size != 0; ++i, ++at)
            state[base.chunk_starts[chunk] + (offset + i) % chunk_size] = data[at];
    }
    return state;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Baseline base;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> state = (mode & 0x80) ? PatchedState(base, data + 1, size - 1)
                                               : std::vector<uint8_t>(data + 1, data + size);
    if ((mode & 0x40) && !state.empty())
        state.resize(state.size() - (data[size - 1] % state.size()));

    tests::QuietHost quiet_host;
    SoundHost sound_host;
    engine::SettingsBlock settings;
    settings.controller_type = mode & 3; // joypads, mouse or multitap read the loaded latches
    settings.restore_sram = (mode >> 2) & 1;
    core::Machine machine((mode & 8) ? static_cast<core::MachineHost*>(&sound_host)
                                     : static_cast<core::MachineHost*>(&quiet_host));
    machine.SetSettings(&settings);
    machine.LoadCartridge(base.rom.data(), static_cast<int32_t>(base.rom.size()), nullptr, 0);

    core::StateSerializer stream;
    stream.WriteAll(state.data(), static_cast<uint32_t>(state.size()));
    machine.LoadState(stream);
    machine.RunFrame();
    machine.RunFrame();
    if (machine.GetConsole()->VCounter() > 261)
        std::abort();
    // A state saved now must load back.
    core::StateSerializer again;
    machine.SaveState(again);
    machine.LoadState(again);
    machine.RunFrame();
    return 0;
}
