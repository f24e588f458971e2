// A state goes on exactly as the run it was taken from. Test ROMs whose results follow the
// timing carried from frame to frame (the DMA clock's phase, the time within the line, pending
// interrupts, the coprocessors' share of the clock, the sound CPU's clock and timers) are saved
// after each of their first frames and loaded into a fresh machine: every later frame's
// picture, WRAM and save RAM must match one uninterrupted run, and so must the run that saved
// and went on. The sound ROMs are run again with a host that takes sound at 32000 and at
// 48000 Hz through the sound queue, and are saved after frame 60 too: every sample after the
// load must be the uninterrupted run's.
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "core/state/state_block.h"
#include "engine/settings/settings_block.h"
#include "tests/support/frame_recording_host.h"
#include "tests/support/long_dma_program.h"
#include "tests/support/rom_file.h"
#include "tests/support/synthetic_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::core {
namespace {

// Saves after frames 1 to 12; every run is 16 frames long, so the last save has frames after it.
constexpr int LastSavedFrame = 12;
constexpr int RunLength = 16;
// Sound is saved after frame 60 as well, well into the held notes, and runs 4 frames on.
constexpr int LateSavedFrame = 60;
constexpr int SoundRunLength = LateSavedFrame + 4;

// What a frame leaves behind.
struct FrameRecord {
    std::vector<uint16_t> picture;
    std::vector<uint8_t> wram;
    std::vector<uint8_t> sram;
    std::vector<int16_t> sound; // what the host received in the frame
};

// One machine at a time: the main CPU's registers and the memory map are process-wide.
class Session {
public:
    // sound_rate_hz: the host's output rate, or 0 for a host that takes no sound.
    explicit Session(const std::vector<uint8_t>& rom, int32_t sound_rate_hz = 0)
        : m_sound_rate_hz(sound_rate_hz) {
        m_host.TakeSound(sound_rate_hz, 0);
        m_machine = std::make_unique<Machine>(&m_host);
        m_machine->SetSettings(&m_settings);
        m_loaded =
            m_machine->LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0);
    }
    bool IsLoaded() const { return m_loaded; }
    Machine& machine() { return *m_machine; }

