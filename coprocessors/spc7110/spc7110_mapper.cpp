// The SPC7110 board's map, register file, data port, arithmetic, decompressor stream and state.
#include "coprocessors/spc7110/spc7110_mapper.h"

#include "core/board/rom_pages.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/console/console_blocks.h"
#include "core/memory/little_endian.h"
#include "core/memory/memory_map.h"
#include "core/state/state_block.h"

#include <algorithm>
#include <vector>

namespace vorlan::coprocessors {
namespace {
using core::PageKind;

constexpr uint32_t Kib32 = 0x8000;
constexpr uint32_t Kib64 = 0x10000;
constexpr uint32_t Mib1 = 0x100000;
constexpr uint32_t SramWindowBytes = 0x2000; // $6000-$7FFF
constexpr uint32_t DecompressBank = 0x50;

// Registers by address.
constexpr uint32_t DecompressedData = 0x4800;
constexpr uint32_t TableAddress = 0x4801; // 3 bytes
constexpr uint32_t TableIndex = 0x4804;
constexpr uint32_t SkipCount = 0x4805; // 2 bytes; the high byte starts decompression
constexpr uint32_t StartDecompress = 0x4806;
constexpr uint32_t ReadCounter = 0x4809; // 2 bytes
constexpr uint32_t DecompressStatus = 0x480C;
constexpr uint32_t DataPort = 0x4810;
constexpr uint32_t DataPointer = 0x4811; // 3 bytes
constexpr uint32_t DataOffset = 0x4814;  // 2 bytes
constexpr uint32_t DataStep = 0x4816;    // 2 bytes
constexpr uint32_t DataPortMode = 0x4818;
constexpr uint32_t DataPortAtOffset = 0x481A;
constexpr uint32_t Dividend = 0x4820; // 4 bytes; the low 2 are the multiplicand
constexpr uint32_t Multiplier = 0x4824;
constexpr uint32_t Divisor = 0x4826;
constexpr uint32_t Result = 0x4828;    // 4 bytes: product or quotient
constexpr uint32_t Remainder = 0x482C; // 2 bytes
constexpr uint32_t ArithmeticMode = 0x482E;
constexpr uint32_t ArithmeticStatus = 0x482F;
constexpr uint32_t DataRomBankD0 = 0x4831; // $4831-$4833 for $D0, $E0, $F0
constexpr uint32_t ClockControl = 0x4840;
constexpr uint32_t ClockData = 0x4841;
constexpr uint32_t ClockStatus = 0x4842;

// $4818 bits.
constexpr uint8_t PortUseStep = 0x01;
constexpr uint8_t PortReadAtOffset = 0x02;
constexpr uint8_t PortStepSigned = 0x04;
constexpr uint8_t PortOffsetSigned = 0x08;
constexpr uint8_t PortAdvanceOffset = 0x10;
constexpr uint32_t PortAdjustShift = 5;

constexpr uint8_t Busy = 0x80;

// The result stays unsigned: $FFFF becomes $FFFFFFFF, and adding that takes away 1 once the sum is
// cut to 32 bits or fewer.
uint32_t SignExtend16(uint32_t v) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
}
uint32_t SignExtend8(uint32_t v) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
}

// State block bytes.
constexpr uint32_t ClockRegistersAt = 80;
// The clock's single-byte fields follow its sixteen registers. The two flag bytes belong to the
// data port, not to the clock, and sit between them and the time value.
constexpr uint32_t ClockIndexAt = 96;
constexpr uint32_t ClockStateAt = 97;
constexpr uint32_t ClockModeAt = 98;
constexpr uint32_t PointerFlagsAt = 99;
constexpr uint32_t OffsetFlagsAt = 100;
constexpr uint32_t ClockTimeAt = 101;
constexpr uint32_t ClockLinesAt = 105; // spare bytes: the clock's line counter

} // namespace

