// The save-load round trip on a moving picture: the replay test ROM runs, is saved and runs
// on; the state is then loaded into the same machine and into a fresh one, which run on as
// far again: every frame and every memory must come out as in the first run.
#include "core/machine/machine.h"
#include "core/state/state_block.h"
#include "engine/settings/settings_block.h"
#include "tests/support/frame_recording_host.h"
#include "tests/support/rom_file.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::core {
namespace {

using RecordingHost = tests::FrameRecordingHost;

// Pad 1 by frame: the sprite goes right, then down and left, then up, so it moves in every
// frame of the replay.
uint32_t Pad1AtFrame(int frame) {
    if (frame < 30)
        return 1u << PadRight;
    if (frame < 50)
        return (1u << PadDown) | (1u << PadLeft);
    return 1u << PadUp;
}

constexpr int FramesBeforeSave = 40;
constexpr int FramesReplayed = 30;

struct ChunkView {
    std::string id;
    uint32_t size;
    uint32_t at; // offset of the data in the stream
};

std::vector<ChunkView> ChunksOf(const std::vector<uint8_t>& bytes) {
    std::vector<ChunkView> chunks;
    uint32_t at = 0;
    while (bytes.size() - at >= 8) {
        const uint32_t size = bytes[at + 4] | (bytes[at + 5] << 8) | (bytes[at + 6] << 16) |
                              (static_cast<uint32_t>(bytes[at + 7]) << 24);
        chunks.push_back({std::string(bytes.begin() + at, bytes.begin() + at + 4), size, at + 8});
        at += 8 + size;
    }
    return chunks;
}

// What a run leaves: its frames, and the memories and registers at its end as a state saved
// there.
struct RunResult {
    std::vector<std::vector<uint16_t>> frames;
    std::vector<uint8_t> end_state;
};

class StateReplay : public testing::Test {
protected:
    void SetUp() override {
#ifndef VORLAN_TEST_ROMS_DIR
        GTEST_SKIP() << "the test ROMs were not built (no cc65)";
#else
        rom = tests::ReadRomFile(std::string(VORLAN_TEST_ROMS_DIR) + "/replay.sfc");
        ASSERT_FALSE(rom.empty()) << "replay.sfc is missing";
#endif
    }

    std::unique_ptr<Machine> Boot(RecordingHost& host) {
        auto machine = std::make_unique<Machine>(&host);
        machine->SetSettings(&settings);
        EXPECT_TRUE(
            machine->LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0));
        return machine;
    }
    static void RunFrames(Machine& machine, RecordingHost& host, int first, int count) {
        for (int frame = first; frame < first + count; ++frame) {
            host.SetPad1(Pad1AtFrame(frame));
            machine.RunFrame();
        }
    }
    static std::vector<uint8_t> Save(Machine& machine) {
        StateSerializer stream;
        machine.SaveState(stream);
        return stream.Bytes();
    }
    static void Load(Machine& machine, const std::vector<uint8_t>& bytes) {
        StateSerializer stream;
        stream.WriteAll(bytes.data(), static_cast<uint32_t>(bytes.size()));
        machine.LoadState(stream);
    }
    // Runs the replayed frames on a machine that stands at the save point, recording them.
    static RunResult RunOn(Machine& machine, RecordingHost& host) {
        host.frames.clear();
        RunFrames(machine, host, FramesBeforeSave, FramesReplayed);
        return {host.frames, Save(machine)};
    }

    // Every frame and every chunk at the end match, the scheduler's timing and the sound CPU's
    // registers included: a save moves no clock and a load puts the time back where it was.
    static void ExpectSameRun(const RunResult& first, const RunResult& again, const char* which) {
        ASSERT_EQ(again.frames.size(), first.frames.size()) << which;
        for (size_t f = 0; f < first.frames.size(); ++f)
            ASSERT_EQ(again.frames[f], first.frames[f]) << which << ": frame " << f << " differs";
        const auto a = ChunksOf(first.end_state);
        const auto b = ChunksOf(again.end_state);
        ASSERT_EQ(a.size(), b.size()) << which;
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].id, b[i].id) << which;
            ASSERT_EQ(a[i].size, b[i].size) << which << ": " << a[i].id;
            uint32_t differences = 0;
            for (uint32_t k = 0; k < a[i].size; ++k) {
                if (first.end_state[a[i].at + k] != again.end_state[b[i].at + k])
                    ++differences;
            }
            EXPECT_EQ(differences, 0u) << which << ": chunk " << a[i].id << " differs at the end";
        }
    }

    std::vector<uint8_t> rom;
    engine::SettingsBlock settings;
};

TEST_F(StateReplay, LoadedStateReplaysEveryFrameAndMemory) {
    RecordingHost host;
    auto machine = Boot(host);
    RunFrames(*machine, host, 0, FramesBeforeSave);
    const std::vector<uint8_t> saved = Save(*machine);
    const RunResult first = RunOn(*machine, host);

    // The picture moves in every frame, or matching frames would prove little.
    ASSERT_EQ(first.frames.size(), static_cast<size_t>(FramesReplayed));
    for (size_t f = 1; f < first.frames.size(); ++f)
        ASSERT_NE(first.frames[f], first.frames[f - 1]) << "frame " << f << " did not change";

    Load(*machine, saved);
    ExpectSameRun(first, RunOn(*machine, host), "loaded into the same machine");

    // One machine at a time: the main CPU's registers and the memory map are process-wide.
    machine.reset();
    RecordingHost fresh_host;
    auto fresh = Boot(fresh_host);
    Load(*fresh, saved);
    ExpectSameRun(first, RunOn(*fresh, fresh_host), "loaded into a fresh machine");
}

} // namespace
} // namespace vorlan::core