    FrameRecord RunFrame() {
        m_machine->RunFrame();
        Console& console = *m_machine->GetConsole();
        CartridgeImage& cart = console.Cartridge();
        FrameRecord record;
        if (!m_host.frames.empty())
            record.picture = m_host.frames.back();
        m_host.frames.clear();
        record.wram.assign(console.Wram(), console.Wram() + WramBytes);
        if (cart.Sram() != nullptr)
            record.sram.assign(cart.Sram(), cart.Sram() + cart.SramSize());
        record.sound = std::move(m_host.sound);
        m_host.sound.clear();
        return record;
    }
    // The host goes on as after this many frames: it asks for the same shares of a second.
    void GoOnAfter(int frames_run) { m_host.TakeSound(m_sound_rate_hz, frames_run); }
    // Frames first to last (counted from 1), appended to out.
    void RunFrames(int first, int last, std::vector<FrameRecord>& out) {
        for (int frame = first; frame <= last; ++frame)
            out.push_back(RunFrame());
    }
    std::vector<uint8_t> Save() {
        StateSerializer stream;
        m_machine->SaveState(stream);
        return stream.Bytes();
    }
    bool Load(const std::vector<uint8_t>& bytes) {
        StateSerializer stream;
        stream.WriteAll(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return m_machine->LoadState(stream);
    }

private:
    int32_t m_sound_rate_hz;
    tests::FrameRecordingHost m_host;
    engine::SettingsBlock m_settings;
    std::unique_ptr<Machine> m_machine;
    bool m_loaded = false;
};

// Eight bytes from the aligned row of the first difference, for the failure message.
std::string Row(const std::vector<uint8_t>& bytes, size_t at) {
    std::string text;
    for (size_t i = at; i < std::min(at + 8, bytes.size()); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
        text += hex;
    }
    return text;
}

// Empty when the memories match, else where they first differ and both rows there.
std::string FirstDifference(const char* name, const std::vector<uint8_t>& want,
                            const std::vector<uint8_t>& got) {
    if (want == got)
        return {};
    if (want.size() != got.size())
        return std::string(name) + " sizes differ";
    const auto mismatch = std::mismatch(want.begin(), want.end(), got.begin());
    const size_t at = static_cast<size_t>(mismatch.first - want.begin()) & ~size_t{7};
    char where[32];
    std::snprintf(where, sizeof where, " $%04zX:", at);
    return std::string(name) + where + Row(want, at) + " in one run," + Row(got, at) + " here";
}

// The frames of `got` are frames first, first + 1, ... of the run `want` holds from frame 1.
void ExpectSameFrames(const std::vector<FrameRecord>& want, const std::vector<FrameRecord>& got,
                      int first, const std::string& which) {
    ASSERT_EQ(got.size(), want.size() - (first - 1)) << which;
    for (size_t i = 0; i < got.size(); ++i) {
        const FrameRecord& a = want[first - 1 + i];
        const FrameRecord& b = got[i];
        const int frame = first + static_cast<int>(i);
        const std::string wram = FirstDifference("WRAM", a.wram, b.wram);
        const std::string sram = FirstDifference("save RAM", a.sram, b.sram);
        ASSERT_TRUE(wram.empty()) << which << ", frame " << frame << ": " << wram;
        ASSERT_TRUE(sram.empty()) << which << ", frame " << frame << ": " << sram;
        ASSERT_TRUE(a.picture == b.picture) << which << ", frame " << frame << ": the picture";
        ASSERT_EQ(a.sound.size(), b.sound.size()) << which << ", frame " << frame << ": samples";
        const auto sample = std::mismatch(a.sound.begin(), a.sound.end(), b.sound.begin());
        ASSERT_TRUE(sample.first == a.sound.end())
            << which << ", frame " << frame << ": sample " << (sample.first - a.sound.begin())
            << " of " << a.sound.size() << " is " << *sample.second << " where one run has "
            << *sample.first;
    }
}

// Saves after each frame 1 to 12 of a run of `rom` (and after frame 60 with sound): the run
// that saved goes on, and a fresh machine that loads the state goes on, both exactly as the
// uninterrupted run, its host taking sound at `sound_rate_hz` (0: none).
void ExpectEverySaveGoesOnAsOneRun(const std::vector<uint8_t>& rom, const std::string& name,
                                   int32_t sound_rate_hz = 0) {
    std::vector<int> saves;
    for (int frame = 1; frame <= LastSavedFrame; ++frame)
        saves.push_back(frame);
    if (sound_rate_hz != 0)
        saves.push_back(LateSavedFrame);
    const int run_length = sound_rate_hz != 0 ? SoundRunLength : RunLength;
    std::vector<FrameRecord> whole;
    {
        Session run(rom, sound_rate_hz);
        ASSERT_TRUE(run.IsLoaded()) << name;
        run.RunFrames(1, run_length, whole);
    }
    for (int saved_after : saves) {
        const std::string at = name + " saved after frame " + std::to_string(saved_after);
        std::vector<uint8_t> state;
        {
            Session saving(rom, sound_rate_hz);
            std::vector<FrameRecord> before;
            saving.RunFrames(1, saved_after, before);
            state = saving.Save();
            std::vector<FrameRecord> after;
            saving.RunFrames(saved_after + 1, run_length, after);
            ExpectSameFrames(whole, after, saved_after + 1, at + ", the run that saved");
        }
        Session loading(rom, sound_rate_hz);
        ASSERT_TRUE(loading.Load(state)) << at;
        loading.GoOnAfter(saved_after);
        std::vector<FrameRecord> after;
        loading.RunFrames(saved_after + 1, run_length, after);
        ExpectSameFrames(whole, after, saved_after + 1, at + ", loaded into a fresh machine");
    }
}

struct ContinuationRom {
    const char* name;
    const char* why;
    bool sound = false; // also through hosts that take sound at 32000 and 48000 Hz
};

constexpr ContinuationRom ContinuationRoms[] = {
    {"dma_phase", "each frame's one-byte DMA stall follows the DMA clock's phase"},
    {"dma_timing", "DMA and HDMA costs measured with the H/V counters"},
    {"hdma_registers", "HDMA channel registers read at set lines, a DMA ended by HDMA"},
    {"irq", "where timer IRQs land, one H-IRQ per line over whole frames"},
    {"nmi", "where the NMI lands and the NMI flag read around it"},
    {"gsu_plot4", "the GSU run at every line's end, drawing over several frames"},
    {"sa1_bench", "both CPUs of the SA-1 board counting in one frame loop"},
    {"sound_effects", "echo and noise, the sound CPU's progress read from port 0", true},
    {"sound_tone", "a sound program paced by timer 0, its count read from port 0", true},
    {"tone_notes", "notes stepped on the sound CPU's timer, read back from port 0", true},
    {"tone_steady", "a steady tone's sound-CPU loop, its progress read from port 0", true},
    {"sound_held", "notes held across the saves: envelopes, noise, modulation, echo", true},
    {"sound_upload", "saved while the boot program takes the driver block by block", true},
    {"bench_mode7_fog", "a 512-pixel frame: its width follows the frame before"},
};

class StateContinuation : public testing::TestWithParam<ContinuationRom> {};

TEST_P(StateContinuation, EverySavedFrameGoesOnAsOneRun) {
#ifndef VORLAN_TEST_ROMS_DIR
    GTEST_SKIP() << "the test ROMs were not built (no cc65)";
#else
    const ContinuationRom& c = GetParam();
    const std::vector<uint8_t> rom =
        tests::ReadRomFile(std::string(VORLAN_TEST_ROMS_DIR) + "/" + c.name + ".sfc");
    ASSERT_FALSE(rom.empty()) << c.name << ".sfc is missing";
    const std::string name = std::string(c.name) + " (" + c.why + ")";
    ExpectEverySaveGoesOnAsOneRun(rom, name);
    if (c.sound) {
        for (int32_t rate : {32000, 48000})
            ExpectEverySaveGoesOnAsOneRun(rom, name + " at " + std::to_string(rate) + " Hz", rate);
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(TestRoms, StateContinuation, testing::ValuesIn(ContinuationRoms),
                         [](const testing::TestParamInfo<ContinuationRom>& info) {
                             return std::string(info.param.name);
                         });

// The state less the chunk of this id, as a build before that chunk wrote it.
std::vector<uint8_t> WithoutChunk(const std::vector<uint8_t>& bytes, const char* id) {
    std::vector<uint8_t> out;
    size_t at = 0;
    while (bytes.size() - at >= 8) {
        const size_t size = bytes[at + 4] | (bytes[at + 5] << 8) | (bytes[at + 6] << 16) |
                            (static_cast<size_t>(bytes[at + 7]) << 24);
        if (std::string(bytes.begin() + at, bytes.begin() + at + 4) != id)
            out.insert(out.end(), bytes.begin() + at, bytes.begin() + at + 8 + size);
        at += 8 + size;
    }
    return out;
}

struct EarlierStateCase {
    const char* rom;
    const char* missing;
    int saved_after;
    int same_from; // the first frame that matches the run again
    const char* why;
};

// A state of a build before the sound CPU's timing chunk, the synthesizer's chunk or the
// renderer's width chunk loads,
// and goes on as such a state always did: the frames right after the load may differ from the
// run (the sound CPU's clock and timers restart, the frame starts at the width of a frame with
// no 512-pixel line), and from the frame the program has caught up on, the run is the same.
constexpr EarlierStateCase EarlierStates[] = {
    {"bench_mode7_fog", "PPUW", 2, 4, "frame 3 starts 256 wide; frame 4 follows frame 3"},
    {"sound_tone", "SPCT", 1, 8, "fresh timer ticks delay the port-0 count at frame 7"},
    {"tone_steady", "DSPS", 8, 9, "the synthesizer is rebuilt; the sound CPU goes on as saved"},
};

TEST(StateContinuationFromAnEarlierBuild, AStateWithoutTheNewerChunksLoadsAndCatchesUp) {
#ifndef VORLAN_TEST_ROMS_DIR
    GTEST_SKIP() << "the test ROMs were not built (no cc65)";
#else
    for (const EarlierStateCase& c : EarlierStates) {
        const std::string which = std::string(c.rom) + " without " + c.missing + " (" + c.why + ")";
        const std::vector<uint8_t> rom =
            tests::ReadRomFile(std::string(VORLAN_TEST_ROMS_DIR) + "/" + c.rom + ".sfc");
        ASSERT_FALSE(rom.empty()) << which;
        std::vector<uint8_t> state;
        std::vector<FrameRecord> whole;
        {
            Session saving(rom);
            ASSERT_TRUE(saving.IsLoaded()) << which;
            saving.RunFrames(1, c.saved_after, whole);
            state = WithoutChunk(saving.Save(), c.missing);
            saving.RunFrames(c.saved_after + 1, RunLength, whole);
        }
        Session loading(rom);
        ASSERT_TRUE(loading.Load(state)) << which;
        std::vector<FrameRecord> after;
        loading.RunFrames(c.saved_after + 1, RunLength, after);
        const std::vector<FrameRecord> caught_up(after.begin() + (c.same_from - c.saved_after - 1),
                                                 after.end());
        ExpectSameFrames(whole, caught_up, c.same_from, which);
    }
#endif
}

double Rms(const std::vector<int16_t>& samples) {
    double sum = 0.0;
    for (int16_t s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

struct RateChangeCase {
    const char* rom;
    int saved_after;
    int32_t saved_at_hz;
    int32_t loaded_at_hz;
    const char* why;
};

constexpr RateChangeCase RateChanges[] = {
    {"tone_steady", 10, 32000, 48000, "a steady tone, into a faster host"},
    {"sound_held", 10, 32000, 48000, "notes in their attack and decay, echo building"},
    {"sound_held", 60, 48000, 32000, "held notes and a full echo, into a slower host"},
    {"sound_held", 30, 32000, 44100, "a rate the buffered frames do not divide"},
};

// A state loaded by a host at another output rate than it was saved at goes on sounding: the
// synthesizer is carried over to the host's rate, so from the first frame after the load every
// frame is as loud as the uninterrupted run's at that rate.
TEST(StateContinuationAtAnotherRate, TheFramesAfterTheLoadSoundAsTheRunAtThatRate) {
#ifndef VORLAN_TEST_ROMS_DIR
    GTEST_SKIP() << "the test ROMs were not built (no cc65)";
#else
    for (const RateChangeCase& c : RateChanges) {
        const std::string which = std::string(c.rom) + " saved after frame " +
                                  std::to_string(c.saved_after) + " (" + c.why + ")";
        const std::vector<uint8_t> rom =
            tests::ReadRomFile(std::string(VORLAN_TEST_ROMS_DIR) + "/" + c.rom + ".sfc");
        ASSERT_FALSE(rom.empty()) << which;
        const int last = c.saved_after + 6;
        std::vector<FrameRecord> whole;
        {
            Session run(rom, c.loaded_at_hz);
            ASSERT_TRUE(run.IsLoaded()) << which;
            run.RunFrames(1, last, whole);
        }
        std::vector<uint8_t> state;
        {
            Session saving(rom, c.saved_at_hz);
            std::vector<FrameRecord> before;
            saving.RunFrames(1, c.saved_after, before);
            state = saving.Save();
        }
        Session loading(rom, c.loaded_at_hz);
        ASSERT_TRUE(loading.Load(state)) << which;
        loading.GoOnAfter(c.saved_after);
        std::vector<FrameRecord> after;
        loading.RunFrames(c.saved_after + 1, last, after);
        for (size_t i = 0; i < after.size(); ++i) {
            const FrameRecord& want = whole[c.saved_after + i];
            const double loud = Rms(want.sound);
            ASSERT_GT(loud, 500.0) << which << ": the run must sound here";
            EXPECT_EQ(after[i].sound.size(), want.sound.size()) << which << ", frame " << i + 1;
            EXPECT_NEAR(Rms(after[i].sound), loud, 0.15 * loud)
                << which << ", frame " << i + 1 << " after the load";
        }
    }
#endif
}

// A program whose first frame ends inside a 32 KB DMA begun in V-blank, so that the frame call
// returns in the middle of the next frame, near line 190. It then latches the H and V counters
// into WRAM $0100-$0103 (where within the line it stands) and counts in $0104-$0105 for ever
// (how far it gets by each frame's end).
std::vector<uint8_t> MidFrameRom() {
    std::vector<uint8_t> rom(128 * 1024, 0xEA);
    std::vector<uint8_t> program = tests::LongDmaProgramStart();
    const uint8_t after_the_transfer[] = {
        0xAD, 0x37, 0x21,                   // latch the counters
        0xAD, 0x3C, 0x21, 0x8D, 0x00, 0x01, // H low
        0xAD, 0x3C, 0x21, 0x8D, 0x01, 0x01, // H high
        0xAD, 0x3D, 0x21, 0x8D, 0x02, 0x01, // V low
        0xAD, 0x3D, 0x21, 0x8D, 0x03, 0x01, // V high
        0xEE, 0x04, 0x01, 0xD0, 0xFB,       // count: INC $0104; BNE
        0xEE, 0x05, 0x01, 0x80, 0xF6,       // INC $0105; BRA
    };
    program.insert(program.end(), std::begin(after_the_transfer), std::end(after_the_transfer));
    std::copy(program.begin(), program.end(), rom.begin());
    tests::HeaderFields f;
    f.title = "MID FRAME STATE";
    f.reset = 0x8000;
    tests::WriteHeader(rom, 0x7FC0, f);
    tests::FixChecksum(rom, 0x7FC0);
    return rom;
}

TEST(StateContinuationInsideAFrame, AStateTakenMidFrameGoesOnAsOneRun) {
    const std::vector<uint8_t> rom = MidFrameRom();
    {
        Session run(rom);
        ASSERT_TRUE(run.IsLoaded());
        run.RunFrame();
        const uint16_t v = run.machine().GetConsole()->VCounter();
        ASSERT_GT(v, 100) << "the first frame call must end inside the next frame";
        ASSERT_LT(v, 225);
    }
    ExpectEverySaveGoesOnAsOneRun(rom, "a frame end inside a DMA");
}

} // namespace
} // namespace vorlan::core
