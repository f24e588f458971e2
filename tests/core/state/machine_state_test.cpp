// The machine's save and load: the chunk sequence it writes, the timing a save keeps and a load
// puts back, what a load restores and leaves alone, a state of the layout before the scheduler's
// chunk, a save-load round trip, and streams that are hostile.
#include "apu/spc700/private/dsp_state_chunk.h"
#include "apu/spc700/private/spc_timing_chunk.h"
#include "apu/spc700/spc_core.h"
#include "core/cartridge/cartridge_image.h"
#include "core/cartridge/sram_size.h"
#include "core/console/console.h"
#include "core/cpu/main_cpu.h"
#include "core/machine/machine.h"
#include "core/memory/little_endian.h"
#include "core/memory/memory_map.h"
#include "core/scheduler/private/scheduler_chunk.h"
#include "core/scheduler/scheduler.h"
#include "core/state/state_block.h"
#include "engine/settings/settings_block.h"
#include "tests/support/counter_rom.h"
#include "tests/support/quiet_host.h"
#include "tests/support/synthetic_image.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::core {
namespace {
constexpr uint32_t Kib = 1024;

using tests::CounterRom;

struct ChunkView {
    std::string id;
    uint32_t size;
    uint32_t at; // offset of the chunk's data in the stream
};

// The chunks of a well-formed stream, in order.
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

const ChunkView* FindChunk(const std::vector<ChunkView>& chunks, const char* id) {
    for (const ChunkView& c : chunks) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

class MachineState : public testing::Test {
protected:
    void SetUp() override { Start(CounterRom(1)); }
    void Start(const std::vector<uint8_t>& rom) {
        machine = std::make_unique<Machine>(&host);
        machine->SetSettings(&settings);
        ASSERT_TRUE(
            machine->LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0));
    }
    Console& console() { return *machine->GetConsole(); }
    Scheduler& scheduler() { return *machine->GetScheduler(); }
    void RunFrames(int frames) {
        for (int i = 0; i < frames; ++i)
            machine->RunFrame();
    }
    std::vector<uint8_t> Save() {
        StateSerializer stream;
        machine->SaveState(stream);
        return stream.Bytes();
    }
    bool Load(const std::vector<uint8_t>& bytes) {
        StateSerializer stream;
        stream.WriteAll(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return machine->LoadState(stream);
    }
    // What the scheduler keeps that a program can see, and the line counter.
    struct Timing {
        int32_t time, line_start, apu_debt, to_dma_edge;
        uint16_t v;
        bool operator==(const Timing&) const = default;
    };
    Timing TimingNow() {
        return {scheduler().Time(), scheduler().LineStart(), scheduler().ApuDebt(),
                scheduler().ClocksToDmaClockEdge(), console().VCounter()};
    }
    // What a load of a state without the scheduler's chunk leaves: the timing 84 clocks on.
    static Timing MovedOnByAnEarlierBuildsLoad(Timing t) {
        t.time += 84;
        t.apu_debt += 84;
        t.to_dma_edge = (t.to_dma_edge - 84) & 7;
        return t;
    }
    // A state of the same chunks less the one of this id.
    static std::vector<uint8_t> WithoutChunk(const std::vector<uint8_t>& bytes, const char* id) {
        std::vector<uint8_t> out;
        for (const ChunkView& c : ChunksOf(bytes)) {
            if (c.id != id)
                out.insert(out.end(), bytes.begin() + (c.at - 8), bytes.begin() + (c.at + c.size));
        }
        return out;
    }
    // Overwrites everything a load should put back.
    void Scribble() {
        std::memset(console().Wram(), 0xA7, WramBytes);
        std::memset(console().Vram(), 0xA7, VramBytes);
        std::memset(console().Oam(), 0xA7, OamBytes);
        std::memset(console().Cgram(), 0xA7, CgramBytes);
        std::memset(console().Cartridge().Sram(), 0xA7, console().Cartridge().SramSize());
        std::memset(console().HdmaStates(), 0xA7, HdmaChannelCount * HdmaStateBytes);
        console().Registers()[reg::Bgmode] = 0xA7;
        console().Latches()[latch::Quotient] = 0xA7;
    }

    tests::QuietHost host;
    engine::SettingsBlock settings;
    std::unique_ptr<Machine> machine;
};

struct ExpectedChunk {
    const char* id;
    uint32_t size;
};

TEST_F(MachineState, WritesTheConsoleChunksFirstInTheirOrder) {
    RunFrames(2);
    const auto chunks = ChunksOf(Save());
    const ExpectedChunk expected[] = {
        {"WRAM", 131072}, {"SRAM", 2048}, {"VRAM", 65536}, {"OAM ", 544}, {"PAL ", 512},
        {"SREG", 236},    {"INST", 196},  {"HDST", 160},   {"SPCP", 8},
    };
    ASSERT_GE(chunks.size(), 9u);
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(chunks[i].id, expected[i].id);
        EXPECT_EQ(chunks[i].size, expected[i].size) << expected[i].id;
    }
    // What the processors, the picture unit, the scheduler and the board add follows in this
    // order.
    const char* tail_order[] = {"CPUR", "SPCF", "SPCT", "DSPS", "PPUR", "PPUW", "SCHD", "EXCP"};
    uint32_t next = 0;
    for (uint32_t i = 9; i < chunks.size(); ++i) {
        while (next < 8 && chunks[i].id != tail_order[next])
            ++next;
        EXPECT_LT(next, 8u) << "unexpected or misplaced chunk " << chunks[i].id;
    }
    EXPECT_NE(FindChunk(chunks, "DSPS"), nullptr);
    const ChunkView* width = FindChunk(chunks, "PPUW");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->size, 1u);
    const ChunkView* sound_timing = FindChunk(chunks, "SPCT");
    ASSERT_NE(sound_timing, nullptr);
    EXPECT_EQ(sound_timing->size, 28u);
    const ChunkView* timing = FindChunk(chunks, "SCHD");
    ASSERT_NE(timing, nullptr);
    EXPECT_EQ(timing->size, 68u);
    EXPECT_EQ(FindChunk(chunks, "EXCP"), nullptr) << "a plain board writes no board chunk";
}

