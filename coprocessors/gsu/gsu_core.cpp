// The GSU's run loop with its one-instruction delay slot, the SFR packing and the pixel unit.
#include "coprocessors/gsu/gsu_core.h"

#include "coprocessors/gsu/gsu_host.h"

#include <cstring>

namespace vorlan::coprocessors {
namespace {
constexpr uint16_t R14Bit = 1u << 14;
constexpr uint16_t R15Bit = 1u << 15;

// Bytes of one tile by colour depth (SCMR bits 0-1); depth 2 plots nothing.
constexpr uint32_t TileBytes[4] = {16, 32, 32, 64};
constexpr uint32_t PlaneCount[4] = {2, 4, 0, 8};
// Bitplane p of a tile row lies this far from the row's first byte.
constexpr uint32_t PlaneOffset[8] = {0, 1, 16, 17, 32, 33, 48, 49};
// Tiles a column holds by screen height (128, 160, 192 lines).
constexpr uint32_t TilesPerColumn[3] = {16, 20, 24};
} // namespace

void GsuCore::Init() {
    m_owner = nullptr;
    m_regs = GsuRegisters{};
    m_rom_pages.fill(nullptr);
    m_ram_banks.fill(nullptr);
}

void GsuCore::ClearStatus() {
    m_regs.sfr = 0;
    m_regs.alt = 0;
    m_regs.go = 0;
    m_regs.zero_result = 1;
    m_regs.sign_result = 0;
    m_regs.to = 0;
    m_regs.from = 0;
}

uint32_t GsuCore::Fetch32(uint32_t address) const {
    const uint8_t* p = RomAt(address);
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// While an instruction runs, R15 holds the address of the one after it and the pipeline holds
// the instruction with its operand bytes. An instruction that writes R15 leaves the next opcode
// (already fetched) in a delay slot: it runs with operand bytes taken from the new R15.
int GsuCore::Run() {
    int32_t budget = (m_regs.clsr & 1) ? GsuFastBurstInstructions : GsuBurstInstructions;
    if (m_regs.go == 0)
        return 0;
    while (budget > 0) {
        const uint32_t index = (m_regs.pipeline & 0xFF) | m_regs.alt;
        const uint32_t fetch_address = m_regs.pbr_shifted | m_regs.r[15];
        m_regs.written &= static_cast<uint16_t>(~R15Bit);
        GsuOpcodeTable[index](*this);
        m_regs.pipeline = Fetch32(fetch_address);
        if (m_regs.written & R15Bit) {
            const uint32_t opcode = m_regs.pipeline & 0xFF;
            m_regs.pipeline = Fetch32(m_regs.pbr_shifted | m_regs.r[15]) << 8 | opcode;
            m_regs.r[15] = static_cast<uint16_t>(m_regs.r[15] + GsuLengthTable[opcode] - 1);
        } else {
            m_regs.r[15] =
                static_cast<uint16_t>(m_regs.r[15] + GsuLengthTable[m_regs.pipeline & 0xFF]);
        }
        m_regs.written |= R15Bit;
        if (m_regs.written & R14Bit) {
            m_regs.written &= static_cast<uint16_t>(~R14Bit);
            m_regs.rom_buffer = *RomAt(m_regs.rombr_shifted | m_regs.r[14]);
        }
        --budget;
        if (m_regs.go == 0)
            break;
    }
    return 0;
}

uint16_t GsuCore::PackSfr() {
    uint32_t sfr = (m_regs.sfr & ~gsu_sfr::Derived) | m_regs.go | m_regs.alt;
    if ((m_regs.zero_result & 0xFFFF) == 0)
        sfr |= gsu_sfr::Zero;
    if (m_regs.sign_result & 0x8000)
        sfr |= gsu_sfr::Sign;
    m_regs.sfr = static_cast<uint16_t>(sfr);
    return m_regs.sfr;
}

void GsuCore::UnpackSfr() {
    const uint16_t sfr = m_regs.sfr;
    m_regs.alt = sfr & (gsu_sfr::Alt1 | gsu_sfr::Alt2);
    m_regs.go = sfr & gsu_sfr::Go;
    m_regs.zero_result = (sfr & gsu_sfr::Zero) ? 0 : 1;
    m_regs.sign_result = static_cast<uint32_t>(sfr & gsu_sfr::Sign) << 12;
}

void GsuCore::WriteSfrLow(uint8_t value) {
    m_regs.sfr = static_cast<uint16_t>((PackSfr() & 0xFF00) | value);
    UnpackSfr();
}

void GsuCore::WriteSfrHigh(uint8_t value) {
    m_regs.sfr = static_cast<uint16_t>((PackSfr() & 0x00FF) | value << 8);
    UnpackSfr();
}

void GsuCore::Stop() {
    m_regs.go = 0;
    if (m_regs.cfgr & GsuIrqMasked)
        return;
    if (m_owner != nullptr)
        m_owner->SetIrqLine(true);
    m_regs.sfr |= gsu_sfr::Irq;
}

uint16_t GsuCore::MergeColor(uint16_t value) const {
    if (m_regs.por & gsu_por::HighNibble)
        return static_cast<uint16_t>((m_regs.colr & 0xF0) | ((value >> 4) & 0xF));
    if (m_regs.por & gsu_por::FreezeHigh)
        return static_cast<uint16_t>((m_regs.colr & 0xF0) | (value & 0xF));
    return value;
}

// The first byte of the pixel's tile row (bitplane 0), laid out by SCMR and POR bit 4.
uint8_t* GsuCore::PixelRow(uint32_t x, uint32_t y) const {
    const uint32_t base = static_cast<uint32_t>(m_regs.scbr) * 1024;
    uint32_t height = ((m_regs.scmr >> 5) & 1) * 2 + ((m_regs.scmr >> 2) & 1);
    if (m_regs.por & gsu_por::ObjLayout)
        height = 3;
    uint32_t tile = 0;
    if (height < 3)
        tile = (x / 8) * TilesPerColumn[height] + y / 8;
    else
        tile = ((x / 128) + (y / 128) * 2) * 256 + ((y / 8) & 15) * 16 + ((x / 8) & 15);
    return m_ram_banks[base >> 16] + (base & 0xFFFF) + tile * TileBytes[m_regs.scmr & 3] +
           (y & 7) * 2;
}

void GsuCore::PlotPixel(uint32_t x, uint32_t y) {
    const uint32_t depth = m_regs.scmr & 3;
    if (depth == 2)
        return;
    uint32_t color = m_regs.colr;
    if (depth != 3 && (m_regs.por & gsu_por::Dither)) {
        if ((x ^ y) & 1)
            color >>= 4;
        color &= 0xF;
    }
    if (!(m_regs.por & gsu_por::PlotZero)) {
        // In 8 bitplanes without the frozen high nibble the whole value counts, so a COLR
        // with bits above bit 7 is never transparent there.
        const bool whole = depth == 3 && !(m_regs.por & gsu_por::FreezeHigh);
        if (whole ? color == 0 : (color & 0xF) == 0)
            return;
    }
    uint8_t* row = PixelRow(x, y);
    const uint32_t bit = 7 - (x & 7);
    const uint8_t mask = static_cast<uint8_t>(1u << bit);
    for (uint32_t p = 0; p < PlaneCount[depth]; ++p) {
        uint8_t& plane = row[PlaneOffset[p]];
        plane = static_cast<uint8_t>((plane & ~mask) | (((color >> p) & 1) << bit));
    }
}

uint16_t GsuCore::ReadPixel(uint32_t x, uint32_t y) const {
    const uint32_t depth = m_regs.scmr & 3;
    if (depth == 2)
        return 0;
    const uint8_t* row = PixelRow(x, y);
    const uint32_t bit = 7 - (x & 7);
    uint32_t color = 0;
    for (uint32_t p = 0; p < PlaneCount[depth]; ++p)
        color |= ((row[PlaneOffset[p]] >> bit) & 1u) << p;
    return static_cast<uint16_t>(color);
}

} // namespace vorlan::coprocessors
