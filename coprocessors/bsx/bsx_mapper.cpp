// The base-unit boards: the maps, the MMC, the base-unit registers, the flash status, the clock
// and the state chunk.
#include "coprocessors/bsx/bsx_mapper.h"

#include "core/board/rom_pages.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/memory/little_endian.h"
#include "core/memory/memory_map.h"
#include "core/state/state_block.h"
#include "engine/settings/settings_block.h"

#include <algorithm>
#include <cstring>

namespace vorlan::coprocessors {
namespace {
using core::PageKind;
constexpr uint32_t PageBytes = 0x1000;
constexpr uint32_t AccessClocks = 8;
constexpr uint32_t MmcClocks = 6;
constexpr uint32_t FlashBank = 0xC0;
constexpr uint32_t LinesPerFrame = 262;
constexpr uint32_t FramesPerSecond = 60;

// Compares exactly the 16 characters without the ending zero, so a longer title that starts this
// way matches too.
bool IsBaseUnitTitle(const uint8_t* title) {
    return std::memcmp(title, "Satellaview BS-X", 16) == 0;
}

// The offset is that of the page's first byte in the buffer. The returned base is indexed by the
// whole 16-bit address, as ReadWord does.
uint8_t* Base(std::vector<uint8_t>& buffer, uint32_t offset_of_page, uint32_t page) {
    return core::PageBankBase(buffer.data() + offset_of_page, page);
}

// Reads through the current map, looking up the page for each byte. A byte whose page has no
// memory counts as 0.
uint16_t ReadWord(uint32_t address) {
    uint16_t value = 0;
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t at = address + i;
        const uint8_t* base = core::MemoryMap::read_base[core::MemoryMap::PageOf(at)];
        if (base != nullptr)
            value |= static_cast<uint16_t>(base[at & 0xFFFF] << (8 * i));
    }
    return value;
}
} // namespace

BsxMapper::BsxMapper(core::Console* console)
    : Mapper(console), m_rom(BsxCopyBytes + BsxSpareBytes), m_pack(BsxCopyBytes + BsxSpareBytes),
      m_psram(BsxPsramBytes + BsxSpareBytes) {}

bool BsxMapper::IsHiCartridge() const {
    return (m_console->Cartridge().Flags() & core::cartridge_flag::BsxHi) != 0;
}

// Bank and page are masked and joined into a 12-bit index: bank $70, page 5 is 0x705.
void BsxMapper::Page(uint32_t bank, uint32_t page, uint8_t* write, PageKind write_kind,
                     uint8_t* read, PageKind read_kind) {
    const uint32_t index = ((bank & 0xFF) << 4) | (page & 0xF);
    // The map build sets costs; re-mappings after it keep what the build or the ROM speed left.
    const uint32_t cost = m_building ? AccessClocks : core::MemoryMap::cost1[index];
    core::MemoryMap::SetPage(index, write, write_kind, read, read_kind, cost);
}

void BsxMapper::Reset() {
    m_clock = {};
    const engine::SettingsBlock* settings = m_console->Settings();
    // Without settings the clock starts at 18:02:59.
    m_clock.hours = settings != nullptr ? static_cast<uint32_t>(settings->hour) : 18;
    m_clock.minutes = settings != nullptr ? static_cast<uint32_t>(settings->min) : 2;
    m_clock.seconds = settings != nullptr ? static_cast<uint32_t>(settings->sec) : 59;
    m_mmc.fill(0);
    // Register 5 alone among 4 to 6 has its top bit set, which ApplyRegisters reads as PSRAM
    // location 2.
    m_mmc[3] = m_mmc[5] = m_mmc[9] = m_mmc[12] = 0x80;
    m_dirty = false;
    m_psram_mapping = true;
    m_base_regs[0x18E] = m_base_regs[0x18F] = 0xAA;
    core::CartridgeImage& cart = m_console->Cartridge();
    if (settings == nullptr || !settings->boot_from_bsrom || cart.Pack() == nullptr)
        return;
    // The byte is read through the map, so the map must be built before Reset. Either bit 4 here
    // or the base-unit title lets the pack take over.
    const uint8_t* base = core::MemoryMap::read_base[core::MemoryMap::PageOf(0xFFD9)];
    const bool flagged = base != nullptr && (base[0xFFD9] & 0x10) != 0;
    if (!flagged && !IsBaseUnitTitle(cart.Title()))
        return;
    // Setting the registers as well as the pages keeps the pack in place when ApplyRegisters next
    // rebuilds the map. The vectors are taken last, so they come from the pack.
    m_mmc[7] = m_mmc[8] = 0x80;
    MapPack(false);
    MapPack(true);
    core::MemoryMap::PagesChanged();
    TakeVectors();
}