struct SramChunkCase {
    uint8_t code;
    uint32_t size;
    const char* why;
};

TEST_F(MachineState, SaveRamChunkFollowsTheClampedSize) {
    const SramChunkCase cases[] = {
        {0, 0, "no save RAM: an empty chunk of 8 bytes in all"},
        {3, 8 * Kib, "8 KB"},
        {12, SramBufferBytes, "a declared 4 MB saves the 512 KB buffer, no more"},
        {17, 0, "a code beyond the table is no save RAM"},
    };
    for (const SramChunkCase& c : cases) {
        Start(CounterRom(c.code));
        const auto bytes = Save();
        const auto chunks = ChunksOf(bytes);
        const ChunkView* sram = FindChunk(chunks, "SRAM");
        ASSERT_NE(sram, nullptr) << c.why;
        EXPECT_EQ(sram->size, c.size) << c.why;
        if (c.size != 0) {
            EXPECT_EQ(std::memcmp(bytes.data() + sram->at, console().Cartridge().Sram(), c.size), 0)
                << c.why;
        }
    }
}

TEST_F(MachineState, SaveMovesNoClockAndHandsOverNoPortWrite) {
    // Just short of the end of the line, with a write on its way to the sound CPU: the save
    // neither passes the line's end nor hands the write over, and a second save is the same.
    while (scheduler().ClocksIntoLine() < LineClocks - 20)
        scheduler().AddClocks(1, true);
    console().WriteIo(0x2140, 0x5A);
    const uint16_t line = console().VCounter();
    const Timing before = TimingNow();
    const auto first = Save();
    EXPECT_EQ(TimingNow(), before);
    EXPECT_EQ(console().VCounter(), line) << "no event is handled inside the save";
    EXPECT_EQ(console().ApuPortsOut()[0], 0) << "the write is still on its way";
    EXPECT_EQ(Save(), first) << "a save changes nothing a second save would see";
    scheduler().AddClocks(1, true);
    scheduler().ApplyPortWrites();
    EXPECT_EQ(console().ApuPortsOut()[0], 0x5A) << "and goes through a clock later";
}

TEST_F(MachineState, LoadPutsTheSchedulerWhereTheStateWasTaken) {
    // Mid-line, off the DMA clock's edge, with a write to the sound CPU on its way.
    RunFrames(1);
    scheduler().AddClocks(503, true);
    console().WriteIo(0x2141, 0x66);
    const Timing saved = TimingNow();
    const auto bytes = Save();
    RunFrames(1);
    scheduler().AddClocks(777, true);
    scheduler().ApplyPortWrites();
    console().ApuPortsOut()[1] = 0;
    ASSERT_NE(TimingNow(), saved);
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(TimingNow(), saved);
    EXPECT_EQ(console().ApuPortsOut()[1], 0) << "the write is on its way again";
    scheduler().AddClocks(1, true);
    scheduler().ApplyPortWrites();
    EXPECT_EQ(console().ApuPortsOut()[1], 0x66);
}

// A state of the layout written before the scheduler's chunk existed: the rest of it loads and
// the machine goes on at its own line start and time, moved on by the 84 clocks of the save with
// which the program's load of such a state always began.
TEST_F(MachineState, StateWithoutTheSchedulerChunkGoesOnAtTheMachinesOwnTime) {
    RunFrames(3);
    const auto bytes = WithoutChunk(Save(), "SCHD");
    ASSERT_EQ(FindChunk(ChunksOf(bytes), "SCHD"), nullptr);
    ASSERT_NE(FindChunk(ChunksOf(bytes), "PPUR"), nullptr);
    const uint8_t counter = console().Wram()[0x10];
    RunFrames(2);
    scheduler().AddClocks(501, true);
    const Timing running = TimingNow();
    ASSERT_NE(console().Wram()[0x10], counter);
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(console().Wram()[0x10], counter) << "the console's chunks load";
    Timing after = TimingNow();
    after.v = running.v; // the line counter is the console's, and loads
    EXPECT_EQ(after, MovedOnByAnEarlierBuildsLoad(running))
        << "the scheduler stays as it was, 84 clocks on";
    RunFrames(2);
    EXPECT_EQ(console().Wram()[0x10], counter + 2) << "and the program goes on";
}

// A state of the layout written before the sound CPU's timing chunk existed: the sound CPU
// restarts its clock, its timers' ticks and the sound clock at 0, as such a load always did,
// and the rest loads. With the chunk, its clock goes on from the save.
TEST_F(MachineState, StateWithoutTheSoundTimingChunkRestartsTheSoundClock) {
    RunFrames(3);
    const auto current = Save();
    const auto bytes = WithoutChunk(current, "SPCT");
    ASSERT_EQ(FindChunk(ChunksOf(bytes), "SPCT"), nullptr);
    const uint32_t clock = machine->Spc()->Clock();
    ASSERT_NE(clock, 0u);
    const uint8_t counter = console().Wram()[0x10];
    RunFrames(2);
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(console().Wram()[0x10], counter) << "the console's chunks load";
    EXPECT_EQ(machine->Spc()->Clock(), 0u);
    EXPECT_EQ(machine->Spc()->Queue().RenderedTo(), 0u);
    RunFrames(2);
    EXPECT_EQ(console().Wram()[0x10], counter + 2) << "and the program goes on";
    ASSERT_TRUE(Load(current));
    EXPECT_EQ(machine->Spc()->Clock(), clock);
}

