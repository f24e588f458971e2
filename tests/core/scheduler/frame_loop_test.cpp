// Timing as a program sees it from inside the frame loop, where the main CPU runs up to the
// next event chosen before each run and register writes change that choice.
#include "apu/spc700/spc_core.h"
#include "core/console/console.h"
#include "core/cpu/main_cpu.h"
#include "core/machine/machine.h"
#include "core/scheduler/scheduler.h"
#include "tests/support/quiet_host.h"
#include "tests/support/rom_file.h"
#include "tests/support/synthetic_image.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::core {
namespace {

// A 128 KB image of NOPs that runs `code` from reset; the native NMI vector points at `nmi`.
std::vector<uint8_t> CodeImage(const std::vector<uint8_t>& code, const char* title,
                               uint16_t nmi = tests::HeaderFields().native_nmi) {
    std::vector<uint8_t> image(128 * 1024, 0xEA);
    std::memcpy(image.data(), code.data(), code.size());
    tests::HeaderFields f;
    f.title = title;
    f.rom_size_code = 0x07;
    f.native_nmi = nmi;
    WriteHeader(image, 0x7FC0, f);
    tests::FixChecksum(image, 0x7FC0);
    return image;
}

// Waits for an H-IRQ with interrupts masked, moves the H-IRQ later on the same line, writes
// `second` to NMITIMEN before that point and waits again: WRAM $0010 counts the wake-ups.
std::vector<uint8_t> HirqOffRom(uint8_t second) {
    std::vector<uint8_t> code = {
        0x78,             // SEI: WAI wakes on the IRQ line without taking the interrupt
        0x18, 0xFB,       // CLC; XCE
        0xA9, 100,        // LDA #100
        0x8D, 0x07, 0x42, // STA $4207: H-IRQ at clock 404
        0x9C, 0x08, 0x42, // STZ $4208
        0xA9, 0x10,       // LDA #$10
        0x8D, 0x00, 0x42, // STA $4200: H-IRQ on every line
        0xCB,             // WAI: wakes near clock 407
        0xAD, 0x11, 0x42, // LDA $4211: acknowledge, the line drops
        0xA9, 250,        // LDA #250
        0x8D, 0x07, 0x42, // STA $4207: H-IRQ again at clock 1004 of this line
    };
    // Past the refresh at clock 533, well before clock 1004.
    code.insert(code.end(), 16, 0xEA);
    const uint8_t tail[] = {
        0xA9, second,     // LDA #second
        0x8D, 0x00, 0x42, // STA $4200
        0xCB,             // WAI
        0xEE, 0x10, 0x00, // INC $0010
        0x80, 0xFE,       // BRA *
    };
    code.insert(code.end(), tail, tail + sizeof tail);
    return CodeImage(code, "HIRQ OFF");
}

TEST(FrameLoop, HirqSwitchedOffBeforeItsPositionDoesNotFall) {
    struct Case {
        uint8_t second;
        uint8_t wakes;
        const char* why;
    } cases[] = {
        {0x00, 0, "switched off: no IRQ wakes the second WAI"},
        {0x10, 1, "left on: the H-IRQ wakes it"},
    };
    for (const Case& c : cases) {
        tests::QuietHost host;
        Machine machine(&host);
        const std::vector<uint8_t> rom = HirqOffRom(c.second);
        ASSERT_TRUE(
            machine.LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0));
        machine.GetConsole()->Wram()[0x10] = 0;
        for (int frame = 0; frame < 2; ++frame)
            machine.RunFrame();
        EXPECT_EQ(machine.GetConsole()->Wram()[0x10], c.wakes) << c.why;
    }
}

// Waits in WAI for an IRQ at H = `h` on line `v` (I set: the line only wakes it) or for the
// NMI, then latches the counters at once: WRAM $0020-$0023 hold H and V as latched. The
// sound CPU runs on meanwhile, as it does while the main CPU is halted.
std::vector<uint8_t> WakeClockRom(bool nmi, uint8_t h, uint8_t v) {
    std::vector<uint8_t> code = {
        0x78,             // SEI
        0x18, 0xFB,       // CLC; XCE
        0xA9, h,          // LDA #h
        0x8D, 0x07, 0x42, // STA $4207
        0x9C, 0x08, 0x42, // STZ $4208
        0xA9, v,          // LDA #v
        0x8D, 0x09, 0x42, // STA $4209
        0x9C, 0x0A, 0x42, // STZ $420A
        0xAD, 0x10, 0x42, // LDA $4210: the NMI flag of the V-blank before is gone
        0xA9, static_cast<uint8_t>(nmi ? 0x80 : 0x30),
        0x8D, 0x00, 0x42, // STA $4200: the NMI, or the IRQ at (h, v)
        0xCB,             // WAI
    };
    const uint16_t latch = static_cast<uint16_t>(0x8000 + code.size());
    const uint8_t tail[] = {
        0xAD, 0x37, 0x21, // LDA $2137: latch H and V
        0xAD, 0x3C, 0x21, 0x8D, 0x20, 0x00, // LDA $213C; STA $0020
        0xAD, 0x3C, 0x21, 0x8D, 0x21, 0x00, // LDA $213C; STA $0021
        0xAD, 0x3D, 0x21, 0x8D, 0x22, 0x00, // LDA $213D; STA $0022
        0xAD, 0x3D, 0x21, 0x8D, 0x23, 0x00, // LDA $213D; STA $0023
        0xDB,                               // STP
    };
    code.insert(code.end(), tail, tail + sizeof tail);
    return CodeImage(code, "WAKE CLOCK", latch); // the NMI handler is the latch code
}