Spc7110Mapper::Spc7110Mapper(core::Console* console, core::HostClock* clock)
    : Mapper(console), m_clock(&console->Cartridge(), clock) {
    console->SetMapper(this);
    Reset();
}

uint32_t Spc7110Mapper::Get16(uint32_t address) const {
    // Registers of more than one byte hold their low byte at the lowest address.
    return m_regs[address - 0x4800] | (m_regs[address - 0x4800 + 1] << 8);
}
uint32_t Spc7110Mapper::Get24(uint32_t address) const {
    return Get16(address) | (m_regs[address - 0x4800 + 2] << 16);
}
void Spc7110Mapper::Set16(uint32_t address, uint32_t value) {
    Reg(address) = static_cast<uint8_t>(value);
    Reg(address + 1) = static_cast<uint8_t>(value >> 8);
}
void Spc7110Mapper::Set24(uint32_t address, uint32_t value) {
    Set16(address, value);
    Reg(address + 2) = static_cast<uint8_t>(value >> 16);
}

void Spc7110Mapper::Reset() {
    m_regs.fill(0);
    Reg(DataRomBankD0) = 0;
    // After a reset the windows at $D0, $E0 and $F0 show the first three megabytes of the data ROM
    // in order.
    Reg(DataRomBankD0 + 1) = 1;
    Reg(DataRomBankD0 + 2) = 2;
    for (uint32_t i = 0; i < 3; ++i)
        SetDataRomBank(0xD0 + 0x10 * i, m_regs[DataRomBankD0 - 0x4800 + i]);
    m_pointer_flags = 0;
    m_offset_flags = 0;
    // The clock reads its block from the cartridge again and ages itself, so time that passed on
    // the host appears at each reset.
    m_clock.Reset();
    m_decompressor.Reset();
}

// The registers at $4800-$4842 stay on the console's I/O pages, at the console's access time:
// its dispatch hands the addresses it does not serve to the board.
void Spc7110Mapper::BuildMemoryMap() {
    core::CartridgeImage& cart = m_console->Cartridge();
    // With no memory behind its pages, bank $50 sends each read to the board, where Read answers
    // with the next decompressed byte.
    for (uint32_t page = 0; page < 16; ++page)
        cart.MapPage(DecompressBank, page, nullptr, PageKind::Board, nullptr, PageKind::Board,
                     core::RomAccessClocks);
    // Banks $00-$0F and $80-$8F show the upper half of each 64 KiB of the first megabyte, and
    // $C0-$CF show all of it. Page 8 of bank $02 is image offset $28000, which is also $C2:8000.
    for (uint32_t bank = 0x00; bank <= 0x0F; ++bank) {
        core::MapRomPages(cart, bank, 8, 8, bank * Kib64 + Kib32, core::RomFold::Mirror, PageKind::Wram);
        core::MapRomPages(cart, bank + 0x80, 8, 8, bank * Kib64 + Kib32, core::RomFold::Mirror,
                         PageKind::Wram);
    }
    for (uint32_t bank = 0xC0; bank <= 0xCF; ++bank)
        core::MapRomPages(cart, bank, 0, 16, (bank - 0xC0) * Kib64, core::RomFold::Mirror,
                         PageKind::Wram);
    for (uint32_t i = 0; i < 3; ++i)
        SetDataRomBank(0xD0 + 0x10 * i, m_regs[DataRomBankD0 - 0x4800 + i]);
    const uint32_t sram_size = cart.Sram() != nullptr ? cart.SramSize() : 0;
    // Both banks show the same 8 KiB of save RAM at $6000-$7FFF.
    for (uint32_t bank : {0x00u, 0x30u}) {
        for (uint32_t page = 6; page < 8; ++page) {
            if (sram_size >= SramWindowBytes) {
                uint8_t* base = core::PageBankBase(cart.Sram() + (page - 6) * core::RomPageBytes, page);
                cart.MapPage(bank, page, base, PageKind::Wram, base, PageKind::Wram,
                             core::RomAccessClocks);
            } else if (sram_size != 0) {
                // A smaller save RAM repeats through the console's dispatch.
                cart.MapPage(bank, page, nullptr, PageKind::HiRomSram, nullptr, PageKind::HiRomSram,
                             core::RomAccessClocks);
            }
        }
    }
    // The data ROM is what follows the first megabyte of the image.
    const uint32_t rom_size = cart.Rom() != nullptr ? cart.RomSize() : 0;
    // Without a data ROM (an image of 1 MB or less) every data-ROM read gives 0.
    m_data_rom =
        rom_size > Mib1 ? Spc7110DataRom{cart.Rom() + Mib1, rom_size - Mib1} : Spc7110DataRom{};
    // The decompressor keeps its own copy of this view, so it must be given the new one whenever
    // m_data_rom changes.
    m_decompressor.SetDataRom(m_data_rom);
}