// Run, save, run on; load, run on as far again: every chunk matches, the scheduler's timing
// and the sound CPU's registers too, since the load puts the machine back at the time of the
// save and the save moved no clock.
TEST_F(MachineState, RoundTripReplaysTheSameFrames) {
    RunFrames(5);
    const auto saved = Save();
    const uint8_t counter_at_save = console().Wram()[0x10];
    RunFrames(10);
    const auto first = Save();
    const uint8_t counter_first = console().Wram()[0x10];
    Scribble();
    Load(saved);
    EXPECT_EQ(console().Wram()[0x10], counter_at_save);
    RunFrames(10);
    const auto second = Save();
    EXPECT_EQ(console().Wram()[0x10], counter_first);
    EXPECT_EQ(console().Cartridge().Sram()[0], counter_first) << "the NMI handler's copy";

    const auto first_chunks = ChunksOf(first);
    const auto second_chunks = ChunksOf(second);
    ASSERT_EQ(first_chunks.size(), second_chunks.size());
    for (uint32_t i = 0; i < first_chunks.size(); ++i) {
        const ChunkView& a = first_chunks[i];
        const ChunkView& b = second_chunks[i];
        ASSERT_EQ(a.id, b.id);
        ASSERT_EQ(a.size, b.size) << a.id;
        uint32_t differences = 0;
        for (uint32_t k = 0; k < a.size; ++k) {
            if (first[a.at + k] != second[b.at + k])
                ++differences;
        }
        EXPECT_EQ(differences, 0u) << "chunk " << a.id << " differs after the replay";
    }
}

TEST_F(MachineState, TheProgramRunsOneNmiPerFrame) {
    // Guards the round trip: with a CPU that ran nothing, every chunk would match trivially.
    RunFrames(3);
    const uint8_t before = console().Wram()[0x10];
    RunFrames(4);
    EXPECT_EQ(static_cast<uint8_t>(console().Wram()[0x10] - before), 4);
}

TEST_F(MachineState, LoadRestoresEveryConsoleMemory) {
    RunFrames(3);
    console().Wram()[0x1234] = 0x42;
    console().Vram()[0x4321] = 0x43;
    console().Oam()[543] = 0x44;
    console().Cgram()[511] = 0x45;
    console().Cartridge().Sram()[2047] = 0x46;
    console().HdmaStates()[159] = 0x47;
    console().Registers()[reg::Bgmode] = 0x05;
    console().Latches()[latch::Quotient] = 0x48;
    const auto bytes = Save();
    Scribble();
    Load(bytes);
    EXPECT_EQ(console().Wram()[0x1234], 0x42);
    EXPECT_EQ(console().Vram()[0x4321], 0x43);
    EXPECT_EQ(console().Oam()[543], 0x44);
    EXPECT_EQ(console().Cgram()[511], 0x45);
    EXPECT_EQ(console().Cartridge().Sram()[2047], 0x46);
    EXPECT_EQ(console().HdmaStates()[159], 0x47);
    EXPECT_EQ(console().Registers()[reg::Bgmode], 0x05);
    EXPECT_EQ(console().Latches()[latch::Quotient], 0x48);
}

TEST_F(MachineState, SaveRamIsLeftAloneWhenNotRestoring) {
    console().Cartridge().Sram()[0] = 0x11;
    const auto bytes = Save();
    console().Cartridge().Sram()[0] = 0x22;
    settings.restore_sram = 0;
    Load(bytes);
    EXPECT_EQ(console().Cartridge().Sram()[0], 0x22);
    settings.restore_sram = 1;
    Load(bytes);
    EXPECT_EQ(console().Cartridge().Sram()[0], 0x11);
}

// A coprocessor's work RAM is its cartridge's save RAM: the registers a load restores run on
// it, so it comes back even with "restore_sram" off.
TEST_F(MachineState, WorkRamOfACoprocessorIsRestoredWhenNotRestoringSaveRam) {
    struct WorkRamCase {
        uint8_t map_mode;
        uint8_t cartridge_type;
        uint32_t flag;
        const char* why;
    };
    const WorkRamCase cases[] = {
        {0x20, 0x13, cartridge_flag::SuperFx, "the GSU's work and frame-buffer RAM"},
        {0x23, 0x34, cartridge_flag::Sa1, "the SA-1's BW-RAM"},
    };
    for (const WorkRamCase& c : cases) {
        std::vector<uint8_t> rom = CounterRom(1);
        rom[0x7FD5] = c.map_mode;
        rom[0x7FD6] = c.cartridge_type;
        tests::FixChecksum(rom, 0x7FC0);
        Start(rom);
        ASSERT_NE(console().Cartridge().Flags() & c.flag, 0u) << c.why;
        console().Cartridge().Sram()[0] = 0x11;
        const auto bytes = Save();
        console().Cartridge().Sram()[0] = 0x22;
        settings.restore_sram = 0;
        Load(bytes);
        EXPECT_EQ(console().Cartridge().Sram()[0], 0x11) << c.why;
        settings.restore_sram = 1;
    }
}

TEST_F(MachineState, SaveRamOfAnotherSizeIsIgnored) {
    const auto bytes = Save(); // 2 KB of save RAM
    Start(CounterRom(3));      // 8 KB
    console().Cartridge().Sram()[0] = 0x5C;
    console().Wram()[0] = 0x00;
    Load(bytes);
    EXPECT_EQ(console().Cartridge().Sram()[0], 0x5C);
    EXPECT_EQ(console().Wram()[0], 0x55) << "the other chunks still load";
}

