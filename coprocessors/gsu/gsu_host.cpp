// The GSU register window, the core's pointer tables and the state image.
#include "coprocessors/gsu/gsu_host.h"

#include <cassert>
#include <cstring>

namespace vorlan::coprocessors {
namespace {
constexpr uint32_t Kib32 = 0x8000;
constexpr uint32_t Kib64 = 0x10000;
// What the copy of the ROM runs on past the image: a whole 64 KB window folded to its last
// page, and the three bytes after the last opcode of a fetch.
constexpr uint32_t RomCopyTailBytes = Kib64 + 4;

constexpr uint32_t WindowBase = 0x3000;
constexpr uint32_t CacheFirst = 0x100;
constexpr uint32_t CacheEnd = CacheFirst + GsuCacheBytes;

// Register offsets from $3000.
constexpr uint32_t SfrLow = 0x30; // SFR
constexpr uint32_t SfrHigh = 0x31;
constexpr uint32_t Bramr = 0x33;  // BRAMR
constexpr uint32_t Pbr = 0x34;    // PBR
constexpr uint32_t Rombr = 0x36;  // ROMBR
constexpr uint32_t Cfgr = 0x37;   // CFGR
constexpr uint32_t Scbr = 0x38;   // SCBR
constexpr uint32_t Clsr = 0x39;   // CLSR
constexpr uint32_t Scmr = 0x3A;   // SCMR
constexpr uint32_t Vcr = 0x3B;    // VCR
constexpr uint32_t Rambr = 0x3C;  // RAMBR
constexpr uint32_t CbrLow = 0x3E; // CBR
constexpr uint32_t CbrHigh = 0x3F;
constexpr uint32_t StartOffset = 0x1F; // the high byte of R15 also sets GO

// A bank base that may lie before the buffer, formed without out-of-range pointer arithmetic.
template <class T> T* Biased(T* at, uint32_t less) {
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(at) - less);
}

uint16_t Get16(const GsuStateImage& image, uint32_t at) {
    return static_cast<uint16_t>(image[at] | image[at + 1] << 8);
}
void Put16(GsuStateImage& image, uint32_t at, uint32_t value) {
    image[at] = static_cast<uint8_t>(value);
    image[at + 1] = static_cast<uint8_t>(value >> 8);
}
} // namespace

GsuHost::GsuHost() : m_core(std::make_unique<GsuCore>()) {}

GsuHost::~GsuHost() = default;

void GsuHost::SetIrqLine(bool asserted) {
    if (m_irq_line != nullptr)
        m_irq_line->SetLevel(asserted);
}

uint8_t GsuHost::PeekRegister(uint16_t address) {
    GsuRegisters& r = m_core->Regs();
    const uint32_t offset = static_cast<uint16_t>(address - WindowBase);
    if (offset < 0x20)
        return static_cast<uint8_t>(r.r[offset >> 1] >> ((offset & 1) * 8));
    if (offset >= CacheFirst && offset < CacheEnd)
        return m_core->Cache()[offset - CacheFirst];
    switch (offset) {
    case SfrLow: return static_cast<uint8_t>(m_core->PackSfr());
    case SfrHigh: return static_cast<uint8_t>(m_core->PackSfr() >> 8);
    case Pbr: return r.pbr;
    case Rombr: return r.rombr;
    case Vcr: return r.vcr;
    case Rambr: return r.rambr;
    case CbrLow: return static_cast<uint8_t>(r.cbr);
    case CbrHigh: return static_cast<uint8_t>(r.cbr >> 8);
    default: return 0; // BRAMR, CFGR, SCBR, CLSR, SCMR and unassigned addresses read 0
    }
}

uint8_t GsuHost::ReadRegister(uint16_t address) {
    const uint8_t value = PeekRegister(address);
    if (static_cast<uint16_t>(address - WindowBase) == SfrHigh) {
        // The line drops on every read, whether or not the flag was set.
        m_core->Regs().sfr &= static_cast<uint16_t>(~gsu_sfr::Irq);
        SetIrqLine(false);
    }
    return value;
}

void GsuHost::WriteRegister(uint16_t address, uint8_t value) {
    GsuRegisters& r = m_core->Regs();
    const uint32_t offset = static_cast<uint16_t>(address - WindowBase);
    if (offset < 0x20) {
        const uint32_t n = offset >> 1;
        const uint32_t shift = (offset & 1) * 8;
        m_core->SetReg(n, (r.r[n] & ~(0xFFu << shift)) | static_cast<uint32_t>(value) << shift);
        // The GSU starts at the end of the scanline with the opcode left in its pipeline.
        if (offset == StartOffset)
            r.go = gsu_sfr::Go;
        return;
    }
    if (offset >= CacheFirst && offset < CacheEnd) {
        m_core->Cache()[offset - CacheFirst] = value;
        return;
    }
    switch (offset) {
    case SfrLow: m_core->WriteSfrLow(value); return;
    case SfrHigh: m_core->WriteSfrHigh(value); return;
    case Bramr: r.bramr = value; return;
    case Pbr: m_core->SetPbr(value); return;
    case Cfgr: r.cfgr = value; return;
    case Scbr: r.scbr = value; return;
    case Clsr: r.clsr = value; return;
    case Scmr: r.scmr = value; return;
    default: return; // read-only or unassigned
    }
}

