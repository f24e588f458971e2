// Runs every case of the public single-instruction 65C816 vectors through the main CPU on a flat
// 16 MiB memory map: final registers and memory must match, and the instruction's master clocks
// must follow the cost model (6 per internal cycle, the page's cost per bus cycle). The folder is
// VORLAN_CPU_VECTORS when set, so that larger sets of the same format can be run.
#include "tests/core/cpu/flat_cpu_fixture.h"
#include "tests/core/cpu/vector_cases.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace vorlan::core {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// The clocks the cost model gives the vector's bus cycles on this map: a cycle with neither VDA
// nor VPA is an internal operation of 6 master clocks, every other one an access of one byte.
uint32_t ModelClocks(const json& cycles) {
    uint32_t clocks = 0;
    for (const json& cycle : cycles) {
        const std::string flags = cycle.at(2).get<std::string>();
        const bool internal = flags.size() >= 2 && flags[0] == '-' && flags[1] == '-';
        clocks += internal ? 6 : FlatCpuFixture::PageClocks;
    }
    return clocks;
}

std::string Hex(uint32_t v) {
    std::ostringstream s;
    s << std::hex << std::uppercase << v;
    return s.str();
}

std::string Describe(const CpuRegisterValues& r) {
    std::ostringstream s;
    s << std::hex << std::uppercase << "pc=" << r.pbr + 0 << ":" << r.pc << " a=" << r.a
      << " x=" << r.x << " y=" << r.y << " s=" << r.s << " d=" << r.d << " dbr=" << r.dbr + 0
      << " p=" << r.p + 0 << " e=" << r.e + 0;
    return s.str();
}

// What a case is about, as far as the deviations below need it.
struct CaseFacts {
    uint8_t opcode;
    const VectorState& initial;
    const VectorState& expected;
};

// Where the vectors' model and this core's design differ on purpose. A case a deviation applies
// to is checked against the design's result (adjust).
struct Deviation {
    const char* why;
    bool (*applies)(const CaseFacts&);
    void (*adjust)(const CaseFacts&, VectorState&);
};

// The stack wraps at 16 bits in emulation mode too: a push at S = $0100 leaves S at $00FF, where
// the vectors' model holds S in page 1.
uint16_t DesignedStack(const CaseFacts& f) {
    const int8_t moved = static_cast<int8_t>((f.expected.regs.s - f.initial.regs.s) & 0xFF);
    return static_cast<uint16_t>(f.initial.regs.s + moved);
}

// Opcodes that push or pull: pushes, pulls, calls, returns, BRK and COP.
bool UsesStack(uint8_t opcode) {
    constexpr uint8_t StackOpcodes[] = {0x00, 0x02, 0x08, 0x0B, 0x20, 0x22, 0x28, 0x2B,
                                        0x40, 0x48, 0x4B, 0x5A, 0x60, 0x62, 0x68, 0x6B,
                                        0x7A, 0x8B, 0xAB, 0xD4, 0xDA, 0xF4, 0xFA, 0xFC};
    return std::find(std::begin(StackOpcodes), std::end(StackOpcodes), opcode) !=
           std::end(StackOpcodes);
}

const Deviation Deviations[] = {
    {"emulation-mode stack leaves page 1 (S wraps at 16 bits in both modes)",
     [](const CaseFacts& f) {
         return UsesStack(f.opcode) && f.initial.regs.e && f.expected.regs.e &&
                (DesignedStack(f) >> 8) != 0x01;
     },
     [](const CaseFacts& f, VectorState& want) { want.regs.s = DesignedStack(f); }},
};

// Cases of the full vector files beyond the shared first hundred that once failed here, in the
// files' own format: an 8-bit immediate operand of an opcode at $xx:FFFF comes from $xx:0000.
constexpr const char* OwnCases = R"([
  {"name": "a0 e 843",
   "initial": {"pc": 65535, "s": 48813, "p": 184, "a": 13348, "x": 145, "y": 16, "dbr": 54,
               "d": 41271, "pbr": 235, "e": 1, "ram": [[15400960, 148], [15466495, 160]]},
   "final": {"pc": 1, "s": 429, "p": 184, "a": 13348, "x": 145, "y": 148, "dbr": 54,
             "d": 41271, "pbr": 235, "e": 1, "ram": [[15400960, 148], [15466495, 160]]},
   "cycles": [[15466495, 160, "dp-remx-"], [15400960, 148, "-p-remx-"]]},
  {"name": "e0 e 4720",
   "initial": {"pc": 65535, "s": 62700, "p": 123, "a": 43856, "x": 109, "y": 104, "dbr": 238,
               "d": 38146, "pbr": 135, "e": 1, "ram": [[8847360, 218], [8912895, 224]]},
   "final": {"pc": 1, "s": 492, "p": 248, "a": 43856, "x": 109, "y": 104, "dbr": 238,
             "d": 38146, "pbr": 135, "e": 1, "ram": [[8847360, 218], [8912895, 224]]},
   "cycles": [[8912895, 224, "dp-remx-"], [8847360, 218, "-p-remx-"]]}
])";