// Has to follow any change of the map, because the vectors are read from whatever now lies in bank
// 0.
void BsxMapper::TakeVectors() {
    core::CpuVectors& v = m_console->Cartridge().Vectors();
    v.native_nmi = ReadWord(0xFFEA);
    v.native_irq = ReadWord(0xFFEE);
    v.reset = ReadWord(0xFFFC);
}

void BsxMapper::MapRom() {
    for (uint32_t bank = 0; bank < 0x100; ++bank) {
        // Leaves out $70 to $7F, which include the console's work RAM at $7E and $7F.
        if (bank >= 0x70 && bank < 0x80)
            continue;
        const uint32_t k = bank & 0x7F;
        const bool low_half = k >= 0x40;
        const uint32_t o =
            m_hirom_mapping ? (k * 0x10000) % BsxCopyBytes : (k * 0x8000) % BsxCopyBytes;
        // Banks below $40 in each half get only $8000 to $FFFF, as their lower pages belong to the
        // system area.
        for (uint32_t page = low_half ? 0 : 8; page < 16; ++page) {
            uint32_t at = o + page * PageBytes;
            // In the LoROM layout both halves of a full bank show the same 32 KB. Bank $01, page 9
            // reads copy offset 0x9000, against 0x19000 in the HiROM layout.
            if (!m_hirom_mapping && page >= 8)
                at -= 0x8000;
            uint8_t* read = Base(m_rom, at, page);
            Page(bank, page, nullptr, PageKind::Wram, read, PageKind::Wram);
        }
    }
}

void BsxMapper::MapPsram(uint32_t location) {
    if (m_hirom_mapping) {
        // Location bit 2 selects the banks from $80 up: location 3 gives q = 3, banks $30 to $37
        // and $70 to $77, while location 5 gives q = 9, banks $90 to $97 and $D0 to $D7.
        const uint32_t q = (location & 3) + 2 * (location & 4);
        for (uint32_t j = 0; j < 8; ++j) {
            for (uint32_t page = 0; page < 16; ++page) {
                uint8_t* p = Base(m_psram, j * 0x10000 + page * PageBytes, page);
                if (page >= 8)
                    Page(16 * q + j, page, p, PageKind::Wram, p, PageKind::Wram);
                Page(16 * q + j + 0x40, page, p, PageKind::Wram, p, PageKind::Wram);
            }
        }
        // Banks $28-$3F would name PSRAM past its 512 KB: they repeat the first eight.
        for (uint32_t bank = 0x20; bank < 0x40; ++bank) {
            // Bank $2B, page 6 shows PSRAM offset 0x36000, and so does bank $AB.
            const uint32_t k = bank & 7;
            for (uint32_t page = 6; page < 8; ++page) {
                uint8_t* p = Base(m_psram, k * 0x10000 + page * PageBytes, page);
                Page(bank, page, p, PageKind::Wram, p, PageKind::Wram);
                Page(bank + 0x80, page, p, PageKind::Wram, p, PageKind::Wram);
            }
        }
        return;
    }
    for (uint32_t j = 0; j < 16; ++j) {
        // Location 2 covers banks $40 to $4F, and location 3 covers $60 to $6F.
        const uint32_t bank = 32 * location + j;
        for (uint32_t page = 0; page < 16; ++page) {
            if (page < 8 && (bank & 0x7F) < 0x40)
                continue;
            // Both halves of the bank reach the same 32 KB: with j = 1, pages 1 and 9 both show
            // offset 0x9000.
            const uint32_t at = j * 0x8000 + page * PageBytes - (page >= 8 ? 0x8000 : 0);
            uint8_t* p = Base(m_psram, at, page);
            Page(bank, page, p, PageKind::Wram, p, PageKind::Wram);
        }
    }
    // A second view of the PSRAM, independent of the location. Stopping at 14 in the lower half
    // keeps work RAM banks $7E and $7F out of it.
    for (uint32_t j = 0; j < 16; ++j) {
        for (uint32_t page = 0; page < 8; ++page) {
            uint8_t* p = Base(m_psram, j * 0x8000 + page * PageBytes, page);
            if (j < 14)
                Page(0x70 + j, page, p, PageKind::Wram, p, PageKind::Wram);
            Page(0xF0 + j, page, p, PageKind::Wram, p, PageKind::Wram);
        }
    }
}