void GsuHost::BuildPageTable(const GsuPageTableParams& params) {
    assert(params.rom != nullptr && params.rom_size > 0 && params.ram != nullptr &&
           params.ram_size > 0 && "a Super FX board has ROM and RAM");
    m_core->SetOwner(this);
    m_irq_line = params.irq_line;
    const uint32_t rom_size = static_cast<uint32_t>(params.rom_size);
    const uint32_t ram_size = static_cast<uint32_t>(params.ram_size);
    if (m_copied_rom != params.rom || m_rom_copy.size() != rom_size + RomCopyTailBytes) {
        m_rom_copy.resize(rom_size + RomCopyTailBytes);
        std::memcpy(m_rom_copy.data(), params.rom, rom_size);
        for (uint32_t i = 0; i < RomCopyTailBytes; ++i)
            m_rom_copy[rom_size + i] = params.rom[i % rom_size];
        m_copied_rom = params.rom;
    }
    const uint8_t* rom = m_rom_copy.data();
    for (uint32_t bank = 0x00; bank <= 0x3F; ++bank) {
        // Both halves of the bank show the same 32 KB.
        const uint8_t* page = rom + (bank * Kib32) % rom_size;
        m_core->SetRomPage(bank * 2, page);
        m_core->SetRomPage(bank * 2 + 1, Biased(page, Kib32));
    }
    for (uint32_t bank = 0x40; bank <= 0x6F; ++bank) {
        const uint8_t* base = rom + ((bank - 0x40) * Kib64) % rom_size;
        m_core->SetRomPage(bank * 2, base);
        m_core->SetRomPage(bank * 2 + 1, base);
    }
    for (uint32_t bank = 0x70; bank <= 0x7F; ++bank) {
        const uint8_t* base = params.ram + ((bank - 0x70) * Kib64) % ram_size;
        m_core->SetRomPage(bank * 2, base);
        m_core->SetRomPage(bank * 2 + 1, base);
    }
    for (uint32_t k = 0; k < GsuRamBankCount; ++k)
        m_core->SetRamBank(k, params.ram + (k * Kib64) % ram_size);
}

void GsuHost::SaveState(GsuStateImage& image) {
    image.fill(0);
    GsuRegisters& r = m_core->Regs();
    for (uint32_t n = 0; n < 16; ++n)
        Put16(image, gsu_state::Registers + n * 2, r.r[n]);
    Put16(image, gsu_state::Sfr, m_core->PackSfr());
    image[gsu_state::Bramr] = r.bramr;
    image[gsu_state::Pbr] = r.pbr;
    image[gsu_state::Rombr] = r.rombr;
    image[gsu_state::Cfgr] = r.cfgr;
    image[gsu_state::Scbr] = r.scbr;
    image[gsu_state::Clsr] = r.clsr;
    image[gsu_state::Scmr] = r.scmr;
    image[gsu_state::Rambr] = r.rambr;
    Put16(image, gsu_state::Cbr, r.cbr);
    std::memcpy(image.data() + gsu_state::Cache, m_core->Cache(), GsuCacheBytes);
    Put16(image, gsu_state::Colr, r.colr);
    Put16(image, gsu_state::Por, r.por);
    Put16(image, gsu_state::Pipeline, r.pipeline);
    Put16(image, gsu_state::Pipeline + 2, r.pipeline >> 16);
    Put16(image, gsu_state::To, r.to);
    Put16(image, gsu_state::From, r.from);
    Put16(image, gsu_state::LastRamAddress, r.last_ram_address);
    Put16(image, gsu_state::RomBuffer, r.rom_buffer);
}

void GsuHost::LoadState(const GsuStateImage& image) {
    GsuRegisters& r = m_core->Regs();
    // Every register counts as written, so the run loop refetches the ROM buffer after the
    // next instruction.
    for (uint32_t n = 0; n < 16; ++n)
        m_core->SetReg(n, Get16(image, gsu_state::Registers + n * 2));
    m_core->WriteSfrLow(image[gsu_state::Sfr]);
    m_core->WriteSfrHigh(image[gsu_state::Sfr + 1]);
    r.bramr = image[gsu_state::Bramr];
    m_core->SetPbr(image[gsu_state::Pbr]);
    m_core->SetRombr(image[gsu_state::Rombr]);
    r.rambr = image[gsu_state::Rambr] & 0x7F;
    r.cfgr = image[gsu_state::Cfgr];
    r.scbr = image[gsu_state::Scbr];
    r.clsr = image[gsu_state::Clsr];
    r.scmr = image[gsu_state::Scmr];
    r.cbr = Get16(image, gsu_state::Cbr);
    r.colr = Get16(image, gsu_state::Colr);
    r.por = Get16(image, gsu_state::Por);
    r.pipeline = Get16(image, gsu_state::Pipeline) |
                 static_cast<uint32_t>(Get16(image, gsu_state::Pipeline + 2)) << 16;
    // Register numbers index R0-R15: a stored number above 15 must not reach past them.
    r.to = static_cast<uint8_t>(Get16(image, gsu_state::To) & 15);
    r.from = static_cast<uint8_t>(Get16(image, gsu_state::From) & 15);
    r.last_ram_address = Get16(image, gsu_state::LastRamAddress);
    r.rom_buffer = static_cast<uint8_t>(Get16(image, gsu_state::RomBuffer));
    std::memcpy(m_core->Cache(), image.data() + gsu_state::Cache, GsuCacheBytes);
}

} // namespace vorlan::coprocessors