class CpuVectors : public FlatCpuFixture {};

TEST_F(CpuVectors, EveryCaseMatchesRegistersMemoryAndCost) {
    const fs::path folder = VectorFolder();
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".json")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no vector files in " << folder;

    std::vector<std::pair<std::string, json>> sets;
    sets.emplace_back("own cases", json::parse(OwnCases));
    for (const fs::path& file : files) {
        std::ifstream in(file);
        sets.emplace_back(file.filename().string(), json::parse(in));
    }

    uint64_t cases = 0;
    uint64_t deviation_cases[std::size(Deviations)] = {};
    for (const auto& [set_name, all] : sets) {
        uint32_t reported = 0;
        auto report = [&](const std::string& text) {
            ADD_FAILURE() << set_name << " " << text;
            ++reported;
        };
        for (const json& c : all) {
            if (reported >= 8)
                break; // enough to show what is wrong with this opcode
            ++cases;
            const std::string name = c.at("name").get<std::string>();
            VectorState initial = ParseState(c.at("initial"));
            const VectorState expected = ParseState(c.at("final"));
            // The vectors' model keeps only the low byte of S in emulation mode (its S is
            // $01xx there, as XCE and TXS leave it): load S as that model holds it.
            if (initial.regs.e)
                initial.regs.s = static_cast<uint16_t>(0x0100 | (initial.regs.s & 0xFF));
            for (const auto& [address, value] : initial.ram)
                Memory()[address] = value;
            const uint32_t pc = static_cast<uint32_t>(initial.regs.pbr) << 16 | initial.regs.pc;
            const CaseFacts facts{Memory()[pc], initial, expected};
            VectorState designed = expected;
            for (uint32_t k = 0; k < std::size(Deviations); ++k) {
                if (!Deviations[k].applies(facts))
                    continue;
                ++deviation_cases[k];
                Deviations[k].adjust(facts, designed);
            }
            Cpu().SetRegisters(initial.regs);
            MainCpu::Step();
            const uint32_t clocks = MainCpu::TakeRunningClocks();

            const CpuRegisterValues got = Cpu().Registers();
            const CpuRegisterValues& want = designed.regs;
            const bool regs_match = got.a == want.a && got.p == want.p && got.x == want.x &&
                                    got.y == want.y && got.s == want.s && got.d == want.d &&
                                    got.pc == want.pc && got.dbr == want.dbr &&
                                    got.pbr == want.pbr && got.e == want.e;
            if (!regs_match)
                report(name + ": registers " + Describe(got) + ", expected " + Describe(want));
            for (const auto& [address, value] : expected.ram) {
                if (Memory()[address] != value)
                    report(name + ": byte at " + Hex(address) + " is " + Hex(Memory()[address]) +
                           ", expected " + Hex(value));
            }
            const uint32_t model = ModelClocks(c.at("cycles"));
            if (clocks != model)
                report(name + ": " + std::to_string(clocks) + " master clocks, the cycles give " +
                       std::to_string(model));
            for (const auto& [address, value] : initial.ram)
                Memory()[address] = 0;
            for (const auto& [address, value] : expected.ram)
                Memory()[address] = 0;
        }
        // Every byte the vectors name was cleared again: anything left is a stray write.
        uint8_t* mem = Memory();
        const auto stray =
            std::find_if(mem, mem + FlatCpuFixture::MemoryBytes, [](uint8_t b) { return b != 0; });
        if (stray != mem + FlatCpuFixture::MemoryBytes) {
            ADD_FAILURE() << set_name << ": stray write at "
                          << Hex(static_cast<uint32_t>(stray - mem));
            std::fill(mem, mem + FlatCpuFixture::MemoryBytes, 0);
        }
    }
    std::cout << "[          ] " << cases << " vector cases in " << files.size()
              << " files and our own table\n";
    for (uint32_t k = 0; k < std::size(Deviations); ++k)
        std::cout << "[          ] " << deviation_cases[k] << " by design: " << Deviations[k].why
                  << "\n";
}

} // namespace
} // namespace vorlan::core
