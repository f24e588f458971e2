// The Cx4's registers, its ROM transfer and the arithmetic and geometry commands. Every double
// becomes an integer through one saturating conversion, and every product that can pass 32
// bits is taken in 64.
#include "coprocessors/cx4/cx4_processor.h"

#include "coprocessors/cx4/cx4_tables.h"
#include "coprocessors/cx4/private/cx4_tiles.h"
#include "core/state/state_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorlan::coprocessors {
namespace {
// Runs the chip entirely from register writes: Write stores the byte first, then a write to one of
// two addresses copies a block through the bus or runs a command before returning. Commands take
// their arguments from m_registers and leave results there or in m_ram, so the arguments must be
// in place before the command byte is written. Results often land on top of arguments, which makes
// the order of reads and stores matter. Sprite function 0x00 is selected further by a second
// register.
constexpr uint32_t TransferStart = 0x7F47;
constexpr uint32_t CommandRegister = 0x7F4F;
constexpr uint32_t R0 = 0x7F80, R1 = 0x7F83, R2 = 0x7F86, R3 = 0x7F89, R4 = 0x7F8C;
constexpr uint32_t AngleMask = Cx4TableSteps - 1;
constexpr uint32_t TrapezoidLines = 225;
constexpr uint32_t SumBytes = 2048;
constexpr double Pi = 3.141592653589793;
// Width 271 (255 + 16 padding) rounded up to whole tiles, by 255 rows rounded up.
constexpr uint32_t PictureBytes = 272 * 256;

// Moves bit 23 up to the sign bit and shifts back with sign: 0xFFFFFF becomes -1, and bits above
// 23 drop out.
int32_t Signed24(uint32_t v) {
    return static_cast<int32_t>(v << 8) >> 8;
}

// $7F00-$7FFF; a transfer's destination can be any 16-bit address.
bool IsRegister(uint16_t address) {
    return address >= Cx4RegisterStart && address < Cx4RegisterStart + Cx4RegisterBytes;
}

int32_t RoundedLength(int32_t x, int32_t y) {
    // Squared in doubles, since two components of -32768 already sum to 2^31, one past int32_t.
    // (3, 4) gives 5.
    const double sum = static_cast<double>(x) * x + static_cast<double>(y) * y;
    return SaturatingTrunc(std::sqrt(sum) + 0.5);
}
} // namespace

Cx4Processor::Cx4Processor() : m_picture(PictureBytes) {}

void Cx4Processor::Reset() {
    m_ram.fill(0);
    m_registers.fill(0);
}

uint8_t Cx4Processor::Read(uint16_t address) const {
    if (address >= Cx4RamStart && address < Cx4RamStart + Cx4RamBytes)
        return m_ram[address - Cx4RamStart];
    if (IsRegister(address))
        return m_registers[address - Cx4RegisterStart];
    return 0;
}

void Cx4Processor::Write(uint16_t address, uint8_t value) {
    if (IsRegister(address)) {
        // Stored before acting, because the transfer and the commands read their arguments from
        // this array. A transferred byte that lands on $7F4F still runs its command in
        // mid-transfer.
        m_registers[address - Cx4RegisterStart] = value;
        // A transfer that runs over $7F47 stores the byte but starts no nested transfer,
        // which could otherwise reproduce itself without end.
        if (address == TransferStart && !m_in_transfer)
            StartTransfer();
        else if (address == CommandRegister)
            RunCommand(value);
        return;
    }
    SetRamByte(address, value);
}

void Cx4Processor::StartTransfer() {
    // All three arguments are copied out first, so a transfer that overwrites $7F40-$7F46 keeps
    // its own course. The source wraps at 24 bits and the destination at 16; a count of 0 copies
    // nothing.
    const uint32_t source = static_cast<uint32_t>(Reg24(0x7F40)) & 0xFFFFFF;
    const uint32_t count = static_cast<uint32_t>(RegWord(0x7F43));
    const uint32_t destination = static_cast<uint32_t>(RegWord(0x7F45));
    m_in_transfer = true;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t byte = m_bus != nullptr ? m_bus->ReadByte((source + i) & 0xFFFFFF) : 0;
        Write(static_cast<uint16_t>(destination + i), byte);
    }
    m_in_transfer = false;
}

uint8_t Cx4Processor::RamByte(uint32_t address) const {
    // Unsigned subtraction lets one comparison check both ends: $5FFF gives 0xFFFFFFFF, which
    // fails like any offset past the end.
    const uint32_t offset = (address & 0xFFFF) - Cx4RamStart;
    return offset < Cx4RamBytes ? m_ram[offset] : 0;
}

void Cx4Processor::SetRamByte(uint32_t address, uint8_t value) {
    const uint32_t offset = (address & 0xFFFF) - Cx4RamStart;
    if (offset < Cx4RamBytes)
        m_ram[offset] = value;
}

int32_t Cx4Processor::RamWord(uint32_t address) const {
    // Each byte is bounded by itself, so a word at $6BFF has a high byte of 0.
    return static_cast<int16_t>(RamByte(address) | (RamByte(address + 1) << 8));
}

