/* The test mapper plug-in: a board DLL built, as a plug-in maker would, against its own copy of
   the shared block's layout. Variants from this one source: PLUGIN_NO_ENTRY exports no entry
   point; PLUGIN_ENTRY_ZERO answers 0 from it; PLUGIN_NO_INITIALIZE sets no PluginInitialize;
   PLUGIN_INITIALIZE_ZERO has one that answers 0. The accepting one (no switch) maps the ROM
   LoROM-style through HostMapPage and claims $00:6000-$00:6FFF, where a read of $00:6000
   answers a counter that then counts up; the counter goes into states through the state
   calls. PluginTerminate and what the host callbacks answered are appended to the file named
   by VORLAN_PLUGIN_LOG; every start of the DLL's code counts up VORLAN_MAPPER_PLUGIN_STARTS.
   The build defines WIN32_LEAN_AND_MEAN. */
#include <windows.h>

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PLUGIN_CALL __cdecl

typedef struct StateIo {
    uint32_t(PLUGIN_CALL* state_acquire)(void* host, void** buffer, uint32_t reserved,
                                         uint32_t size);
    void(PLUGIN_CALL* state_release)(void* host, void* buffer, uint32_t reserved, uint32_t size);
    uint32_t reserved[16];
} StateIo;

typedef struct Block {
    uint32_t reserved0;
    char name[32];
    void* host;
    uint8_t*(PLUGIN_CALL* get_rom)(void* host);
    uint8_t*(PLUGIN_CALL* get_sram)(void* host);
    uint32_t(PLUGIN_CALL* get_rom_size)(void* host);
    uint32_t(PLUGIN_CALL* get_sram_size)(void* host);
    uint32_t(PLUGIN_CALL* get_flags)(void* host);
    uint32_t(PLUGIN_CALL* set_base_board)(void* host, uint32_t flags);
    void(PLUGIN_CALL* map_page)(void* host, uint32_t bank, uint32_t page, uint8_t* write_base,
                                uint32_t write_kind, uint8_t* read_base, uint32_t read_kind,
                                uint32_t cost);
    uint32_t reserved1[16];
    void(PLUGIN_CALL* host_reserved)(void* host, uint32_t a, uint32_t b);
    uint32_t(PLUGIN_CALL* host_reserved_query)(void* host, uint32_t a);
    uint32_t reserved2[16];
    void* context;
    int32_t(PLUGIN_CALL* initialize)(void* context);
    void(PLUGIN_CALL* terminate)(void* context);
    void(PLUGIN_CALL* reset)(void* context);
    void(PLUGIN_CALL* write)(void* context, uint32_t address, uint8_t value);
    uint8_t(PLUGIN_CALL* read)(void* context, uint32_t address);
    void(PLUGIN_CALL* build_memory_map)(void* context);
    void(PLUGIN_CALL* step_scanline)(void* context);
    void(PLUGIN_CALL* dma_source)(void* context, uint8_t** base, int32_t* step,
                                  const uint8_t* channel, uint32_t address, uint32_t count);
    void(PLUGIN_CALL* save_state)(void* context, StateIo* io);
    void(PLUGIN_CALL* load_state)(void* context, StateIo* io);
    uint32_t reserved3[32];
} Block;

/* The layout every plug-in is built against, checked from this side too. */
_Static_assert(sizeof(StateIo) == 72, "StateIo");
_Static_assert(sizeof(Block) == 376, "Block");
_Static_assert(offsetof(Block, host) == 0x024, "host context");
_Static_assert(offsetof(Block, map_page) == 0x040, "HostMapPage");
_Static_assert(offsetof(Block, host_reserved) == 0x084, "0x084");
_Static_assert(offsetof(Block, context) == 0x0CC, "plug-in context");
_Static_assert(offsetof(Block, load_state) == 0x0F4, "PluginLoadState");

#define PageBoard 3   /* the board's Read and Write */
#define PageOpenBus 4 /* a host pointer read directly; writes dropped */
#define RomCost 8
#define CounterAddress 0x006000u

static Block* g_block;
static uint8_t g_counter;

