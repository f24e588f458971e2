// The SA-1's 65C816: the public vectors against the main CPU on the same flat memory (same
// registers and bytes, clocks less 4 for each internal cycle), a table of costs on pages of
// different costs, and the fetch over the board with its read order.
#include "coprocessors/sa1/sa1_cpu.h"
#include "tests/core/cpu/flat_cpu_fixture.h"
#include "tests/core/cpu/vector_cases.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vorlan::coprocessors {
namespace {
using core::CpuRegisterValues;
using nlohmann::json;

// Two kinds of check run here. One steps both cores from the same registers and bytes, one after
// the other, and compares what each leaves behind; the other steps the SA-1 core alone on
// hand-made programs whose clocks and next address are worked out beforehand. The SA-1 core's bus
// hooks, registers and clock count are reached as statics, so both fixtures clear the hooks and
// lay the page map before creating a core. A measurement sets the registers or resets, steps, then
// takes the clocks gathered since the last take.
constexpr uint32_t FlatClocks = core::FlatCpuFixture::PageClocks;

// Adding 0 promotes the byte-sized fields to int; otherwise the stream would print them as
// characters.
std::string Describe(const CpuRegisterValues& r) {
    std::ostringstream s;
    s << std::hex << std::uppercase << "pc=" << r.pbr + 0 << ":" << r.pc << " a=" << r.a
      << " x=" << r.x << " y=" << r.y << " s=" << r.s << " d=" << r.d << " dbr=" << r.dbr + 0
      << " p=" << r.p + 0 << " e=" << r.e + 0;
    return s.str();
}

bool SameRegisters(const CpuRegisterValues& a, const CpuRegisterValues& b) {
    return a.a == b.a && a.x == b.x && a.y == b.y && a.s == b.s && a.d == b.d && a.pc == b.pc &&
           a.dbr == b.dbr && a.pbr == b.pbr && a.p == b.p && a.e == b.e;
}

// The main CPU's flat machine, with the SA-1's page map laid over the same memory.
class Sa1CpuVectors : public core::FlatCpuFixture {
protected:
    void SetUp() override {
        FlatCpuFixture::SetUp();
        Sa1Bus::hooks = Sa1BusHooks{};
        for (uint32_t page = 0; page < Sa1PageCount; ++page) {
            // Pages are 4 KB, sixteen to a bank, and the pointer given is the start of the bank,
            // not of the page. Page $012 gives 1 << 16, so address $01:2345 is found at offset
            // $2345 from there.
            uint8_t* base = Memory() + ((page >> 4) << 16);
            Sa1PageMap::SetPage(page, base, Sa1MemoryPage, base, Sa1MemoryPage, FlatClocks);
        }
        m_sa1 = std::make_unique<Sa1Cpu>(&m_vectors);
    }
    void TearDown() override {
        // The core holds a pointer to m_vectors and runs on the fixture's memory, so it goes
        // first.
        m_sa1.reset();
        FlatCpuFixture::TearDown();
    }
    Sa1Vectors m_vectors;
    std::unique_ptr<Sa1Cpu> m_sa1;
};

TEST_F(Sa1CpuVectors, EveryCaseMatchesTheMainCpuWithTwoClocksAnInternalCycle) {
    const std::filesystem::path folder = core::VectorFolder();
    // A missing folder stops the test here, so that it can't pass without having compared
    // anything.
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".json")
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes failures come out in the same order on each
    // run.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    uint64_t cases = 0;
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file);
        const json all = json::parse(in);
        // Counts failing cases, not messages, and starts again for each file. After eight, the
        // rest of that file is skipped.
        uint32_t reported = 0;
        for (const json& c : all) {
            if (reported >= 8)
                break;
            ++cases;
            const std::string name =
                file.filename().string() + " " + c.at("name").get<std::string>();
            core::VectorState initial = core::ParseState(c.at("initial"));
            // Only the addresses in the final state are used. The result is judged against the
            // main CPU's run, not against the registers or values given here.
            const core::VectorState expected = core::ParseState(c.at("final"));
            // Emulation mode keeps the stack in page 1, so a starting S of $03F2 becomes $01F2
            // before either core sees it.
            if (initial.regs.e)
                initial.regs.s = static_cast<uint16_t>(0x0100 | (initial.regs.s & 0xFF));
            std::vector<uint32_t> touched;
            for (const auto& [address, value] : initial.ram)
                touched.push_back(address);
            for (const auto& [address, value] : expected.ram)
                touched.push_back(address);
            // Both cores write to the same memory, so this runs before each of them. Zeroing comes
            // first: an address listed only in the final state must start at 0, not at what the
            // previous core stored.
            auto load = [&] {
                for (uint32_t address : touched)
                    Memory()[address] = 0;
                for (const auto& [address, value] : initial.ram)
                    Memory()[address] = value;
            };
            uint32_t internal = 0;
            for (const json& cycle : c.at("cycles")) {
                const std::string flags = cycle.at(2).get<std::string>();
                // A cycle whose flags begin with two dashes has no bus access and counts as
                // internal.
                internal += flags.size() >= 2 && flags[0] == '-' && flags[1] == '-' ? 1 : 0;
            }

            load();
            Cpu().SetRegisters(initial.regs);
            core::MainCpu::Step();
            const uint32_t main_clocks = core::MainCpu::TakeRunningClocks();
            const CpuRegisterValues main_regs = Cpu().Registers();
            // The main CPU's bytes must be copied now, because the next load() overwrites them. An
            // address listed twice takes one entry.
            std::map<uint32_t, uint8_t> main_bytes;
            for (uint32_t address : touched)
                main_bytes[address] = Memory()[address];

            load();
            m_sa1->SetRegisters(initial.regs);
            // Drops clocks left from earlier, so the next take holds this one instruction.
            Sa1Cpu::TakeRunningClocks();
            Sa1Cpu::Step();
            const uint32_t sa1_clocks = Sa1Cpu::TakeRunningClocks();
            const CpuRegisterValues sa1_regs = m_sa1->Registers();

            bool failed = false;
            if (!SameRegisters(sa1_regs, main_regs)) {
                ADD_FAILURE() << name << ": SA-1 " << Describe(sa1_regs) << ", main CPU "
                              << Describe(main_regs);
                failed = true;
            }
            for (const auto& [address, value] : main_bytes) {
                if (Memory()[address] != value) {
                    ADD_FAILURE() << name << ": byte " << std::hex << address << " is "
                                  << Memory()[address] + 0 << ", main CPU " << value + 0;
                    failed = true;
                }
            }
            // Fetches and data cost the same on both sides; only internal cycles differ, 2 clocks
            // against 6. A NOP takes FlatClocks + 2 here and FlatClocks + 6 there. Adding to the
            // smaller side avoids unsigned wraparound.
            if (sa1_clocks + 4 * internal != main_clocks) {
                ADD_FAILURE() << name << ": " << sa1_clocks << " clocks, main CPU " << main_clocks
                              << " with " << internal << " internal cycles";
                failed = true;
            }
            reported += failed ? 1 : 0;
            for (uint32_t address : touched)
                Memory()[address] = 0;
        }
        uint8_t* mem = Memory();
        // Each case clears its listed addresses, so a nonzero byte left now was written somewhere
        // no case listed. The sweep runs once per file, and the fill keeps one stray from being
        // reported again for the next file.
        const auto stray = std::find_if(mem, mem + MemoryBytes, [](uint8_t b) { return b != 0; });
        if (stray != mem + MemoryBytes) {
            ADD_FAILURE() << file << ": stray write at " << std::hex << (stray - mem);
            std::fill(mem, mem + MemoryBytes, 0);
        }
    }
    EXPECT_GT(cases, 1000u);
}

