// The boot program in high-level form. The boot area holds only STOP opcodes; each STOP
// executed there stands for one instruction of the console's boot ROM (the clearing loop as a
// single step), keyed by the PC after the fetch, with that instruction's port traffic and
// cost. The registers, RAM $0000-$0001 and the ports carry all progress, as on the console.
#include "apu/spc700/spc_core.h"

#include <cstring>

namespace vorlan::apu {
namespace {
constexpr uint32_t Clocks(uint32_t cycles) {
    return cycles * 21;
}
} // namespace

uint32_t SpcCore::RunIplBoot() {
    SpcRegisters& r = m_regs;
    // A branch step: 4 cycles when taken, 2 when not.
    auto branch = [&r](bool taken, uint16_t target, uint16_t next) {
        r.pc = taken ? target : next;
        return taken ? Clocks(4) : Clocks(2);
    };
    const uint16_t pc = r.pc;
    if (pc >= 0xFFC2 && pc <= 0xFFCA) { // mov $F4,#$AA
        WriteMemory(0xF4, 0xAA);
        r.pc = 0xFFCC;
        return Clocks(5);
    }
    switch (pc) {
    case 0xFFC1: // mov x,#$EF; mov sp,x; clear $00-$EF
        r.sp = 0xEF;
        r.a = 0;
        r.x = 0;
        std::memset(m_ram, 0, 0xF0);
        r.pc = 0xFFC2;
        return Clocks(2394);
    case 0xFFCD: // mov $F5,#$BB
        WriteMemory(0xF5, 0xBB);
        r.pc = 0xFFCF;
        return Clocks(5);
    case 0xFFD0: // cmp $F4,#$CC: wait for the main CPU's go
        r.nz = static_cast<uint8_t>(ReadMemory(0xF4) - 0xCC);
        r.pc = 0xFFD2;
        return Clocks(5);
    case 0xFFD3: // bne $FFCF
        FoldPsw(r);
        return branch((r.psw & PswZ) == 0, 0xFFCF, 0xFFD4);
    case 0xFFD5: // bra $FFEF
        r.pc = 0xFFEF;
        return Clocks(4);
    case 0xFFD7: // mov y,$F4
        r.y = ReadMemory(0xF4);
        r.pc = 0xFFD8;
        return Clocks(3);
    case 0xFFD9: // bne $FFD6: wait for index 0
        return branch(r.y != 0, 0xFFD6, 0xFFDA);
    case 0xFFDB: // cmp y,$F4
        r.nz = static_cast<uint8_t>(r.y - ReadMemory(0xF4));
        r.pc = 0xFFDC;
        return Clocks(3);
    case 0xFFDD: // bne $FFE9
        FoldPsw(r);
        return branch((r.psw & PswZ) == 0, 0xFFE9, 0xFFDE);
    case 0xFFDF: // mov a,$F5
        r.a = ReadMemory(0xF5);
        r.pc = 0xFFE0;
        return Clocks(3);
    case 0xFFE1: // mov $F4,y: echo the index
        WriteMemory(0xF4, r.y);
        r.pc = 0xFFE2;
        return Clocks(4);
    case 0xFFE3: { // mov [$00]+y,a
        const uint16_t destination = static_cast<uint16_t>((m_ram[0] | (m_ram[1] << 8)) + r.y);
        WriteMemory(destination, r.a);
        r.pc = 0xFFE4;
        return Clocks(7);
    }
    case 0xFFE5: // inc y
        r.y = static_cast<uint8_t>(r.y + 1);
        return Clocks(2);
    case 0xFFE6: // bne $FFDA
        return branch(r.y != 0, 0xFFDA, 0xFFE7);
    case 0xFFE8: // inc $01
        r.nz = static_cast<uint8_t>(m_ram[1] + 1);
        WriteMemory(0x01, r.nz);
        r.pc = 0xFFE9;
        return Clocks(4);
    case 0xFFEA: // bpl $FFDA
        FoldPsw(r);
        return branch((r.psw & PswN) == 0, 0xFFDA, 0xFFEB);
    case 0xFFEC: // cmp y,$F4
        r.nz = static_cast<uint8_t>(r.y - ReadMemory(0xF4));
        r.pc = 0xFFED;
        return Clocks(3);
    case 0xFFEE: // bpl $FFDA
        FoldPsw(r);
        return branch((r.psw & PswN) == 0, 0xFFDA, 0xFFEF);
    case 0xFFF0: // movw ya,$F6: the destination (or the start address)
        r.a = ReadMemory(0xF6);
        r.y = ReadMemory(0xF7);
        r.pc = 0xFFF1;
        return Clocks(5);
    case 0xFFF2: // movw $00,ya
        WriteMemory(0x00, r.a);
        WriteMemory(0x01, r.y);
        r.pc = 0xFFF3;
        return Clocks(4);
    case 0xFFF4: // movw ya,$F4: the command and its index
        r.a = ReadMemory(0xF4);
        r.y = ReadMemory(0xF5);
        r.pc = 0xFFF5;
        return Clocks(5);
    case 0xFFF6: // mov $F4,a
        WriteMemory(0xF4, r.a);
        r.pc = 0xFFF7;
        return Clocks(4);
    case 0xFFF8: // mov a,y
        r.a = r.y;
        return Clocks(2);
    case 0xFFF9: // mov x,a
        r.x = r.a;
        r.nz = r.a;
        return Clocks(2);
    case 0xFFFA: // bne $FFD6: a non-zero command starts a transfer
        return branch(r.x != 0, 0xFFD6, 0xFFFB);
    case 0xFFFC: { // jmp [$0000+x]
        const uint8_t high = ReadMemory(static_cast<uint16_t>(r.x + 1));
        const uint8_t low = ReadMemory(r.x);
        r.pc = static_cast<uint16_t>(low | (high << 8));
        return Clocks(6);
    }
    default: // a STOP inside a multi-byte boot instruction, or outside the boot area
        return 0;
    }
}

} // namespace vorlan::apu
