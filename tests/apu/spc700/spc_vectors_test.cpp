// Runs every published single-instruction case for the 256 opcodes on a flat 64 KiB memory.
// Registers, PSW and memory must match, and the cost must match the cycle count, except
// where this core's instruction model deliberately differs from the model the vectors come
// from: each such difference is one row of ModelDifferences, with the fields it excuses.
#include "tests/apu/spc700/flat_spc.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vorlan::apu {
namespace {

// A case names just the bytes it needs of the 64 KiB. InitialRam reads an unlisted address as 0,
// and RunCase clears the listed ones afterwards so that memory agrees with that for the next case.
struct RamByte {
    uint16_t address;
    uint8_t value;
};

// Serves for the state before and the state after the instruction. The PSW is the packed byte of
// the vectors; RunCase converts it with SetPsw on the way in and PackedPsw on the way out.
struct CpuState {
    uint16_t pc = 0;
    uint8_t a = 0, x = 0, y = 0, sp = 0, psw = 0;
    std::vector<RamByte> ram;
};

struct VectorCase {
    std::string name;
    uint8_t opcode = 0;
    CpuState initial;
    CpuState final;
    uint32_t cycles = 0;
};

// Fields a rule may excuse.
enum Field : uint32_t {
    // Each field is its own bit, so the rows that apply to one case can be ORed together. PSW has
    // no bit here because it is excused flag by flag through skip_psw.
    FieldA = 1,
    FieldX = 2,
    FieldY = 4,
    FieldSp = 8,
    FieldPc = 16,
    FieldRam = 32,
    FieldCycles = 64,
};

bool IsOneOf(uint8_t opcode, std::initializer_list<uint8_t> list) {
    for (uint8_t o : list) {
        if (o == opcode)
            return true;
    }
    return false;
}

// Searches the case's list and not cpu.ram, so rules can look at an operand before anything is
// loaded.
uint8_t InitialRam(const VectorCase& c, uint16_t address) {
    for (const RamByte& b : c.initial.ram) {
        if (b.address == address)
            return b.value;
    }
    return 0;
}

// A zero byte has bit 7 clear, so one 8-bit result cannot give both flags; the pair comes from a
// PSW set as a whole, as an initial state does.
bool HasNandZ(uint8_t psw) {
    return (psw & (PswN | PswZ)) == (PswN | PswZ);
}

// The direct-page offset byte of an instruction whose first operand is it.
uint8_t FirstOperand(const VectorCase& c) {
    // The cast wraps the address: with the opcode at $FFFF the operand is read from $0000.
    return InitialRam(c, static_cast<uint16_t>(c.initial.pc + 1));
}

struct ModelDifference {
    // Sees the vector alone and not what the core did, so a row cannot excuse a case because its
    // result came out wrong.
    bool (*applies)(const VectorCase& c);
    uint32_t skip_fields;
    // Flags left out of the comparison with the vector; the other flags of the same case must
    // still match.
    uint8_t skip_psw;
    // Checked apart from skip_psw, so a flag can be excused from matching the vector and still be
    // held at 0.
    uint8_t must_be_clear; // PSW bits this core must leave clear in these cases
    const char* why;
};

// Several rows may apply to one case and their excuses add up. PUSH PSW with N and Z set meets the
// first row, which drops N, and the second, which drops RAM. A row's position is also its index in
// override_hits.
const ModelDifference ModelDifferences[] = {
    {[](const VectorCase& c) { return HasNandZ(c.final.psw); }, 0, PswN, 0,
     "N and Z live in one result byte, which cannot hold both: a PSW with both set keeps Z"},
    {[](const VectorCase& c) { return c.opcode == 0x0D && HasNandZ(c.initial.psw); }, FieldRam, 0,
     0, "PUSH PSW pushes the folded byte, in which Z won over N"},
    {[](const VectorCase& c) {
         // Whether the branch is taken decides both the next PC and the cost, so the two are
         // excused together. With N and Z set, the vectors take BMI while this core sees N clear
         // and falls through.
         return IsOneOf(c.opcode, {0x10, 0x30}) && HasNandZ(c.initial.psw);
     },
     FieldPc | FieldCycles, 0, 0, "BPL/BMI test the result byte, which kept Z and not N"},
    {[](const VectorCase& c) { return c.opcode == 0x9E; }, 0, PswH, 0, "DIV leaves H alone"},
    {[](const VectorCase& c) {
         // Y is the high byte of the dividend: Y=$02 and A=$00 make 512.
         const uint32_t ya = c.initial.a | (c.initial.y << 8);
         // X of 0 is tested first, so the rule itself does not divide by zero. With X=1, a YA of
         // 511 is still compared in full and 512 is excused.
         return c.opcode == 0x9E && (c.initial.x == 0 || ya / c.initial.x > 511);
     },
     FieldA | FieldY, PswN | PswZ, 0,
     "DIV keeps the low byte of a quotient past 511 and the true remainder; the vectors model "
     "the chip's overflowing divider"},
    {[](const VectorCase& c) { return c.opcode == 0xCF && c.final.y == 0 && c.final.a != 0; }, 0,
     PswZ, 0, "MUL's Z follows the 16-bit rule (all of YA zero), not Y alone"},
    {[](const VectorCase& c) { return c.opcode == 0x0F; }, FieldPc | FieldSp | FieldRam,
     PswB | PswI, 0, "BRK only spends its 8 cycles: nothing serves a break on this chip"},
    {[](const VectorCase& c) {
         // The sum is cut to 8 bits because the index wraps inside the page: operand $F0 with
         // X=$0F gives $FF and matches, while X=$10 gives $00 and does not.
         const bool dp_x_pointer =
             IsOneOf(c.opcode, {0x07, 0x27, 0x47, 0x67, 0x87, 0xA7, 0xC7, 0xE7}) &&
             static_cast<uint8_t>(FirstOperand(c) + c.initial.x) == 0xFF;
         // These take their address from the operand alone, so X plays no part. The high byte read
         // differs, and with it the result and its flags, hence the whole PSW is excused.
         const bool dp_word = IsOneOf(c.opcode, {0x17, 0x37, 0x57, 0x77, 0x97, 0xB7, 0xD7, 0xF7,
                                                 0x1A, 0x3A, 0x5A, 0x7A, 0x9A, 0xBA, 0xDA}) &&
                              FirstOperand(c) == 0xFF;
         return dp_x_pointer || dp_word;
     },
     FieldA | FieldY | FieldRam, 0xFF, 0,
     "a pointer or word at $FF of a direct page takes its high byte from the next page"},
    {[](const VectorCase& c) { return c.opcode == 0xDA; }, FieldCycles, 0, 0,
     "MOVW dp,YA costs 4 cycles here"},
    {[](const VectorCase& c) {
         return IsOneOf(c.opcode, {0xEF, 0xFF});
     },
     FieldCycles, 0, 0,
     "SLEEP costs 3 cycles and does not halt; STOP outside the boot area costs nothing"},
};

// VORLAN_SPC_VECTORS when set; otherwise the copy in tests/data/vectors/, which the build
// unpacks.
std::string VectorFolder() {
    if (const char* folder = std::getenv("VORLAN_SPC_VECTORS"))
        return folder;
    // The two literals are joined at compile time, so VORLAN_VECTOR_DIR must be defined as a
    // quoted string.
    return VORLAN_VECTOR_DIR "/spc700";
}

// A missing key or a value of the wrong type throws, and LoadCases does not catch it; only an
// unreadable file or bad JSON comes back as an error text.
CpuState ParseState(const nlohmann::json& j) {
    CpuState s;
    s.pc = j.at("pc").get<uint16_t>();
    s.a = j.at("a").get<uint8_t>();
    s.x = j.at("x").get<uint8_t>();
    s.y = j.at("y").get<uint8_t>();
    s.sp = j.at("sp").get<uint8_t>();
    s.psw = j.at("psw").get<uint8_t>();
    for (const auto& b : j.at("ram"))
        s.ram.push_back({b.at(0).get<uint16_t>(), b.at(1).get<uint8_t>()});
    return s;
}

bool LoadCases(uint32_t opcode, std::vector<VectorCase>& cases, std::string& error) {
    char file[16];
    // Two lower-case hex digits with a leading zero: opcode 13 asks for /0d.json.
    std::snprintf(file, sizeof file, "/%02x.json", opcode);
    const std::string path = VectorFolder() + file;
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    // The last argument turns exceptions off, so malformed text gives a discarded value, which the
    // next line tests.
    const nlohmann::json all = nlohmann::json::parse(in, nullptr, false);
    if (all.is_discarded() || !all.is_array()) {
        error = "not a JSON array: " + path;
        return false;
    }
    for (const auto& j : all) {
        VectorCase c;
        c.name = j.at("name").get<std::string>();
        c.opcode = static_cast<uint8_t>(opcode);
        c.initial = ParseState(j.at("initial"));
        c.final = ParseState(j.at("final"));
        // The vectors list one entry per bus cycle; only their number is used.
        c.cycles = static_cast<uint32_t>(j.at("cycles").size());
        cases.push_back(std::move(c));
    }
    return true;
}

struct Outcome {
    std::vector<std::string> mismatches;
};

// Both numbers are printed in hex, cycle counts too: a cost of 10 reads as 0A.
void Compare(const char* what, uint32_t got, uint32_t want, Outcome& out) {
    if (got == want)
        return;
    char text[96];
    std::snprintf(text, sizeof text, "%s %02X, want %02X", what, got, want);
    out.mismatches.push_back(text);
}

// Gathers the excuses, loads the state, runs one instruction and compares. The memory must be zero
// on entry outside the case's own bytes, which the clearing at the end keeps true for the next
// call.
Outcome RunCase(test::FlatSpc& cpu, const VectorCase& c, std::vector<uint32_t>& override_hits) {
    uint32_t skip = 0;
    uint8_t skip_psw = 0;
    uint8_t must_be_clear = 0;
    for (size_t i = 0; i < std::size(ModelDifferences); ++i) {
        if (!ModelDifferences[i].applies(c))
            continue;
        ++override_hits[i];
        skip |= ModelDifferences[i].skip_fields;
        skip_psw |= ModelDifferences[i].skip_psw;
        must_be_clear |= ModelDifferences[i].must_be_clear;
    }

    for (const RamByte& b : c.initial.ram)
        cpu.ram[b.address] = b.value;
    // Starts from fresh registers so that state the vectors do not list cannot carry over from the
    // previous case.
    cpu.regs = SpcRegisters{};
    cpu.regs.pc = c.initial.pc;
    cpu.regs.a = c.initial.a;
    cpu.regs.x = c.initial.x;
    cpu.regs.y = c.initial.y;
    cpu.regs.sp = c.initial.sp;
    SetPsw(cpu.regs, c.initial.psw);

    // The cost is in clocks, not cycles; it is divided by CycleClocks below.
    const uint32_t cost = cpu.Step();

    Outcome out;
    const SpcRegisters& r = cpu.regs;
    if (!(skip & FieldA))
        Compare("A", r.a, c.final.a, out);
    if (!(skip & FieldX))
        Compare("X", r.x, c.final.x, out);
    if (!(skip & FieldY))
        Compare("Y", r.y, c.final.y, out);
    if (!(skip & FieldSp))
        Compare("SP", r.sp, c.final.sp, out);
    if (!(skip & FieldPc))
        Compare("PC", r.pc, c.final.pc, out);
    const uint8_t psw = PackedPsw(r);
    // The same mask goes on both sides, so an excused flag reads 0 in each and cannot differ.
    Compare("PSW", psw & ~skip_psw, c.final.psw & ~skip_psw, out);
    Compare("PSW bits that must be clear", psw & must_be_clear, 0, out);
    if (!(skip & FieldRam)) {
        for (const RamByte& b : c.final.ram) {
            char what[32];
            std::snprintf(what, sizeof what, "RAM[%04X]", b.address);
            Compare(what, cpu.ram[b.address], b.value, out);
        }
    }
    if (!(skip & FieldCycles)) {
        // Tested before the division, which would drop the remainder and let a cost of a fraction
        // too much pass.
        if (cost % spc::CycleClocks != 0)
            out.mismatches.push_back("cost is not whole cycles");
        Compare("cycles", cost / spc::CycleClocks, c.cycles, out);
    }

    // Both lists are cleared, since an instruction may write to an address the initial state does
    // not name. This spares zeroing 64 KiB for each case.
    for (const RamByte& b : c.initial.ram)
        cpu.ram[b.address] = 0;
    for (const RamByte& b : c.final.ram)
        cpu.ram[b.address] = 0;
    return out;
}

TEST(SpcVectors, EveryOpcodeMatchesThePublishedCases) {
    auto cpu = std::make_unique<test::FlatSpc>();
    std::vector<uint32_t> override_hits(std::size(ModelDifferences), 0);
    uint32_t total = 0;
    uint32_t failed = 0;
    for (uint32_t opcode = 0; opcode < 256; ++opcode) {
        std::vector<VectorCase> cases;
        std::string error;
        // A missing or broken file ends the whole test here, whereas a failed case below is
        // reported and the run goes on.
        ASSERT_TRUE(LoadCases(opcode, cases, error)) << error;
        ASSERT_FALSE(cases.empty()) << "no cases for opcode " << opcode;
        for (const VectorCase& c : cases) {
            ++total;
            const Outcome out = RunCase(*cpu, c, override_hits);
            if (out.mismatches.empty())
                continue;
            ++failed;
            std::string all;
            for (const std::string& m : out.mismatches)
                all += "\n  " + m;
            ADD_FAILURE() << "case " << c.name << ":" << all;
        }
    }
    EXPECT_EQ(failed, 0u) << "of " << total << " cases";
    // Printed on success as well, so a row that no longer matches any case shows as 0. A case can
    // count under several rows.
    for (size_t i = 0; i < std::size(ModelDifferences); ++i)
        std::printf("  %5u cases: %s\n", override_hits[i], ModelDifferences[i].why);
}

} // namespace
} // namespace vorlan::apu
