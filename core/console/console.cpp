// Console construction, reset, the console side of the memory map, the I/O page dispatch and
// the console's state chunks.
#include "core/console/console.h"

#include "core/board/mapper.h"
#include "core/console/private/scheduler_catch_up.h"
#include "core/console/private/state_checks.h"
#include "core/cpu/cpu_core.h"
#include "core/scheduler/scheduler.h"
#include "engine/settings/settings_block.h"
#include "ppu/ppu_renderer.h"

#include <cstring>

namespace vorlan::core {
namespace {
// Connects the console's memories and registers to the CPU, the board, the scheduler and the saved
// states. An access goes straight through a page's base pointer or, by the page's kind, to save
// RAM, the board, a register or open bus. Reset sets starting values and rebuilds the page tables,
// which begin as open bus, take the console's own pages and then the board's. Saving and loading
// walk one array of blocks indexed by this enum, so its order is also the order in which chunks
// are appended to an image.
enum BlockIndex : uint32_t {
    BlockWram, BlockSram, BlockVram, BlockOam, BlockPal, BlockSreg, BlockInst, BlockHdst, BlockSpcp
};
} // namespace

// The state blocks take the addresses of this object's arrays once, here, so the object must stay
// where it is afterwards.
Console::Console() {
    Reset(true);
    RegisterStateBlocks();
}

void Console::SetPpu(ppu::PpuRenderer* ppu) {
    m_ppu = ppu;
    m_observer = ppu;
}

void Console::Reset(bool power_on) {
    m_regs.Clear();
    m_latches.Clear();
    m_hdma_states.fill(0);
    // The last 64 bytes of sound RAM hold the boot area and survive a reset.
    std::memset(m_spc_ram.data(), 0, SpcRamBytes - 64);
    m_dsp_regs.fill(0);
    m_vram.fill(0);
    m_cgram.fill(0);
    m_oam.fill(0);
    m_live_pads.fill(0);
    m_latched_pads.fill(0);
    // Work RAM gets its fixed pattern only at power-on; a plain reset leaves its contents for the
    // game to find.
    if (power_on)
        std::memset(m_wram.data(), 0x55, WramBytes);
    for (uint32_t ch = 0; ch < 8; ++ch)
        m_regs[reg::DmaChannels + ch * reg::DmaChannelBytes + reg::dma::Bbad] = 0xFF;
    m_apu_ports_in.fill(0);
    m_apu_ports_out.fill(0);
    m_regs[reg::Nmitimen] = 0;
    m_regs[reg::Inidisp] = 0x8F; // forced blank, full brightness
    m_latches.Set32(latch::VblankStartLine, 225);
    m_latches.Set32(latch::FirstRenderedLine, 0);
    BuildMemoryMap();
}

void Console::BuildMemoryMap() {
    // Each page starts without a pointer, so an address that nothing claims below reads as open
    // bus. SetPage takes the write side before the read side, and the access cost last.
    for (uint32_t i = 0; i < PageCount; ++i)
        MemoryMap::SetPage(i, nullptr, PageKind::OpenBus, nullptr, PageKind::OpenBus, 8);
    uint8_t* wram = m_wram.data();
    // A page is 4 KB, so bank << 4 is the bank's first page. The pointer belongs to the whole 64
    // KB bank and not to the page, because accesses add address & 0xFFFF: $00:1234 and $7E:1234
    // both reach wram[0x1234].
    for (uint32_t bank = 0; bank < 0x40; ++bank) {
        const uint32_t base = bank << 4;
        for (uint32_t page = 0; page < 2; ++page)
            MemoryMap::SetPage(base + page, wram, PageKind::Wram, wram, PageKind::Wram, 8);
        for (uint32_t page = 2; page < 5; ++page)
            MemoryMap::SetPage(base + page, nullptr, PageKind::Io, nullptr, PageKind::Io, 6);
    }
    for (uint32_t page = 0; page < 16; ++page) {
        MemoryMap::SetPage((0x7E << 4) + page, wram, PageKind::Wram, wram, PageKind::Wram, 8);
        MemoryMap::SetPage((0x7F << 4) + page, wram + 65536, PageKind::Wram, wram + 65536,
                           PageKind::Wram, 8);
    }
    // Banks $80-$FF copy what banks $00-$7F hold at this point. The board comes later, so it can
    // replace pages in both halves, but a page it sets in the lower half is not copied upwards
    // here.
    for (uint32_t i = 0x800; i < PageCount; ++i) {
        const uint32_t low = i - 0x800;
        MemoryMap::SetPage(i, MemoryMap::write_base[low], MemoryMap::write_kind[low],
                           MemoryMap::read_base[low], MemoryMap::read_kind[low],
                           MemoryMap::cost1[low]);
    }
    if (m_board != nullptr)
        m_board->BuildMemoryMap();
    // The costs of longer accesses come from the final one-byte costs, so this has to follow the
    // board's changes.
    MemoryMap::DeriveMultiByteCosts();
    MemoryMap::PagesChanged();
}

void Console::SetRomSpeed() {
    // Bit 0 of MEMSEL selects a cost of 6 instead of 8 per byte; the costs for two and three bytes
    // are then 12 and 18 instead of 16 and 24.
    const uint32_t speed = (m_regs[reg::Memsel] & 1) ? 6 : 8;
    // Board pages (a chip's port) keep the cost their board gave them.
    auto set = [speed](uint32_t index) {
        const PageKind kind = MemoryMap::read_kind[index];
        if (kind == PageKind::Board || kind == PageKind::BoardAlt)
            return;
        MemoryMap::cost1[index] = speed;
        MemoryMap::cost2[index] = 2 * speed;
        MemoryMap::cost3[index] = 3 * speed;
    };
    // Banks $80-$BF change only from $8000 up, starting with index 0x808 for $80:8000, because
    // their lower pages include work RAM and I/O. From $C0 on, whole banks change.
    for (uint32_t bank = 0x80; bank < 0xC0; ++bank) {
        for (uint32_t page = 8; page < 16; ++page)
            set((bank << 4) | page);
    }
    for (uint32_t index = 0xC00; index < PageCount; ++index)
        set(index);
    // In effect from the next fetch, in the page that wrote MEMSEL as well.
    MemoryMap::PagesChanged();
}

uint8_t Console::OpenBus() const {
    return m_cpu != nullptr ? m_cpu->OpenBus() : 0;
}

// Save RAM pages: the offset is taken modulo the (clamped) size, so no address leaves the
// buffer; without save RAM the page reads as open bus.
uint8_t* Console::SramByte(PageKind kind, uint32_t address) {
    const uint32_t size = m_cartridge.SramSize();
    // This also keeps a size of zero away from the modulo below.
    if (size == 0 || m_cartridge.Sram() == nullptr)
        return nullptr;
    const uint32_t bank = (address >> 16) & 0xFF;
    uint32_t offset = 0;
    // A LoROM bank supplies 32 KB: $71:0010 gives offset 0x8010, which in 8 KB of save RAM becomes
    // 0x10. A HiROM bank supplies 8 KB, so $31:6000 gives 0x2000. The mask turns banks below the
    // first one into large positive offsets, which the modulo brings back into range.
    if (kind == PageKind::LoRomSram)
        offset = ((bank - 0x70) & 0xFF) * 0x8000 + (address & 0x7FFF);
    else
        offset = ((bank - 0x30) & 0xFF) * 0x2000 + (address & 0x1FFF);
    return m_cartridge.Sram() + offset % size;
}

uint8_t Console::ReadIo(uint32_t address) {
    const uint32_t page = MemoryMap::PageOf(address);
    switch (MemoryMap::read_kind[page]) {
    case PageKind::LoRomSram:
    case PageKind::HiRomSram: {
        const uint8_t* byte = SramByte(MemoryMap::read_kind[page], address);
        return byte != nullptr ? *byte : OpenBus();
    }
    case PageKind::Board:
    case PageKind::BoardAlt:
        return m_board != nullptr ? m_board->Read(address) : OpenBus();
    case PageKind::Io:
        // The scheduler catches up before the register is read, because a register's value can
        // depend on events that are due by now.
        CatchUpScheduler();
        return ReadRegister(address);
    // ReadWord and ReadLong call this without trying the base pointer first, so directly mapped
    // pages must be handled here too.
    case PageKind::Wram:
        if (MemoryMap::read_base[page] != nullptr)
            return MemoryMap::read_base[page][address & 0xFFFF];
        return OpenBus();
    case PageKind::OpenBus:
        return OpenBus();
    }
    return OpenBus();
}

void Console::WriteIo(uint32_t address, uint8_t value) {
    const uint32_t page = MemoryMap::PageOf(address);
    switch (MemoryMap::write_kind[page]) {
    case PageKind::LoRomSram:
    case PageKind::HiRomSram:
        if (uint8_t* byte = SramByte(MemoryMap::write_kind[page], address))
            *byte = value;
        return;
    case PageKind::Board:
    case PageKind::BoardAlt:
        if (m_board != nullptr)
            m_board->Write(address, value);
        return;
    case PageKind::Io:
        // Events already due run before the write, or they would see the new value too early.
        CatchUpScheduler();
        WriteRegister(address, value);
        return;
    case PageKind::Wram:
        if (MemoryMap::write_base[page] != nullptr)
            MemoryMap::write_base[page][address & 0xFFFF] = value;
        return;
    case PageKind::OpenBus:
        return;
    }
}

// The console's own registers never share an address with a board's memory, so the I/O pages
// can ask the board too: the Cx4's RAM sits on them.
uint8_t Console::PeekByte(uint32_t address) {
    // Neither the scheduler nor ReadRegister is called from here, so inspecting memory leaves the
    // console's registers alone. Where ReadIo would give open bus, this gives 0.
    address &= 0xFFFFFF;
    const uint32_t page = MemoryMap::PageOf(address);
    if (const uint8_t* base = MemoryMap::read_base[page])
        return base[address & 0xFFFF];
    switch (MemoryMap::read_kind[page]) {
    case PageKind::LoRomSram:
    case PageKind::HiRomSram: {
        const uint8_t* byte = SramByte(MemoryMap::read_kind[page], address);
        return byte != nullptr ? *byte : 0;
    }
    case PageKind::Board:
    case PageKind::BoardAlt:
    case PageKind::Io: return m_board != nullptr ? m_board->Peek(address) : 0;
    case PageKind::Wram:
    case PageKind::OpenBus: return 0;
    }
    return 0;
}

void Console::PokeByte(uint32_t address, uint8_t value) {
    address &= 0xFFFFFF;
    const uint32_t page = MemoryMap::PageOf(address);
    if (uint8_t* base = MemoryMap::write_base[page]) {
        base[address & 0xFFFF] = value;
        return;
    }
    switch (MemoryMap::write_kind[page]) {
    case PageKind::LoRomSram:
    case PageKind::HiRomSram:
        if (uint8_t* byte = SramByte(MemoryMap::write_kind[page], address))
            *byte = value;
        return;
    case PageKind::Board:
    case PageKind::BoardAlt:
    // An I/O page passes the byte to the board only, so the console's own registers cannot be set
    // this way.
    case PageKind::Io:
        if (m_board != nullptr)
            m_board->Poke(address, value);
        return;
    case PageKind::Wram:
    case PageKind::OpenBus: return;
    }
}

void Console::WriteByte(uint32_t address, uint8_t value) {
    uint8_t* base = MemoryMap::write_base[MemoryMap::PageOf(address)];
    if (base != nullptr) {
        base[address & 0xFFFF] = value;
        return;
    }
    WriteIo(address & 0xFFFFFF, value);
}

// Serves only pages with a base pointer. Save RAM pages without one, registers and board ports
// give 0 and see no access.
uint8_t Console::ReadMapped(uint32_t address) const {
    const uint8_t* base = MemoryMap::read_base[MemoryMap::PageOf(address)];
    return base != nullptr ? base[address & 0xFFFF] : 0;
}

void Console::WriteMapped(uint32_t address, uint8_t value) {
    uint8_t* base = MemoryMap::write_base[MemoryMap::PageOf(address)];
    if (base != nullptr)
        base[address & 0xFFFF] = value;
}

uint16_t Console::ReadWord(uint32_t address) {
    // The low byte is read first, which matters when a read has a side effect. The address carries
    // from one bank into the next and wraps at 24 bits, so a word at $FFFFFF takes its high byte
    // from $000000.
    const uint8_t low = ReadIo(address & 0xFFFFFF);
    const uint8_t high = ReadIo((address + 1) & 0xFFFFFF);
    return static_cast<uint16_t>(low | (high << 8));
}

uint32_t Console::ReadLong(uint32_t address) {
    const uint32_t low = ReadWord(address);
    return low | (static_cast<uint32_t>(ReadIo((address + 2) & 0xFFFFFF)) << 16);
}

void Console::WriteWord(uint32_t address, uint16_t value) {
    WriteIo(address & 0xFFFFFF, static_cast<uint8_t>(value));
    WriteIo((address + 1) & 0xFFFFFF, static_cast<uint8_t>(value >> 8));
}

void Console::WritePort(int side, uint32_t index, uint8_t value) {
    if (m_scheduler != nullptr)
        m_scheduler->WritePort(side, index, value);
}

void Console::ApplyPortWrites() {
    if (m_scheduler != nullptr)
        m_scheduler->ApplyPortWrites();
}

void Console::RegisterStateBlocks() {
    m_blocks[BlockWram] = StateBlock(ChunkId("WRAM"), WramBytes);
    m_blocks[BlockWram].AddField(m_wram.data(), 0, WramBytes);
    // Declared empty because the cartridge can change; RebuildSramBlock sets the address and size
    // before a save or load.
    m_blocks[BlockSram] = StateBlock(ChunkId("SRAM"), 0);
    m_blocks[BlockVram] = StateBlock(ChunkId("VRAM"), VramBytes);
    m_blocks[BlockVram].AddField(m_vram.data(), 0, VramBytes);
    m_blocks[BlockOam] = StateBlock(ChunkId("OAM "), OamBytes);
    m_blocks[BlockOam].AddField(m_oam.data(), 0, OamBytes);
    m_blocks[BlockPal] = StateBlock(ChunkId("PAL "), CgramBytes);
    m_blocks[BlockPal].AddField(m_cgram.data(), 0, CgramBytes);
    m_blocks[BlockSreg] = StateBlock(ChunkId("SREG"), RegisterBlockBytes);
    m_blocks[BlockSreg].AddField(m_regs.Data(), 0, RegisterBlockBytes);
    m_blocks[BlockInst] = StateBlock(ChunkId("INST"), LatchBlockBytes);
    m_blocks[BlockInst].AddField(m_latches.Data(), 0, LatchBlockBytes);
    m_blocks[BlockHdst] = StateBlock(ChunkId("HDST"), HdmaChannelCount * HdmaStateBytes);
    m_blocks[BlockHdst].AddField(m_hdma_states.data(), 0, HdmaChannelCount * HdmaStateBytes);
    m_blocks[BlockSpcp] = StateBlock(ChunkId("SPCP"), 8);
    // Bytes 0-3 of the chunk are the in ports and bytes 4-7 the out ports.
    for (uint32_t i = 0; i < 4; ++i) {
        m_blocks[BlockSpcp].AddField(&m_apu_ports_in[i], i, 1);
        m_blocks[BlockSpcp].AddField(&m_apu_ports_out[i], 4 + i, 1);
    }
}

// The save RAM chunk follows the cartridge loaded at the moment of the save or load.
void Console::RebuildSramBlock() {
    StateBlock& block = m_blocks[BlockSram];
    // Without this the block would keep a field that points to the previous cartridge's save RAM.
    block.ClearFields();
    const uint32_t size = m_cartridge.SramSize();
    block.SetDeclaredSize(size);
    if (size != 0 && m_cartridge.Sram() != nullptr)
        block.AddField(m_cartridge.Sram(), 0, size);
}

void Console::SaveStateBlocks(StateImage& image) {
    // Only the port bytes already published go into "SPCP": the writes still on their way are
    // the scheduler's, and a save moves no clock, so the run that saves goes on unchanged.
    RebuildSramBlock();
    for (StateBlock& block : m_blocks) {
        // Gathers the live bytes into the block's buffer, so it has to come before the block is
        // appended.
        block.Write();
        image.AppendBlock(block);
    }
}

// The found chunk sits in the block's buffer; its values are checked before they go live.
bool Console::IsLoadableChunk(uint32_t index, const StateBlock& block) const {
    const uint8_t* data = block.Buffer().data() + ChunkHeaderBytes;
    if (index == BlockSreg)
        return IsLoadableRegisterChunk(data);
    if (index == BlockInst)
        return IsLoadableLatchChunk(data);
    return true;
}

bool Console::CanLoadStateBlocks(StateImage& image) {
    RebuildSramBlock();
    const bool restore_sram = m_settings == nullptr || m_settings->restore_sram != 0;
    for (uint32_t i = 0; i < m_blocks.size(); ++i) {
        if (i == BlockSram && !restore_sram)
            continue;
        StateBlock& block = m_blocks[i];
        // A missing chunk is no obstacle; only a chunk that is there with unacceptable values
        // refuses the image. The console's live memory is still unchanged, since the chunks go
        // only to the blocks' buffers.
        if (image.FindBlock(block) && !IsLoadableChunk(i, block))
            return false;
    }
    return true;
}

void Console::LoadStateBlocks(StateImage& image) {
    RebuildSramBlock();
    // A coprocessor's work RAM (and the GSU's frame buffer) is the save RAM: the loaded chip
    // registers point into it, so it comes back whatever the setting says.
    constexpr uint32_t WorkRamFlags = cartridge_flag::SuperFx | cartridge_flag::Sa1;
    const bool restore_sram = m_settings == nullptr || m_settings->restore_sram != 0 ||
                              (m_cartridge.Flags() & WorkRamFlags) != 0;
    for (uint32_t i = 0; i < m_blocks.size(); ++i) {
        if (i == BlockSram && !restore_sram)
            continue;
        StateBlock& block = m_blocks[i];
        // The order of the tests matters: Restore overwrites live memory, so it runs only on a
        // chunk that was found and has passed its check. After a failure the loop goes on with the
        // next chunk, so one bad or missing chunk does not stop the others.
        if (!image.FindBlock(block) || !IsLoadableChunk(i, block) || !block.Restore())
            continue;
        if (i == BlockSpcp && m_scheduler != nullptr) {
            // The scheduler must learn the restored port bytes as well: side 0 gets the out ports
            // and side 1 the in ports. Copies are made first, so that a write which changes the
            // arrays cannot alter the bytes still to be sent.
            const std::array<uint8_t, 4> in = m_apu_ports_in;
            const std::array<uint8_t, 4> out = m_apu_ports_out;
            for (uint32_t p = 0; p < 4; ++p)
                m_scheduler->WritePort(0, p, out[p]);
            for (uint32_t p = 0; p < 4; ++p)
                m_scheduler->WritePort(1, p, in[p]);
        }
    }
    // Page costs are in none of the chunks; they are worked out again from MEMSEL, which has come
    // back with the registers.
    SetRomSpeed();
}

} // namespace vorlan::core