void Spc7110Mapper::SetDataRomBank(uint32_t bank, uint32_t value) {
    core::CartridgeImage& cart = m_console->Cartridge();
    // The window covers sixteen banks of 64 KiB. The value counts megabytes of data ROM, and the
    // added 1 steps over the program's megabyte: with value 2, bank $D3 starts at image offset 3 *
    // $100000 + 3 * $10000 = $330000.
    for (uint32_t j = 0; j < 16; ++j) {
        // A switch keeps each page's access cost, which the ROM speed may have changed.
        const uint32_t first = core::MemoryMap::PageOf((bank + j) << 16);
        std::array<uint32_t, 16> costs{};
        std::copy(core::MemoryMap::cost1 + first, core::MemoryMap::cost1 + first + 16,
                  costs.begin());
        core::MapRomPages(cart, bank + j, 0, 16, (value + 1) * Mib1 + j * Kib64,
                          core::RomFold::Mirror, PageKind::Wram);
        std::copy(costs.begin(), costs.end(), core::MemoryMap::cost1 + first);
    }
    core::MemoryMap::PagesChanged();
}

void Spc7110Mapper::StepScanline() {
    m_clock.StepScanline();
}

void Spc7110Mapper::Write(uint32_t address, uint8_t value) {
    const uint32_t low = address & 0xFFFF;
    if (low < 0x4800 || low >= 0x4800 + RegisterBytes)
        return;
    // The byte is stored before the switch, since the handlers below take their operands from the
    // register file and not from the value.
    Reg(low) = value;
    switch (low) {
    case StartDecompress: StartDecompression(); return;
    case DataPointer:
    case DataPointer + 1:
    // One bit for each pointer byte records that it has been written.
    case DataPointer + 2: m_pointer_flags |= 1 << (low - DataPointer); return;
    case DataOffset:
    case DataOffset + 1:
        m_offset_flags |= 1 << (low - DataOffset);
        // The adjustment waits until both offset bytes have been written. The flags then stay set,
        // so each later write to either byte adjusts again, until a write to the mode register
        // clears them.
        if (m_offset_flags == 3 && (Reg(DataPortMode) & PortReadAtOffset) &&
            !(Reg(DataPortMode) & PortAdvanceOffset))
            AdjustPointer();
        return;
    case DataPortMode:
        if (HasPointer())
            m_offset_flags = 0;
        return;
    case ClockControl:
        if (m_clock.WriteControl(value))
            Reg(ClockStatus) = Busy;
        return;
    case ClockData:
        if (m_clock.WriteData(value))
            Reg(ClockStatus) = Busy;
        return;
    // The high byte starts the multiplication, so the low byte and the multiplicand must already
    // be in place.
    case Multiplier + 1: Multiply(); return;
    // Likewise, the dividend and the divisor's low byte must come before the divisor's high byte.
    case Divisor + 1: Divide(); return;
    case ArithmeticMode:
        // The loop stops short of the mode register, which keeps the value just written. Operands
        // and results are wiped, so the mode has to be chosen before the operands.
        for (uint32_t a = Dividend; a < ArithmeticMode; ++a)
            Reg(a) = 0;
        return;
    case DataRomBankD0:
    case DataRomBankD0 + 1:
    // The register keeps the whole byte, but only its low three bits select a megabyte.
    case DataRomBankD0 + 2: SetDataRomBank(0xD0 + 0x10 * (low - DataRomBankD0), value & 7); return;
    default: return;
    }
}