// The halted CPU's repeats are taken in one go up to the next event: the wake-up must fall on
// the clock that stepping WAI again and again gives, whatever the phase of the wait against
// the repeat's length and the sound CPU's steps.
TEST(FrameLoop, WaiWakesOnTheSameClockAsSteppingWould) {
    struct Case {
        bool nmi;
        uint8_t h, v;
        uint16_t latched_h, latched_v;
        const char* why;
    } cases[] = {
        {false, 100, 40, 111, 40, "H-IRQ early on a line far ahead"},
        {false, 101, 40, 116, 40, "H-IRQ one dot later: another phase against the repeat"},
        {false, 250, 3, 263, 3, "H-IRQ late on a line close by"},
        {true, 0, 0, 27, 225, "NMI at the V-blank"},
    };
    for (const Case& c : cases) {
        tests::QuietHost host;
        Machine machine(&host);
        const std::vector<uint8_t> rom = WakeClockRom(c.nmi, c.h, c.v);
        ASSERT_TRUE(
            machine.LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0));
        for (int frame = 0; frame < 2; ++frame)
            machine.RunFrame();
        const uint8_t* wram = machine.GetConsole()->Wram();
        const uint16_t h = static_cast<uint16_t>(wram[0x20] | ((wram[0x21] & 1) << 8));
        const uint16_t v = static_cast<uint16_t>(wram[0x22] | ((wram[0x23] & 1) << 8));
        EXPECT_EQ(h, c.latched_h) << c.why;
        EXPECT_EQ(v, c.latched_v) << c.why;
    }
}

// The frame loop as it runs without the halted CPU's shortcut: every repeat of WAI or STP goes
// through the interpreter and the sound CPU catches up after each, as in the loop's own rule.
class SteppingScheduler final : public Scheduler {
public:
    SteppingScheduler(CpuCore* cpu, apu::SpcCore* spc, ppu::PpuRenderer* ppu, Mapper* board,
                      Console* console)
        : Scheduler(cpu, spc, ppu, board, console) {
        m_takes_halts_at_once = false;
    }
};

// What two runs must agree on after each frame: the times of both CPUs, the memories and the
// ports between them.
struct MachineSnapshot {
    int32_t time, apu_debt, line_start;
    uint32_t spc_clock;
    uint16_t pc, spc_pc;
    std::vector<uint8_t> wram, vram, oam, spc_ram, ports;

    static MachineSnapshot Of(Machine& machine, const Scheduler& scheduler) {
        Console& c = *machine.GetConsole();
        std::vector<uint8_t> ports(c.ApuPortsIn(), c.ApuPortsIn() + 4);
        ports.insert(ports.end(), c.ApuPortsOut(), c.ApuPortsOut() + 4);
        return {scheduler.Time(),
                scheduler.ApuDebt(),
                scheduler.LineStart(),
                machine.Spc()->Clock(),
                machine.Cpu()->PC(),
                machine.Spc()->Regs().pc,
                std::vector<uint8_t>(c.Wram(), c.Wram() + WramBytes),
                std::vector<uint8_t>(c.Vram(), c.Vram() + VramBytes),
                std::vector<uint8_t>(c.Oam(), c.Oam() + OamBytes),
                std::vector<uint8_t>(c.SpcRam(), c.SpcRam() + SpcRamBytes),
                ports};
    }
    bool operator==(const MachineSnapshot&) const = default;
};