// Puts the pack over $8000 to $FFFF of banks $00 to $3F, or $80 to $BF for the upper half. It is
// laid out in 32 KB steps under either layout and takes no writes.
void BsxMapper::MapPack(bool upper) {
    for (uint32_t k = 0; k < 64; ++k) {
        for (uint32_t page = 8; page < 16; ++page) {
            const uint32_t at = (k * 0x8000) % BsxCopyBytes + page * PageBytes - 0x8000;
            Page((upper ? 0x80 : 0) + k, page, nullptr, PageKind::Wram, Base(m_pack, at, page),
                 PageKind::Wram);
        }
    }
}

// Switches the first and last page of bank $C0 between the ROM copy and the status bytes that Read
// answers. Writes stay on Io in both modes, so Write still sees the command that switches back.
// MapRom covers these pages, so this has to come after it.
void BsxMapper::MapFlashPages(bool status) {
    m_flash_status = status;
    for (uint32_t page : {0u, 15u}) {
        const uint32_t at = m_hirom_mapping ? page * PageBytes : (page * PageBytes) & 0x7FFF;
        uint8_t* read = status ? nullptr : Base(m_rom, at, page);
        Page(FlashBank, page, nullptr, PageKind::Io, read, status ? PageKind::Io : PageKind::Wram);
    }
    core::MemoryMap::PagesChanged();
}

void BsxMapper::BuildBaseMap() {
    core::CartridgeImage& cart = m_console->Cartridge();
    // Fills the buffers in place. MapRom may already have put their addresses in the map, so they
    // must not be reallocated. A shorter image leaves zeros behind it, a longer one is cut.
    std::fill(m_rom.begin(), m_rom.end(), 0);
    if (cart.Rom() != nullptr)
        std::copy_n(cart.Rom(), std::min(cart.RomSize(), BsxCopyBytes), m_rom.begin());
    // Only the low 8 bits count, so 1 MB of blocks or more is $FF.
    const uint32_t n = cart.RomSize() / 0x20000;
    // One bit per 128 KB block: 512 KB gives n = 4 and 0x0F. Only the copy is patched, not the
    // cartridge image.
    m_rom[IsHiCartridge() ? 0xFFD0 : 0x7FD0] = n >= 8 ? 0xFF : static_cast<uint8_t>((1u << n) - 1);
    std::fill(m_pack.begin(), m_pack.end(), 0);
    if (cart.Pack() != nullptr) {
        std::copy_n(cart.Pack(), std::min(cart.PackSize(), BsxCopyBytes), m_pack.begin());
        // 0xD8C is 0x98C + 0x400, the end of the copied range, so a smaller save RAM is left
        // alone.
        if (cart.Sram() != nullptr && cart.SramSize() >= 0xD8C)
            std::copy_n(m_pack.begin() + 0x45D0, 0x400, cart.Sram() + 0x98C);
    }
    // Each of banks $10 to $17 shows 4 KB at $5000, repeating when there is less: with 8 KB, bank
    // $12 shows the first page again. Under 4 KB the count is 0, which skips the loop and its
    // remainder by zero.
    const uint32_t sram_pages = cart.Sram() != nullptr ? cart.SramSize() / PageBytes : 0;
    for (uint32_t bank = 0x10; bank < 0x18 && sram_pages > 0; ++bank) {
        uint8_t* p = core::PageBankBase(cart.Sram() + ((bank - 0x10) % sram_pages) * PageBytes, 5);
        cart.MapPage(bank, 5, p, PageKind::Wram, p, PageKind::Wram, AccessClocks);
    }
    // At $5000 in these banks Write takes the bank number as the MMC register number.
    for (uint32_t bank = 0; bank < 0x10; ++bank)
        cart.MapPage(bank, 5, nullptr, PageKind::Io, nullptr, PageKind::Io, MmcClocks);
    MapFlashPages(false);
}

// Register 2 is set along with the flag, because ApplyRegisters works the flag out again from the
// register.
void BsxMapper::SetLayout(bool hirom) {
    m_mmc[2] = hirom ? 0x80 : 0x00;
    m_hirom_mapping = hirom;
}

// The order decides who wins an overlap: ROM first, PSRAM over it, the pack last. Bank $C0 is left
// as plain ROM here, so callers follow with MapFlashPages.
void BsxMapper::ApplyRegisters() {
    m_hirom_mapping = (m_mmc[2] & 0x80) != 0;
    m_psram_mapping = (m_mmc[3] & 0x80) != 0;
    MapRom();
    // The top bits of registers 4, 5 and 6 form the location as 4, 2 and 1.
    if (m_psram_mapping)
        MapPsram((m_mmc[4] >> 7) * 4 + (m_mmc[5] >> 7) * 2 + (m_mmc[6] >> 7));
    if (m_mmc[7] & 0x80)
        MapPack(false);
    if (m_mmc[8] & 0x80)
        MapPack(true);
    core::MemoryMap::PagesChanged();
    TakeVectors();
}

