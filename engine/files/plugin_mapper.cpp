#include "engine/files/plugin_mapper.h"

#include "core/cartridge/cartridge_image.h"
#include "core/cartridge/cartridge_info.h"
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "core/memory/memory_map.h"
#include "core/state/state_block.h"

#include <cstdlib>
#include <cstring>

namespace vorlan::engine {

PluginMapper::PluginMapper(core::Machine* machine, std::unique_ptr<PluginLibrary> library)
    : core::Mapper(machine->GetConsole()), m_machine(machine), m_memory(machine->Memory()),
      m_cartridge(machine->Cartridge()), m_library(std::move(library)) {}

PluginMapper::~PluginMapper() {
    Unload();
}

bool PluginMapper::Load(const std::u16string& path) {
    Unload();
    if (!m_library || !m_library->Open(path))
        return false;
    m_loaded = true;
    const auto entry = reinterpret_cast<MapperPluginEntry>(m_library->Find(MapperPluginEntryName));
    if (entry == nullptr) {
        Unload();
        return false;
    }
    std::memset(&m_block, 0, sizeof m_block);
    m_block.host_context = this;
    m_block.host_get_rom = &HostGetRom;
    m_block.host_get_sram = &HostGetSram;
    m_block.host_get_rom_size = &HostGetRomSize;
    m_block.host_get_sram_size = &HostGetSramSize;
    m_block.host_get_flags = &HostGetFlags;
    m_block.host_set_base_board = &HostSetBaseBoard;
    m_block.host_map_page = &HostMapPage;
    m_block.host_reserved = &HostReserved;
    m_block.host_reserved_query = &HostReservedQuery;
    const bool accepted = entry(&m_block) != 0 && m_block.plugin_initialize != nullptr &&
                          m_block.plugin_initialize(m_block.plugin_context) != 0;
    FollowMappedPages();
    if (!accepted) {
        Unload();
        return false;
    }
    return true;
}

void PluginMapper::Unload() {
    if (m_loaded) {
        if (m_block.plugin_terminate != nullptr)
            m_block.plugin_terminate(m_block.plugin_context);
        FollowMappedPages();
        m_library->Close();
        m_loaded = false;
    }
    std::memset(&m_block, 0, sizeof m_block);
}

std::string PluginMapper::Name() const {
    const void* zero = std::memchr(m_block.name, 0, sizeof m_block.name);
    const size_t length =
        zero ? static_cast<const char*>(zero) - m_block.name : sizeof m_block.name;
    return std::string(m_block.name, length);
}

// Every call into the plug-in ends with FollowMappedPages: a plug-in may map pages from any of
// its entries, the one the CPU runs in included.
void PluginMapper::Reset() {
    if (m_block.plugin_reset == nullptr)
        return;
    m_block.plugin_reset(m_block.plugin_context);
    FollowMappedPages();
}

void PluginMapper::Write(uint32_t address, uint8_t value) {
    if (m_block.plugin_write == nullptr)
        return;
    m_block.plugin_write(m_block.plugin_context, address, value);
    FollowMappedPages();
}

uint8_t PluginMapper::Read(uint32_t address) {
    if (m_block.plugin_read == nullptr)
        return 0;
    const uint8_t value = m_block.plugin_read(m_block.plugin_context, address);
    FollowMappedPages();
    return value;
}

void PluginMapper::BuildMemoryMap() {
    if (m_block.plugin_build_memory_map == nullptr)
        return;
    m_block.plugin_build_memory_map(m_block.plugin_context);
    FollowMappedPages();
}

void PluginMapper::StepScanline() {
    if (m_block.plugin_step_scanline == nullptr)
        return;
    m_block.plugin_step_scanline(m_block.plugin_context);
    FollowMappedPages();
}

bool PluginMapper::DmaSource(core::DmaSourceRequest& request) {
    // General DMA always reads through the bus: the plug-in is told, its answer is not used.
    if (m_block.plugin_dma_source != nullptr) {
        uint8_t* base = nullptr;
        int32_t step = request.step;
        m_block.plugin_dma_source(m_block.plugin_context, &base, &step, request.channel,
                                  request.address, request.count);
        FollowMappedPages();
    }
    return false;
}

MapperStateIo PluginMapper::MakeStateIo() {
    MapperStateIo io{};
    io.state_acquire = &StateAcquire;
    io.state_release = &StateRelease;
    return io;
}

void PluginMapper::SaveState(core::StateStream& stream) {
    if (m_block.plugin_save_state == nullptr)
        return;
    m_stream = &stream;
    m_loading = 0;
    MapperStateIo io = MakeStateIo();
    m_block.plugin_save_state(m_block.plugin_context, &io);
    m_stream = nullptr;
    FollowMappedPages();
}

void PluginMapper::LoadState(core::StateStream& stream) {
    if (m_block.plugin_load_state == nullptr)
        return;
    m_stream = &stream;
    m_loading = 1;
    MapperStateIo io = MakeStateIo();
    m_block.plugin_load_state(m_block.plugin_context, &io);
    m_stream = nullptr;
    m_loading = 0;
    // The machine has restored the CPU before the board: the plug-in's pages are the newer.
    FollowMappedPages();
}

// One refresh however many pages the call mapped (a bank switch maps eight or more in a row),
// in effect before the CPU's next fetch: the CPU waits for its board to return. A plug-in that
// is not the console's board (not yet installed, refusing, or ending after the next
// cartridge's board was built) has no say in the map: the board's own map is built again, so
// no page is left pointing into the plug-in's memory once its library is freed.
void PluginMapper::FollowMappedPages() {
    if (!m_pages_mapped)
        return;
    m_pages_mapped = false;
    if (m_console->Board() != this) {
        m_console->BuildMemoryMap();
        return;
    }
    core::MemoryMap::PagesChanged();
}

PluginMapper* PluginMapper::From(void* host_context) noexcept {
    return static_cast<PluginMapper*>(host_context);
}

uint8_t* PluginMapper::HostGetRom(void* host_context) noexcept {
    return From(host_context)->m_cartridge->Rom();
}

uint8_t* PluginMapper::HostGetSram(void* host_context) noexcept {
    return From(host_context)->m_cartridge->Sram();
}

uint32_t PluginMapper::HostGetRomSize(void* host_context) noexcept {
    core::CartridgeInfo info{};
    From(host_context)->m_cartridge->GetInfo(&info);
    return info.rom_bytes;
}

uint32_t PluginMapper::HostGetSramSize(void* host_context) noexcept {
    // The bytes the save-RAM buffer really holds: the header's figure may exceed it.
    return From(host_context)->m_cartridge->SramSize();
}

uint32_t PluginMapper::HostGetFlags(void* host_context) noexcept {
    core::CartridgeInfo info{};
    From(host_context)->m_cartridge->GetInfo(&info);
    return info.flags;
}

uint32_t PluginMapper::HostSetBaseBoard(void* host_context, uint32_t flags) noexcept {
    try {
        return From(host_context)->m_machine->SetBaseBoard(static_cast<uint8_t>(flags)) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void PluginMapper::HostMapPage(void* host_context, uint32_t bank, uint32_t page,
                               uint8_t* write_base, uint32_t write_kind, uint8_t* read_base,
                               uint32_t read_kind, uint32_t cost) noexcept {
    PluginMapper* self = From(host_context);
    const uint32_t index =
        self->m_cartridge->MapPage(bank, page, write_base, static_cast<core::PageKind>(write_kind),
                                   read_base, static_cast<core::PageKind>(read_kind), cost);
    // The map derives the word and long costs only when it is built; a page switched while the
    // game runs would keep those of the page it replaced.
    core::MemoryMap::cost2[index] = 2 * cost;
    core::MemoryMap::cost3[index] = 3 * cost;
    // The CPU's kept fetch page may be this one; the plug-in's call ends with the refresh.
    self->m_pages_mapped = true;
}

void PluginMapper::HostReserved(void* host_context, uint32_t a, uint32_t b) noexcept {
    (void)a;
    (void)b;
    From(host_context)->m_memory->Reserved();
}

uint32_t PluginMapper::HostReservedQuery(void* host_context, uint32_t a) noexcept {
    (void)a;
    return From(host_context)->m_memory->ReservedQuery();
}

uint32_t PluginMapper::StateAcquire(void* host_context, void** buffer, uint32_t,
                                    uint32_t size) noexcept {
    if (buffer == nullptr)
        return 0;
    *buffer = nullptr;
    PluginMapper* self = From(host_context);
    if (self->m_stream == nullptr)
        return 0;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        return 0;
    if (self->m_loading) {
        // A stored block of another size is not this plug-in's state.
        if (self->m_stream->Size() != size) {
            std::free(block);
            return 0;
        }
        if (size != 0)
            self->m_stream->ReadAll(static_cast<uint8_t*>(block));
    }
    *buffer = block;
    return 1;
}

void PluginMapper::StateRelease(void* host_context, void* buffer, uint32_t,
                                uint32_t size) noexcept {
    if (buffer == nullptr)
        return;
    PluginMapper* self = From(host_context);
    if (self->m_stream != nullptr && !self->m_loading) {
        try {
            self->m_stream->WriteAll(static_cast<const uint8_t*>(buffer), size);
        } catch (...) {
            // A block that cannot be stored is dropped; the save goes on without it.
        }
    }
    std::free(buffer);
}

bool OfferMapperPlugins(core::Machine& machine, PluginMapper& mapper,
                        const std::vector<std::u16string>& paths) {
    mapper.Unload();
    if (!machine.CanInstallMapper())
        return false;
    for (const std::u16string& path : paths) {
        if (!mapper.Load(path))
            continue;
        if (machine.InstallMapper(&mapper))
            return true;
        mapper.Unload();
        return false;
    }
    return false;
}

std::string MapperPluginReport(const PluginMapper& mapper) {
    return "Mapper plugin [" + mapper.Name() + "] is loaded.\n\n";
}

} // namespace vorlan::engine
