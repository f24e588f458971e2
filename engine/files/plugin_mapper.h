// Mapper plug-ins: a DLL that supplies a cartridge board the program does not emulate itself.
// The PluginMapper is the console's board while one is loaded; it and the DLL share one fixed
// record, the MapperPluginBlock, built separately by each side: 32-bit fields and pointers,
// every function cdecl. The library is reached through a seam so that the logic runs natively.
#pragma once

#include "core/board/mapper.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#if defined(__i386__)
#define VORLAN_PLUGIN_CALL __attribute__((cdecl))
#else
#define VORLAN_PLUGIN_CALL
#endif

namespace vorlan::core {
class CartridgeImage;
class Machine;
class MemoryAccess;
class StateStream;
} // namespace vorlan::core

namespace vorlan::engine {

extern "C" {

// The record passed to PluginSaveState and PluginLoadState.
struct MapperStateIo {
    uint32_t(VORLAN_PLUGIN_CALL* state_acquire)(void* host_context, void** buffer,
                                                uint32_t reserved, uint32_t size);
    void(VORLAN_PLUGIN_CALL* state_release)(void* host_context, void* buffer, uint32_t reserved,
                                            uint32_t size);
    uint32_t reserved[16];
};

struct MapperPluginBlock {
    uint32_t reserved0;
    char name[32]; // zero-terminated within these bytes, or not at all
    void* host_context;
    uint8_t*(VORLAN_PLUGIN_CALL* host_get_rom)(void* host_context);
    uint8_t*(VORLAN_PLUGIN_CALL* host_get_sram)(void* host_context);
    uint32_t(VORLAN_PLUGIN_CALL* host_get_rom_size)(void* host_context);
    uint32_t(VORLAN_PLUGIN_CALL* host_get_sram_size)(void* host_context);
    uint32_t(VORLAN_PLUGIN_CALL* host_get_flags)(void* host_context);
    uint32_t(VORLAN_PLUGIN_CALL* host_set_base_board)(void* host_context, uint32_t flags);
    void(VORLAN_PLUGIN_CALL* host_map_page)(void* host_context, uint32_t bank, uint32_t page,
                                            uint8_t* write_base, uint32_t write_kind,
                                            uint8_t* read_base, uint32_t read_kind, uint32_t cost);
    uint32_t reserved1[16];
    void(VORLAN_PLUGIN_CALL* host_reserved)(void* host_context, uint32_t a, uint32_t b);
    uint32_t(VORLAN_PLUGIN_CALL* host_reserved_query)(void* host_context, uint32_t a);
    uint32_t reserved2[16];
    void* plugin_context;
    int32_t(VORLAN_PLUGIN_CALL* plugin_initialize)(void* plugin_context);
    void(VORLAN_PLUGIN_CALL* plugin_terminate)(void* plugin_context);
    void(VORLAN_PLUGIN_CALL* plugin_reset)(void* plugin_context);
    void(VORLAN_PLUGIN_CALL* plugin_write)(void* plugin_context, uint32_t address, uint8_t value);
    uint8_t(VORLAN_PLUGIN_CALL* plugin_read)(void* plugin_context, uint32_t address);
    void(VORLAN_PLUGIN_CALL* plugin_build_memory_map)(void* plugin_context);
    void(VORLAN_PLUGIN_CALL* plugin_step_scanline)(void* plugin_context);
    void(VORLAN_PLUGIN_CALL* plugin_dma_source)(void* plugin_context, uint8_t** base, int32_t* step,
                                                const uint8_t* channel, uint32_t address,
                                                uint32_t count);
    void(VORLAN_PLUGIN_CALL* plugin_save_state)(void* plugin_context, MapperStateIo* io);
    void(VORLAN_PLUGIN_CALL* plugin_load_state)(void* plugin_context, MapperStateIo* io);
    uint32_t reserved3[32];
};

using MapperPluginEntry = int32_t(VORLAN_PLUGIN_CALL*)(MapperPluginBlock* block);

} // extern "C"

#if UINTPTR_MAX == 0xFFFFFFFFu
// The layout plug-ins are built against.
static_assert(sizeof(MapperStateIo) == 72);
static_assert(offsetof(MapperStateIo, state_release) == 0x04);
static_assert(offsetof(MapperStateIo, reserved) == 0x08);
static_assert(sizeof(MapperPluginBlock) == 376);
static_assert(offsetof(MapperPluginBlock, name) == 0x004);
static_assert(offsetof(MapperPluginBlock, host_context) == 0x024);
static_assert(offsetof(MapperPluginBlock, host_get_rom) == 0x028);
static_assert(offsetof(MapperPluginBlock, host_get_sram) == 0x02C);
static_assert(offsetof(MapperPluginBlock, host_get_rom_size) == 0x030);
static_assert(offsetof(MapperPluginBlock, host_get_sram_size) == 0x034);
static_assert(offsetof(MapperPluginBlock, host_get_flags) == 0x038);
static_assert(offsetof(MapperPluginBlock, host_set_base_board) == 0x03C);
static_assert(offsetof(MapperPluginBlock, host_map_page) == 0x040);
static_assert(offsetof(MapperPluginBlock, reserved1) == 0x044);
static_assert(offsetof(MapperPluginBlock, host_reserved) == 0x084);
static_assert(offsetof(MapperPluginBlock, host_reserved_query) == 0x088);
static_assert(offsetof(MapperPluginBlock, reserved2) == 0x08C);
static_assert(offsetof(MapperPluginBlock, plugin_context) == 0x0CC);
static_assert(offsetof(MapperPluginBlock, plugin_initialize) == 0x0D0);
static_assert(offsetof(MapperPluginBlock, plugin_terminate) == 0x0D4);
static_assert(offsetof(MapperPluginBlock, plugin_reset) == 0x0D8);
static_assert(offsetof(MapperPluginBlock, plugin_write) == 0x0DC);
static_assert(offsetof(MapperPluginBlock, plugin_read) == 0x0E0);
static_assert(offsetof(MapperPluginBlock, plugin_build_memory_map) == 0x0E4);
static_assert(offsetof(MapperPluginBlock, plugin_step_scanline) == 0x0E8);
static_assert(offsetof(MapperPluginBlock, plugin_dma_source) == 0x0EC);
static_assert(offsetof(MapperPluginBlock, plugin_save_state) == 0x0F0);
static_assert(offsetof(MapperPluginBlock, plugin_load_state) == 0x0F4);
static_assert(offsetof(MapperPluginBlock, reserved3) == 0x0F8);
#endif

constexpr char MapperPluginEntryName[] = "vorlan_mapper_plugin";

// Loads a library and finds its exports; LoadLibraryW on Windows, a table in tests.
class PluginLibrary {
public:
    virtual ~PluginLibrary() = default;
    virtual bool Open(const std::u16string& path) = 0;
    virtual void* Find(const char* name) = 0;
    virtual void Close() = 0;
};

class PluginMapper final : public core::Mapper {
public:
    PluginMapper(core::Machine* machine, std::unique_ptr<PluginLibrary> library);
    ~PluginMapper() override;
    PluginMapper(const PluginMapper&) = delete;
    PluginMapper& operator=(const PluginMapper&) = delete;

