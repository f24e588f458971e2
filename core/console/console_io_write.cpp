// CPU-side register writes at the exact time of the access. The renderer hears of every write
// to $2100-$21FF before the console handles it.
#include "core/board/mapper.h"
#include "core/console/console.h"
#include "core/console/private/vram_address.h"
#include "core/scheduler/scheduler.h"
#include "ppu/ppu_observer.h"

#include <array>

namespace vorlan::core {
// Uses the internal write address, which a write of $2102 or $2103 or the end of forced blank
// reloads from OAMADD. Each byte is stored at once, low half first, and the address moves on after
// the high half.
void Console::WriteOamData(uint8_t value) {
    const uint16_t address = m_latches.Get16(latch::OamWriteAddress);
    // Past word 271 a write is dropped and neither address nor flip-flop moves, so further writes
    // stay without effect until the address is reloaded. Reads wrap instead. This also bounds the
    // byte index to 543.
    if (address >= OamWords)
        return;
    if (m_latches[latch::OamFlipFlop]) {
        const uint16_t index = static_cast<uint16_t>(address * 2 + 1);
        // The observer is called before the byte changes, so it can still see the old contents.
        if (m_observer != nullptr)
            m_observer->OnOamWrite(index, value);
        m_oam[index] = value;
        m_latches.Set16(latch::OamWriteAddress, static_cast<uint16_t>(address + 1));
        m_latches[latch::OamFlipFlop] = 0;
        return;
    }
    const uint16_t index = static_cast<uint16_t>(address * 2);
    if (m_observer != nullptr)
        m_observer->OnOamWrite(index, value);
    m_oam[index] = value;
    m_latches[latch::OamFlipFlop] = 1;
}

// VRAM only takes writes during V-blank or forced blank; the address steps in any case.
void Console::WriteVramData(bool high, uint8_t value) {
    // Makes the next read take the word at VMADD itself instead of the one a step behind.
    m_latches[latch::VramAddressSet] = 1;
    const uint8_t vmain = m_regs[reg::Vmain];
    const uint16_t vmadd = m_regs.Get16(reg::Vmadd);
    // Worked out from the address before the step below. If translation leaves word 0x1234 as it
    // is, the halves go to bytes 0x2468 and 0x2469. The cast folds larger addresses into the 64 KB
    // of VRAM.
    const uint16_t index =
        static_cast<uint16_t>(TranslateVramAddress(vmain, vmadd) * 2u + (high ? 1u : 0u));
    if (high == ((vmain & 0x80) != 0))
        m_regs.Set16(reg::Vmadd, static_cast<uint16_t>(vmadd + VramIncrement(vmain)));
    // Returns before the observer is called, so OnVramWrite reports only bytes that really reach
    // VRAM.
    if (!IsVBlank() && (m_regs[reg::Inidisp] & 0x80) == 0)
        return;
    if (m_observer != nullptr)
        m_observer->OnVramWrite(index, value);
    m_vram[index] = value;
}

// Each register takes two writes, and the byte before comes from a latch that all eight scroll
// registers share. Writing 0x34 and then 0x01 to the same register leaves 0x0134, whether it is
// horizontal or vertical. The two kinds differ when another scroll register is written in between.
void Console::WriteScroll(uint32_t address, uint8_t value) {
    const uint32_t offset = reg::BgScroll + (address - 0x210D) * 2;
    const uint16_t latch_byte = m_latches.Get16(latch::ScrollLatch);
    const bool horizontal = ((address - 0x210D) & 1) == 0;
    if (horizontal) {
        // A horizontal register takes bits 7-3 from the shared latch but bits 2-0 from its own
        // previous high byte. In the example above the first write leaves 0x34 there, which
        // supplies the 4 of 0x0134.
        const uint16_t high_before = static_cast<uint16_t>(m_regs.Get16(offset) >> 8);
        m_regs.Set16(offset,
                     static_cast<uint16_t>((value << 8) | (latch_byte & 0xF8) | (high_before & 7)));
    } else {
        m_regs.Set16(offset, static_cast<uint16_t>((value << 8) | (latch_byte & 0xFF)));
    }
    // These two addresses also set the mode 7 offsets, through a latch of their own that writes to
    // $210F-$2114 do not disturb.
    if (address == 0x210D || address == 0x210E) {
        const uint16_t m7 = m_latches.Get16(latch::Mode7ScrollLatch);
        m_latches.Set16(address == 0x210D ? latch::M7hofs : latch::M7vofs,
                        static_cast<uint16_t>((value << 8) | (m7 & 0xFF)));
        m_latches.Set16(latch::Mode7ScrollLatch, value);
    }
    // Last, because the steps above need the byte of the previous write.
    m_latches.Set16(latch::ScrollLatch, value);
}

void Console::WriteMode7Matrix(uint32_t address, uint8_t value) {
    const uint32_t offset = reg::M7Matrix + (address - 0x211B) * 2;
    // The register's old high byte moves down as the new byte comes in on top: writing 0x34 and
    // then 0x12 gives 0x1234.
    m_regs.Set16(offset, static_cast<uint16_t>((value << 8) | (m_regs.Get16(offset) >> 8)));
    // The multiplier is the last byte written to $211C, taken as signed. With M7A at 0x0100 and
    // that byte 0xFE the product is 256 * -2 = -512, and $2134-$2136 read 0x00, 0xFE, 0xFF. It is
    // computed again on every write to either register, so a half-written M7A also gives a
    // product.
    if (address == 0x211B || address == 0x211C) {
        const int32_t a = static_cast<int16_t>(m_regs.Get16(reg::M7Matrix));
        const int32_t b = static_cast<int8_t>(m_regs.Get16(reg::M7Matrix + 2) >> 8);
        m_latches.Set32(latch::Mode7Product, static_cast<uint32_t>(a * b));
    }
}

// The byte is stored before the scheduler is told, so that it judges the new modes. The next
// event is chosen again from the stored byte, or an H-IRQ switched on would wait for the next
// event and one switched off could still fall, while the frame loop runs to the next event
// without looking again.
void Console::WriteNmitimen(uint8_t value) {
    const uint8_t before = m_regs[reg::Nmitimen];
    const uint32_t v = VCounter();
    const bool outside_picture =
        v >= VblankStartLine() || v < m_latches.Get32(latch::FirstRenderedLine);
    if (m_scheduler == nullptr) {
        m_regs[reg::Nmitimen] = value;
        return;
    }
    // Asked while the old byte is still in place; after the store the answer would describe the
    // new mode and the switch-on could not be told apart.
    const bool hirq_was_wanted = m_scheduler->IsHirqWanted();
    m_regs[reg::Nmitimen] = value;
    const bool nmi_before = (before & NmitimenNmiEnable) != 0;
    const bool nmi_now = (value & NmitimenNmiEnable) != 0;
    // The NMI output is the flag and the enable together: a 1 -> 0 of the enable lowers it, so
    // each later 0 -> 1 while the flag stands gives another NMI.
    if (!nmi_before && nmi_now && m_latches[latch::NmiFlag] != 0 && outside_picture)
        m_scheduler->SetInterruptSource(NmiInterruptSource, true);
    else if (nmi_before && !nmi_now)
        m_scheduler->SetInterruptSource(NmiInterruptSource, false);
    const uint32_t mode = (value >> 4) & 3;
    if (mode == 0)
        m_scheduler->SetInterruptSource(TimerIrqSource, false);
    else if (mode == 2 && ((before >> 4) & 3) != 2 && v == m_regs.Get16(reg::Vtime))
        m_scheduler->OnIrqTimerWrite(0x4200);
    // Skipped when an H-IRQ was already wanted under the old byte, so writing NMITIMEN again does
    // not run it for a timer that is already going.
    if (!hirq_was_wanted)
        m_scheduler->SkipPassedHirq();
    m_scheduler->ComputeNextEvent();
}

namespace {
// What a write to $21xx does, by the address's low byte.
enum class BBusWrite : uint8_t {
    Inidisp,
    Obsel,
    OamAddress,
    OamData,
    BgSettings, // BGMODE to BG34NBA: stored as written
    Scroll,
    Vmain,
    VramAddressLow,
    VramAddressHigh,
    VramDataLow,
    VramDataHigh,
    M7sel,
    Mode7Matrix,
    Cgadd,
    Cgdata,
    WindowSettings, // W12SEL to CGADSUB: stored as written
    Coldata,
    Setini,
    ReadOnly, // $2134-$213F
    ApuPort,  // $2140-$217F, four ports mirrored
    WramData,
    WramAddress,
    Board, // $2184-$21FF
};

constexpr std::array<BBusWrite, 256> MakeBBusWrites() {
    // Value-initialised entries equal Inidisp, the enumerator 0. The fills below must therefore
    // cover all 256 addresses, or a gap would act as a write to INIDISP.
    std::array<BBusWrite, 256> writes{};
    // Both ends are included.
    auto fill = [&](uint32_t first, uint32_t last, BBusWrite write) {
        for (uint32_t i = first; i <= last; ++i)
            writes[i] = write;
    };
    fill(0x00, 0x00, BBusWrite::Inidisp);
    fill(0x01, 0x01, BBusWrite::Obsel);
    fill(0x02, 0x03, BBusWrite::OamAddress);
    fill(0x04, 0x04, BBusWrite::OamData);
    fill(0x05, 0x0C, BBusWrite::BgSettings);
    fill(0x0D, 0x14, BBusWrite::Scroll);
    fill(0x15, 0x15, BBusWrite::Vmain);
    fill(0x16, 0x16, BBusWrite::VramAddressLow);
    fill(0x17, 0x17, BBusWrite::VramAddressHigh);
    fill(0x18, 0x18, BBusWrite::VramDataLow);
    fill(0x19, 0x19, BBusWrite::VramDataHigh);
    fill(0x1A, 0x1A, BBusWrite::M7sel);
    fill(0x1B, 0x20, BBusWrite::Mode7Matrix);
    fill(0x21, 0x21, BBusWrite::Cgadd);
    fill(0x22, 0x22, BBusWrite::Cgdata);
    fill(0x23, 0x31, BBusWrite::WindowSettings);
    fill(0x32, 0x32, BBusWrite::Coldata);
    fill(0x33, 0x33, BBusWrite::Setini);
    fill(0x34, 0x3F, BBusWrite::ReadOnly);
    fill(0x40, 0x7F, BBusWrite::ApuPort);
    fill(0x80, 0x80, BBusWrite::WramData);
    fill(0x81, 0x83, BBusWrite::WramAddress);
    fill(0x84, 0xFF, BBusWrite::Board);
    return writes;
}
// Built at compile time, so the lookup needs no initialisation order.
constexpr std::array<BBusWrite, 256> BBusWrites = MakeBBusWrites();
} // namespace

// One table lookup for the registers that DMA and HDMA write most; the renderer hears of every
// write first.
void Console::WriteBBusRegister(uint32_t address, uint8_t value) {
    const uint32_t low = address & 0xFFFF;
    if (m_observer != nullptr)
        m_observer->OnRegisterWrite(static_cast<uint16_t>(low), value);
    // Only the low byte is looked up, so the caller must have established that the address lies in
    // page $21.
    switch (BBusWrites[low & 0xFF]) {
    case BBusWrite::Inidisp:
        // Leaving forced blank reloads the OAM write address, discarding how far earlier data
        // writes had moved it. The test needs the old INIDISP and so comes before the store.
        if ((m_regs[reg::Inidisp] & 0x80) != 0 && (value & 0x80) == 0) {
            m_latches.Set16(latch::OamWriteAddress, m_regs.Get16(reg::OamAddress));
            m_latches[latch::OamFlipFlop] = 0;
        }
        m_regs[reg::Inidisp] = value;
        return;
    case BBusWrite::Obsel: m_regs[reg::Obsel] = value; return;
    case BBusWrite::OamAddress: {
        // $2102 replaces the low eight bits and $2103 only bit 8, from its bit 0: 0x10 and then
        // 0x01 give word 0x110. Either write also restarts the data port at the low half of that
        // word.
        uint16_t oamadd = m_regs.Get16(reg::OamAddress);
        if (low == 0x2102)
            oamadd = static_cast<uint16_t>((oamadd & 0x100) | value);
        else
            oamadd = static_cast<uint16_t>((oamadd & 0xFF) | ((value & 1) << 8));
        m_regs.Set16(reg::OamAddress, oamadd);
        m_latches.Set16(latch::OamWriteAddress, oamadd);
        m_latches[latch::OamFlipFlop] = 0;
        return;
    }
    case BBusWrite::OamData: WriteOamData(value); return;
    // The block keeps these registers in address order: $2107 lands at 0x05 + 2 = 0x07, the place
    // of BG1SC. Moving one of those offsets would break this.
    case BBusWrite::BgSettings: m_regs[reg::Bgmode + (low - 0x2105)] = value; return;
    case BBusWrite::Scroll: WriteScroll(low, value); return;
    case BBusWrite::Vmain: m_regs[reg::Vmain] = value; return;
    case BBusWrite::VramAddressLow:
        m_regs[reg::Vmadd] = value;
        // Either half of the address arms the direct read in ReadVramData, so writing only one is
        // enough.
        m_latches[latch::VramAddressSet] = 1;
        return;
    case BBusWrite::VramAddressHigh:
        m_regs[reg::Vmadd + 1] = value;
        m_latches[latch::VramAddressSet] = 1;
        return;
    case BBusWrite::VramDataLow: WriteVramData(false, value); return;
    case BBusWrite::VramDataHigh: WriteVramData(true, value); return;
    case BBusWrite::M7sel: m_regs[reg::M7sel] = value; return;
    case BBusWrite::Mode7Matrix: WriteMode7Matrix(low, value); return;
    case BBusWrite::Cgadd:
        m_regs[reg::Cgadd] = value;
        m_latches[latch::CgramFlipFlop] = 0;
        return;
    case BBusWrite::Cgdata: {
        // Unlike OAM, the low byte waits in a latch and CGRAM changes only when the high byte
        // arrives. An address write in between clears the flip-flop and abandons the waiting byte.
        if (m_latches[latch::CgramFlipFlop] == 0) {
            m_latches.Set32(latch::CgramLowLatch, value);
            m_latches[latch::CgramFlipFlop] = 1;
            return;
        }
        const uint8_t cgadd = m_regs[reg::Cgadd];
        // Bit 15 is dropped: 0x1F and then 0xFC make 0xFC1F, stored as 0x7C1F in the bytes 0x1F,
        // 0x7C.
        const uint16_t colour =
            static_cast<uint16_t>(((value << 8) | m_latches[latch::CgramLowLatch]) & 0x7FFF);
        m_cgram[cgadd * 2u] = static_cast<uint8_t>(colour);
        m_cgram[cgadd * 2u + 1] = static_cast<uint8_t>(colour >> 8);
        m_regs[reg::Cgadd] = static_cast<uint8_t>(cgadd + 1);
        m_latches[latch::CgramFlipFlop] = 0;
        return;
    }
    case BBusWrite::WindowSettings: m_regs[reg::W12sel + (low - 0x2123)] = value; return;
    case BBusWrite::Coldata: {
        // Bits 7, 6 and 5 select blue, green and red, and components not selected keep their
        // intensity. From black, 0x3F gives 0x001F and a following 0x9F gives 0x7C1F. The register
        // keeps just the last byte, so the full colour has to live in the latch.
        uint32_t fixed = m_latches.Get32(latch::FixedColour);
        const uint32_t intensity = value & 0x1F;
        if (value & 0x80)
            fixed = (fixed & ~0x7C00u) | (intensity << 10);
        if (value & 0x40)
            fixed = (fixed & ~0x03E0u) | (intensity << 5);
        if (value & 0x20)
            fixed = (fixed & ~0x001Fu) | intensity;
        m_latches.Set32(latch::FixedColour, fixed);
        m_regs[reg::Coldata] = value;
        return;
    }
    case BBusWrite::Setini:
        m_regs[reg::Setini] = value;
        // Takes effect at once: $4212 and WriteNmitimen compare the current line with this value.
        m_latches.Set32(latch::VblankStartLine, (value & 4) ? 240 : 225);
        m_latches.Set32(latch::FirstRenderedLine, 0);
        return;
    case BBusWrite::ReadOnly: return;
    case BBusWrite::ApuPort:
        // The byte goes to the scheduler and is not stored here; without one it is lost.
        if (m_scheduler != nullptr)
            m_scheduler->WritePort(0, low & 3, value);
        return;
    case BBusWrite::WramData: {
        const uint32_t at = m_latches.Get32(latch::WramPortAddress) & 0x1FFFF;
        m_wram[at] = value;
        m_latches.Set32(latch::WramPortAddress, (at + 1) & 0x1FFFF);
        return;
    }
    case BBusWrite::WramAddress: {
        // The bits not written come from the running address, which accesses of $2180 have
        // advanced, not from the last address the program wrote. With 0x03400 in the latch, 0x03
        // to $2183 gives 0x13400, since only its bit 0 counts.
        uint32_t at = m_latches.Get32(latch::WramPortAddress);
        const uint32_t shift = (low - 0x2181) * 8;
        const uint32_t mask = low == 0x2183 ? 0x10000u : (0xFFu << shift);
        const uint32_t bits = low == 0x2183 ? static_cast<uint32_t>(value & 1) << 16
                                            : static_cast<uint32_t>(value) << shift;
        at = ((at & ~mask) | bits) & 0x1FFFF;
        m_latches.Set32(latch::WramPortAddress, at);
        // A copy that stays as written while the latch moves on with each port access.
        m_regs.Set32(reg::Wmadd, at);
        return;
    }
    case BBusWrite::Board:
        if (m_board != nullptr)
            m_board->Write(address, value);
        return;
    }
}

// Both halves are tail calls, so the B-bus writes that DMA and HDMA make pay for no frame here.
void Console::WriteRegister(uint32_t address, uint8_t value) {
    // The mask drops the bank, so page $21 is recognised in every bank that reaches this dispatch.
    if ((address & 0xFF00) == 0x2100) {
        WriteBBusRegister(address, value);
        return;
    }
    WriteCpuRegister(address, value);
}

void Console::WriteCpuRegister(uint32_t address, uint8_t value) {
    const uint32_t low = address & 0xFFFF;
    if (low >= 0x4300 && low <= 0x437F) {
        WriteDmaRegister(low, value);
        return;
    }
    switch (low) {
    case 0x4016:
        // Only a 1 -> 0 of the latch bit rewinds the serial reads, so the next one returns bit 15
        // of the pad word. The old byte is needed here, which is why the store follows.
        if ((m_latches[latch::Last4016] & 1) != 0 && (value & 1) == 0) {
            m_latches.Set32(latch::Port1Counter, 0);
            m_latches.Set32(latch::Port2Counter, 0);
            m_latches.Set32(latch::MultitapCounter, 0);
        }
        m_latches[latch::Last4016] = value;
        if (m_scheduler != nullptr)
            m_scheduler->AddClocks(ControllerPortExtraClocks, false);
        return;
    case 0x4017:
        if (m_scheduler != nullptr)
            m_scheduler->AddClocks(ControllerPortExtraClocks, false);
        return;
    case 0x4200: WriteNmitimen(value); return;
    case 0x4201:
        // The falling edge of bit 7 latches the beam counters just as a read of $2137 does. The
        // same bit selects the multitap pair.
        if ((m_regs[reg::Wrio] & 0x80) != 0 && (value & 0x80) == 0)
            LatchCounters();
        m_regs[reg::Wrio] = value;
        return;
    case 0x4202: m_regs[reg::Wrmpya] = value; return;
    case 0x4203:
        m_regs[reg::Wrmpyb] = value;
        // The product is ready at once: 200 * 3 = 600 reads as 0x58 at $4216 and 0x02 at $4217.
        // Writing $4202 alone computes nothing.
        m_latches.Set32(latch::ProductOrRemainder,
                        static_cast<uint32_t>(m_regs[reg::Wrmpya]) * value);
        return;
    case 0x4204: m_regs[reg::Wrdiv] = value; return;
    case 0x4205: m_regs[reg::Wrdiv + 1] = value; return;
    case 0x4206: {
        m_regs[reg::Wrdivb] = value;
        const uint32_t dividend = m_regs.Get16(reg::Wrdiv);
        // Division by zero gives the hardware's answer, quotient 0xFFFF with the dividend as
        // remainder, and keeps the host from dividing by zero. Otherwise 1000 / 7 leaves 142 and
        // 6.
        if (value == 0) {
            m_latches.Set32(latch::Quotient, 0xFFFF);
            m_latches.Set32(latch::ProductOrRemainder, dividend);
        } else {
            m_latches.Set32(latch::Quotient, dividend / value);
            m_latches.Set32(latch::ProductOrRemainder, dividend % value);
        }
        return;
    }
    case 0x4207:
    case 0x4208: {
        // The high register has one valid bit, so HTIME stays within 0-511. An HTIME of 100 puts
        // the IRQ at clock 404. Each half updates the position and tells the scheduler, so a
        // two-byte change passes through a mixed value.
        m_regs[reg::Htime + (low - 0x4207)] = low == 0x4208 ? (value & 1) : value;
        const uint32_t htime = m_regs.Get16(reg::Htime) & 0x1FF;
        m_latches.Set32(latch::HirqPosition, htime * 4 + 4);
        if (m_scheduler != nullptr)
            m_scheduler->OnHTimeChanged();
        return;
    }
    case 0x4209:
    case 0x420A: {
        // The old value is kept so that the scheduler is told only when the write changes VTIME to
        // the current line. Writing the same value again on that line does not report it twice.
        const uint16_t before = m_regs.Get16(reg::Vtime);
        m_regs[reg::Vtime + (low - 0x4209)] = low == 0x420A ? (value & 1) : value;
        const uint16_t vtime = m_regs.Get16(reg::Vtime);
        if (vtime != before && vtime == VCounter() && m_scheduler != nullptr)
            m_scheduler->OnIrqTimerWrite(low);
        return;
    }
    case 0x420B:
        m_regs[reg::Mdmaen] = value;
        // The transfers run inside this write, before the program's next access; zero selects no
        // channel.
        if (value != 0)
            RunGeneralDma(value);
        return;
    // Only stored here; IsHdmaEnabled looks at the bits when asked.
    case 0x420C: m_regs[reg::Hdmaen] = value; return;
    case 0x420D:
        // SetRomSpeed runs only when bit 0 changes, so programs that write the same speed
        // repeatedly do not pay for it.
        if ((m_regs[reg::Memsel] & 1) != (value & 1)) {
            m_regs[reg::Memsel] = value & 1;
            SetRomSpeed();
        }
        return;
    // Listed so that these writes end here and do not fall through to the board.
    case 0x420E:
    case 0x420F:
    case 0x4210: // the NMI flag clears only when read
    case 0x4212:
    case 0x4213:
    case 0x4214:
    case 0x4215: return;
    case 0x4211:
        // A write acknowledges the timer IRQ like a read of $4211, and likewise leaves the NMI
        // source alone.
        if (m_scheduler != nullptr)
            m_scheduler->SetInterruptSource(TimerIrqSource, false);
        return;
    default:
        if (m_board != nullptr)
            m_board->Write(address, value);
        return;
    }
}

} // namespace vorlan::core