// Pages of their own costs: code in bank 0 page 8 at 8 a byte, data pages 1 at 6, 2 at 10.
class Sa1CpuCosts : public ::testing::Test {
protected:
    static constexpr uint32_t CodeClocks = 8;
    void SetUp() override {
        m_memory.assign(0x10000 + 4, 0);
        Sa1Bus::hooks = Sa1BusHooks{};
        // Every bank shows the same 64 KB, but the costs of 6 and 10 apply only to
        // $00:1000-$00:1FFF and $00:2000-$00:2FFF.
        for (uint32_t page = 0; page < Sa1PageCount; ++page)
            Sa1PageMap::SetPage(page, m_memory.data(), Sa1MemoryPage, m_memory.data(),
                                Sa1MemoryPage,
                                page == 1   ? 6
                                : page == 2 ? 10
                                            : CodeClocks);
        m_cpu = std::make_unique<Sa1Cpu>(&m_vectors);
    }
    std::vector<uint8_t> m_memory;
    Sa1Vectors m_vectors;
    std::unique_ptr<Sa1Cpu> m_cpu;
};

struct CostCase {
    const char* what;
    CpuRegisterValues regs;
    std::vector<uint8_t> code; // at $00:8000
    uint32_t steps;            // instructions to run
    uint32_t clocks;           // their clocks in all
    uint16_t pc_after;
};