// The snapshots after each of `frames` frames of `rom`, through the machine's own frame loop or
// the stepping one, with `prepare` applied after the load. The machines run one after the
// other: the main CPU's register file and the memory map are process-wide.
template <class Prepare>
std::vector<MachineSnapshot> RunFrames(const std::vector<uint8_t>& rom, int frames, bool stepping,
                                       Prepare prepare) {
    tests::QuietHost host;
    Machine machine(&host);
    std::vector<MachineSnapshot> snapshots;
    if (!machine.LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0))
        return snapshots;
    prepare(machine);
    // It enters itself as the console's scheduler in place of the machine's own.
    std::unique_ptr<SteppingScheduler> stepper;
    if (stepping)
        stepper = std::make_unique<SteppingScheduler>(machine.Cpu(), machine.Spc(), machine.Ppu(),
                                                      machine.GetConsole()->Board(),
                                                      machine.GetConsole());
    Scheduler& scheduler = stepping ? *stepper : *machine.GetScheduler();
    for (int frame = 0; frame < frames; ++frame) {
        scheduler.RunFrame();
        snapshots.push_back(MachineSnapshot::Of(machine, scheduler));
    }
    return snapshots;
}

// Compares the two runs frame by frame; gives the last frame's snapshot of the machine's own loop.
template <class Prepare>
MachineSnapshot ExpectHaltedWaitsMatchStepping(const std::vector<uint8_t>& rom, int frames,
                                               const char* why, Prepare prepare) {
    const std::vector<MachineSnapshot> fast = RunFrames(rom, frames, false, prepare);
    const std::vector<MachineSnapshot> stepped = RunFrames(rom, frames, true, prepare);
    EXPECT_EQ(fast.size(), static_cast<size_t>(frames)) << why;
    EXPECT_EQ(stepped.size(), fast.size()) << why;
    if (fast.size() != static_cast<size_t>(frames) || stepped.size() != fast.size())
        return {};
    for (int frame = 0; frame < frames; ++frame) {
        const MachineSnapshot& a = fast[frame];
        const MachineSnapshot& b = stepped[frame];
        EXPECT_TRUE(a == b) << why << ": frame " << frame << ", time " << a.time << " against "
                            << b.time << ", sound clock " << a.spc_clock << " against "
                            << b.spc_clock << ", WRAM " << (a.wram == b.wram ? "same" : "differs")
                            << ", sound RAM " << (a.spc_ram == b.spc_ram ? "same" : "differs")
                            << ", ports " << (a.ports == b.ports ? "same" : "differ");
        if (a != b)
            break;
    }
    return fast.back();
}

// Waits in WAI with I set for the H-IRQ at H = `h` on every line and for the NMI, while HDMA
// writes COLDATA on every line. After each wake it logs the sound CPU's ports 1 and 3 and the
// latched H into WRAM $7E1000 on, writes its log index to port 0, acknowledges the IRQ and runs
// a general DMA of 32 bytes to OAM.
std::vector<uint8_t> WaitingRom(uint16_t h) {
    const uint8_t h_low = static_cast<uint8_t>(h);
    const uint8_t h_high = static_cast<uint8_t>(h >> 8);
    std::vector<uint8_t> code = {
        0x78,               // SEI
        0x18, 0xFB,         // CLC; XCE
        0xC2, 0x10,         // REP #$10: X 16-bit
        0xA2, 0x00,   0x00, // LDX #0
        0x9C, 0x00,   0x43, // STZ $4300: HDMA channel 0, one register
        0xA9, 0x32,         // LDA #$32
        0x8D, 0x01,   0x43, // STA $4301: to COLDATA
        0x9C, 0x02,   0x43, // STZ $4302
        0xA9, 0x90,         // LDA #$90
        0x8D, 0x03,   0x43, // STA $4303: the table at $9000 is all $EA: repeat entries
        0x9C, 0x04,   0x43, // STZ $4304
        0xA9, 0x01,         // LDA #1
        0x8D, 0x0C,   0x42, // STA $420C
        0x9C, 0x10,   0x43, // STZ $4310: DMA channel 1, one register
        0xA9, 0x04,         // LDA #4
        0x8D, 0x11,   0x43, // STA $4311: to OAM data
        0x9C, 0x12,   0x43, // STZ $4312
        0xA9, 0x90,         // LDA #$90
        0x8D, 0x13,   0x43, // STA $4313
        0x9C, 0x14,   0x43, // STZ $4314
        0xA9, h_low,        // LDA #h
        0x8D, 0x07,   0x42, // STA $4207
        0xA9, h_high,       // LDA #h >> 8
        0x8D, 0x08,   0x42, // STA $4208
        0xA9, 0x90,         // LDA #$90
        0x8D, 0x00,   0x42, // STA $4200: NMI and the H-IRQ on every line
    };
    const size_t loop = code.size();
    const uint8_t body[] = {
        0xCB,                   // WAI
        0xAD, 0x41, 0x21,       // LDA $2141
        0x9F, 0x00, 0x10, 0x7E, // STA $7E1000,X
        0xAD, 0x43, 0x21,       // LDA $2143
        0x9F, 0x01, 0x10, 0x7E, // STA $7E1001,X
        0xAD, 0x37, 0x21,       // LDA $2137: latch H and V
        0xAD, 0x3C, 0x21,       // LDA $213C
        0x9F, 0x02, 0x10, 0x7E, // STA $7E1002,X
        0x8A,                   // TXA
        0x8D, 0x40, 0x21,       // STA $2140
        0xAD, 0x11, 0x42,       // LDA $4211: acknowledge
        0xE8, 0xE8, 0xE8, 0xE8, // INX x4
        0xA9, 0x20,             // LDA #32
        0x8D, 0x15, 0x43,       // STA $4315
        0x9C, 0x16, 0x43,       // STZ $4316
        0xA9, 0x02,             // LDA #2
        0x8D, 0x0B, 0x42,       // STA $420B
    };
    code.insert(code.end(), body, body + sizeof body);
    code.push_back(0x80); // BRA to the WAI
    code.push_back(static_cast<uint8_t>(loop - (code.size() + 1)));
    const uint16_t nmi = static_cast<uint16_t>(0x8000 + code.size());
    code.push_back(0x40); // RTI
    return CodeImage(code, "HALTED WAIT", nmi);
}