    // Loads and initializes one plug-in; false (and empty again) when it refuses.
    bool Load(const std::u16string& path);
    void Unload();
    bool IsLoaded() const { return m_loaded; }
    // The plug-in's name, read within its 32 bytes.
    std::string Name() const;
    const MapperPluginBlock& Block() const { return m_block; }

    void Reset() override;
    void Write(uint32_t address, uint8_t value) override;
    uint8_t Read(uint32_t address) override;
    void BuildMemoryMap() override;
    void StepScanline() override;
    bool DmaSource(core::DmaSourceRequest& request) override;
    void SaveState(core::StateStream& stream) override;
    void LoadState(core::StateStream& stream) override;

private:
    static PluginMapper* From(void* host_context) noexcept;
    static uint8_t* VORLAN_PLUGIN_CALL HostGetRom(void* host_context) noexcept;
    static uint8_t* VORLAN_PLUGIN_CALL HostGetSram(void* host_context) noexcept;
    static uint32_t VORLAN_PLUGIN_CALL HostGetRomSize(void* host_context) noexcept;
    static uint32_t VORLAN_PLUGIN_CALL HostGetSramSize(void* host_context) noexcept;
    static uint32_t VORLAN_PLUGIN_CALL HostGetFlags(void* host_context) noexcept;
    static uint32_t VORLAN_PLUGIN_CALL HostSetBaseBoard(void* host_context,
                                                        uint32_t flags) noexcept;
    static void VORLAN_PLUGIN_CALL HostMapPage(void* host_context, uint32_t bank, uint32_t page,
                                               uint8_t* write_base, uint32_t write_kind,
                                               uint8_t* read_base, uint32_t read_kind,
                                               uint32_t cost) noexcept;
    static void VORLAN_PLUGIN_CALL HostReserved(void* host_context, uint32_t a,
                                                uint32_t b) noexcept;
    static uint32_t VORLAN_PLUGIN_CALL HostReservedQuery(void* host_context, uint32_t a) noexcept;
    static uint32_t VORLAN_PLUGIN_CALL StateAcquire(void* host_context, void** buffer,
                                                    uint32_t reserved, uint32_t size) noexcept;
    static void VORLAN_PLUGIN_CALL StateRelease(void* host_context, void* buffer, uint32_t reserved,
                                                uint32_t size) noexcept;
    MapperStateIo MakeStateIo();
    // After a call into the plug-in: pages it mapped meanwhile become what the CPU fetches, or,
    // when it is not the console's board, give way to the board's own map again.
    void FollowMappedPages();

    core::Machine* m_machine;
    core::MemoryAccess* m_memory;
    core::CartridgeImage* m_cartridge;
    core::StateStream* m_stream = nullptr;
    uint8_t m_loading = 0;
    MapperPluginBlock m_block{};
    std::unique_ptr<PluginLibrary> m_library;
    bool m_loaded = false; // the library is open
    bool m_pages_mapped = false; // HostMapPage ran in the call into the plug-in under way
};

// Offers the cartridge to the plug-ins in order; the first that accepts becomes the machine's
// board. A cartridge the machine would refuse is offered to none, and a plug-in the machine
// still refuses is unloaded. True when one is installed.
bool OfferMapperPlugins(core::Machine& machine, PluginMapper& mapper,
                        const std::vector<std::u16string>& paths);
// The load report's line for the installed plug-in.
std::string MapperPluginReport(const PluginMapper& mapper);

} // namespace vorlan::engine