TEST_F(MachineState, RestoredMemselSetsTheRomSpeedAtOnce) {
    console().WriteIo(0x420D, 1);
    const auto fast = Save();
    console().WriteIo(0x420D, 0);
    ASSERT_EQ(MemoryMap::cost1[MemoryMap::PageOf(0x808000)], 8u);
    Load(fast);
    EXPECT_EQ(MemoryMap::cost1[MemoryMap::PageOf(0x808000)], 6u);
    EXPECT_EQ(MemoryMap::cost1[MemoryMap::PageOf(0xC00000)], 6u);
    EXPECT_EQ(MemoryMap::cost1[MemoryMap::PageOf(0x008000)], 8u) << "low banks stay slow";
}

TEST_F(MachineState, RestoredPortBytesReadAtOnce) {
    auto bytes = Save();
    const auto chunks = ChunksOf(bytes);
    const ChunkView* ports = FindChunk(chunks, "SPCP");
    ASSERT_NE(ports, nullptr);
    const uint8_t values[] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(bytes.data() + ports->at, values, 4);
    Load(bytes);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(console().ReadIo(0x2140 + i), values[i]) << "port " << i;
}

// Hostile streams: whatever the bytes, a load is either refused whole, leaving the machine
// exactly as it was, or accepted, and then the machine runs on with its registers in range.
class HostileState : public MachineState {
protected:
    void SetUp() override {
        MachineState::SetUp();
        RunFrames(2);
        good = Save();
        chunks = ChunksOf(good);
    }
    // The saved stream with one value of a chunk replaced.
    std::vector<uint8_t> WithValue(const char* id, uint32_t offset, uint32_t value,
                                   uint32_t width) {
        std::vector<uint8_t> bytes = good;
        const ChunkView* chunk = FindChunk(chunks, id);
        for (uint32_t i = 0; i < width; ++i)
            bytes[chunk->at + offset + i] = static_cast<uint8_t>(value >> (8 * i));
        return bytes;
    }

    // The frames of each echo line in the saved synthesizer chunk.
    uint32_t EchoLineFramesOf(const std::vector<uint8_t>& bytes) const {
        return LoadLe32(bytes.data() + FindChunk(chunks, "DSPS")->at +
                        apu::dsp_state_chunk::EchoLineFrames);
    }
    // The saved stream with these writes queued in the synthesizer chunk (register $4C, KON)
    // and its size grown to hold them; the saved queue holds none.
    std::vector<uint8_t> WithQueuedWrites(const std::vector<uint8_t>& from,
                                          const std::vector<uint32_t>& times) const {
        namespace at = apu::dsp_state_chunk;
        std::vector<uint8_t> bytes = from;
        const ChunkView* synth = FindChunk(chunks, "DSPS");
        const uint32_t count_at = synth->at + at::QueuedWrites(EchoLineFramesOf(from));
        EXPECT_EQ(LoadLe32(bytes.data() + count_at), 0u) << "the saved queue is empty";
        StoreLe32(bytes.data() + count_at, static_cast<uint32_t>(times.size()));
        std::vector<uint8_t> entries;
        for (uint32_t time : times)
            entries.insert(entries.end(),
                           {static_cast<uint8_t>(time), static_cast<uint8_t>(time >> 8),
                            static_cast<uint8_t>(time >> 16), static_cast<uint8_t>(time >> 24),
                            0x4C, 0x01});
        bytes.insert(bytes.begin() + count_at + 4, entries.begin(), entries.end());
        StoreLe32(bytes.data() + synth->at - 4,
                  synth->size + static_cast<uint32_t>(entries.size()));
        return bytes;
    }