// The sound CPU reads port 0 and echoes it to port 1, then counts port 3 up, with every
// instruction on a port: whether a write is seen depends on the exact time of each step.
void RunPortEcho(Machine& machine) {
    constexpr uint8_t Program[] = {
        0xE4, 0xF4, // MOV A,$F4
        0xC4, 0xF5, // MOV $F5,A
        0xAB, 0xF7, // INC $F7
        0x2F, 0xF8, // BRA to the start
    };
    std::memcpy(machine.Spc()->Ram() + 0x0200, Program, sizeof Program);
    machine.Spc()->Regs().pc = 0x0200;
}

// The halted CPU's repeats are taken in one go, and the sound CPU's steps inside the wait run
// back to back: the machine must come out of every frame as stepping WAI again and again leaves
// it, with the wake by IRQ with I set and by NMI, HDMA inside the waits, a general DMA and port
// traffic between them and frame ends inside a wait.
TEST(FrameLoop, HaltedWaitsMatchSteppingThem) {
    struct Case {
        uint16_t h;
        const char* why;
    } cases[] = {
        {20, "the H-IRQ before the line is rendered"},
        {101, "an odd position: another phase of the repeats against the sound CPU's steps"},
        {300, "the H-IRQ after the HDMA and in H-blank"},
    };
    for (const Case& c : cases) {
        const MachineSnapshot last =
            ExpectHaltedWaitsMatchStepping(WaitingRom(c.h), 4, c.why, RunPortEcho);
        // About 262 wakes a frame, each logged in four bytes: the waits did run.
        ASSERT_EQ(last.wram.size(), WramBytes) << c.why;
        EXPECT_NE(last.wram[0x1000 + 4 * 1000 + 2], 0x55) << c.why;
        EXPECT_NE(last.wram[0x1000 + 4 * 1000], last.wram[0x1000 + 4 * 1001]) << c.why;
    }
}

// The same over test ROMs that wait in WAI for other reasons, with their own sound programs.
TEST(FrameLoop, HaltedWaitsOfTestRomsMatchSteppingThem) {
#ifndef VORLAN_TEST_ROMS_DIR
    GTEST_SKIP() << "the test ROMs were not built (no cc65)";
#else
    struct Case {
        const char* rom;
        int frames;
        const char* why;
    } cases[] = {
        {"bench_mode7_fog.sfc", 40, "NMI waits over eight HDMA channels, music playing"},
        {"gsu_irq.sfc", 10, "the Super FX runs while the CPU waits for its IRQ"},
        {"irq_edges.sfc", 10, "IRQs raised and acknowledged around the waits"},
        {"dma_timing.sfc", 10, "general DMA and HDMA timed against waits"},
        {"nmi_flags.sfc", 10, "NMI enable and flag edges around the waits"},
        {"demo.sfc", 20, "a game-like frame: NMI waits, HDMA and music"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> rom =
            tests::ReadRomFile(std::string(VORLAN_TEST_ROMS_DIR) + "/" + c.rom);
        ASSERT_FALSE(rom.empty()) << c.rom << " is missing";
        (void)ExpectHaltedWaitsMatchStepping(rom, c.frames, c.why, [](Machine&) {});
    }
#endif
}

} // namespace
} // namespace vorlan::core