void Cx4Processor::SetRamWord(uint32_t address, int32_t value) {
    SetRamByte(address, static_cast<uint8_t>(value));
    SetRamByte(address + 1, static_cast<uint8_t>(value >> 8));
}

int32_t Cx4Processor::RegWord(uint32_t address) const {
    return Reg(address) | (Reg(address + 1) << 8);
}

int32_t Cx4Processor::RegSignedWord(uint32_t address) const {
    return static_cast<int16_t>(RegWord(address));
}

int32_t Cx4Processor::Reg24(uint32_t address) const {
    return Signed24(static_cast<uint32_t>(RegWord(address)) | (Reg(address + 2) << 16));
}

void Cx4Processor::SetReg24(uint32_t address, int64_t value) {
    // Stores straight into the array rather than through Write, so no result can start a transfer
    // or a command. Only the low 24 bits are kept: -1 becomes FF FF FF.
    for (uint32_t i = 0; i < 3; ++i)
        m_registers[(address + i) & 0xFF] = static_cast<uint8_t>(value >> (8 * i));
}

void Cx4Processor::SetReg48(uint32_t address, int64_t value) {
    for (uint32_t i = 0; i < 6; ++i)
        m_registers[(address + i) & 0xFF] = static_cast<uint8_t>(value >> (8 * i));
}

void Cx4Processor::RunCommand(uint8_t command) {
    switch (command) {
    case 0x00: RunSpriteFunction(); return;
    case 0x01: Wireframe(false); return;
    case 0x05: { // propulsion
        const int64_t d = RegSignedWord(R1);
        const int64_t s = RegSignedWord(0x7F81);
        // The division comes first and truncates, and the order shows in the result: s = 3, d = 3
        // gives 3 * 21845 = 65535, shifted to 255 and not 256. A zero d takes the fixed result
        // instead of dividing.
        SetReg24(R0, d == 0 ? 0x10000 : (s * (0x10000 / d)) >> 8);
        return;
    }
    case 0x0D: { // set vector length
        const int32_t x = RegSignedWord(R0), y = RegSignedWord(R1), l = RegSignedWord(R2);
        // Both components are scaled by l / n, multiplying before dividing to keep precision: (3,
        // 4) with l = 10 has n = 5 and gives (6, 8).
        const int32_t n = RoundedLength(x, y);
        // A zero-length vector keeps no direction: both components 0.
        SetReg24(R3, n == 0 ? 0 : (l * x) / n);
        SetReg24(0x7F8C, n == 0 ? 0 : (l * y) / n);
        return;
    }
    case 0x10:
    case 0x13: { // polar to rectangular, plain or scaled by 256
        const uint32_t a = static_cast<uint32_t>(RegWord(R0)) & AngleMask;
        const double r = RegSignedWord(R1);
        // The sine side is shortened by 63/64 in both forms: r = 64 at a = 128 stores 63 in R3, or
        // 63 * 256 = 16128 for 0x13.
        if (command == 0x10) {
            SetReg24(R2, SaturatingTrunc(r * Cx4CosTable[a]));
            SetReg24(R3, SaturatingTrunc(r * Cx4SinTable[a] * 0.984375));
        } else {
            SetReg24(R2, SaturatingTrunc(256 * (r * Cx4CosTable[a])));
            SetReg24(R3, SaturatingTrunc(Cx4SinTable[a] * r * 256 * 0.984375));
        }
        SetReg24(R4, a);
        return;
    }
    case 0x15: SetReg24(R0, RoundedLength(RegSignedWord(R0), RegSignedWord(R1))); return;
    case 0x1F: { // angle
        const int32_t x = RegSignedWord(R0), y = RegSignedWord(R1);
        // Handled apart to avoid dividing by zero; y = 0 falls in with the negative side and gives
        // 0x180.
        if (x == 0) {
            SetReg24(R2, y < 1 ? 0x180 : 0x080);
            return;
        }
        // The arctangent covers only the right half turn, -128 to 128 steps, so a negative x adds
        // half a turn and the mask wraps what is below 0. (1, -1) gives -64, stored as 0x1C0; (-1,
        // 1) gives -64 + 256 = 0xC0.
        int32_t t = SaturatingTrunc(std::atan(static_cast<double>(y) / x) / (2 * Pi) * 512);
        if (x < 0)
            t += 0x100;
        SetReg24(R2, t & 0x1FF);
        return;
    }
    case 0x22: Trapezoid(); return;
    // The 48-bit product covers R0 and R1, both factors, which are read before the store.
    case 0x25: SetReg48(R0, int64_t{Reg24(R0)} * Reg24(R1)); return;
    case 0x2D: TransformCoordinates(); return;
    case 0x40: { // RAM $6000-$67FF
        uint32_t sum = 0;
        for (uint32_t i = 0; i < SumBytes; ++i)
            sum += m_ram[i];
        SetReg24(R0, sum & 0xFFFFFF);
        return;
    }
    case 0x54: SetReg48(R0, int64_t{Reg24(R0)} * Reg24(R0)); return;
    case 0x5C: std::memcpy(m_ram.data(), Cx4Constants.data(), Cx4Constants.size()); return;
    case 0x89: SetReg24(R0, 0x054336); return;
    default: return;
    }
}