    // Everything a load could change.
    struct Snapshot {
        std::vector<uint8_t> bytes;
        CpuRegisterValues cpu;
        Timing timing;
    };
    Snapshot Take() {
        Snapshot s;
        auto add = [&s](const uint8_t* p, uint32_t n) { s.bytes.insert(s.bytes.end(), p, p + n); };
        add(console().Wram(), WramBytes);
        add(console().Vram(), VramBytes);
        add(console().Cgram(), CgramBytes);
        add(console().Oam(), OamBytes);
        add(console().SpcRam(), SpcRamBytes);
        add(console().DspRegisters(), DspRegisterBytes);
        add(console().HdmaStates(), HdmaChannelCount * HdmaStateBytes);
        add(console().Registers().Data(), RegisterBlockBytes);
        add(console().Latches().Data(), LatchBlockBytes);
        add(console().Cartridge().Sram(), console().Cartridge().SramSize());
        s.cpu = machine->Cpu()->Registers();
        s.timing = TimingNow();
        return s;
    }
    void ExpectUnchanged(const Snapshot& before, const std::string& why) {
        const Snapshot after = Take();
        EXPECT_TRUE(after.bytes == before.bytes) << "a refused state changes no byte: " << why;
        const CpuRegisterValues& a = after.cpu;
        const CpuRegisterValues& b = before.cpu;
        EXPECT_TRUE(a.pc == b.pc && a.a == b.a && a.x == b.x && a.y == b.y && a.s == b.s &&
                    a.d == b.d && a.p == b.p && a.dbr == b.dbr && a.pbr == b.pbr && a.e == b.e)
            << "nor a CPU register: " << why;
        EXPECT_EQ(after.timing, before.timing) << "nor the scheduler's timing: " << why;
    }
    // An accepted state runs, and what the checks guard stays in range.
    void ExpectRunsInRange(const std::string& why) {
        RunFrames(2);
        const RegisterBlock& r = console().Registers();
        const LatchBlock& l = console().Latches();
        EXPECT_LE(console().VCounter(), 261) << why;
        EXPECT_LE(r.Get16(reg::OamAddress), 0x1FF) << why;
        EXPECT_LE(r.Get32(reg::Wmadd), 0x1FFFFu) << why;
        EXPECT_LE(r.Get16(reg::Htime), 0x1FF) << why;
        EXPECT_LE(r.Get16(reg::Vtime), 0x1FF) << why;
        EXPECT_TRUE(console().VblankStartLine() == 225 || console().VblankStartLine() == 240)
            << why;
        EXPECT_EQ(l.Get32(latch::FirstRenderedLine), 0u) << why;
        EXPECT_LE(l.Get32(latch::WramPortAddress), 0x1FFFFu) << why;
        EXPECT_LE(l.Get32(latch::MouseSensitivity), 2u) << why;
        EXPECT_LE(l.Get32(latch::HirqPosition), 0x1FFu * 4 + 4) << why;
        EXPECT_LE(std::abs(scheduler().Time() - scheduler().LineStart()), 2 * LineClocks) << why;
    }
    // A refused load, checked against a machine whose chunks beside the bad one were scribbled
    // over, so that any that went live would show.
    void ExpectRefusedWhole(const std::vector<uint8_t>& bytes, const std::string& why) {
        Scribble();
        const Snapshot before = Take();
        EXPECT_FALSE(Load(bytes)) << why;
        ExpectUnchanged(before, why);
    }
    // Either outcome, told apart by the load's answer.
    void ExpectWholeOrNothing(const std::vector<uint8_t>& bytes, const std::string& why) {
        const Snapshot before = Take();
        if (Load(bytes))
            ExpectRunsInRange(why);
        else
            ExpectUnchanged(before, why);
    }

    std::vector<uint8_t> good;
    std::vector<ChunkView> chunks;
};

TEST_F(HostileState, EmptyStreamIsRefusedAndChangesNothing) {
    console().Wram()[5] = 0x99;
    console().WriteIo(0x420D, 1);
    console().Registers()[reg::Memsel] = 0; // the cost stays fast until the speed is reapplied
    const Snapshot before = Take();
    EXPECT_FALSE(Load({}));
    ExpectUnchanged(before, "an empty stream");
    EXPECT_EQ(MemoryMap::cost1[MemoryMap::PageOf(0x808000)], 6u) << "nothing is reapplied";
}

TEST_F(HostileState, TruncatedStreamIsRefusedWhole) {
    const ChunkView& wram = chunks[0];
    const ChunkView& vram = *FindChunk(chunks, "VRAM");
    const uint32_t cuts[] = {1,
                             7,
                             8,
                             9,
                             wram.at + wram.size - 1,
                             wram.at + wram.size,
                             vram.at + 100,
                             static_cast<uint32_t>(good.size()) - 1};
    for (uint32_t cut : cuts) {
        Scribble();
        const Snapshot before = Take();
        const bool at_chunk_end = cut == wram.at + wram.size;
        // Cut at a chunk's end the stream is a state of fewer chunks, and that one loads.
        EXPECT_EQ(Load(std::vector<uint8_t>(good.begin(), good.begin() + cut)), at_chunk_end)
            << "cut at " << cut;
        if (at_chunk_end)
            EXPECT_EQ(console().Wram()[0], 0x55) << "the whole WRAM chunk before the cut";
        else
            ExpectUnchanged(before, "cut at " + std::to_string(cut));
    }
    Scribble();
    EXPECT_TRUE(Load(good)) << "the whole stream loads";
    EXPECT_EQ(console().Wram()[0], 0x55);
    ExpectRunsInRange("the whole stream");
}

struct BadValueCase {
    const char* id;
    uint32_t offset;
    uint32_t value;
    uint32_t width;
    const char* why;
};

TEST_F(HostileState, ChunkWithImpossibleValuesIsRefusedWhole) {
    const BadValueCase cases[] = {
        {"SREG", reg::VCounter, 5000, 2, "a line past the frame"},
        {"SREG", reg::OamAddress, 0x200, 2, "OAMADD has nine bits"},
        {"SREG", reg::Wmadd, 0x20000, 4, "WMADD has seventeen bits"},
        {"SREG", reg::Htime, 0x8000, 2, "HTIME has nine bits"},
        {"SREG", reg::Vtime, 0xFFFF, 2, "VTIME has nine bits"},
        {"INST", latch::VblankStartLine, 100000, 4, "the frame height the host would draw"},
        {"INST", latch::VblankStartLine, 0, 4, "a V-blank before the first line"},
        {"INST", latch::FirstRenderedLine, 300, 4, "a first line past the frame"},
        {"INST", latch::WramPortAddress, 0xFFFFFFFF, 4, "the WRAM port past WRAM"},
        {"INST", latch::MouseSensitivity, 0x7FFFFFFF, 4, "the mouse scale would overflow"},
        {"INST", latch::HirqPosition, 0x80000000, 4, "an H-IRQ position of no HTIME"},
    };
    settings.controller_type = 1; // the mouse, so the sensitivity is used every frame
    for (const BadValueCase& c : cases) {
        const uint32_t marker_at = std::string(c.id) == "SREG" ? reg::Bgmode : latch::Quotient;
        auto bytes = WithValue(c.id, c.offset, c.value, c.width);
        bytes[FindChunk(chunks, c.id)->at + marker_at] = 0x3C;
        uint8_t& marker = std::string(c.id) == "SREG" ? console().Registers()[reg::Bgmode]
                                                      : console().Latches()[latch::Quotient];
        marker = 0x00;
        Scribble(); // a chunk that went live elsewhere would show too
        marker = 0x00;
        const Snapshot before = Take();
        EXPECT_FALSE(Load(bytes)) << c.why;
        EXPECT_EQ(marker, 0x00) << "no byte of the chunk goes live: " << c.why;
        ExpectUnchanged(before, c.why);
    }
    settings.controller_type = 0;
}

