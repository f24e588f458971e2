// The S-DD1 board's map, registers, decompressing DMA and state chunk.
#include "coprocessors/sdd1/sdd1_mapper.h"

#include "core/board/rom_pages.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/memory/memory_map.h"

#include <vector>

namespace vorlan::coprocessors {
namespace {
using core::PageKind;

constexpr uint32_t Kib32 = 0x8000;
constexpr uint32_t Kib64 = 0x10000;
constexpr uint32_t Mib1 = 0x100000;
// Below this size save RAM goes through the console's dispatch, which wraps at its size.
constexpr uint32_t SramPointerBytes = 0x1000;

constexpr uint32_t ArmRegister = 0x4801;
constexpr uint32_t FirstBankRegister = 0x4804; // $4804-$4807
constexpr uint8_t DmapFixedAddress = 0x08;     // armed, this bit asks for decompression
constexpr uint8_t DmapDecrement = 0x10;

// Whether [p, p + 1) lies in [begin, begin + size), by address.
bool Holds(const uint8_t* begin, uint32_t size, const uint8_t* p) {
    // Comparing as integers keeps the test defined for pointers into unrelated buffers, and
    // subtracting after the x >= b check avoids computing b + size, which could overflow. A size
    // of 0 holds nothing.
    const uintptr_t b = reinterpret_cast<uintptr_t>(begin);
    const uintptr_t x = reinterpret_cast<uintptr_t>(p);
    return begin != nullptr && x >= b && x - b < size;
}
} // namespace

Sdd1Mapper::Sdd1Mapper(core::Console* console)
    : Mapper(console), m_state(core::ChunkId("SDD1"), StateDeclaredBytes) {
    RegisterState();
    console->SetMapper(this);
}

// The flag goes at the offset the first AddField returns, behind the four bank bytes. LoadState
// builds a scratch block with the same layout, so a change here must be made there too.
void Sdd1Mapper::RegisterState() {
    m_state.ClearFields();
    const uint32_t end = m_state.AddField(m_banks.data(), 0, 4);
    m_state.AddField(&m_armed, end, 1);
}

// Going through SetBank moves the page pointers along with the register values; storing into
// m_banks alone would leave the old megabytes visible.
void Sdd1Mapper::Reset() {
    m_armed = 0;
    for (uint32_t n = 0; n < 4; ++n)
        SetBank(n, static_cast<uint8_t>(n));
}

// Only the low 16 bits select a register, so the bank of the address is ignored. Bank values are
// cut to 0-7: writing 0x0A to $4806 calls SetBank(2, 2), and banks $E0-$EF then show megabyte 2.
void Sdd1Mapper::Write(uint32_t address, uint8_t value) {
    const uint32_t low = address & 0xFFFF;
    if (low == ArmRegister)
        m_armed = value != 0;
    else if (low >= FirstBankRegister && low < FirstBankRegister + 4)
        SetBank(low - FirstBankRegister, value & 7);
}

uint8_t Sdd1Mapper::Read(uint32_t address) {
    const uint32_t low = address & 0xFFFF;
    if (low >= FirstBankRegister && low < FirstBankRegister + 4)
        return m_banks[low - FirstBankRegister];
    return 0;
}

// Stores `value` unmasked; Write and LoadState reduce it to 0-7 beforehand. With n = 2, value = 3
// and j = 5, bank 0xE5 starts at ROM offset 0x350000, before folding to the image size.
void Sdd1Mapper::SetBank(uint32_t n, uint8_t value) {
    n &= 3;
    m_banks[n] = value;
    core::CartridgeImage& cart = m_console->Cartridge();
    // Only the read pointers change: kinds and costs stay as the map set them. A megabyte past a
    // smaller image is mirrored page by page.
    for (uint32_t j = 0; j < 16; ++j) {
        const uint32_t bank = 0xC0 + 16 * n + j;
        const uint32_t offset = value * Mib1 + j * Kib64;
        for (uint32_t page = 0; page < 16; ++page) {
            const uint32_t index = (bank << 4) | page;
            // Without a ROM image the pages get null pointers, which SourceAt turns into an empty
            // input.
            uint8_t* base = nullptr;
            if (cart.Rom() != nullptr && cart.RomSize() != 0) {
                const uint32_t at = core::FoldRomOffset(offset + page * core::RomPageBytes,
                                                        cart.RomSize(), core::RomFold::Mirror);
                base = core::PageBankBase(cart.Rom() + at, page);
            }
            core::MemoryMap::read_base[index] = base;
        }
    }
    core::MemoryMap::PagesChanged();
}

void Sdd1Mapper::BuildMemoryMap() {
    core::CartridgeImage& cart = m_console->Cartridge();
    for (uint32_t bank = 0x00; bank <= 0x3F; ++bank) {
        core::MapRomPages(cart, bank, 8, 8, bank * Kib32, core::RomFold::Remainder, PageKind::OpenBus);
        core::MapRomPages(cart, bank + 0x80, 8, 8, bank * Kib32, core::RomFold::Remainder,
                         PageKind::OpenBus);
    }
    for (uint32_t bank = 0x40; bank <= 0x7D; ++bank)
        for (uint32_t page = 0; page < 16; ++page)
            cart.MapPage(bank, page, nullptr, PageKind::OpenBus, nullptr, PageKind::OpenBus,
                         core::RomAccessClocks);
    for (uint32_t bank = 0xC0; bank <= 0xFF; ++bank)
        for (uint32_t page = 0; page < 16; ++page)
            cart.MapPage(bank, page, nullptr, PageKind::OpenBus, nullptr, PageKind::OpenBus,
                         core::RomAccessClocks);
    // This must follow the loop above: SetBank fills in only read pointers, and mapping the banks
    // afterwards would put null back over them.
    for (uint32_t n = 0; n < 4; ++n)
        SetBank(n, m_banks[n]);
    // Runs after the open-bus loop over $40-$7D, which would otherwise cover the save RAM pages at
    // $70-$77.
    MapSram();
}

void Sdd1Mapper::MapSram() {
    core::CartridgeImage& cart = m_console->Cartridge();
    const uint32_t size = cart.Sram() != nullptr ? cart.SramSize() : 0;
    for (uint32_t b = 0; b < 8; ++b) {
        for (uint32_t page = 0; page < 8; ++page) {
            if (size == 0) {
                cart.MapPage(0x70 + b, page, nullptr, PageKind::OpenBus, nullptr, PageKind::OpenBus,
                             core::RomAccessClocks);
            } else if (size < SramPointerBytes) {
                // A direct pointer would expose a whole page, more bytes than so small a buffer
                // has.
                cart.MapPage(0x70 + b, page, nullptr, PageKind::LoRomSram, nullptr,
                             PageKind::LoRomSram, core::RomAccessClocks);
            } else {
                // The remainder repeats the RAM through the window: with 8 KiB, page 2 of bank $70
                // gives 0x2000 % 0x2000 = 0 and shows the first page again.
                const uint32_t at = (b * Kib32 + page * core::RomPageBytes) % size;
                uint8_t* base = core::PageBankBase(cart.Sram() + at, page);
                cart.MapPage(0x70 + b, page, base, PageKind::OpenBus, base, PageKind::OpenBus,
                             core::RomAccessClocks);
            }
        }
    }
}

// Follows the current page pointer, so the source obeys the bank registers, then finds the owning
// buffer to learn how many bytes remain. The limit is the end of that buffer, not of the page or
// bank. With bank register 0 at 0, $C01234 gives ROM offset 0x1234 and a size of RomSize - 0x1234,
// if the image is larger than that.
Sdd1Input Sdd1Mapper::SourceAt(uint32_t address) {
    const uint8_t* base = core::MemoryMap::read_base[core::MemoryMap::PageOf(address)];
    if (base == nullptr)
        return {};
    // Page pointers are biased by the page's place in its bank, so the full 16-bit offset is
    // added, not just the offset within the page.
    const uint8_t* p = base + (address & 0xFFFF);
    core::CartridgeImage& cart = m_console->Cartridge();
    const struct {
        const uint8_t* begin;
        uint32_t size;
    } buffers[] = {{cart.Rom(), cart.RomSize()},
                   {cart.Sram(), cart.Sram() != nullptr ? cart.SramSize() : 0},
                   {m_console->Wram(), core::WramBytes}};
    for (const auto& b : buffers) {
        if (Holds(b.begin, b.size, p))
            return {p, static_cast<uint32_t>(b.size - (p - b.begin))};
    }
    return {};
}

// Returning false leaves the request untouched and the board still armed, so a DMA without DMAP
// bit 3 does not use up the arming.
bool Sdd1Mapper::DmaSource(core::DmaSourceRequest& request) {
    if (m_armed == 0 || request.channel == nullptr ||
        (request.channel[core::reg::dma::Dmap] & DmapFixedAddress) == 0)
        return false;
    // One arming serves one transfer; the next needs another write to $4801.
    m_armed = 0;
    const uint32_t start = request.address & 0xFFFF;
    const int32_t step = (request.channel[core::reg::dma::Dmap] & DmapDecrement) ? -1 : 1;
    m_decompressor.Decompress(SourceAt(request.address), m_buffer.data(), start, step,
                              request.count);
    // The base is the start of the buffer, not `start`, because the unpacked bytes already lie at
    // their 16-bit source addresses: start 1 with step -1 fills indexes 1, 0, 0xFFFF. The next
    // decompression overwrites this shared buffer.
    request.host_base = m_buffer.data();
    // DMAP bit 3 normally holds the source address still; stepping by 1 or -1 lets the transfer
    // walk through the unpacked bytes.
    request.step = step;
    return true;
}

void Sdd1Mapper::SaveState(core::StateStream& stream) {
    if (!m_state.Write())
        return;
    stream.WriteAll(m_state.Buffer().data(), static_cast<uint32_t>(m_state.Buffer().size()));
}

void Sdd1Mapper::LoadState(core::StateStream& stream) {
    std::vector<uint8_t> bytes(stream.Size());
    if (!bytes.empty())
        stream.ReadAll(bytes.data());
    core::StateImage image;
    image.Parse(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Load into scratch fields first: a bank value past 7 could not have been written.
    std::array<uint8_t, 4> banks{};
    uint8_t armed = 0;
    core::StateBlock block(core::ChunkId("SDD1"), StateDeclaredBytes);
    block.AddField(&armed, block.AddField(banks.data(), 0, 4), 1);
    // A missing or unreadable chunk leaves the current banks and armed flag as they are.
    if (!image.FindBlock(block) || !block.Restore())
        return;
    // SetBank also re-points the pages, so the map matches the loaded registers. A stored 9
    // becomes 1.
    for (uint32_t n = 0; n < 4; ++n)
        SetBank(n, banks[n] & 7);
    m_armed = armed != 0;
}

} // namespace vorlan::coprocessors
