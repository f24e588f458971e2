// The Super FX board's main-CPU map, its scanline step and its share of the state.
#include "coprocessors/gsu/super_fx_mapper.h"

#include "core/board/rom_pages.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/scheduler/scheduler.h"
#include "core/state/state_block.h"

namespace vorlan::coprocessors {
namespace {
using core::CartridgeImage;
using core::PageKind;
using core::RomFold;

constexpr uint32_t Kib32 = 0x8000;
constexpr uint32_t Kib64 = 0x10000;
constexpr uint32_t AccessClocks = 8;
constexpr uint32_t CoprocessorIrqSource = 4;

// Both halves of the system banks: $00-$3F and $80-$BF.
template <class F> void ForSystemBanks(F&& map) {
    for (uint32_t bank = 0x00; bank <= 0x3F; ++bank) {
        map(bank, bank);
        map(bank + 0x80, bank);
    }
}
} // namespace

SuperFxMapper::SuperFxMapper(core::Console* console) : Mapper(console) {
    console->SetMapper(this);
}

// The console's reset reaches the GSU too: it stops, and its SFR reads 0 as at power-on. The
// other registers, the RAM and the cache stay.
void SuperFxMapper::Reset() {
    m_host.Core().ClearStatus();
}

void SuperFxMapper::Write(uint32_t address, uint8_t value) {
    m_host.WriteRegister(static_cast<uint16_t>(address), value);
}

uint8_t SuperFxMapper::Read(uint32_t address) {
    return m_host.ReadRegister(static_cast<uint16_t>(address));
}

// In order, so later pages replace earlier ones: ROM LoROM-style in the system banks, 64 KB ROM
// banks at $40-$7D and $C0-$FF, the GSU RAM at $70-$73 and its first 8 KB at $6000-$7FFF of
// the system banks. ROM pages are folded one by one, so an image that is not a multiple of
// 64 KB maps nothing past its end. The register window stays the console's I/O page, at the
// console's access time: its dispatch hands the addresses it does not serve to the board.
void SuperFxMapper::BuildMemoryMap() {
    CartridgeImage& cart = m_console->Cartridge();
    if (cart.Rom() == nullptr || cart.RomSize() == 0)
        return;
    ForSystemBanks([&](uint32_t bank, uint32_t index) {
        core::MapRomPages(cart, bank, 8, 8, index * Kib32, RomFold::Mirror, PageKind::Wram,
                          AccessClocks);
    });
    for (uint32_t i = 0; i <= 0x3D; ++i)
        core::MapRomPages(cart, 0x40 + i, 0, 16, i * Kib64, RomFold::Mirror, PageKind::Wram,
                          AccessClocks);
    for (uint32_t i = 0; i <= 0x3F; ++i)
        core::MapRomPages(cart, 0xC0 + i, 0, 16, i * Kib64, RomFold::Mirror, PageKind::Wram,
                          AccessClocks);

    uint8_t* ram = cart.Sram();
    const uint32_t ram_size = cart.SramSize();
    if (ram != nullptr && ram_size != 0) {
        // Within a bank the offsets are not folded to the RAM size: $8000-$FFFF of a 32 KB RAM
        // reach the bytes after it in the 512 KB buffer.
        for (uint32_t bank = 0x70; bank <= 0x73; ++bank) {
            uint8_t* base = ram + ((bank - 0x70) * Kib64) % ram_size;
            for (uint32_t page = 0; page < 16; ++page)
                cart.MapPage(bank, page, base, PageKind::Wram, base, PageKind::Wram, AccessClocks);
        }
        ForSystemBanks([&](uint32_t bank, uint32_t) {
            for (uint32_t page = 6; page <= 7; ++page) {
                uint8_t* base = core::PageBankBase(ram + (page - 6) * core::RomPageBytes, page);
                cart.MapPage(bank, page, base, PageKind::Wram, base, PageKind::Wram, AccessClocks);
            }
        });
        m_host.BuildPageTable({cart.Rom(), static_cast<int32_t>(cart.RomSize()), ram,
                               static_cast<int32_t>(ram_size), this});
        m_has_tables = true;
    }
}

void SuperFxMapper::StepScanline() {
    if (m_has_tables)
        m_host.Core().Run();
}

void SuperFxMapper::SaveState(core::StateStream& stream) {
    GsuStateImage image;
    m_host.SaveState(image);
    stream.WriteAll(image.data(), GsuStateBytes);
}

void SuperFxMapper::LoadState(core::StateStream& stream) {
    if (stream.Size() != GsuStateBytes)
        return;
    GsuStateImage image;
    stream.ReadAll(image.data());
    m_host.LoadState(image);
    SetIrqLevel((m_host.Core().Regs().sfr & gsu_sfr::Irq) != 0);
}

void SuperFxMapper::SetIrqLevel(bool asserted) {
    if (core::Scheduler* scheduler = m_console->GetScheduler())
        scheduler->SetInterruptSource(CoprocessorIrqSource, asserted);
}

} // namespace vorlan::coprocessors