TEST_F(HostileState, SchedulerChunkWithImpossibleValuesIsRefusedWhole) {
    namespace at = scheduler_chunk;
    const BadValueCase cases[] = {
        {"SCHD", at::DmaPhase, 8, 1, "the DMA clock has eight phases"},
        {"SCHD", at::LineStart, 0xFFFFFFFF, 4, "a line start before the frame"},
        {"SCHD", at::LineStart, 262 * 1364, 4, "a line start past the last line"},
        {"SCHD", at::Time, 0x7FFFFFF0, 4, "a time that would overflow within the line"},
        {"SCHD", at::Time, 0x80000000, 4, "a time far before the line start"},
        {"SCHD", at::ApuDebt, 0x7FFFFFFF, 4, "a sound CPU debt that would run for minutes"},
        {"SCHD", at::PortsWaiting, 0x01, 1, "a waiting port write of a time far from now"},
    };
    for (const BadValueCase& c : cases) {
        auto bytes = WithValue(c.id, c.offset, c.value, c.width);
        if (c.offset == at::PortsWaiting)
            bytes[FindChunk(chunks, "SCHD")->at + at::CpuToApuTimes + 3] = 0x40;
        Scribble(); // the chunks beside it would show if they went live
        const Snapshot before = Take();
        EXPECT_FALSE(Load(bytes)) << c.why;
        ExpectUnchanged(before, c.why);
    }
    // The same fields at the edges of what the scheduler produces load.
    const BadValueCase edges[] = {
        {"SCHD", at::DmaPhase, 7, 1, "the last phase"},
        {"SCHD", at::Time, static_cast<uint32_t>(-2), 4, "a frame's end steps the line back 2"},
    };
    for (const BadValueCase& c : edges) {
        EXPECT_TRUE(Load(WithValue(c.id, c.offset, c.value, c.width))) << c.why;
        ExpectRunsInRange(c.why);
    }
}

TEST_F(HostileState, SoundTimingChunkWithImpossibleValuesIsRefusedWhole) {
    namespace at = apu::spc_timing_chunk;
    // The remainder counts in the saved rate's output frames.
    const int32_t rate =
        static_cast<int32_t>(LoadLe32(good.data() + FindChunk(chunks, "SPCT")->at + at::Rate));
    const BadValueCase cases[] = {
        {"SPCT", at::SoundClock, 0x7FFFFFFF, 4, "a sound clock that would render minutes at once"},
        {"SPCT", at::SoundClock, 0x80000000, 4, "a sound clock minutes behind"},
        {"SPCT", at::Rate, 0, 4, "a rate of 0 counts no output frame"},
        {"SPCT", at::Fraction, 1, 4, "rendering leaves the remainder below 0"},
        {"SPCT", at::Fraction, static_cast<uint32_t>(-rate - 1), 4,
         "rendering leaves the remainder at minus the rate or above"},
        {"SPCT", at::Fraction, 0x80000000, 4, "a remainder that sets the sound clock far back"},
        {"SPCT", at::Rate, 0x7FFFFFFF, 4, "a rate no host asks for renders for seconds"},
        {"SPCT", at::Rate, 192001, 4, "a rate above the highest the settings allow"},
        {"SPCT", at::Rate, 7999, 4, "a rate below the lowest the settings allow"},
        {"SPCT", at::Rate, static_cast<uint32_t>(rate == 44100 ? 32000 : 44100), 4,
         "a rate other than the one the synthesizer's chunk was saved at"},
    };
    for (const BadValueCase& c : cases) {
        ExpectRefusedWhole(WithValue(c.id, c.offset, c.value, c.width), c.why);
        if (c.offset == at::Rate)
            EXPECT_EQ(machine->LoadRefusal().rfind("chunk SPCT: ", 0), 0u)
                << machine->LoadRefusal() << ": " << c.why;
    }
    // The pair: the top rate with a sound clock nearly a second behind, both loaded
    // before, made 120 frames take seconds with the engine's lock held.
    std::vector<uint8_t> stall = WithValue("SPCT", at::Rate, 0x7FFFFFFF, 4);
    StoreLe32(stall.data() + FindChunk(chunks, "SPCT")->at + at::SoundClock,
              static_cast<uint32_t>(-21000000));
    ExpectRefusedWhole(stall, "the top rate with a sound clock nearly a second behind");
    // The build before the synthesizer's chunk left a remainder of the power-on rate's frame
    // beside the host's lower rate in the frame after its first hand-over: such a state loads,
    // and one with the synthesizer's chunk still does not.
    std::vector<uint8_t> earlier = WithValue("SPCT", at::Rate, 32000, 4);
    StoreLe32(earlier.data() + FindChunk(chunks, "SPCT")->at + at::Fraction,
              static_cast<uint32_t>(-48000));
    ExpectRefusedWhole(earlier, "a remainder below minus the rate beside the synthesizer's chunk");
    earlier = WithoutChunk(earlier, "DSPS");
    EXPECT_TRUE(Load(earlier)) << machine->LoadRefusal();
    ExpectRunsInRange("an earlier build's remainder of the power-on rate's frame");
    const std::vector<ChunkView> earlier_chunks = ChunksOf(earlier);
    StoreLe32(earlier.data() + FindChunk(earlier_chunks, "SPCT")->at + at::Fraction,
              static_cast<uint32_t>(-192001));
    ExpectRefusedWhole(earlier, "a remainder below minus every rate a host asks");
    // The remainder at the edges of what rendering leaves, and any timer progress (a timer
    // left unread), load.
    const BadValueCase edges[] = {
        {"SPCT", at::Fraction, static_cast<uint32_t>(-rate), 4,
         "a frame that ended on a whole master clock"},
        {"SPCT", at::Fraction, 0, 4, "a sound clock that has rendered nothing yet"},
        {"SPCT", at::TimerProgress, 0xFFFFFFFF, 4, "a timer unread for minutes"},
    };
    for (const BadValueCase& c : edges) {
        EXPECT_TRUE(Load(WithValue(c.id, c.offset, c.value, c.width))) << c.why;
        ExpectRunsInRange(c.why);
    }
}

