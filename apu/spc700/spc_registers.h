// The SPC700 register file and the way its status byte is kept: N and Z live as the last
// result byte and are folded into PSW only when the whole byte is needed.
#pragma once

#include <array>
#include <cstdint>

namespace vorlan::apu {

constexpr uint8_t PswN = 0x80; // sign
constexpr uint8_t PswV = 0x40; // overflow
constexpr uint8_t PswP = 0x20; // direct page at $0100
constexpr uint8_t PswB = 0x10; // break
constexpr uint8_t PswH = 0x08; // half carry
constexpr uint8_t PswI = 0x04; // interrupt enable (no source on this chip)
constexpr uint8_t PswZ = 0x02; // zero
constexpr uint8_t PswC = 0x01; // carry

struct SpcRegisters {
    uint8_t a = 0;
    uint8_t x = 0;
    uint8_t y = 0;
    uint8_t sp = 0xFF;
    uint8_t psw = 0; // N and Z are stale here while instructions run: see nz
    uint8_t nz = 1;  // last result: Z when 0, N when bit 7 is set
    uint16_t pc = 0;
    uint32_t dp_base = 0; // 0x100 while P is set
};

// The N and Z bits a result byte stands for.
constexpr std::array<uint8_t, 256> MakeFoldTable() {
    std::array<uint8_t, 256> table{};
    for (uint32_t v = 0; v < 256; ++v)
        table[v] = static_cast<uint8_t>((v == 0 ? PswZ : 0) | (v & PswN));
    return table;
}
inline constexpr std::array<uint8_t, 256> FoldTable = MakeFoldTable();

// The whole status byte, N and Z folded in from the last result.
constexpr uint8_t PackedPsw(const SpcRegisters& r) {
    return static_cast<uint8_t>((r.psw & ~(PswN | PswZ)) | FoldTable[r.nz]);
}

// Folds N and Z into the live PSW byte (before it is pushed, tested or saved).
constexpr void FoldPsw(SpcRegisters& r) {
    r.psw = PackedPsw(r);
}

// Replaces PSW as a whole and re-derives what is kept outside it.
constexpr void SetPsw(SpcRegisters& r, uint8_t psw) {
    r.psw = psw;
    r.nz = (psw & PswZ) ? 0 : ((psw & PswN) ? 0x80 : 1);
    r.dp_base = (psw & PswP) ? 0x100 : 0;
}

// The result byte of a 16-bit value: zero only when all 16 bits are, sign from bit 15.
constexpr uint8_t WordResult(uint32_t value) {
    value &= 0xFFFF;
    return static_cast<uint8_t>((value >> 8) | (value != 0 ? 1 : 0));
}

} // namespace vorlan::apu
