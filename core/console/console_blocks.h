// Byte layouts of the console's register block ("SREG") and latch block ("INST"). Both are
// saved verbatim, so their places are file format: every field is named by its offset here and
// read or written little-endian through the helpers below.
#pragma once

#include "core/memory/little_endian.h"

#include <array>
#include <cstdint>

namespace vorlan::core {

// A fixed-size byte block with little-endian accessors.
template <uint32_t Bytes>
struct ByteBlock {
    std::array<uint8_t, Bytes> bytes{};

    uint8_t& operator[](uint32_t offset) { return bytes[offset]; }
    uint8_t operator[](uint32_t offset) const { return bytes[offset]; }
    uint16_t Get16(uint32_t offset) const { return LoadLe16(bytes.data() + offset); }
    uint32_t Get32(uint32_t offset) const { return LoadLe32(bytes.data() + offset); }
    void Set16(uint32_t offset, uint16_t value) { StoreLe16(bytes.data() + offset, value); }
    void Set32(uint32_t offset, uint32_t value) { StoreLe32(bytes.data() + offset, value); }
    uint8_t* Data() { return bytes.data(); }
    const uint8_t* Data() const { return bytes.data(); }
    void Clear() { bytes.fill(0); }
};

constexpr uint32_t RegisterBlockBytes = 236;
constexpr uint32_t LatchBlockBytes = 196;

// Offsets into the register block: the CPU-visible registers as last written.
namespace reg {
constexpr uint32_t Inidisp = 0x00;   // INIDISP $2100
constexpr uint32_t Obsel = 0x01;     // OBSEL $2101
constexpr uint32_t OamAddress = 0x02; // OAMADD, 9-bit word address, 2 bytes
constexpr uint32_t Bgmode = 0x05;    // BGMODE $2105
constexpr uint32_t Mosaic = 0x06;    // MOSAIC $2106
constexpr uint32_t Bg1sc = 0x07;     // BG1SC..BG4SC $2107-$210A
constexpr uint32_t Bg12nba = 0x0b;   // BG12NBA $210B
constexpr uint32_t Bg34nba = 0x0c;   // BG34NBA $210C
constexpr uint32_t BgScroll = 0x0e;  // BG1HOFS, BG1VOFS .. BG4VOFS, 16 bits each
constexpr uint32_t Vmain = 0x1e;     // VMAIN $2115
constexpr uint32_t Vmadd = 0x20;     // VMADD $2116/$2117, 2 bytes
constexpr uint32_t M7sel = 0x24;     // M7SEL $211A
constexpr uint32_t M7Matrix = 0x26;  // M7A, M7B, M7C, M7D, M7X, M7Y, 16 bits each
constexpr uint32_t Cgadd = 0x32;     // CGADD $2121
constexpr uint32_t W12sel = 0x34;    // W12SEL..CGADSUB $2123-$2131, 15 bytes
constexpr uint32_t W34sel = 0x35;
constexpr uint32_t Wobjsel = 0x36;
constexpr uint32_t Wh0 = 0x37;
constexpr uint32_t Wh1 = 0x38;
constexpr uint32_t Wh2 = 0x39;
constexpr uint32_t Wh3 = 0x3a;
constexpr uint32_t Wbglog = 0x3b;
constexpr uint32_t Wobjlog = 0x3c;
constexpr uint32_t Tm = 0x3d;
constexpr uint32_t Ts = 0x3e;
constexpr uint32_t Tmw = 0x3f;
constexpr uint32_t Tsw = 0x40;
constexpr uint32_t Cgwsel = 0x41;
constexpr uint32_t Cgadsub = 0x42;
constexpr uint32_t Coldata = 0x43;   // COLDATA $2132, last value written
constexpr uint32_t Setini = 0x44;    // SETINI $2133
constexpr uint32_t VCounter = 0x50;  // current scanline 0-261, 2 bytes
constexpr uint32_t Stat77 = 0x52;    // STAT77: bits 7-6 time-over, range-over
constexpr uint32_t Stat78 = 0x53;    // STAT78: bit 7 the field
constexpr uint32_t Wmadd = 0x58;     // WMADD as last written, 17 bits, 4 bytes
constexpr uint32_t Nmitimen = 0x5c;  // NMITIMEN $4200
constexpr uint32_t Wrio = 0x5d;      // WRIO $4201
constexpr uint32_t Wrmpya = 0x5e;    // WRMPYA $4202
constexpr uint32_t Wrmpyb = 0x5f;    // WRMPYB $4203
constexpr uint32_t Wrdiv = 0x60;     // WRDIV $4204/$4205, 2 bytes
constexpr uint32_t Wrdivb = 0x62;    // WRDIVB $4206
constexpr uint32_t Htime = 0x64;     // HTIME, 9 bits, 2 bytes
constexpr uint32_t Vtime = 0x66;     // VTIME, 9 bits, 2 bytes
constexpr uint32_t Mdmaen = 0x68;    // MDMAEN $420B, last value written
constexpr uint32_t Hdmaen = 0x69;    // HDMAEN $420C
constexpr uint32_t Memsel = 0x6a;    // MEMSEL $420D, bit 0
constexpr uint32_t Rdio = 0x6e;      // RDIO: what $4213 returns
constexpr uint32_t DmaChannels = 0x7c; // 8 channels of DmaChannelBytes
constexpr uint32_t DmaChannelBytes = 14;

// Offsets within one DMA channel's 14 bytes.
namespace dma {
constexpr uint32_t Dmap = 0;  // DMAPn
constexpr uint32_t Bbad = 1;  // BBADn
constexpr uint32_t A1t = 2;   // A1TnL/H, 2 bytes
constexpr uint32_t A1b = 4;   // A1Bn
constexpr uint32_t Das = 6;   // DASnL/H, 2 bytes
constexpr uint32_t Dasb = 8;  // DASBn, 2 bytes (the byte written, zero-extended)
constexpr uint32_t A2a = 10;  // A2AnL/H, 2 bytes
constexpr uint32_t Nltr = 12; // NLTRn
} // namespace dma
} // namespace reg

// NMITIMEN bits; bits 5-4 are the H/V IRQ mode.
constexpr uint8_t NmitimenNmiEnable = 0x80;
constexpr uint8_t NmitimenJoypadEnable = 0x01;

// Offsets into the latch block: internal latches, counters and flags.
namespace latch {
constexpr uint32_t WramPortAddress = 0x00; // 17 bits, 4 bytes
constexpr uint32_t OamWriteAddress = 0x04; // word index, 2 bytes
constexpr uint32_t OamFlipFlop = 0x06;
constexpr uint32_t CgramFlipFlop = 0x07;
constexpr uint32_t VramAddressSet = 0x08;
constexpr uint32_t HCounterFlipFlop = 0x09;
constexpr uint32_t LatchedH = 0x0a;        // 2 bytes
constexpr uint32_t LatchedV = 0x0c;        // 2 bytes
constexpr uint32_t VCounterFlipFlop = 0x0e;
constexpr uint32_t CountersLatched = 0x0f;
constexpr uint32_t Mode7Product = 0x10;    // signed, 4 bytes
constexpr uint32_t Quotient = 0x14;        // 4 bytes
constexpr uint32_t ProductOrRemainder = 0x18; // 4 bytes
constexpr uint32_t VblankStartLine = 0x1c; // 225, or 240 with SETINI bit 2; 4 bytes
constexpr uint32_t FirstRenderedLine = 0x20; // 0; 4 bytes
constexpr uint32_t HblankFlag = 0x24;
constexpr uint32_t VblankFlag = 0x25;
constexpr uint32_t NmiFlag = 0x26;         // 0x80 from V-blank start until read
constexpr uint32_t HirqPosition = 0x28;    // HTIME * 4 + 4 master clocks; 4 bytes
constexpr uint32_t InterruptLines = 0x2c;  // bit 0 NMI, bit 1 IRQ
constexpr uint32_t Last4016 = 0x2f;        // bit 0 is the controller latch
constexpr uint32_t Port1Counter = 0x30;    // 4 bytes
constexpr uint32_t Port2Counter = 0x34;    // 4 bytes
constexpr uint32_t FixedColour = 0x38;     // BGR555, 4 bytes
constexpr uint32_t MouseSensitivity = 0x3c; // 0-2, 4 bytes
constexpr uint32_t MultitapCounter = 0x40; // 4 bytes
constexpr uint32_t ScrollLatch = 0x44;     // last byte written to $210D-$2114, 2 bytes
constexpr uint32_t Mode7ScrollLatch = 0x46; // last byte written to $210D or $210E, 2 bytes
constexpr uint32_t M7hofs = 0x48;          // 2 bytes
constexpr uint32_t M7vofs = 0x4a;          // 2 bytes
constexpr uint32_t CgramLowLatch = 0x4c;   // 4 bytes
// The last byte each picture chip put on its own bus: the first answers $2134-$2136,
// $2138-$213A and $213E, the second $213B-$213D and $213F. Zero in states that predate them,
// which is what a reset leaves.
constexpr uint32_t Ppu1Bus = 0x50;
constexpr uint32_t Ppu2Bus = 0x51;
} // namespace latch

using RegisterBlock = ByteBlock<RegisterBlockBytes>;
using LatchBlock = ByteBlock<LatchBlockBytes>;

constexpr uint32_t HdmaStateBytes = 20;
constexpr uint32_t HdmaChannelCount = 8;

// Offsets within one channel's 20-byte HDMA state ("HDST").
namespace hdma {
constexpr uint32_t DoTransfer = 0x00;
constexpr uint32_t Active = 0x01;
constexpr uint32_t Repeat = 0x02;
constexpr uint32_t LineCounter = 0x04;  // 4 bytes
constexpr uint32_t TableAddress = 0x08; // 2 bytes
constexpr uint32_t TableBank = 0x0c;    // A1B << 16, 4 bytes
constexpr uint32_t DataAddress = 0x10;  // bank << 16 | address, 4 bytes
} // namespace hdma

} // namespace vorlan::core