void BsxMapper::Write(uint32_t address, uint8_t value) {
    const uint32_t low = address & 0xFFFF;
    const uint32_t bank = (address >> 16) & 0xFF;
    if (low >= 0x2000 && low < 0x3000) {
        m_base_regs[low - 0x2000] = value;
        return;
    }
    if (bank == FlashBank) {
        if (low != 0)
            return;
        MapFlashPages(value != 0xFF);
        if (value == 0xFF) {
            // The pages were switched back to ROM just before, so this reads the header and not
            // the status. The 48 bytes end at $FFDF or $7FDF, within a single page, so one lookup
            // is enough.
            const uint32_t from = (FlashBank << 16) | (IsHiCartridge() ? 0xFFB0 : 0x7FB0);
            uint8_t* wram = m_console->Wram();
            const uint8_t* base = core::MemoryMap::read_base[core::MemoryMap::PageOf(from)];
            for (uint32_t i = 0; i < 48 && base != nullptr; ++i)
                wram[0x99A6 + i] = base[(from + i) & 0xFFFF];
        }
        return;
    }
    if (low != 0x5000)
        return;
    const uint32_t r = bank & 15;
    // A changed value is only noted here; the map follows when register 14 is written. Since the
    // test runs for register 14 too, a change to it counts. Rewriting the old values leaves the
    // map alone.
    if (m_mmc[r] != value)
        m_dirty = true;
    m_mmc[r] = value;
    if (r == 14 && m_dirty) {
        m_dirty = false;
        ApplyRegisters();
        MapFlashPages(false);
    }
}

uint8_t BsxMapper::Read(uint32_t address) {
    const uint32_t low = address & 0xFFFF;
    if (((address >> 16) & 0xFF) == FlashBank) {
        switch (low) {
        case 0xFF00: return 0x4D;
        case 0xFF02: return 0x50;
        case 0xFF06: return 0x4A;
        case 0x0000:
        case 0x0002:
        case 0x0004: return 0x80;
        default: break;
        }
        if (low == 0xFF04 || (low >= 0xFF08 && low <= 0xFF1E))
            return 0;
        // The remaining addresses of the two status pages still show the ROM copy, using the same
        // folding as MapFlashPages.
        return m_rom[m_hirom_mapping ? low : (low & 0x7FFF)];
    }
    switch (low) {
    // After a reset both registers hold 0xAA, so $218E reads 0xAA - 0x55 = 0x55, and $218F reads
    // 0x55 as well.
    case 0x218E: return static_cast<uint8_t>(m_base_regs[0x18F] - (m_base_regs[0x18E] >> 1));
    case 0x218F: return static_cast<uint8_t>(m_base_regs[0x18F] >> 1);
    case 0x2190: return 0x01;
    case 0x2192: {
        // The index moves on before the read, so after $2193 sets it to -1 the next read gives
        // entry 0. Seconds, minutes and hours are entries 10 to 12.
        m_clock.record_index =
            (m_clock.record_index + 1) % static_cast<int32_t>(BsxTimeRecordEntries);
        const uint8_t record[BsxTimeRecordEntries] = {1,
                                                      1,
                                                      1,
                                                      1,
                                                      1,
                                                      1,
                                                      1,
                                                      0,
                                                      0,
                                                      0,
                                                      static_cast<uint8_t>(m_clock.seconds),
                                                      static_cast<uint8_t>(m_clock.minutes),
                                                      static_cast<uint8_t>(m_clock.hours),
                                                      1,
                                                      1,
                                                      1,
                                                      1,
                                                      0x70};
        return record[m_clock.record_index];
    }
    case 0x2193: m_clock.record_index = -1; return 0;
    default: return 0;
    }
}

// Expects one call per scanline: 262 x 60 = 15720 calls make a second. Each counter carries into
// the next, and 23:59:59 goes to 00:00:00 with no date kept.
void BsxMapper::StepScanline() {
    if (++m_clock.lines < LinesPerFrame)
        return;
    m_clock.lines = 0;
    if (++m_clock.frames < FramesPerSecond)
        return;
    m_clock.frames = 0;
    if (++m_clock.seconds < 60)
        return;
    m_clock.seconds = 0;
    if (++m_clock.minutes < 60)
        return;
    m_clock.minutes = 0;
    if (++m_clock.hours >= 24)
        m_clock.hours = 0;
}