void Spc7110Mapper::StartDecompression() {
    // Each table entry takes four bytes: the mode, then a 24-bit data-ROM address with its high
    // byte first, unlike the little-endian registers.
    const uint32_t entry = Get24(TableAddress) + 4 * Reg(TableIndex);
    const uint32_t mode = m_data_rom.Read(entry);
    const uint32_t address = (m_data_rom.Read(entry + 1) << 16) |
                             (m_data_rom.Read(entry + 2) << 8) | m_data_rom.Read(entry + 3);
    // Modes past 2 produce nothing, so their skip count does not matter.
    const uint32_t skip = mode <= 2 ? Get16(SkipCount) << mode : 0;
    m_decompressor.Start(mode, address, skip);
    // The work is already done at this point. The busy bit only stands until the game reads the
    // status once.
    Reg(DecompressStatus) = Busy;
}

void Spc7110Mapper::Multiply() {
    const uint32_t a = Get16(Multiplier);
    const uint32_t b = Get16(Dividend);
    const bool is_signed = (Reg(ArithmeticMode) & 1) != 0;
    // Unsigned multiplication keeps the low 32 bits, which are the same for signed operands once
    // they are extended. $FFFF times 2 gives $FFFFFFFE when signed and $0001FFFE when not.
    const uint32_t product = is_signed ? SignExtend16(a) * SignExtend16(b) : a * b;
    Set16(Result, product);
    Set16(Result + 2, product >> 16);
    Reg(ArithmeticStatus) = Busy;
}

void Spc7110Mapper::Divide() {
    const uint32_t dividend = Get16(Dividend) | (Get16(Dividend + 2) << 16);
    const uint32_t divisor = Get16(Divisor);
    // A divisor of 0 leaves quotient 0 and the dividend's low half as the remainder.
    uint32_t quotient = 0;
    uint32_t remainder = dividend & 0xFFFF;
    // Zero is ruled out first in both branches, so the preset quotient and remainder stand for it.
    if (divisor != 0 && (Reg(ArithmeticMode) & 1)) {
        const int64_t n = static_cast<int32_t>(dividend);
        const int64_t d = static_cast<int16_t>(divisor);
        // In 64 bits, -2^31 / -1 gives 2^31, whose low 32 bits are $80000000.
        quotient = static_cast<uint32_t>(n / d);
        // Division rounds toward zero and the remainder takes the dividend's sign: -7 / 2 gives
        // quotient -3 and remainder -1, stored as $FFFFFFFD and $FFFF.
        remainder = static_cast<uint32_t>(n % d);
    } else if (divisor != 0) {
        quotient = dividend / divisor;
        remainder = dividend % divisor;
    }
    Set16(Result, quotient);
    Set16(Result + 2, quotient >> 16);
    Set16(Remainder, remainder);
    Reg(ArithmeticStatus) = Busy;
}

uint32_t Spc7110Mapper::PortOffset() const {
    const uint32_t offset = Get16(DataOffset);
    // With the pointer at $010000, an offset of $FFFF reaches $00FFFF when signed and $01FFFF when
    // not. The callers cut the sum to 24 bits.
    return (m_regs[DataPortMode - 0x4800] & PortOffsetSigned) ? SignExtend16(offset) : offset;
}