TEST_F(HostileState, SynthesizerChunkWithImpossibleValuesIsRefusedWhole) {
    namespace at = apu::dsp_state_chunk;
    const uint32_t voice = at::FirstVoice + 2 * at::VoiceBytes;
    const uint32_t low_pass = at::LowPassLeft(EchoLineFramesOf(good));
    const BadValueCase cases[] = {
        {"DSPS", at::OutputRate, 7999, 4, "a rate below the synthesizer's range"},
        {"DSPS", at::OutputRate, 32000, 4, "a rate its echo line is not of"},
        {"DSPS", voice + at::RingBlock, 4, 1, "a ring block past the ring"},
        {"DSPS", voice + at::Position, 16 << 14, 4, "a position past its block"},
        {"DSPS", voice + at::EnvelopeMode, 11, 1, "an envelope mode past the last"},
        {"DSPS", voice + at::EnvelopeLevel, 0x8000, 4, "an envelope level past the top"},
        {"DSPS", voice + at::EnvelopeCounter, 0x7FFFFFFF, 4, "a counter that would overflow"},
        {"DSPS", voice + at::EnvelopeAdsrMode, 2, 1, "a flag byte of 2"},
        {"DSPS", at::MainVolumeLeft, 0x7FC00000, 4, "a volume that is not a number"},
        {"DSPS", at::EchoLineFrames, 0xFFFFFFFF, 4, "an echo line count that wraps a size"},
        {"DSPS", low_pass + 4, 0x7F7FFFFF, 4, "a history of 3.4e38 silences the filter"},
        {"DSPS", low_pass + at::LowPassBytes + 16, 0xFF7FFFFF, 4,
         "-3.4e38 in the right filter's output history"},
        {"DSPS", low_pass + 12, 0x4CBEBC20, 4, "1e8: past what the filter makes of the mix"},
    };
    for (const BadValueCase& c : cases)
        ExpectRefusedWhole(WithValue(c.id, c.offset, c.value, c.width), c.why);
    // A chunk one byte short, its header saying so, walks past its end.
    const ChunkView* synth = FindChunk(chunks, "DSPS");
    ASSERT_NE(synth, nullptr);
    std::vector<uint8_t> bytes = good;
    const uint32_t size = synth->size - 1;
    bytes.erase(bytes.begin() + synth->at + size);
    for (uint32_t i = 0; i < 4; ++i)
        bytes[synth->at - 4 + i] = static_cast<uint8_t>(size >> (8 * i));
    ExpectRefusedWhole(bytes, "a chunk one byte short");
    // The same fields at the edges of what a run reaches load, and the machine runs on.
    const BadValueCase edges[] = {
        {"DSPS", voice + at::RingBlock, 3, 1, "the last block of the ring"},
        {"DSPS", voice + at::Position, (16 << 14) - 1, 4, "the last fraction of a block"},
        {"DSPS", voice + at::EnvelopeLevel, 32640, 4, "the envelope's top"},
        {"DSPS", low_pass + 12, 0x49742400, 4, "1e6: a loud mix the filter can give"},
    };
    for (const BadValueCase& c : edges) {
        EXPECT_TRUE(Load(WithValue(c.id, c.offset, c.value, c.width))) << c.why;
        ExpectRunsInRange(c.why);
    }
}

// The queue applies its writes first in first out, so one dated far ahead would hold every
// later write back (the music on one note for minutes). Writes wait oldest first, none after
// the sound CPU's clock; any may lie behind the sound clock (a frame's count rounds up past the
// sound CPU's clock, and a render that skips what no host hears passes writes by), and the
// next render applies those at once.
TEST_F(HostileState, QueuedWritesAheadOfTheClockOrOutOfOrderAreRefusedWhole) {
    namespace at = apu::spc_timing_chunk;
    struct QueueCase {
        int32_t lead;               // the sound clock less the sound CPU's
        std::vector<int32_t> times; // against the sound CPU's clock
        const char* refusal;        // null: loads
        const char* why;
    };
    const char* const ahead = "chunk DSPS: a queued write is dated after the sound CPU's clock";
    const char* const disorder = "chunk DSPS: the queued writes are out of order";
    const QueueCase cases[] = {
        {-2000, {0x7FFFFFF0}, ahead, "a write dated far past the saved clock"},
        {-2000, {1}, ahead, "a write after the saved clock"},
        {-2000, {0, -2000}, disorder, "writes out of order"},
        {-2000, {-3000, -2500, 1}, ahead, "writes in order, the last after the saved clock"},
        {100, {-50, 1}, ahead, "a write after the clock behind a sound clock that is ahead"},
        {-2000, {-2000, -1000, 0}, nullptr, "at the sound clock, between, at the saved clock"},
        {-2000, {0, 0}, nullptr, "two writes at one clock"},
        {-2000, {-2001}, nullptr, "a write the sound clock has passed"},
        {100, {-247, -19, 0}, nullptr, "writes behind a sound clock a frame's rounding put ahead"},
        {-2000, {-167000, -100000, -2001}, nullptr, "writes a skipped render passed by"},
        {-2000, {INT32_MIN}, nullptr, "a write as far behind as a clock can say"},
    };
    for (const QueueCase& c : cases) {
        const std::vector<uint8_t> timed =
            WithValue("SPCT", at::SoundClock, static_cast<uint32_t>(c.lead), 4);
        const uint32_t clock = LoadLe32(timed.data() + FindChunk(chunks, "SPCT")->at + at::Clock);
        std::vector<uint32_t> times;
        for (int32_t t : c.times)
            times.push_back(clock + static_cast<uint32_t>(t));
        const std::vector<uint8_t> bytes = WithQueuedWrites(timed, times);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(Load(bytes)) << machine->LoadRefusal() << ": " << c.why;
            ExpectRunsInRange(c.why);
            continue;
        }
        ExpectRefusedWhole(bytes, c.why);
        EXPECT_EQ(machine->LoadRefusal(), c.refusal) << c.why;
    }
}