// PSRAM, the MMC with its flags, $218E and $218F, the flash mode and the clock, so that a load
// resumes the base unit's map and loaded code rather than another session's.
void BsxMapper::SaveState(core::StateStream& stream) {
    // LoadState reads these bytes back in the same order, so a change here needs the same change
    // there and in BsxStateBytes. The ROM and pack copies are not included.
    std::vector<uint8_t> bytes(BsxStateBytes);
    uint8_t* p = bytes.data();
    std::copy_n(m_psram.begin(), BsxPsramBytes, p);
    p += BsxPsramBytes;
    p = std::copy(m_mmc.begin(), m_mmc.end(), p);
    *p++ = m_base_regs[0x18E];
    *p++ = m_base_regs[0x18F];
    *p++ = m_dirty;
    *p++ = m_hirom_mapping;
    *p++ = m_psram_mapping;
    *p++ = m_flash_status;
    for (uint32_t v :
         {m_clock.lines, m_clock.frames, m_clock.seconds, m_clock.minutes, m_clock.hours}) {
        core::StoreLe32(p, v);
        p += 4;
    }
    *p = static_cast<uint8_t>(m_clock.record_index + 1);
    stream.WriteAll(bytes.data(), BsxStateBytes);
}

void BsxMapper::LoadState(core::StateStream& stream) {
    // This check and the one on the record index come before any member is changed, so a refused
    // chunk leaves the board as it was.
    if (stream.Size() != BsxStateBytes)
        return;
    std::vector<uint8_t> bytes(BsxStateBytes);
    stream.ReadAll(bytes.data());
    const uint8_t record = bytes[BsxStateBytes - 1];
    // The index was stored plus one, so 0 stands for -1, and the largest accepted value for the
    // last entry of the time record.
    if (record > BsxTimeRecordEntries)
        return;
    const uint8_t* p = bytes.data();
    std::copy_n(p, BsxPsramBytes, m_psram.begin());
    p += BsxPsramBytes;
    std::copy_n(p, 16, m_mmc.begin());
    p += 16;
    m_base_regs[0x18E] = *p++;
    m_base_regs[0x18F] = *p++;
    m_dirty = *p++ != 0;
    m_hirom_mapping = *p++ != 0;
    m_psram_mapping = *p++ != 0;
    const bool flash_status = *p++ != 0;
    uint32_t* fields[] = {&m_clock.lines, &m_clock.frames, &m_clock.seconds, &m_clock.minutes,
                          &m_clock.hours};
    for (uint32_t* field : fields) {
        *field = core::LoadLe32(p);
        p += 4;
    }
    m_clock.record_index = static_cast<int32_t>(record) - 1;
    // The map as the registers chose it; the saved layout flag and PSRAM flag hold even when
    // the registers changed after the last apply.
    const bool hirom = m_hirom_mapping;
    const bool psram = m_psram_mapping;
    const uint8_t reg2 = m_mmc[2];
    const uint8_t reg3 = m_mmc[3];
    // ApplyRegisters derives both flags from these registers, so they carry the saved flags for
    // the length of the call.
    m_mmc[2] = hirom ? 0x80 : 0x00;
    m_mmc[3] = psram ? 0x80 : 0x00;
    ApplyRegisters();
    // The real values return, so a change that was written but not yet applied still waits, with
    // the dirty flag, for register 14.
    m_mmc[2] = reg2;
    m_mmc[3] = reg3;
    // Comes last because ApplyRegisters has just mapped plain ROM over these pages.
    MapFlashPages(flash_status);
}

void BsxLoMapper::Reset() {
    BsxMapper::Reset();
    // Has to follow the base reset, which clears register 2.
    SetLayout(false);
}

void BsxLoMapper::BuildMemoryMap() {
    // The layout goes first, as the mapping calls read it, and PSRAM goes last, over the ROM.
    // Between the Building calls, Page sets the board's own access cost instead of keeping the old
    // one.
    SetLayout(false);
    Building(true);
    MapRom();
    BuildBaseMap();
    MapPsram(2);
    Building(false);
}

void BsxHiMapper::Reset() {
    BsxMapper::Reset();
    SetLayout(true);
}

void BsxHiMapper::BuildMemoryMap() {
    SetLayout(true);
    Building(true);
    MapRom();
    BuildBaseMap();
    // In this layout location 3 is banks $30 to $37, upper halves, and $70 to $77 in full.
    MapPsram(3);
    Building(false);
}

} // namespace vorlan::coprocessors