void Spc7110Mapper::AdjustPointer() {
    const uint8_t mode = Reg(DataPortMode);
    const uint32_t offset = Get16(DataOffset);
    const bool is_signed = (mode & PortOffsetSigned) != 0;
    uint32_t add = 0;
    // Setting 1 adds only the low byte of the offset and setting 2 all 16 bits. Setting 3 does
    // nothing here because ReadDataPortAtOffset handles it.
    switch ((mode >> PortAdjustShift) & 3) {
    case 1: add = is_signed ? SignExtend8(offset & 0xFF) : (offset & 0xFF); break;
    case 2: add = is_signed ? SignExtend16(offset) : offset; break;
    default: return;
    }
    Set24(DataPointer, Get24(DataPointer) + add);
}

uint8_t Spc7110Mapper::ReadDataPort() {
    if (!HasPointer())
        return 0;
    const uint8_t mode = Reg(DataPortMode);
    // In this mode the pointer stays put and the offset counts up by 1, whatever the step register
    // says. After $FFFF the offset goes back to 0.
    if (mode & PortReadAtOffset) {
        const uint8_t byte = m_data_rom.Read((Get24(DataPointer) + PortOffset()) & 0xFFFFFF);
        Set16(DataOffset, Get16(DataOffset) + 1);
        return byte;
    }
    // The byte is fetched before anything moves, so the first read gives the byte at the pointer
    // itself.
    const uint8_t byte = m_data_rom.Read(Get24(DataPointer));
    uint32_t step = 1;
    if (mode & PortUseStep)
        step = (mode & PortStepSigned) ? SignExtend16(Get16(DataStep)) : Get16(DataStep);
    // The step goes to either the offset or the pointer, never both. The offset had no part in
    // this read's address even when it is the one that moves.
    if (mode & PortAdvanceOffset)
        Set16(DataOffset, Get16(DataOffset) + step);
    else
        Set24(DataPointer, Get24(DataPointer) + step);
    return byte;
}

uint8_t Spc7110Mapper::ReadDataPortAtOffset() {
    if (!HasPointer())
        return 0;
    const uint8_t mode = Reg(DataPortMode);
    const uint32_t offset = PortOffset();
    const uint8_t byte = m_data_rom.Read((Get24(DataPointer) + offset) & 0xFFFFFF);
    // Only setting 3 moves anything after the read. The offset is then added to itself or to the
    // pointer, by the same choice bit as in ReadDataPort: offset $0010 becomes $0020, or the
    // pointer goes on by $10.
    if (((mode >> PortAdjustShift) & 3) == 3) {
        if (mode & PortAdvanceOffset)
            Set16(DataOffset, 2 * Get16(DataOffset));
        else
            Set24(DataPointer, Get24(DataPointer) + offset);
    }
    return byte;
}

uint8_t Spc7110Mapper::ReadDecompressed() {
    // $4800, bank $50 and DMA all come through here, so the counter goes down by one for each byte
    // taken, by whatever path. From 0 it wraps to $FFFF.
    Set16(ReadCounter, Get16(ReadCounter) - 1);
    return m_decompressor.NextByte();
}

uint8_t Spc7110Mapper::Read(uint32_t address) {
    // The bank is tested first because the rest of the address does not matter: each read anywhere
    // in bank $50 takes the next byte of the stream.
    if (((address >> 16) & 0xFF) == DecompressBank)
        return ReadDecompressed();
    const uint32_t low = address & 0xFFFF;
    if (low < 0x4800 || low >= 0x4800 + RegisterBytes)
        return m_console->OpenBus();
    switch (low) {
    case DecompressedData: return ReadDecompressed();
    case DecompressStatus:
    case ArithmeticStatus:
    case ClockStatus: {
        const uint8_t value = Reg(low);
        // Reading clears bit 7 after the old value is taken, so a loop that waits for busy to end
        // sees it once and then goes on. Such reads change state and must not be repeated for
        // inspection.
        Reg(low) = value & 0x7F;
        return value;
    }
    case ClockData: {
        bool busy = false;
        const uint8_t value = m_clock.ReadData(busy);
        // Only a read that really took a clock register raises busy; one outside an access returns
        // 0 and leaves the status alone.
        if (busy)
            Reg(ClockStatus) = Busy;
        return value;
    }
    case DataPort: return ReadDataPort();
    case DataPortAtOffset: return ReadDataPortAtOffset();
    default: return Reg(low);
    }
}

