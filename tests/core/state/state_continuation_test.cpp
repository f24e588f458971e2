// A state goes on exactly as the run it was taken from. Test ROMs whose results follow the
// timing carried from frame to frame (the DMA clock's phase, the time within the line, pending
// interrupts, the coprocessors' share of the clock, the sound CPU's clock and timers) are saved
// after each of their first frames and loaded into a fresh machine: every later frame's
// picture, WRAM and save RAM must match one uninterrupted run, and so must the run that saved
// and went on. The sound ROMs are run again with a host that takes sound at 32000 and at
// 48000 Hz through the sound queue, and are saved after frame 60 too: every sample after the
// load must be the uninterrupted run's.
#include "apu/dsp/dsp_options.h"
#include "apu/spc700/private/dsp_state_chunk.h"
#include "apu/spc700/private/spc_timing_chunk.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "core/memory/little_endian.h"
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
#include <ostream>
#include <string>
#include <utility>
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
    tests::FrameRecordingHost& host() { return m_host; }
    engine::SettingsBlock& settings() { return m_settings; }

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

// The frames of `got` are frames first, first + 1, ... of the run `want` holds from frame 1,
// which may go on past them.
void ExpectFramesOfTheRun(const std::vector<FrameRecord>& want, const std::vector<FrameRecord>& got,
                          int first, const std::string& which) {
    ASSERT_LE(first - 1 + got.size(), want.size()) << which;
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

// The same, the frames of `got` ending with the run's.
void ExpectSameFrames(const std::vector<FrameRecord>& want, const std::vector<FrameRecord>& got,
                      int first, const std::string& which) {
    ASSERT_EQ(got.size(), want.size() - (first - 1)) << which;
    ExpectFramesOfTheRun(want, got, first, which);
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

// What the host does around a run of the music driver: it takes sound at one rate, and from
// frame ChangeAt on at another rate or speed (a speed profile's, the timers following it); at
// frame EventAt the game is reset or loaded again. Each frame's script applies before it runs,
// in the run that saves and in the run that loads alike.
enum class HostEvent { None, HardReset, SoftReset, RomLoad };
struct DriverRun {
    const char* name;
    int32_t rate_hz;
    int32_t later_rate_hz = 0; // from ChangeAt on; 0: the same
    int32_t later_speed = 0;   // 16.16 from ChangeAt on, the timers following it; 0: real time
    HostEvent event = HostEvent::None;
    uint32_t synthesis = apu::DspParamGauss; // the synthesis flags of the sound settings
};
constexpr int DriverFrames = 300;
constexpr int ChangeAt = 100;
constexpr int BackAt = 160; // a changed speed goes back to real time
constexpr int EventAt = 200;
constexpr int FramesAfterLoad = 3;
// The speed profiles' speeds: 1 frame a second (the slowest), 120 and 999 a second.
constexpr int32_t SlowestSpeed = 65536 / 60;
constexpr int32_t FastSpeed = 2 * 65536;
constexpr int32_t FastestSpeed = 65536 * 999 / 60;

constexpr DriverRun DriverRuns[] = {
    {"8000_hz", 8000},
    {"22050_hz", 22050},
    {"32000_hz", 32000},
    {"48000_hz", 48000},
    {"96000_hz", 96000},
    {"192000_hz", 192000},
    {"32000_to_48000_hz", 32000, 48000},
    {"48000_to_8000_hz", 48000, 8000},
    {"slowest_speed_at_32000_hz", 32000, 0, SlowestSpeed},
    {"slowest_speed_at_8000_hz", 8000, 0, SlowestSpeed},
    {"slowest_speed_at_96000_hz", 96000, 0, SlowestSpeed},
    {"fast_speed_at_22050_hz", 22050, 0, FastSpeed},
    {"fastest_speed_at_48000_hz", 48000, 0, FastestSpeed},
    {"hard_reset_at_32000_hz", 32000, 0, 0, HostEvent::HardReset},
    {"soft_reset_at_44100_hz", 44100, 0, 0, HostEvent::SoftReset},
    {"rom_load_at_32000_hz", 32000, 0, 0, HostEvent::RomLoad},
    // The output low-pass filter keeps a history in the state; so does the echo's feedback.
    {"low_pass_sinc_at_48000_hz", 48000, 0, 0, HostEvent::None,
     apu::DspParamLowPass | apu::DspParamSinc | apu::DspParamCrossFeedback},
    {"low_pass_linear_at_22050_hz", 22050, 0, 0, HostEvent::None, apu::DspParamLowPass},
};

// A session of the music driver that plays its host's script frame by frame.
class DriverSession {
public:
    DriverSession(const std::vector<uint8_t>& rom, const DriverRun& run)
        : m_rom(rom), m_run(run), m_session(rom, run.rate_hz), m_rate_hz(run.rate_hz),
          m_handed(run.rate_hz, 65536) {
        m_session.settings().sound.timer_variabled = run.later_speed != 0;
        m_session.settings().sound.param = run.synthesis;
    }
    bool IsLoaded() const { return m_session.IsLoaded(); }
    Session& session() { return m_session; }

    // Runs the next frame as the script has it.
    FrameRecord RunFrame() {
        const int frame = ++m_frames_run;
        if (frame == ChangeAt && m_run.later_rate_hz != 0)
            SetHost(m_run.later_rate_hz, m_speed, frame - 1);
        if (frame == ChangeAt && m_run.later_speed != 0)
            SetHost(m_rate_hz, m_run.later_speed, frame - 1);
        if (frame == BackAt && m_run.later_speed != 0)
            SetHost(m_rate_hz, 65536, frame - 1);
        if (frame == EventAt) {
            Machine& machine = m_session.machine();
            switch (m_run.event) {
            case HostEvent::None: break;
            case HostEvent::HardReset: machine.Reset(true); break;
            case HostEvent::SoftReset: machine.Reset(false); break;
            case HostEvent::RomLoad:
                machine.LoadCartridge(m_rom.data(), static_cast<int32_t>(m_rom.size()), nullptr, 0);
                break;
            }
        }
        m_handed = {m_rate_hz, m_speed};
        return m_session.RunFrame();
    }
    // Loads a state saved after `saved_after` frames into this machine, which has run on, with
    // the host as the script had it then. A host's rate and speed go on across a load, and the
    // machine takes them from its last hand-over (the speed also sets the timers' periods at
    // the load): where they were others, the machine first runs a frame with the host as it
    // was at the save.
    bool Load(const std::vector<uint8_t>& state, int saved_after) {
        const bool changed = saved_after >= ChangeAt;
        const int32_t rate =
            changed && m_run.later_rate_hz != 0 ? m_run.later_rate_hz : m_run.rate_hz;
        const bool slowed = changed && saved_after < BackAt && m_run.later_speed != 0;
        SetHost(rate, slowed ? m_run.later_speed : 65536, saved_after);
        if (m_handed != std::pair{m_rate_hz, m_speed}) {
            m_handed = {m_rate_hz, m_speed};
            m_session.RunFrame();
        }
        if (!m_session.Load(state))
            return false;
        m_frames_run = saved_after;
        SetHost(rate, m_speed, saved_after);
        return true;
    }

private:
    void SetHost(int32_t rate_hz, int32_t speed, int frames_run) {
        m_rate_hz = rate_hz;
        m_speed = speed;
        m_session.host().TakeSound(rate_hz, frames_run);
        m_session.host().SetSpeed(speed);
    }

    const std::vector<uint8_t>& m_rom;
    DriverRun m_run;
    Session m_session;
    int m_frames_run = 0;
    int32_t m_rate_hz;
    int32_t m_speed = 65536;
    std::pair<int32_t, int32_t> m_handed; // the host's rate and speed at the last hand-over
};

void PrintTo(const DriverRun& run, std::ostream* out) {
    *out << run.name;
}

class MusicDriverStates : public testing::TestWithParam<DriverRun> {};

// A driver that writes the sound chip's registers every few hundred clocks leaves writes
// queued on both sides of the sound clock at many frame ends. A state saved after every frame
// loads, into a machine that has run on, and goes on as the uninterrupted run in picture,
// memory and sound, sample for sample, at every rate the settings allow, across a change of
// rate, of speed (the slowest profile skips what no host can hear), a reset and a new load.
TEST_P(MusicDriverStates, EveryFrameSavedLoadsAndGoesOnAsOneRun) {
#ifndef VORLAN_TEST_ROMS_DIR
    GTEST_SKIP() << "the test ROMs were not built (no cc65)";
#else
    const DriverRun& run = GetParam();
    const std::vector<uint8_t> rom =
        tests::ReadRomFile(std::string(VORLAN_TEST_ROMS_DIR) + "/sound_driver.sfc");
    ASSERT_FALSE(rom.empty()) << "sound_driver.sfc is missing";
    std::vector<FrameRecord> whole;
    {
        DriverSession straight(rom, run);
        ASSERT_TRUE(straight.IsLoaded());
        for (int frame = 1; frame <= DriverFrames + FramesAfterLoad; ++frame)
            whole.push_back(straight.RunFrame());
    }
    // The run that saves goes on as the one that does not.
    std::vector<std::vector<uint8_t>> states;
    {
        DriverSession saving(rom, run);
        std::vector<FrameRecord> frames;
        for (int frame = 1; frame <= DriverFrames; ++frame) {
            frames.push_back(saving.RunFrame());
            states.push_back(saving.session().Save());
        }
        ExpectFramesOfTheRun(whole, frames, 1, std::string(run.name) + ", the run that saved");
    }
    DriverSession loading(rom, run);
    std::vector<int> refused;
    std::string first_refusal;
    for (int saved_after = 1; saved_after <= DriverFrames; ++saved_after) {
        if (!loading.Load(states[saved_after - 1], saved_after)) {
            refused.push_back(saved_after);
            if (first_refusal.empty())
                first_refusal = loading.session().machine().LoadRefusal();
            continue;
        }
        std::vector<FrameRecord> after;
        for (int i = 0; i < FramesAfterLoad; ++i)
            after.push_back(loading.RunFrame());
        const std::string which =
            std::string(run.name) + ", loaded after frame " + std::to_string(saved_after);
        if (run.later_rate_hz != 0 && saved_after == ChangeAt - 1) {
            // The first hand-over after a load carries the synthesizer's voices over to the
            // host's new rate, where the one run takes a new rate by setting the synthesizer up
            // again from its registers: the two differ in sound by design, so the loaded run
            // must sound on, with the run's count and memory.
            for (int i = 0; i < FramesAfterLoad; ++i) {
                const FrameRecord& want = whole[saved_after + i];
                ASSERT_EQ(after[i].sound.size(), want.sound.size()) << which;
                EXPECT_GT(Rms(after[i].sound), 1000.0) << which << ", frame " << i + 1;
                EXPECT_EQ(after[i].wram, want.wram) << which << ", frame " << i + 1;
            }
            // What the carried-over synthesizer saves loads again.
            EXPECT_TRUE(loading.session().Load(loading.session().Save()))
                << which << ", saved again: " << loading.session().machine().LoadRefusal();
            continue;
        }
        ExpectFramesOfTheRun(whole, after, saved_after + 1, which);
        if (HasFatalFailure())
            return;
    }
    std::string frames;
    for (int frame : refused)
        frames += " " + std::to_string(frame);
    EXPECT_TRUE(refused.empty()) << refused.size() << " of " << DriverFrames
                                 << " states refused, saved after frames" << frames
                                 << "; the first: " << first_refusal;
#endif
}

INSTANTIATE_TEST_SUITE_P(Hosts, MusicDriverStates, testing::ValuesIn(DriverRuns),
                         [](const testing::TestParamInfo<DriverRun>& info) {
                             return std::string(info.param.name);
                         });

// Where the data of the chunk of this id starts in a state (0 when it has none).
size_t ChunkData(const std::vector<uint8_t>& bytes, const char* id) {
    size_t at = 0;
    while (bytes.size() - at >= 8) {
        const uint32_t size = LoadLe32(bytes.data() + at + 4);
        if (std::string(bytes.begin() + at, bytes.begin() + at + 4) == id)
            return at + 8;
        at += 8 + size;
    }
    return 0;
}

// How many queued writes of a state lie behind its sound clock.
uint32_t WritesBehindTheSoundClock(const std::vector<uint8_t>& state) {
    namespace timing = apu::spc_timing_chunk;
    namespace synth = apu::dsp_state_chunk;
    const size_t spct = ChunkData(state, "SPCT");
    const size_t dsps = ChunkData(state, "DSPS");
    if (spct == 0 || dsps == 0)
        return 0;
    const uint32_t clock = LoadLe32(state.data() + spct + timing::Clock);
    const uint32_t sound_clock = clock + LoadLe32(state.data() + spct + timing::SoundClock);
    const size_t count_at =
        dsps + synth::QueuedWrites(LoadLe32(state.data() + dsps + synth::EchoLineFrames));
    const uint32_t count = LoadLe32(state.data() + count_at);
    uint32_t behind = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t time = LoadLe32(state.data() + count_at + 4 + i * synth::QueuedWriteBytes);
        behind += static_cast<int32_t>(time - sound_clock) < 0 ? 1 : 0;
    }
    return behind;
}

// A render asked for more than a buffer holds renders a buffer's worth and moves the sound
// clock on to the sound CPU's, past the writes made after what it rendered; the next render
// applies them. A state saved in between loads, and goes on sounding as the run that saved.
TEST(StateBehindTheSoundClock, ASaveAfterASkippedRenderGoesOnAsTheRunThatSaved) {
#ifndef VORLAN_TEST_ROMS_DIR
    GTEST_SKIP() << "the test ROMs were not built (no cc65)";
#else
    const std::vector<uint8_t> rom =
        tests::ReadRomFile(std::string(VORLAN_TEST_ROMS_DIR) + "/sound_driver.sfc");
    ASSERT_FALSE(rom.empty()) << "sound_driver.sfc is missing";
    constexpr int SavedAfter = 60;
    std::vector<uint8_t> far_behind;
    {
        Session run(rom, 32000);
        ASSERT_TRUE(run.IsLoaded());
        std::vector<FrameRecord> frames;
        run.RunFrames(1, SavedAfter, frames);
        far_behind = run.Save();
    }
    // A sound clock a master clock short of a second behind the sound CPU's, which a load takes:
    // the next frame's render skips, and the host's first shortfall renders nothing after it.
    StoreLe32(far_behind.data() + ChunkData(far_behind, "SPCT") + apu::spc_timing_chunk::SoundClock,
              static_cast<uint32_t>(-21442079));
    Session saving(rom, 32000);
    ASSERT_TRUE(saving.Load(far_behind)) << saving.machine().LoadRefusal();
    saving.GoOnAfter(SavedAfter);
    saving.RunFrame();
    const std::vector<uint8_t> state = saving.Save();
    ASSERT_GT(WritesBehindTheSoundClock(state), 0u) << "the skipped render passed writes by";
    std::vector<FrameRecord> run_on;
    saving.RunFrames(SavedAfter + 2, SavedAfter + 10, run_on);
    ASSERT_GT(Rms(run_on.back().sound), 1000.0) << "the run that saved sounds";

    Session loading(rom, 32000);
    ASSERT_TRUE(loading.Load(state)) << loading.machine().LoadRefusal();
    loading.GoOnAfter(SavedAfter + 1);
    std::vector<FrameRecord> after;
    loading.RunFrames(SavedAfter + 2, SavedAfter + 10, after);
    ExpectSameFrames(run_on, after, 1, "the frames after the load, counted from 1");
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
