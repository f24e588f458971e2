// The SA-1 board: construction and reset, the frame loop, the interrupt plumbing both ways, the
// register decoders and both memory maps. The data units are in sa1_data_units.cpp and the
// state chunks in sa1_state.cpp.
#include "coprocessors/sa1/sa1_mapper.h"

#include "apu/spc700/spc_core.h"
#include "core/board/rom_pages.h"
#include "core/cartridge/cartridge_image.h"
#include "core/cartridge/sram_size.h"
#include "core/console/console.h"
#include "core/cpu/main_cpu.h"
#include "core/memory/memory_map.h"

#include <algorithm>

namespace vorlan::coprocessors {
namespace {
using core::MemoryMap;
using core::PageKind;

// The SA-1's own access times. The main CPU's stay as the console's map set them: its access
// time comes from the console's decoding of the address, whatever part of the board answers.
constexpr uint32_t Sa1RomClocks = 2;
constexpr uint32_t Sa1BwRamClocks = 4;
constexpr uint32_t WindowClocks = 4;
constexpr uint32_t BitmapClocks = 4;

// Masking bit 7 makes banks 0x80 to 0xBF count as low banks too: 0x85 becomes 0x05, while 0xC5
// becomes 0x45 and fails.
bool IsLowBank(uint32_t bank) {
    return (bank & 0x7F) < 0x40;
}

// The four LoROM-style bank groups of the ROM blocks.
constexpr uint32_t LoRomBankOf[4] = {0x00, 0x20, 0x80, 0xA0};

// Changes pointers and kinds but not access times, and notifies nobody: SetRomBlock and MapWindow
// call FollowMapChange once their loops are done.
void RemapMainPage(uint32_t page, uint8_t* read, PageKind read_kind, uint8_t* write,
                   PageKind write_kind) {
    MemoryMap::read_base[page] = read;
    MemoryMap::read_kind[page] = read_kind;
    MemoryMap::write_base[page] = write;
    MemoryMap::write_kind[page] = write_kind;
}
} // namespace

Sa1Mapper::Sa1Mapper(core::CpuCore* cpu, apu::SpcCore* spc, ppu::PpuRenderer* ppu,
                     core::Console* console)
    : Scheduler(cpu, spc, ppu, &m_face, console), m_face(console, this) {
    m_cpu = std::make_unique<Sa1Cpu>(&m_vectors);
    InstallHooks();
    m_state.SetId(core::ChunkId("SA1S"));
    m_state.SetDeclaredSize(Sa1StateBytes);
    // The fields lie end to end in the chunk, so a change of one size moves the offsets of those
    // that follow it. Of m_regs, this stores the first 256 bytes.
    m_state.AddField(m_iram.data(), 0, Sa1IramBytes);
    m_state.AddField(m_regs.data(), Sa1IramBytes, 256);
    m_state.AddField(m_extension.data(), Sa1IramBytes + 256,
                     static_cast<uint32_t>(m_extension.size()));
    Reset();
    m_regs.fill(0);
    m_iram.fill(0);
}

Sa1Mapper::~Sa1Mapper() {
    // The hooks are static and shared by all instances, so they are cleared only while they still
    // point at this board; a mapper built later may have installed its own before this one goes.
    if (Sa1Bus::hooks.board == this)
        Sa1Bus::hooks = Sa1BusHooks{};
}

void Sa1Mapper::InstallHooks() {
    Sa1Bus::hooks.board = this;
    Sa1Bus::hooks.read = [](void* self, uint32_t address) {
        return static_cast<Sa1Mapper*>(self)->Read(address);
    };
    Sa1Bus::hooks.write = [](void* self, uint32_t address, uint8_t value) {
        static_cast<Sa1Mapper*>(self)->Write(address, value);
    };
    Sa1Bus::hooks.recheck_irq = [](void* self) {
        static_cast<Sa1Mapper*>(self)->RecheckIrq(static_cast<int>(Sa1IrqLine));
    };
}

void Sa1Mapper::Reset() {
    m_runs = false;
    for (uint32_t n = 0; n < 4; ++n)
        SetRomBlock(n, static_cast<uint8_t>(n));
    m_snv_select = m_siv_select = false;
    m_irq_to_main = m_conversion_irq = false;
    m_cie = m_sie = 0;
    m_sa1_pending = 0;
    m_sa1_debt = 0;
    m_irq_after_step = false;
    m_sda = m_dda = 0;
    m_dtc = 0;
    m_cdma = 0;
    m_conversion_active = false;
    m_brf_index = 0;
    m_vda = 0;
    m_bit_count = 0;
    m_bit_position = 0;
    m_vdp = 0;
    m_auto_increment = false;
    m_overflow = false;
    core::CartridgeImage& cart = m_console->Cartridge();
    // SNV and SIV are deselected: the main CPU's native NMI and IRQ go to the header's handlers
    // again, not to the addresses the game last gave.
    cart.Vectors() = cart.HeaderVectors();
    m_bwram = cart.Sram();
    // The size is forced to 0 without a buffer. Other code uses it as a modulus, so it must be
    // tested for 0 first.
    m_bwram_size = m_bwram != nullptr ? cart.SramSize() : 0;
    // With bit 5 stored as set, the next CCNT write that clears it is seen as a falling edge, on
    // which WriteRegister resets m_cpu.
    m_regs[0x00] = 0x20;
    for (uint32_t n = 0; n < 4; ++n)
        m_regs[0x20 + n] = static_cast<uint8_t>(n);
    InstallHooks();
    // The fetch may run on in ROM and BW-RAM: both buffers have spare bytes after them.
    Sa1Bus::hooks.spans[0] = {cart.Rom(), cart.RomSize(), cart.RomSize() + core::RomSpareBytes};
    Sa1Bus::hooks.spans[1] = {m_bwram, core::SramBufferBytes, core::SramBufferBytes};
    m_cpu->Reset();
}

// ---- Frame loop ----

void Sa1Mapper::AddClocks(int32_t clocks, bool sync) {
    // Clocks charged here are just added to the SA-1's debt; RunFrame runs the instructions that
    // pay it off once the main CPU's step returns. A stopped SA-1 gathers no debt.
    if (m_runs)
        m_sa1_debt += clocks;
    Scheduler::AddClocks(clocks, sync);
}

void Sa1Mapper::RunFrame() {
    m_frame_done = false;
    for (;;) {
        ComputeNextEvent();
        m_inside_instruction = true;
        while (m_time < m_next_time && !m_frame_done) {
            core::MainCpu::Step();
            const int32_t clocks = static_cast<int32_t>(core::MainCpu::TakeRunningClocks());
            // Cleared before the catch-ups, so that a time query during them is right.
            m_time += clocks;
            m_apu_debt += clocks;
            // The last step may overshoot, leaving a negative debt that shortens the next
            // catch-up: a debt of 6 and a step of 8 leave -2, and 10 more clocks then make 8.
            while (m_apu_debt > 0)
                m_apu_debt -= static_cast<int32_t>(m_spc->Step());
            if (m_runs) {
                m_sa1_debt += clocks;
                // m_runs is tested again on each turn because an SA-1 instruction may write CCNT
                // and stop its own CPU.
                while (m_sa1_debt > 0 && m_runs)
                    m_sa1_debt -= RunSa1Instruction();
            }
        }
        m_inside_instruction = false;
        // A frame's end handled inside an instruction (a long DMA) ends the frame once that
        // instruction is complete, so that one call never runs into the next frame's end.
        if (m_frame_done) {
            ComputeNextEvent();
            return;
        }
        if (HandleEvent() == 1) {
            ComputeNextEvent();
            return;
        }
    }
}

// ---- Interrupts ----

void Sa1Mapper::SetInterruptSource(uint32_t bits, bool asserted) {
    // A mask that touches any SA-1 side source is handled wholly here, so callers must not mix
    // sources of the two sides in one call.
    if ((bits & Sa1SideSources) == 0) {
        Scheduler::SetInterruptSource(bits, asserted);
        return;
    }
    if (asserted) {
        // Recorded before the entry, whose pushes may acknowledge the source again.
        const bool first = m_sa1_pending == 0;
        m_sa1_pending |= bits;
        // The line is raised on the change from no source to one. A second source just joins the
        // mask, and the line is released below once the last has been acknowledged.
        if (first)
            m_cpu->RaiseIrqLine();
        return;
    }
    m_sa1_pending &= ~bits;
    if (m_sa1_pending == 0)
        m_cpu->ReleaseLine(Sa1IrqLine);
}

uint32_t Sa1Mapper::IrqSources(uint32_t mask) const {
    if (mask & Sa1SideSources)
        return m_sa1_pending & mask;
    return Scheduler::IrqSources(mask);
}

void Sa1Mapper::RecheckIrq(int line) {
    const uint32_t mask = static_cast<uint32_t>(line);
    if ((mask & Sa1SideSources) == 0 && mask != Sa1IrqLine) {
        Scheduler::RecheckIrq(line);
        return;
    }
    m_cpu->Wake();
    Sa1Bus::interrupts |= Sa1IrqLine;
    // Taken once the instruction that asked has completed, its clocks added to that one's.
    if (Sa1Bus::regs.i == 0)
        m_irq_after_step = true;
}

void Sa1Mapper::TakeIrqAfterStep() {
    m_irq_after_step = false;
    if (Sa1Bus::regs.i == 0 && Sa1Bus::IsIrqAsserted())
        m_cpu->TakeInterrupt(Sa1IrqLine);
}

// The qualified call bypasses the override above, so the source goes to the main CPU's handling
// without the test for SA-1 sources.
void Sa1Mapper::SetMainSource(uint32_t source, bool asserted) {
    Scheduler::SetInterruptSource(source, asserted);
}

void Sa1Mapper::RaiseSa1Nmi() {
    // Dropping the request before raising the line makes it a single delivery: setting CIE bit 4
    // again later finds nothing pending.
    m_nmi_from_main = false;
    m_cpu->RaiseNmiLine();
}

void Sa1Mapper::UpdateCpuVectors() {
    core::CpuVectors& v = m_console->Cartridge().Vectors();
    // Reads through the main CPU's current map, so a deselected vector follows whatever ROM block
    // is at bank 0 when this is called.
    auto word = [](uint32_t address) -> uint16_t {
        const uint8_t* base = MemoryMap::read_base[address >> 12];
        if (base == nullptr)
            return 0;
        return static_cast<uint16_t>(base[address & 0xFFFF] | base[(address + 1) & 0xFFFF] << 8);
    };
    v.native_nmi = m_snv_select ? static_cast<uint16_t>(m_regs[0x0C] | m_regs[0x0D] << 8)
                                : word(0x00FFEA);
    v.native_irq = m_siv_select ? static_cast<uint16_t>(m_regs[0x0E] | m_regs[0x0F] << 8)
                                : word(0x00FFEE);
}

// ---- Decoders ----

void Sa1Mapper::Write(uint32_t address, uint8_t value) {
    const uint32_t bank = (address >> 16) & 0xFF;
    const uint32_t low = address & 0xFFFF;
    const bool low_bank = IsLowBank(bank);
    // I-RAM appears twice in the low banks, at 0x0000 and 0x3000, and the mask folds both onto the
    // same 2 KB: 0x0012 and 0x3012 are one byte.
    if (low_bank && (low < 0x0800 || (low >= 0x3000 && low < 0x3800))) {
        m_iram[low & 0x7FF] = value;
        return;
    }
    if (bank >= 0x60 && bank < 0x80) {
        WriteBitmap(0, address - 0x600000, value);
        return;
    }
    if (low >= 0x6000 && low < 0x8000) {
        if (low_bank)
            WriteBitmap(WindowPixelBase(), low - 0x6000, value);
        return;
    }
    if (!low_bank || low < 0x2200 || low >= 0x2400)
        return;
    const uint32_t offset = low - 0x2200;
    // The old value is kept for edge detection and the new one stored before decoding, since the
    // vector cases read both of their bytes back from m_regs.
    const uint8_t previous = m_regs[offset];
    m_regs[offset] = value;
    if (low < 0x225C)
        WriteRegister(low, value, previous, false);
}

// replay asks for the decoded state without the consequences: cases that would raise an interrupt,
// start a DMA, reset m_cpu or fill the bitmap registers stop before doing so. Clearing cases and
// the arithmetic unit still act.
void Sa1Mapper::WriteRegister(uint32_t low, uint8_t value, uint8_t previous, bool replay) {
    switch (low) {
    case 0x2200: // CCNT
        m_runs = (value & 0x60) == 0;
        m_irq_from_main = (value & 0x80) != 0;
        m_nmi_from_main = (value & 0x10) != 0;
        if (replay)
            return;
        // The reset comes before the interrupt and NMI requests of the same write, so that a
        // request made together with the release acts on the freshly reset CPU.
        if ((value & 0x20) == 0 && (previous & 0x20) != 0)
            m_cpu->Reset();
        // A request made while disabled stays in m_irq_from_main, and the CIE write that enables
        // it raises the source then.
        if ((value & 0x80) && (m_cie & 0x80))
            SetInterruptSource(Sa1IrqFromMainSource, true);
        if ((value & 0x10) && (m_cie & 0x10))
            RaiseSa1Nmi();
        return;
    case 0x2201: // SIE
        m_sie = value;
        if (replay)
            return;
        if ((value & 0x80) && m_irq_to_main)
            SetMainSource(Sa1IrqToMainSource, true);
        if ((value & 0x20) && m_conversion_irq)
            SetMainSource(Sa1ConversionSource, true);
        return;
    case 0x2202: // SIC
        // Both the flag and the source are dropped; with the flag left set, the next SIE write
        // that enables it would raise the source again.
        if (value & 0x80) {
            m_irq_to_main = false;
            SetMainSource(Sa1IrqToMainSource, false);
        }
        if (value & 0x20) {
            m_conversion_irq = false;
            SetMainSource(Sa1ConversionSource, false);
        }
        return;
    case 0x2203:
    case 0x2204: m_vectors.crv = static_cast<uint16_t>(m_regs[0x03] | m_regs[0x04] << 8); return;
    case 0x2205:
    case 0x2206: m_vectors.cnv = static_cast<uint16_t>(m_regs[0x05] | m_regs[0x06] << 8); return;
    case 0x2207:
    case 0x2208: m_vectors.civ = static_cast<uint16_t>(m_regs[0x07] | m_regs[0x08] << 8); return;
    case 0x2209: // SCNT
        m_snv_select = (value & 0x10) != 0;
        m_siv_select = (value & 0x40) != 0;
        // The vectors are updated before the interrupt is raised, so an IRQ from this same write
        // already uses the chosen address.
        UpdateCpuVectors();
        m_irq_to_main = (value & 0x80) != 0;
        if (!replay && (value & 0x80) && (m_sie & 0x80))
            SetMainSource(Sa1IrqToMainSource, true);
        return;
    case 0x220A: // CIE
        m_cie = value;
        if (replay)
            return;
        if ((value & 0x80) && m_irq_from_main)
            SetInterruptSource(Sa1IrqFromMainSource, true);
        if ((value & 0x40) && m_timer_request)
            SetInterruptSource(Sa1TimerSource, true);
        if ((value & 0x20) && m_dma_end)
            SetInterruptSource(Sa1DmaEndSource, true);
        if ((value & 0x10) && m_nmi_from_main)
            RaiseSa1Nmi();
        return;
    case 0x220B: // CIC
        if (value & 0x80) {
            m_irq_from_main = false;
            SetInterruptSource(Sa1IrqFromMainSource, false);
        }
        if (value & 0x40) {
            m_timer_request = false;
            SetInterruptSource(Sa1TimerSource, false);
        }
        if (value & 0x20) {
            m_dma_end = false;
            SetInterruptSource(Sa1DmaEndSource, false);
        }
        if (value & 0x10) {
            m_nmi_from_main = false;
            m_cpu->ReleaseLine(Sa1NmiLine);
        }
        return;
    case 0x220C:
    case 0x220D:
    case 0x220E:
    case 0x220F: UpdateCpuVectors(); return;
    case 0x2220:
    case 0x2221:
    case 0x2222:
    case 0x2223: SetRomBlock(low - 0x2220, value); return;
    case 0x2224: SetBwRamBlock(value, false); return;
    case 0x2225: SetBwRamBlock(value, true); return;
    case 0x2230: // DCNT
        m_dcnt = value;
        // Turning DMA off rewinds the bitmap register file, so the next type-2 conversion begins
        // with the first half of m_brf.
        if ((value & 0x80) == 0)
            m_brf_index = 0;
        return;
    case 0x2231: // CDMA: a write with bit 7 clear only sets the parameters
        m_cdma = value;
        // Code 0 is 8 bits per pixel, 1 is 4, and both 2 and 3 are 2; DmaSource and WriteBrf take
        // the depth from here.
        m_conversion_bits = (value & 3) == 0 ? 8 : (value & 3) == 1 ? 4 : 2;
        if (value & 0x80)
            m_conversion_active = false;
        return;
    case 0x2232: m_sda = (m_sda & 0xFFFF00) | value; return;
    case 0x2233: m_sda = (m_sda & 0xFF00FF) | value << 8; return;
    case 0x2234: m_sda = (m_sda & 0x00FFFF) | static_cast<uint32_t>(value) << 16; return;
    case 0x2235: m_dda = (m_dda & 0xFFFF00) | value; return;
    case 0x2236:
        m_dda = (m_dda & 0xFF00FF) | value << 8;
        if (replay || (m_dcnt & 0x80) == 0)
            return;
        // The middle address byte starts a copy to I-RAM, whose addresses need no more than it and
        // the low byte. Source and length must therefore be set before it.
        if ((m_dcnt & 0x20) == 0) {
            if ((m_dcnt & 0x04) == 0)
                RunDma();
            return;
        }
        // With conversion selected nothing is copied here. The request is flagged to the main CPU,
        // and DmaSource does the work when that CPU's DMA reads the bitmap banks.
        m_conversion_irq = true;
        if (m_sie & 0x20)
            SetMainSource(Sa1ConversionSource, true);
        m_conversion_active = true;
        return;
    case 0x2237:
        m_dda = (m_dda & 0x00FFFF) | static_cast<uint32_t>(value) << 16;
        // A copy to BW-RAM starts at the high byte instead, so the full destination address has to
        // be written in rising order.
        if (!replay && (m_dcnt & 0x80) && (m_dcnt & 0x04))
            RunDma();
        return;
    case 0x2238: m_dtc = static_cast<uint16_t>((m_dtc & 0xFF00) | value); return;
    case 0x2239: m_dtc = static_cast<uint16_t>((m_dtc & 0x00FF) | value << 8); return;
    case 0x223F: m_bitmap_bits = (value & 0x80) ? 2 : 4; return;
    case 0x2250: // MCNT
        // Bit 1 selects the running sum, so each such write starts it from 0; without the bit the
        // old result stays until the next operation.
        if (value & 2)
            m_result = 0;
        m_math_mode = value & 3;
        m_overflow = false;
        return;
    case 0x2251: m_ma = static_cast<uint16_t>((m_ma & 0xFF00) | value); return;
    case 0x2252: m_ma = static_cast<uint16_t>((m_ma & 0x00FF) | value << 8); return;
    case 0x2253: m_mb = static_cast<uint16_t>((m_mb & 0xFF00) | value); return;
    case 0x2254:
        m_mb = static_cast<uint16_t>((m_mb & 0x00FF) | value << 8);
        RunArithmetic();
        return;
    case 0x2258: // VBD
        m_bit_count = value & 0x0F;
        m_auto_increment = (value & 0x80) != 0;
        FetchVariableLength(true);
        return;
    case 0x2259: m_vda = (m_vda & 0xFFFF00) | value; return;
    case 0x225A: m_vda = (m_vda & 0xFF00FF) | value << 8; return;
    case 0x225B:
        m_vda = (m_vda & 0x00FFFF) | static_cast<uint32_t>(value) << 16;
        // A new address starts at bit 0 and fetches without advancing, so the first bits shown are
        // those at the address itself.
        m_bit_position = 0;
        FetchVariableLength(false);
        return;
    default:
        if (low >= 0x2240 && low <= 0x224F && !replay)
            WriteBrf(low - 0x2240, value);
        return;
    }
}

uint8_t Sa1Mapper::Read(uint32_t address) {
    const uint32_t bank = (address >> 16) & 0xFF;
    const uint32_t low = address & 0xFFFF;
    const bool low_bank = IsLowBank(bank);
    if (low_bank && (low < 0x0800 || (low >= 0x3000 && low < 0x3800)))
        return m_iram[low & 0x7FF];
    if (bank >= 0x60 && bank < 0x80)
        return ReadBitmap(0, address - 0x600000);
    if (low_bank && low >= 0x6000 && low < 0x8000)
        return ReadBitmap(WindowPixelBase(), low - 0x6000);
    if (low >= 0x2200 && low < 0x2400)
        return ReadRegister(low);
    return static_cast<uint8_t>(Sa1Bus::regs.open_bus);
}

uint8_t Sa1Mapper::ReadRegister(uint32_t low) {
    switch (low) {
    // These return the reader's current address, which moves on by two as bits are consumed,
    // rather than the byte last written.
    case 0x2259: return static_cast<uint8_t>(m_vda);
    case 0x225A: return static_cast<uint8_t>(m_vda >> 8);
    case 0x225B: return static_cast<uint8_t>(m_vda >> 16);
    case 0x2300: // SFR
        return static_cast<uint8_t>((m_regs[0x09] & 0x0F) | (m_irq_to_main ? 0x80 : 0) |
                                    (m_siv_select ? 0x40 : 0) | (m_conversion_irq ? 0x20 : 0) |
                                    (m_snv_select ? 0x10 : 0));
    case 0x2301: // CFR
        return static_cast<uint8_t>((m_regs[0x00] & 0x0F) | (m_irq_from_main ? 0x80 : 0) |
                                    (m_timer_request ? 0x40 : 0) | (m_dma_end ? 0x20 : 0) |
                                    (m_nmi_from_main ? 0x10 : 0));
    case 0x2306:
    case 0x2307:
    case 0x2308:
    case 0x2309:
    case 0x230A:
        // Five registers expose the result's low 40 bits, a byte each: 0x2308 shifts by 16 and
        // 0x230A by 32.
        return static_cast<uint8_t>(static_cast<uint64_t>(m_result) >> (8 * (low - 0x2306)));
    case 0x230B: return m_overflow ? 0x80 : 0;
    case 0x230C: return static_cast<uint8_t>(m_vdp);
    case 0x230D: {
        // The high byte is copied before the advance, which replaces m_vdp. With auto-increment
        // on, a program that wants both halves must therefore read 0x230C first.
        const uint8_t high = static_cast<uint8_t>(m_vdp >> 8);
        if (m_auto_increment)
            FetchVariableLength(true);
        return high;
    }
    default: return m_regs[low - 0x2200];
    }
}

// What Read and Write reach without a register: I-RAM, and the bitmap views while there is
// BW-RAM behind them.
bool Sa1Mapper::IsMemoryAddress(uint32_t address) const {
    const uint32_t bank = (address >> 16) & 0xFF;
    const uint32_t low = address & 0xFFFF;
    const bool low_bank = IsLowBank(bank);
    if (low_bank && (low < 0x0800 || (low >= 0x3000 && low < 0x3800)))
        return true;
    const bool bitmap =
        (bank >= 0x60 && bank < 0x80) || (low_bank && low >= 0x6000 && low < 0x8000);
    return bitmap && m_bwram != nullptr && m_bwram_size != 0;
}

uint8_t Sa1Mapper::Peek(uint32_t address) {
    // Registers are left out because reading 0x230D can advance the bit reader; they give 0 here.
    return IsMemoryAddress(address) ? Read(address) : 0;
}

void Sa1Mapper::Poke(uint32_t address, uint8_t value) {
    if (IsMemoryAddress(address))
        Write(address, value);
}

// ---- Bitmap views ----

// Without BW-RAM there is nothing to show: the bitmap reads the open-bus latch.
uint8_t* Sa1Mapper::BitmapByte(uint32_t byte_offset) {
    if (m_bwram == nullptr || m_bwram_size == 0)
        return nullptr;
    // The mask needs a power-of-two buffer size and wraps over the whole buffer rather than
    // m_bwram_size, so no offset leaves it.
    return m_bwram + (byte_offset & (core::SramBufferBytes - 1));
}

// Block 3 starts at pixel 24576, which is byte 12288 at 4 bits per pixel and 6144 at 2.
uint32_t Sa1Mapper::WindowPixelBase() const {
    // The block starts at byte block x bits x 1024: pixel block x 8192 at any width.
    return m_bmap_block * 8192u;
}

void Sa1Mapper::WriteBitmap(uint32_t pixel_base, uint32_t index, uint8_t value) {
    const uint32_t pixel = pixel_base + index;
    // With 4 bits there are 2 pixels in a byte, so pixel 0x101 is the high half of byte 0x80.
    const uint32_t per_byte = 8 / m_bitmap_bits;
    if (uint8_t* byte = BitmapByte(pixel / per_byte))
        WriteBitmapPixel(m_bitmap_bits, pixel % per_byte, byte, value);
}

uint8_t Sa1Mapper::ReadBitmap(uint32_t pixel_base, uint32_t index) {
    const uint32_t pixel = pixel_base + index;
    const uint32_t per_byte = 8 / m_bitmap_bits;
    if (const uint8_t* byte = BitmapByte(pixel / per_byte))
        return ReadBitmapPixel(pixel % per_byte, byte, m_bitmap_bits);
    return static_cast<uint8_t>(Sa1Bus::regs.open_bus);
}

// ---- Memory maps ----

void Sa1Mapper::SetRomBlock(uint32_t n, uint8_t value) {
    core::CartridgeImage& cart = m_console->Cartridge();
    uint8_t* rom = cart.Rom();
    const uint32_t size = cart.RomSize();
    const uint32_t hi_block = value & 7u;
    // Bit 7 clear leaves the LoROM-style banks on their own block: for n = 1, value 0x05 puts
    // block 5 at banks 0xD0 to 0xDF and block 1 at 0x20 to 0x3F, while 0x85 puts block 5 at both.
    const uint32_t lo_block = (value & 0x80) ? hi_block : n;
    for (uint32_t b = 0; b < 16; ++b) {
        const uint32_t bank = 0xC0 + 16 * n + b;
        for (uint32_t p = 0; p < 16; ++p) {
            const uint32_t page = bank << 4 | p;
            uint8_t* base = nullptr;
            if (rom != nullptr && size != 0) {
                // For n = 1, value 0x05, bank 0xD2 and page 3 this is 0x523000 before folding,
                // which brings offsets past the end of a smaller ROM back inside it.
                const uint32_t offset = core::FoldRomOffset(
                    hi_block * 0x100000 + b * 0x10000 + p * 0x1000, size, core::RomFold::Remainder);
                // Readers index with the low 16 address bits, so the pointer is set back to where
                // the bank would begin.
                base = core::PageBankBase(rom + offset, p);
            }
            Sa1PageMap::RemapPage(page, base, base ? Sa1MemoryPage : Sa1BoardPage, nullptr,
                                  base ? Sa1MemoryPage : Sa1BoardPage);
            RemapMainPage(page, base, PageKind::OpenBus, nullptr, PageKind::OpenBus);
        }
    }
    // Here 32 banks of 32 KB cover the 1 MB block, in pages 8 to 15; the lower half of these banks
    // is left to other mappings.
    for (uint32_t b = 0; b < 32; ++b) {
        const uint32_t bank = LoRomBankOf[n] + b;
        for (uint32_t p = 8; p < 16; ++p) {
            const uint32_t page = bank << 4 | p;
            uint8_t* base = nullptr;
            if (rom != nullptr && size != 0) {
                const uint32_t offset =
                    core::FoldRomOffset(lo_block * 0x100000 + b * 0x8000 + (p - 8) * 0x1000, size,
                                        core::RomFold::Remainder);
                base = core::PageBankBase(rom + offset, p);
            }
            Sa1PageMap::RemapPage(page, base, base ? Sa1MemoryPage : Sa1BoardPage, nullptr,
                                  base ? Sa1MemoryPage : Sa1BoardPage);
            RemapMainPage(page, base, PageKind::OpenBus, nullptr, PageKind::OpenBus);
        }
    }
    // Called once after all pages are set, so neither CPU refetches from a half-changed map.
    FollowMapChange();
}

void Sa1Mapper::SetBwRamBlock(uint8_t value, bool sa1_side) {
    if (sa1_side)
        m_bmap_block = value & 0x7F;
    // Bit 7 turns the window into the bitmap view in both maps, whichever register was written.
    if (value & 0x80) {
        m_main_window_bitmap = m_sa1_window_bitmap = true;
        MapWindow(false, 0);
        MapWindow(true, 0);
        return;
    }
    (sa1_side ? m_sa1_window_bitmap : m_main_window_bitmap) = false;
    MapWindow(sa1_side, value & 0x0F);
}

// $6000-$7FFF of the low banks on one side: the bitmap view (board pages) while that side's
// window is in bitmap mode, else 8 KB block `block` of BW-RAM. Costs stay as the build set them.
void Sa1Mapper::MapWindow(bool sa1_side, uint32_t block) {
    const bool bitmap = sa1_side ? m_sa1_window_bitmap : m_main_window_bitmap;
    const bool have = m_bwram != nullptr && m_bwram_size != 0;
    for (uint32_t group = 0; group < 2; ++group) {
        for (uint32_t b = 0; b < 0x40; ++b) {
            const uint32_t bank = group * 0x80 + b;
            for (uint32_t p = 6; p < 8; ++p) {
                const uint32_t page = bank << 4 | p;
                uint8_t* base = nullptr;
                if (!bitmap && have) {
                    // A block past the end wraps: with 32 KB of BW-RAM, block 5 is 0xA000 % 0x8000
                    // = 0x2000, the same bytes as block 1.
                    const uint32_t offset = (block * 0x2000u + (p - 6) * 0x1000u) % m_bwram_size;
                    base = core::PageBankBase(m_bwram + offset, p);
                }
                if (sa1_side)
                    Sa1PageMap::RemapPage(page, base, base ? Sa1MemoryPage : Sa1BoardPage, base,
                                          base ? Sa1MemoryPage : Sa1BoardPage);
                else
                    RemapMainPage(page, base, base ? PageKind::Wram : PageKind::Board, base,
                                  base ? PageKind::Wram : PageKind::Board);
            }
        }
    }
    FollowMapChange();
}

// A program that switches the block under its own code, on either CPU, reads the new block's
// bytes from its next instruction on.
void Sa1Mapper::FollowMapChange() {
    MemoryMap::PagesChanged();
    Sa1Cpu::FollowMapChange();
}

void Sa1Mapper::BuildMemoryMap() {
    core::CartridgeImage& cart = m_console->Cartridge();
    // SNV and SIV are deselected: the main CPU's native NMI and IRQ go to the header's handlers
    // again, not to the addresses the game last gave.
    cart.Vectors() = cart.HeaderVectors();
    m_bwram = cart.Sram();
    m_bwram_size = m_bwram != nullptr ? cart.SramSize() : 0;
    // Every SA-1 page starts as a board page with the ROM time. This has to come first, because
    // RemapPage in the steps below takes no access time.
    for (uint32_t page = 0; page < Sa1PageCount; ++page)
        Sa1PageMap::SetPage(page, nullptr, Sa1BoardPage, nullptr, Sa1BoardPage, Sa1RomClocks);
    // The re-mappings below and later ones change pointers and kinds only, in both maps.
    for (uint32_t n = 0; n < 4; ++n)
        SetRomBlock(n, static_cast<uint8_t>(n));
    for (uint32_t group = 0; group < 2; ++group) {
        for (uint32_t b = 0; b < 0x40; ++b) {
            const uint32_t bank = group * 0x80 + b;
            // Page 3 of the low banks goes to the board in the main CPU's map, since it holds the
            // I-RAM window at 0x3000.
            RemapMainPage(bank << 4 | 3, nullptr, PageKind::Board, nullptr, PageKind::Board);
            for (uint32_t p = 6; p < 8; ++p)
                Sa1PageMap::SetPage(bank << 4 | p, nullptr, Sa1BoardPage, nullptr, Sa1BoardPage,
                                    WindowClocks);
        }
    }
    m_main_window_bitmap = m_sa1_window_bitmap = false;
    SetBwRamBlock(0, false);
    SetBwRamBlock(0, true);
    const bool have = m_bwram != nullptr && m_bwram_size != 0;
    for (uint32_t bank = 0x40; bank < 0x48; ++bank) {
        for (uint32_t p = 0; p < 16; ++p) {
            const uint32_t page = bank << 4 | p;
            uint8_t* base = nullptr;
            if (have) {
                // Eight banks give 512 KB of addresses; a smaller BW-RAM repeats in them, and at
                // 128 KB bank 0x42 shows the same bytes as 0x40.
                const uint32_t offset = ((bank - 0x40) * 0x10000u + p * 0x1000u) % m_bwram_size;
                base = core::PageBankBase(m_bwram + offset, p);
            }
            // Without BW-RAM these are board pages: the open-bus latch, writes dropped.
            Sa1PageMap::SetPage(page, base, base ? Sa1MemoryPage : Sa1BoardPage, base,
                                base ? Sa1MemoryPage : Sa1BoardPage, Sa1BwRamClocks);
            RemapMainPage(page, base, base ? PageKind::Wram : PageKind::Board, base,
                          base ? PageKind::Wram : PageKind::Board);
        }
    }
    for (uint32_t bank = 0x60; bank < 0x80; ++bank) {
        for (uint32_t p = 0; p < 16; ++p) {
            const uint32_t page = bank << 4 | p;
            Sa1PageMap::SetPage(page, nullptr, Sa1BoardPage, nullptr, Sa1BoardPage, BitmapClocks);
            // Banks 0x7E and 0x7F are the console's work RAM for the main CPU, so its map keeps
            // them while the SA-1 sees the bitmap there.
            if (bank < 0x7E)
                RemapMainPage(page, nullptr, PageKind::Board, nullptr, PageKind::Board);
        }
    }
}

} // namespace vorlan::coprocessors