TEST_F(HostileState, RendererWidthChunkWithImpossibleFlagsIsRefusedWhole) {
    const BadValueCase cases[] = {
        {"PPUW", 0, 0x08, 1, "the lowest bit no width flag uses"},
        {"PPUW", 0, 0x80, 1, "the highest bit"},
        {"PPUW", 0, 0x02, 1, "a frame latched wide whose rows are not"},
        {"PPUW", 0, 0x03, 1, "the same with a wide line seen"},
    };
    for (const BadValueCase& c : cases)
        ExpectRefusedWhole(WithValue(c.id, c.offset, c.value, c.width), c.why);
    EXPECT_TRUE(Load(WithValue("PPUW", 0, 0x07, 1))) << "every flag set";
    ExpectRunsInRange("every width flag set");
}

// The saved timer periods are not used by the load, so a period of 0 refuses nothing: the
// sound RAM goes live with the rest.
TEST_F(HostileState, SoundChunkWithATimerPeriodOfZeroLoadsWhole) {
    const ChunkView* sound = FindChunk(chunks, "SPCF");
    ASSERT_NE(sound, nullptr);
    std::vector<uint8_t> bytes = good;
    for (uint32_t timer = 0; timer < 3; ++timer)
        std::memset(bytes.data() + sound->at + 0xE0 + 4 * timer, 0, 4);
    std::vector<uint8_t> saved_ram(console().SpcRam(), console().SpcRam() + SpcRamBytes);
    std::memset(console().SpcRam(), 0xA7, SpcRamBytes);
    Scribble();
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(console().Wram()[0], 0x55) << "the main CPU's side loaded";
    EXPECT_EQ(std::memcmp(console().SpcRam(), bytes.data() + sound->at + 0x100, 0x100), 0)
        << "and the sound RAM beside it";
    ExpectRunsInRange("timer periods of 0");
}

TEST_F(HostileState, PlausibleValuesStillLoad) {
    auto bytes = WithValue("INST", latch::VblankStartLine, 240, 4);
    bytes[FindChunk(chunks, "SREG")->at + reg::VCounter] = 200;
    bytes[FindChunk(chunks, "SREG")->at + reg::VCounter + 1] = 0;
    EXPECT_TRUE(Load(bytes));
    EXPECT_EQ(console().VblankStartLine(), 240u);
    EXPECT_EQ(console().VCounter(), 200);
    ExpectRunsInRange("V-blank at 240, line 200");
}

TEST_F(HostileState, ChunksOfAnySizeOrIdAreIgnored) {
    std::vector<uint8_t> bytes;
    auto append = [&bytes](const char* id, uint32_t size, uint8_t fill) {
        bytes.insert(bytes.end(), id, id + 4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(size >> (8 * i)));
        bytes.insert(bytes.end(), size, fill);
    };
    append("WRAM", 1000, 0x01);        // wrong size
    append("VRAM", 65535, 0x02);       // one short
    append("OAM ", 545, 0x03);         // one long
    append("\x01\x02\x03\x04", 17, 0); // no block asks for it
    append("EXCP", 32, 0x04);          // a plain board keeps no state
    append("SPCP", 0, 0);              // empty
    std::memset(console().Wram(), 0x66, WramBytes);
    std::memset(console().Vram(), 0x66, VramBytes);
    std::memset(console().Oam(), 0x66, OamBytes);
    Snapshot before = Take();
    EXPECT_TRUE(Load(bytes)) << "a stream of whole chunks, none of them refused";
    // Without the scheduler's chunk the stream is a state of an earlier build.
    before.timing = MovedOnByAnEarlierBuildsLoad(before.timing);
    ExpectUnchanged(before, "no chunk the machine knows at its size");
    ExpectRunsInRange("unknown chunks");
}

TEST_F(HostileState, GarbageEverywhereLoadsWholeOrNotAtAll) {
    // Every chunk of the right size, filled with one byte value: the checked chunks refuse
    // what they must, the memories take anything.
    const uint8_t fills[] = {0x00, 0x7F, 0x80, 0xFF};
    for (uint8_t fill : fills) {
        std::vector<uint8_t> bytes = good;
        for (const ChunkView& c : chunks)
            std::memset(bytes.data() + c.at, fill, c.size);
        ExpectWholeOrNothing(bytes, "every chunk filled with " + std::to_string(fill));
    }
}

} // namespace
} // namespace vorlan::core