TEST_F(Sa1CpuCosts, FollowTheMainCpusFormulasWithTwoClocksAnInternalCycle) {
    constexpr uint32_t c = CodeClocks;
    const CpuRegisterValues native{.pc = 0x8000, .p = 0, .e = 0};
    // Y is not a parameter; the block move, which needs it, gets it in the loop below.
    auto with = [&](uint8_t p, uint16_t x = 0, uint16_t d = 0, uint16_t a = 0) {
        CpuRegisterValues r = native;
        r.p = p;
        r.x = x;
        r.d = d;
        r.a = a;
        return r;
    };
    // Each sum is code bytes, then internal cycles at 2, then data at its page's cost. $10F0 + $20
    // = $1110 leaves the page and pays 2 more, while $10F5 does not; a 16-bit index or a store
    // pays regardless. ASL dp,X is 2 * 8 + 2 * 2 + 6 read + 6 written = 32.
    const CostCase cases[] = {
        {"NOP", with(core::Narrow), {0xEA}, 1, c + 2, 0x8001},
        {"XBA", with(core::Narrow), {0xEB}, 1, c + 4, 0x8001},
        {"LDA #imm, M = 0", with(core::Wide), {0xA9, 0x34, 0x12}, 1, 3 * c, 0x8003},
        // The word at $1FFF: one byte at page 1's cost, the next at page 2's.
        {"LDA $1FFF, M = 0", with(core::Wide), {0xAD, 0xFF, 0x1F}, 1, 3 * c + 6 + 10, 0x8003},
        {"LDA $1FFE, M = 0", with(core::Wide), {0xAD, 0xFE, 0x1F}, 1, 3 * c + 12, 0x8003},
        {"LDA $10F0,X crossing",
         with(core::Narrow, 0x20),
         {0xBD, 0xF0, 0x10},
         1,
         3 * c + 2 + 6,
         0x8003},
        {"LDA $10F0,X not crossing",
         with(core::Narrow, 0x05),
         {0xBD, 0xF0, 0x10},
         1,
         3 * c + 6,
         0x8003},
        {"LDA $1000,X with 16-bit X",
         with(core::WideIndex, 0x05),
         {0xBD, 0x00, 0x10},
         1,
         3 * c + 2 + 6,
         0x8003},
        {"STA $1000,X", with(core::Narrow, 0x05), {0x9D, 0x00, 0x10}, 1, 3 * c + 2 + 6, 0x8003},
        {"LDA dp with D low byte 0",
         with(core::Narrow, 0, 0x1000),
         {0xA5, 0x10},
         1,
         2 * c + 6,
         0x8002},
        {"LDA dp, direct-page penalty",
         with(core::Narrow, 0, 0x1001),
         {0xA5, 0x10},
         1,
         2 * c + 2 + 6,
         0x8002},
        {"ASL dp,X", with(core::Narrow, 0, 0x1000), {0x16, 0x10}, 1, 2 * c + 4 + 12, 0x8002},
        {"BNE taken", with(core::Narrow), {0xD0, 0x10}, 1, 2 * c + 2, 0x8012},
        {"BEQ not taken", with(core::Narrow), {0xF0, 0x10}, 1, 2 * c, 0x8002},
        {"REP", with(core::Narrow), {0xC2, 0x30}, 1, 2 * c + 2, 0x8002},
        // MVN of 3 bytes from $00:1000 to $00:2000: three executions, PC back until A wraps.
        {"MVN x3",
         with(core::Wide, 0x1000, 0, 2),
         {0x54, 0x00, 0x00},
         3,
         3 * (3 * c + 4 + 6 + 10),
         0x8003},
    };
    for (const CostCase& k : cases) {
        std::fill(m_memory.begin(), m_memory.end(), 0);
        std::copy(k.code.begin(), k.code.end(), m_memory.begin() + 0x8000);
        CpuRegisterValues regs = k.regs;
        // $54 is MVN, whose destination offset is Y. Writing to page 2 gives the 10 in its sum: 24
        // + 4 + 6 + 10 = 44 an execution, 132 for three. A goes 2, 1, 0, $FFFF, and only then does
        // PC move on to $8003.
        if (k.code[0] == 0x54)
            regs.y = 0x2000;
        m_cpu->SetRegisters(regs);
        Sa1Cpu::TakeRunningClocks();
        uint32_t clocks = 0;
        for (uint32_t s = 0; s < k.steps; ++s) {
            Sa1Cpu::Step();
            clocks += Sa1Cpu::TakeRunningClocks();
        }
        EXPECT_EQ(clocks, k.clocks) << k.what;
        EXPECT_EQ(Sa1Bus::regs.pc, k.pc_after) << k.what;
    }
}