static void Record(const char* line) {
    char path[MAX_PATH];
    FILE* file;
    const DWORD length = GetEnvironmentVariableA("VORLAN_PLUGIN_LOG", path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return;
    file = fopen(path, "ab");
    if (file == NULL)
        return;
    fputs(line, file);
    fclose(file);
}

static void PLUGIN_CALL Terminate(void* context) {
    (void)context;
    Record("terminate\n");
}

#if defined(PLUGIN_INITIALIZE_ZERO)
static int32_t PLUGIN_CALL Initialize(void* context) {
    (void)context;
    return 0;
}
#else
static int32_t PLUGIN_CALL Initialize(void* context) {
    char line[128];
    uint32_t boards[3];
    uint32_t flags;
    (void)context;
    for (flags = 0; flags < 3; ++flags)
        boards[flags] = g_block->set_base_board(g_block->host, flags) & 0xFF;
    snprintf(line, sizeof line, "sram %u board %u %u %u\n",
             (unsigned)g_block->get_sram_size(g_block->host), (unsigned)boards[0],
             (unsigned)boards[1], (unsigned)boards[2]);
    Record(line);
    return 1;
}
#endif

static void PLUGIN_CALL Reset(void* context) {
    (void)context;
    g_counter = 0;
}

static uint8_t PLUGIN_CALL Read(void* context, uint32_t address) {
    (void)context;
    return address == CounterAddress ? g_counter++ : 0;
}

static void PLUGIN_CALL Write(void* context, uint32_t address, uint8_t value) {
    (void)context;
    (void)address;
    (void)value;
}

/* LoROM: banks $00-$3F and $80-$BF show 32 KB of ROM each at $8000-$FFFF. A host base points
   where byte 0 of the page's bank would lie. */
static void PLUGIN_CALL BuildMemoryMap(void* context) {
    uint8_t* rom = g_block->get_rom(g_block->host);
    const uint32_t size = g_block->get_rom_size(g_block->host);
    uint32_t bank;
    uint32_t page;
    (void)context;
    if (rom == NULL || size == 0)
        return;
    for (bank = 0; bank < 0x40; ++bank) {
        for (page = 8; page < 16; ++page) {
            const uint32_t offset = (bank * 0x8000u + (page - 8) * 0x1000u) % size;
            uint8_t* base = (uint8_t*)((uintptr_t)(rom + offset) - page * 0x1000u);
            g_block->map_page(g_block->host, bank, page, NULL, PageOpenBus, base, PageOpenBus,
                              RomCost);
            g_block->map_page(g_block->host, bank + 0x80, page, NULL, PageOpenBus, base,
                              PageOpenBus, RomCost);
        }
    }
    g_block->map_page(g_block->host, 0, 6, NULL, PageBoard, NULL, PageBoard, RomCost);
}

static void PLUGIN_CALL SaveState(void* context, StateIo* io) {
    void* buffer = NULL;
    (void)context;
    if ((io->state_acquire(g_block->host, &buffer, 0, 1) & 0xFF) == 0 || buffer == NULL)
        return;
    *(uint8_t*)buffer = g_counter;
    io->state_release(g_block->host, buffer, 0, 1);
}

static void PLUGIN_CALL LoadState(void* context, StateIo* io) {
    void* buffer = NULL;
    (void)context;
    if ((io->state_acquire(g_block->host, &buffer, 0, 1) & 0xFF) != 0 && buffer != NULL)
        g_counter = *(const uint8_t*)buffer;
    io->state_release(g_block->host, buffer, 0, 1);
}

#if defined(PLUGIN_NO_ENTRY)
__declspec(dllexport) int32_t PLUGIN_CALL other_export(Block* block) {
    (void)block;
    return 1;
}
#else
__declspec(dllexport) int32_t PLUGIN_CALL vorlan_mapper_plugin(Block* block) {
    g_block = block;
#if defined(PLUGIN_ENTRY_ZERO)
    return 0;
#else
    strcpy(block->name, "TEST PLUGIN BOARD");
    block->terminate = &Terminate;
#if !defined(PLUGIN_NO_INITIALIZE)
    block->initialize = &Initialize;
#endif
    block->reset = &Reset;
    block->read = &Read;
    block->write = &Write;
    block->build_memory_map = &BuildMemoryMap;
    block->save_state = &SaveState;
    block->load_state = &LoadState;
    return 1;
#endif
}
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    char count[16] = "0";
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        GetEnvironmentVariableA("VORLAN_MAPPER_PLUGIN_STARTS", count, sizeof count);
        snprintf(count, sizeof count, "%d", atoi(count) + 1);
        SetEnvironmentVariableA("VORLAN_MAPPER_PLUGIN_STARTS", count);
    }
    return TRUE;
}
