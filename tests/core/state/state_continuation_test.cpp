// A state goes on exactly as the run it was taken from. Test ROMs whose results follow the
// timing carried from frame to frame (the DMA clock's phase, the time within the line, pending
// interrupts, the coprocessors' share of the clock, the sound CPU's clock and timers) are saved
// after each of their first frames and loaded into a fresh machine: every later frame's
// picture, WRAM and save RAM must match one uninterrupted run, and so must the run that saved
// and went on.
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

// What a frame leaves behind.
struct FrameRecord {
    std::vector<uint16_t> picture;
    std::vector<uint8_t> wram;
    std::vector<uint8_t> sram;
};

// One machine at a time: the main CPU's registers and the memory map are process-wide.
class Session {
public:
    explicit Session(const std::vector<uint8_t>& rom) {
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
        return record;
    }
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
    }
}

// Saves after each frame 1 to 12 of a run of `rom`: the run that saved goes on, and a fresh
// machine that loads the state goes on, both exactly as the uninterrupted run.
void ExpectEverySaveGoesOnAsOneRun(const std::vector<uint8_t>& rom, const std::string& name) {
    std::vector<FrameRecord> whole;
    {
        Session run(rom);
        ASSERT_TRUE(run.IsLoaded()) << name;
        run.RunFrames(1, RunLength, whole);
    }
    for (int saved_after = 1; saved_after <= LastSavedFrame; ++saved_after) {
        const std::string at = name + " saved after frame " + std::to_string(saved_after);
        std::vector<uint8_t> state;
        {
            Session saving(rom);
            std::vector<FrameRecord> before;
            saving.RunFrames(1, saved_after, before);
            state = saving.Save();
            std::vector<FrameRecord> after;
            saving.RunFrames(saved_after + 1, RunLength, after);
            ExpectSameFrames(whole, after, saved_after + 1, at + ", the run that saved");
        }
        Session loading(rom);
        ASSERT_TRUE(loading.Load(state)) << at;
        std::vector<FrameRecord> after;
        loading.RunFrames(saved_after + 1, RunLength, after);
        ExpectSameFrames(whole, after, saved_after + 1, at + ", loaded into a fresh machine");
    }
}

struct ContinuationRom {
    const char* name;
    const char* why;
};

constexpr ContinuationRom ContinuationRoms[] = {
    {"dma_phase", "each frame's one-byte DMA stall follows the DMA clock's phase"},
    {"dma_timing", "DMA and HDMA costs measured with the H/V counters"},
    {"hdma_registers", "HDMA channel registers read at set lines, a DMA ended by HDMA"},
    {"irq", "where timer IRQs land, one H-IRQ per line over whole frames"},
    {"nmi", "where the NMI lands and the NMI flag read around it"},
    {"gsu_plot4", "the GSU run at every line's end, drawing over several frames"},
    {"sa1_bench", "both CPUs of the SA-1 board counting in one frame loop"},
    {"sound_effects", "the sound CPU's progress read back from port 0 every frame"},
    {"sound_tone", "a sound program paced by timer 0, its count read from port 0"},
    {"tone_notes", "notes stepped on the sound CPU's timer, read back from port 0"},
    {"tone_steady", "a steady tone's sound-CPU loop, its progress read from port 0"},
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
    ExpectEverySaveGoesOnAsOneRun(rom, std::string(c.name) + " (" + c.why + ")");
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

// A state of a build before the sound CPU's timing chunk or the renderer's width chunk loads,
// and goes on as such a state always did: the frames right after the load may differ from the
// run (the sound CPU's clock and timers restart, the frame starts at the width of a frame with
// no 512-pixel line), and from the frame the program has caught up on, the run is the same.
constexpr EarlierStateCase EarlierStates[] = {
    {"bench_mode7_fog", "PPUW", 2, 4, "frame 3 starts 256 wide; frame 4 follows frame 3"},
    {"sound_tone", "SPCT", 1, 8, "fresh timer ticks delay the port-0 count at frame 7"},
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