// A board page as I-RAM: no host pointer, every read recorded.
struct RecordingBoard {
    std::vector<uint8_t> iram = std::vector<uint8_t>(0x800, 0);
    std::vector<uint32_t> reads;
    // The hook is a plain function pointer, so the board arrives as an untyped pointer. The log
    // keeps the full address, while the array is indexed by its low 11 bits: $3102 reads
    // iram[$102].
    static uint8_t Read(void* self, uint32_t address) {
        auto* b = static_cast<RecordingBoard*>(self);
        b->reads.push_back(address);
        return b->iram[address & 0x7FF];
    }
    // Writes are not logged, so the expected order below lists reads alone.
    static void Write(void* self, uint32_t address, uint8_t value) {
        static_cast<RecordingBoard*>(self)->iram[address & 0x7FF] = value;
    }
};

TEST_F(Sa1CpuCosts, AResetIntoIramRunsOverTheBoardHighWordFirst) {
    RecordingBoard board;
    Sa1Bus::hooks.board = &board;
    Sa1Bus::hooks.read = &RecordingBoard::Read;
    Sa1Bus::hooks.write = &RecordingBoard::Write;
    // Page $003 covers $3000-$3FFF. With a null pointer there is no memory to read directly, so
    // accesses go through the hooks, at 2 clocks a byte.
    Sa1PageMap::SetPage(0x003, nullptr, Sa1BoardPage, nullptr, Sa1BoardPage, 2);
    // LDA #$5A / STA $3100 / STP
    const uint8_t code[] = {0xA9, 0x5A, 0x8D, 0x00, 0x31, 0xDB};
    std::copy(std::begin(code), std::end(code), board.iram.begin() + 0x100);
    // The core was built with a pointer to m_vectors, so setting the vector now is enough,
    // provided it happens before Reset, which starts execution there.
    m_vectors.crv = 0x3100;
    m_cpu->Reset();
    EXPECT_EQ(Sa1Bus::regs.bus_fetch, 1);
    Sa1Cpu::Step();
    // Four bytes are read though LDA #$5A is two long: the word at $3102 before the word at $3100,
    // low byte first within each.
    const std::vector<uint32_t> order = {0x3102, 0x3103, 0x3100, 0x3101};
    EXPECT_EQ(board.reads, order);
    EXPECT_EQ(Sa1Bus::regs.a & 0xFF, 0x5A);
    // The charge is for the instruction's two bytes, not the four reads logged. Nothing was taken
    // after Reset, so this also requires Reset to leave no clocks behind.
    EXPECT_EQ(Sa1Cpu::TakeRunningClocks(), 2 * 2u); // the immediate form at the page's cost
    Sa1Cpu::Step();
    EXPECT_EQ(board.iram[0x100], 0x5A); // the store went to the board: the code overwrote itself
    Sa1Cpu::Step();
    // The third step reaches STP at $3105, which the store to $3100 left intact; a stopped core
    // reports itself as waiting.
    EXPECT_TRUE(m_cpu->IsWaiting());
}

} // namespace
} // namespace vorlan::coprocessors