bool Spc7110Mapper::DmaSource(core::DmaSourceRequest& request) {
    // Other banks are refused, and so is a request without channel registers, because the
    // transfer's direction comes from them.
    if (((request.address >> 16) & 0xFF) != DecompressBank || request.channel == nullptr)
        return false;
    const int32_t step = (request.channel[core::reg::dma::Dmap] & 0x10) ? -1 : 1;
    const uint32_t start = request.address & 0xFFFF;
    // Byte i lands where the DMA reads it, so a decrementing transfer gets the stream too.
    for (uint32_t i = 0; i < request.count; ++i)
        m_dma_buffer[(start + static_cast<uint32_t>(step) * i) & 0xFFFF] = ReadDecompressed();
    // The buffer belongs to the board and is filled again by the next request, so its contents
    // last only until then.
    request.host_base = m_dma_buffer.data();
    request.step = step;
    return true;
}

void Spc7110Mapper::SaveState(core::StateStream& stream) {
    // The block starts zeroed, so bytes that no field uses are saved as 0.
    std::array<uint8_t, ExtendedStateBytes> block{};
    std::copy(m_regs.begin(), m_regs.end(), block.begin());
    const Spc7110ClockState& clock = m_clock.State();
    std::copy(clock.registers.begin(), clock.registers.end(), block.begin() + ClockRegistersAt);
    block[ClockIndexAt] = clock.index;
    block[ClockStateAt] = clock.state;
    block[ClockModeAt] = clock.mode;
    block[PointerFlagsAt] = m_pointer_flags;
    block[OffsetFlagsAt] = m_offset_flags;
    core::StoreLe32(block.data() + ClockTimeAt, clock.time_value);
    core::StoreLe32(block.data() + ClockLinesAt, m_clock.LineCounter());
    m_decompressor.SaveState(block.data() + StateBlockBytes);
    stream.WriteAll(block.data(), ExtendedStateBytes);
}

void Spc7110Mapper::LoadState(core::StateStream& stream) {
    const uint32_t size = stream.Size();
    // Two sizes are accepted: the board's block alone, or the block with the decompressor's state
    // behind it. With the short form the decompressor keeps its present state.
    if (size != StateBlockBytes && size != ExtendedStateBytes)
        return;
    std::vector<uint8_t> block(size);
    stream.ReadAll(block.data());
    // The decompressor part is checked before anything changes: a bad one refuses the block.
    if (size == ExtendedStateBytes && !m_decompressor.LoadState(block.data() + StateBlockBytes))
        return;
    std::copy(block.begin(), block.begin() + RegisterBytes, m_regs.begin());
    Spc7110ClockState& clock = m_clock.State();
    std::copy(block.begin() + ClockRegistersAt, block.begin() + ClockRegistersAt + 16,
              clock.registers.begin());
    // The index is cut to the sixteen registers, since ReadData and WriteData use it without a
    // check. The clock's state byte needs no such cut, as an unknown state is refused by both.
    clock.index = block[ClockIndexAt] & 15;
    clock.state = block[ClockStateAt];
    clock.mode = block[ClockModeAt];
    m_pointer_flags = block[PointerFlagsAt] & 7;
    m_offset_flags = block[OffsetFlagsAt] & 3;
    clock.time_value = core::LoadLe32(block.data() + ClockTimeAt);
    m_clock.SetLineCounter(core::LoadLe32(block.data() + ClockLinesAt));
    // The bank windows are not in the block; they are mapped again from the loaded registers, so
    // this has to come after m_regs is filled.
    for (uint32_t i = 0; i < 3; ++i)
        SetDataRomBank(0xD0 + 0x10 * i, m_regs[DataRomBankD0 - 0x4800 + i] & 7);
}

} // namespace vorlan::coprocessors
