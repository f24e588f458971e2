// CPU-side register reads ($2100-$21FF, $4016/$4017, $4200-$43FF) at the exact time of the
// access; the scheduler has caught up before any of these run.
#include "core/board/mapper.h"
#include "core/console/console.h"
#include "core/console/private/vram_address.h"
#include "core/scheduler/scheduler.h"
#include "engine/settings/settings_block.h"

namespace vorlan::core {
namespace {

// Bits 3-0 of $4210: the version of the CPU's chip.
constexpr uint8_t CpuVersion = 0x02;

// Exclusive-or with 15 reverses the bit order inside each 16-bit half: count 0 gives bit 15, count
// 15 gives bit 0, count 16 gives bit 31. The mask keeps the shift below 32, so an ever-growing
// counter is harmless and read 32 starts again at bit 15.
uint8_t PadBit(uint32_t word, uint32_t count) {
    return static_cast<uint8_t>((word >> ((count ^ 15) & 31)) & 1);
}
} // namespace

// Without a settings block the answer is 0, the same as ControllerJoypads.
int32_t Console::ControllerType() const {
    return m_settings != nullptr ? m_settings->controller_type : 0;
}

bool Console::IsMultitap() const {
    return ControllerType() == ControllerMultitap;
}

// Runs for a read of $2137 and for a 1 -> 0 of WRIO bit 7. The values stay put until the next
// latch, so $213C and $213D can be read later without the beam position moving under the program.
void Console::LatchCounters() {
    m_latches[latch::CountersLatched] = 1;
    const int32_t into_line = m_scheduler != nullptr ? m_scheduler->ClocksIntoLine() : 0;
    // Four master clocks make one dot: 400 clocks into the line latch as 100. Without a scheduler
    // the horizontal position is 0.
    m_latches.Set16(latch::LatchedH, static_cast<uint16_t>(into_line / 4));
    m_latches.Set16(latch::LatchedV, VCounter());
    // A set flip-flop means the low byte comes next, so the first read after a latch starts from
    // the low half.
    m_latches[latch::HCounterFlipFlop] = 1;
    m_latches[latch::VCounterFlipFlop] = 1;
}

// Reads use OAMADD itself, not the internal write address.
uint8_t Console::ReadOamData() {
    const uint16_t address = m_regs.Get16(reg::OamAddress) & 0x1FF;
    // Addresses past the 272 words of OAM read the table again from its start.
    const uint32_t word = address % OamWords;
    // The flip-flop is shared with WriteOamData, so mixing reads and writes changes which half
    // comes next. The address moves on only after a high byte, and word 271 is followed by word 0.
    if (m_latches[latch::OamFlipFlop]) {
        m_latches[latch::OamFlipFlop] = 0;
        m_regs.Set16(reg::OamAddress, static_cast<uint16_t>((address + 1) % OamWords));
        return m_oam[word * 2 + 1];
    }
    m_latches[latch::OamFlipFlop] = 1;
    return m_oam[word * 2];
}

// After an address or data write the first read takes the word at VMADD; later reads take the one
// a step behind, as the hardware's prefetch does. With VMAIN 0x80, an increment of 1 and VMADD
// 0x1000, the first low/high pair reads bytes 0x2000 and 0x2001 and steps to 0x1001. The next pair
// reads the same two bytes again, which is why programs discard one read after setting the
// address.
uint8_t Console::ReadVramData(bool high) {
    const uint8_t vmain = m_regs[reg::Vmain];
    const uint16_t vmadd = m_regs.Get16(reg::Vmadd);
    const uint16_t inc = VramIncrement(vmain);
    uint32_t index = 0;
    if (m_latches[latch::VramAddressSet]) {
        index = high ? vmadd * 2u + 1u : (vmadd & 0x7FFFu) * 2u;
    } else {
        const uint16_t previous = static_cast<uint16_t>(vmadd - inc);
        if (!IsVramTranslated(vmain))
            index = previous * 2u + (high ? 1u : 0u);
        else
            index = TranslateVramAddress(vmain, previous) * 2u - (high ? 1u : 2u);
    }
    // VMADD has 16 bits but VRAM holds 32768 words, so the doubled index can pass the array's end;
    // the mask folds it back.
    const uint8_t value = m_vram[index & 0xFFFF];
    // VMAIN bit 7 chooses which half moves the address. The other half leaves VMADD and
    // VramAddressSet alone, so both bytes of a pair come from one word.
    const bool steps_on_high = (vmain & 0x80) != 0;
    if (high == steps_on_high) {
        const uint16_t step = IsVramTranslated(vmain) ? 1 : inc;
        m_regs.Set16(reg::Vmadd, static_cast<uint16_t>(vmadd + step));
        m_latches[latch::VramAddressSet] = 0;
    }
    return value;
}

uint8_t Console::AnswerOnPpuBus(uint32_t bus, uint8_t value, uint8_t driven) {
    // A reference into the latch block, so the merged byte is stored for the next partial answer.
    // With 0xA4 on the bus, a value of 0x01 driven by mask 0x01 returns and leaves 0xA5.
    uint8_t& last = m_latches[bus];
    last = static_cast<uint8_t>((value & driven) | (last & ~driven));
    return last;
}

// Colours are 15 bits: bit 7 of the high byte is whatever the second chip's bus holds.
uint8_t Console::ReadCgramData() {
    // Toggled before the test: a clear flip-flop becomes 1 and gives the low byte, the next read
    // clears it and gives the high byte. Writes to $2122 share it, and a write of $2121 clears it.
    m_latches[latch::CgramFlipFlop] ^= 1;
    const uint8_t cgadd = m_regs[reg::Cgadd];
    if (m_latches[latch::CgramFlipFlop] == 0) {
        // The cast wraps colour 255 to 0, which keeps the doubled index within the 512 bytes of
        // CGRAM.
        m_regs[reg::Cgadd] = static_cast<uint8_t>(cgadd + 1);
        return AnswerOnPpuBus(latch::Ppu2Bus, m_cgram[cgadd * 2u + 1], 0x7F);
    }
    return AnswerOnPpuBus(latch::Ppu2Bus, m_cgram[cgadd * 2u]);
}

// Each read shifts one bit out of the latched pad words: bits 15 down to 0, then 31 down to 16.
uint8_t Console::ReadControllerPort(bool second) {
    if (m_scheduler != nullptr)
        m_scheduler->AddClocks(ControllerPortExtraClocks, false);
    // While the latch is held no counter moves. Shifting starts from the first bit once a write of
    // $4016 lowers the latch and clears the counters.
    const bool latch_high = (m_latches[latch::Last4016] & 1) != 0;
    const int32_t controller = ControllerType();
    if (latch_high) {
        // With the latch held, reads cycle the mouse's sensitivity 0, 1, 2, 0.
        if (!second || controller == ControllerMouse) {
            uint32_t sensitivity = m_latches.Get32(latch::MouseSensitivity) + 1;
            if (sensitivity > 2)
                sensitivity = 0;
            m_latches.Set32(latch::MouseSensitivity, sensitivity);
            return 0;
        }
        // Bit 1 set on the second port while the latch is held is how programs recognise a
        // multitap.
        return controller == ControllerMultitap ? 2 : 0;
    }
    if (!second) {
        const uint32_t count = m_latches.Get32(latch::Port1Counter);
        m_latches.Set32(latch::Port1Counter, count + 1);
        return PadBit(m_latched_pads[0], count);
    }
    if (controller != ControllerMultitap) {
        const uint32_t count = m_latches.Get32(latch::Port2Counter);
        m_latches.Set32(latch::Port2Counter, count + 1);
        return PadBit(m_latched_pads[1], count);
    }
    // WRIO bit 7 picks the pair of pads a multitap answers with, one in bit 0 and one in bit 1.
    // Each pair has its own counter, so a program can read one pair, flip the bit and read the
    // other from its first button without latching again.
    if (m_regs[reg::Wrio] & 0x80) {
        const uint32_t count = m_latches.Get32(latch::Port2Counter);
        m_latches.Set32(latch::Port2Counter, count + 1);
        return static_cast<uint8_t>(PadBit(m_latched_pads[1], count) |
                                    (PadBit(m_latched_pads[2], count) << 1));
    }
    const uint32_t count = m_latches.Get32(latch::MultitapCounter);
    m_latches.Set32(latch::MultitapCounter, count + 1);
    return static_cast<uint8_t>(PadBit(m_latched_pads[3], count) |
                                (PadBit(m_latched_pads[4], count) << 1));
}

// Address bits 6-4 pick the channel and bits 3-0 the byte: $4325 is the low byte of DAS in channel
// 2. Offsets 0xB to 0xF have no stored byte here and read 0.
uint8_t Console::ReadDmaRegister(uint32_t address) const {
    const uint32_t channel = (address >> 4) & 7;
    const uint8_t* ch = m_regs.Data() + reg::DmaChannels + channel * reg::DmaChannelBytes;
    switch (address & 0xF) {
    case 0x0: return ch[reg::dma::Dmap];
    case 0x1: return ch[reg::dma::Bbad];
    case 0x2: return ch[reg::dma::A1t];
    case 0x3: return ch[reg::dma::A1t + 1];
    case 0x4: return ch[reg::dma::A1b];
    case 0x5: return ch[reg::dma::Das];
    case 0x6: return ch[reg::dma::Das + 1];
    case 0x7: return ch[reg::dma::Dasb];
    case 0x8: return ch[reg::dma::A2a];
    case 0x9: return ch[reg::dma::A2a + 1];
    case 0xA: return ch[reg::dma::Nltr];
    default: return 0;
    }
}

uint8_t Console::ReadRegister(uint32_t address) {
    const uint32_t low = address & 0xFFFF;
    if (low >= 0x2140 && low <= 0x217F) {
        // Called before the port byte is fetched, so the read sees its result. The 64 addresses
        // fold onto four ports: $2147 reads port 3.
        ApplyPortWrites();
        return m_apu_ports_in[low & 3];
    }
    if (low >= 0x4300 && low <= 0x437F)
        return ReadDmaRegister(low);
    // Taken once for the registers that drive only some of their bits, and as the whole answer
    // when no board is present.
    const uint8_t open = OpenBus();
    switch (low) {
    case 0x2102: return m_regs[reg::OamAddress];
    case 0x2103: return m_regs[reg::OamAddress + 1];
    case 0x2116: return m_regs[reg::Vmadd];
    case 0x2117: return m_regs[reg::Vmadd + 1];
    // The product of a signed 16-bit and a signed 8-bit factor fits in 24 bits, so the three
    // readable bytes lose only copies of the sign.
    case 0x2134: return AnswerOnPpuBus(latch::Ppu1Bus, m_latches[latch::Mode7Product]);
    case 0x2135: return AnswerOnPpuBus(latch::Ppu1Bus, m_latches[latch::Mode7Product + 1]);
    case 0x2136: return AnswerOnPpuBus(latch::Ppu1Bus, m_latches[latch::Mode7Product + 2]);
    // The read matters for its side effect; the value is plain open bus.
    case 0x2137: LatchCounters(); return open;
    case 0x2138: return AnswerOnPpuBus(latch::Ppu1Bus, ReadOamData());
    case 0x2139: return AnswerOnPpuBus(latch::Ppu1Bus, ReadVramData(false));
    case 0x213A: return AnswerOnPpuBus(latch::Ppu1Bus, ReadVramData(true));
    case 0x213B: return ReadCgramData();
    case 0x213C:
        // Low byte first, then bit 8 alone. A program that reads only once leaves the flip-flop on
        // the high half until a latch or a read of $213F resets it.
        if (m_latches[latch::HCounterFlipFlop]) {
            m_latches[latch::HCounterFlipFlop] = 0;
            return AnswerOnPpuBus(latch::Ppu2Bus, m_latches[latch::LatchedH]);
        }
        m_latches[latch::HCounterFlipFlop] = 1;
        return AnswerOnPpuBus(latch::Ppu2Bus, m_latches[latch::LatchedH + 1], 0x01);
    case 0x213D:
        if (m_latches[latch::VCounterFlipFlop]) {
            m_latches[latch::VCounterFlipFlop] = 0;
            return AnswerOnPpuBus(latch::Ppu2Bus, m_latches[latch::LatchedV]);
        }
        m_latches[latch::VCounterFlipFlop] = 1;
        return AnswerOnPpuBus(latch::Ppu2Bus, m_latches[latch::LatchedV + 1], 0x01);
    case 0x213E:
        // Bit 4 is not driven; bit 0 is the chip's version.
        return AnswerOnPpuBus(latch::Ppu1Bus, static_cast<uint8_t>(m_regs[reg::Stat77] | 1), 0xEF);
    case 0x213F: {
        // Reading this status register sets both counters back to their low byte without latching
        // new positions.
        m_latches[latch::HCounterFlipFlop] = 1;
        m_latches[latch::VCounterFlipFlop] = 1;
        const uint8_t stat78 =
            static_cast<uint8_t>(m_regs[reg::Stat78] | (m_cartridge.IsNtsc() ? 0 : 0x10));
        return AnswerOnPpuBus(latch::Ppu2Bus, stat78, 0xDF); // bit 5 is not driven
    }
    case 0x2180: {
        // The mask wraps the port from 0x1FFFF to 0 and keeps it off the spare fetch bytes behind
        // WRAM. Writes of $2180 advance the same address.
        const uint32_t at = m_latches.Get32(latch::WramPortAddress) & 0x1FFFF;
        m_latches.Set32(latch::WramPortAddress, (at + 1) & 0x1FFFF);
        return m_wram[at];
    }
    case 0x2181: return m_latches[latch::WramPortAddress];
    case 0x2182: return m_latches[latch::WramPortAddress + 1];
    case 0x2183: return m_latches[latch::WramPortAddress + 2] & 1;
    case 0x4016: return ReadControllerPort(false);
    case 0x4017: return ReadControllerPort(true);
    case 0x4210: {
        // The flag is copied before it is cleared, so only the first read in a V-blank shows it.
        // With the flag set and 0x42 on the bus the result is 0xC2. Once cleared, switching the
        // NMI enable on again in WriteNmitimen raises no further NMI.
        const uint8_t flag = m_latches[latch::NmiFlag] ? 0x80 : 0;
        m_latches[latch::NmiFlag] = 0;
        return static_cast<uint8_t>(flag | (open & 0x70) | CpuVersion);
    }
    case 0x4211: {
        // Acknowledges the timer IRQ only: a program that then waits for V-blank on $4210
        // must still see the NMI flag.
        const bool timer = m_scheduler != nullptr && m_scheduler->IrqSources(TimerIrqSource) != 0;
        // Must follow the query above: clearing first would make bit 7 read 0 every time.
        if (m_scheduler != nullptr)
            m_scheduler->SetInterruptSource(TimerIrqSource, false);
        return static_cast<uint8_t>((timer ? 0x80 : 0) | (open & 0x7F));
    }
    case 0x4212: {
        const uint32_t v = VCounter();
        const uint32_t start = VblankStartLine();
        // Bits 5-1 are not driven and keep the open bus value.
        uint8_t value = static_cast<uint8_t>(open & 0x3E);
        if (IsVBlank())
            value |= 0x80;
        if (IsHBlank())
            value |= 0x40;
        if (v >= start && v < start + 3)
            value |= 0x01; // the automatic joypad read is in progress
        return value;
    }
    case 0x4213: return m_regs[reg::Rdio];
    case 0x4214: return m_latches[latch::Quotient];
    case 0x4215: return m_latches[latch::Quotient + 1];
    // Multiplication and division share this result, so it holds the product or the remainder,
    // whichever was computed last.
    case 0x4216: return m_latches[latch::ProductOrRemainder];
    case 0x4217: return m_latches[latch::ProductOrRemainder + 1];
    case 0x4218: return static_cast<uint8_t>(m_latched_pads[0]);
    case 0x4219: return static_cast<uint8_t>(m_latched_pads[0] >> 8);
    case 0x421A: return static_cast<uint8_t>(m_latched_pads[1]);
    case 0x421B: return static_cast<uint8_t>(m_latched_pads[1] >> 8);
    case 0x421C:
    case 0x421D: {
        // The WRIO bit that selects a multitap pair for the serial reads selects it here too. The
        // odd address takes bits 15-8.
        const uint32_t word = (m_regs[reg::Wrio] & 0x80) ? m_latched_pads[1] : m_latched_pads[3];
        return static_cast<uint8_t>(word >> (low == 0x421D ? 8 : 0));
    }
    case 0x421E:
    case 0x421F: {
        const uint32_t word = (m_regs[reg::Wrio] & 0x80) ? m_latched_pads[2] : m_latched_pads[4];
        return static_cast<uint8_t>(word >> (low == 0x421F ? 8 : 0));
    }
    // The board gets the full address, since the bank may matter to it.
    default: return m_board != nullptr ? m_board->Read(address) : open;
    }
}

} // namespace vorlan::core