// X0, XC and W are unsigned words: only the tangents' products and y can go below 0.
void Cx4Processor::Trapezoid() {
    const int64_t x0 = RegWord(R0), xc = RegWord(R2);
    const int64_t width = RegWord(0x7F93);
    const double ta = Cx4TanTable[static_cast<uint32_t>(RegWord(0x7F8C)) & AngleMask];
    const double tb = Cx4TanTable[static_cast<uint32_t>(RegWord(0x7F8F)) & AngleMask];
    // y is the first line's distance from the apex row and grows by one per line; lines with a
    // negative y are stored as empty.
    int32_t y = RegWord(R1) - RegWord(R3);
    for (uint32_t line = 0; line < TrapezoidLines; ++line, ++y) {
        // 64 bits are needed because a steep tangent saturates the conversion, and adding the
        // offsets to that would overflow 32.
        int64_t left = SaturatingTrunc(y * ta) - x0 + xc;
        int64_t right = SaturatingTrunc(y * tb) - x0 + width + xc;
        // A line wholly off one side is stored with left above right, which marks it empty. With
        // both tangents 0, x0 = 0 and width = 50, xc = 230 gives 230 to 280, clamped to 255, while
        // xc = 300 gives the empty pair 255, 254.
        if (y < 0 || (left < 0 && right < 0)) {
            left = 1;
            right = 0;
        } else if (left > 255 && right > 255) {
            left = 0xFF;
            right = 0xFE;
        } else {
            left = std::clamp<int64_t>(left, 0, 255);
            right = std::clamp<int64_t>(right, 0, 255);
        }
        m_ram[0x800 + line] = static_cast<uint8_t>(left);
        m_ram[0x900 + line] = static_cast<uint8_t>(right);
    }
}

void Cx4Processor::TransformCoordinates() {
    Cx4Matrix m;
    // Each angle byte is negated and counts four table steps: 1 becomes 508, and bytes 128 apart
    // give the same angle.
    m.RotateX((0u - 4u * Reg(R3)) & AngleMask);
    m.RotateY((0u - 4u * Reg(0x7F8A)) & AngleMask);
    m.RotateZ((0u - 4u * Reg(0x7F8B)) & AngleMask);
    const double s = Reg(0x7F90) / 256.0;
    m.Scale(s, s);
    // The inputs are the upper two bytes of R0, R1 and R2, so the point is computed whole before
    // R0 and R1 are overwritten.
    const Cx4Point p =
        m.Transform(RegSignedWord(0x7F81), RegSignedWord(0x7F84), RegSignedWord(0x7F87));
    SetReg24(R0, SaturatingTrunc(p.x));
    SetReg24(R1, SaturatingTrunc(p.y));
}

void Cx4Processor::RunSpriteFunction() {
    switch (Reg(0x7F4D)) {
    case 0: BuildSpriteTable(); return;
    case 3: ScaleRotate(false); return;
    case 5: TransformAndProject(); return;
    case 7: ScaleRotate(true); return;
    case 8: Wireframe(true); return;
    case 11: ScaleBitmap(); return;
    case 12: Wave(); return;
    default: return;
    }
}

void Cx4Processor::PackPicture(uint32_t width, uint32_t height, uint32_t bits) {
    PackTiles(m_picture.data(), width, height, bits, m_ram.data(), Cx4RamBytes, 0);
}

void Cx4Processor::SaveBlock(uint8_t* block) const {
    std::memcpy(block, m_ram.data(), Cx4RamBytes);
    std::memcpy(block + Cx4RamBytes, m_registers.data(), Cx4RegisterBytes);
    // Clears the last 768 bytes, as SaveState passes an uninitialised array that goes to the
    // stream whole.
    std::memset(block + Cx4RamBytes + Cx4RegisterBytes, 0,
                Cx4StateBytes - Cx4RamBytes - Cx4RegisterBytes);
}

void Cx4Processor::LoadBlock(const uint8_t* block) {
    // Copied past Write, so restoring the registers starts no transfer or command. The work
    // picture is not part of the state.
    std::memcpy(m_ram.data(), block, Cx4RamBytes);
    std::memcpy(m_registers.data(), block + Cx4RamBytes, Cx4RegisterBytes);
}

void Cx4Processor::SaveState(core::StateStream& stream) const {
    std::array<uint8_t, Cx4StateBytes> block;
    SaveBlock(block.data());
    stream.WriteAll(block.data(), Cx4StateBytes);
}

void Cx4Processor::LoadState(core::StateStream& stream) {
    // Checked before anything is read, so a state of the wrong size leaves the chip unchanged.
    if (stream.Size() != Cx4StateBytes)
        return;
    std::array<uint8_t, Cx4StateBytes> block;
    stream.ReadAll(block.data());
    LoadBlock(block.data());
}

} // namespace vorlan::coprocessors
