/* Plug-in DLLs for the Wine tests, one source built into several DLLs by defines. They speak
 * the DLLs' own interface (32-bit, cdecl, narrow strings), so the records are written out here
 * as a plug-in's author would. */
#include <windows.h>

#include <stdint.h>
#include <string.h>

#define EXPORT __declspec(dllexport)

#if defined(TEST_FILTER) || defined(TEST_RENDER)

static volatile LONG g_in_dialog;
static volatile LONG g_overlaps;
static volatile LONG g_filter_calls;
static volatile LONG g_info_calls;
static volatile LONG g_configure_calls;
/* The lowest and highest stack frame the picture code ran in: a caller that leaves arguments
 * on the stack, or takes more off it, makes them drift apart from one frame to the next. */
static uintptr_t g_lowest_frame = UINTPTR_MAX;
static uintptr_t g_highest_frame;

/* Calls so far: filter, information, configure, filter calls made while a dialog ran; then the
 * lowest and the highest stack frame of the picture code. */
EXPORT void __cdecl TestPluginCounts(int32_t* counts) {
    counts[0] = g_filter_calls;
    counts[1] = g_info_calls;
    counts[2] = g_configure_calls;
    counts[3] = g_overlaps;
    counts[4] = (int32_t)g_lowest_frame;
    counts[5] = (int32_t)g_highest_frame;
}

static void KeepFrame(uintptr_t frame) {
    if (frame < g_lowest_frame)
        g_lowest_frame = frame;
    if (frame > g_highest_frame)
        g_highest_frame = frame;
}

/* Doubles the picture and blacks every fourth output column, so the result is told from the
 * built-in doubling. */
static void Double(int32_t width, int32_t height, const void* source, int32_t source_pitch,
                   void* output, int32_t output_pitch, int bytes, uintptr_t frame) {
    KeepFrame(frame);
    InterlockedIncrement(&g_filter_calls);
    if (g_in_dialog)
        InterlockedIncrement(&g_overlaps);
    for (int32_t y = 0; y < 2 * height; ++y) {
        const uint8_t* from = (const uint8_t*)source + (y / 2) * source_pitch;
        uint8_t* to = (uint8_t*)output + y * output_pitch;
        for (int32_t x = 0; x < 2 * width; ++x) {
            if (x % 4 == 3)
                memset(to + x * bytes, 0, bytes);
            else
                memcpy(to + x * bytes, from + (x / 2) * bytes, bytes);
        }
    }
}

#endif

#if defined(TEST_FILTER)
typedef struct {
    const char* name;
    const char* author;
    uint16_t flags;
    uint16_t unused;
    int32_t source_width, source_height;
    int32_t output_width, output_height;
    int32_t(__cdecl* info)(void*);
    int32_t(__cdecl* configure)(void*);
    void(__cdecl* filter)(int32_t, int32_t, const void*, int32_t, void*, int32_t, int32_t);
} FilterInfo;

static int32_t __cdecl Dialog(volatile LONG* counter) {
    InterlockedIncrement(counter);
    InterlockedExchange(&g_in_dialog, 1);
    Sleep(300); /* long enough for a running chain to call the filter if it still could */
    InterlockedExchange(&g_in_dialog, 0);
    return 1;
}
static int32_t __cdecl Info(void* window) {
    (void)window;
    return Dialog(&g_info_calls);
}
static int32_t __cdecl Configure(void* window) {
    (void)window;
    return Dialog(&g_configure_calls);
}
static void __cdecl Filter(int32_t width, int32_t height, const void* source, int32_t source_pitch,
                           void* output, int32_t output_pitch, int32_t bits) {
    Double(width, height, source, source_pitch, output, output_pitch, bits == 32 ? 4 : 2,
           (uintptr_t)__builtin_frame_address(0));
}

static int g_queries;

EXPORT void __cdecl GetFilterInfo(FilterInfo* info) {
    ++g_queries;
#if defined(NULL_STRINGS)
    info->name = NULL;
    info->author = NULL;
#else
    info->name = TEST_NAME;
    info->author = "Test author";
#endif
    info->flags = FILTER_FLAGS;
    info->output_width = 2 * info->source_width;
    info->output_height = 2 * info->source_height;
#if defined(HOSTILE_W)
    if (g_queries >= HOSTILE_FROM) {
        info->output_width = HOSTILE_W;
        info->output_height = HOSTILE_H;
    }
#endif
    info->info = Info;
    info->configure = Configure;
#if defined(NULL_FILTER)
    info->filter = NULL;
#else
    info->filter = Filter;
#endif
}
#endif

#if defined(TEST_RENDER)
typedef struct {
    char name[60];
    uint32_t flags;
    uint32_t unused[2];
} RenderPluginInfo;

typedef struct {
    uint32_t size, format;
    const void* source;
    int32_t source_pitch, source_width, source_height;
    void* output;
    int32_t output_pitch, output_width, output_height;
    int32_t produced_width, produced_height;
} RenderPluginOutputRecord;

static RenderPluginInfo g_info;

EXPORT RenderPluginInfo* __cdecl RenderPluginGetInfo(void) {
#if defined(UNTERMINATED_NAME)
    memset(g_info.name, 'u', sizeof g_info.name);
#else
    strcpy(g_info.name, TEST_NAME);
#endif
    g_info.flags = RENDER_FLAGS;
#if defined(NULL_INFO)
    return NULL;
#else
    return &g_info;
#endif
}

#if !defined(NO_OUTPUT)
EXPORT void __cdecl RenderPluginOutput(RenderPluginOutputRecord* record) {
    Double(record->source_width, record->source_height, record->source, record->source_pitch,
           record->output, record->output_pitch, record->format == 0x1000 ? 4 : 2,
           (uintptr_t)__builtin_frame_address(0));
    record->produced_width = record->output_width;
    record->produced_height = record->output_height;
#if defined(WRONG_SIZE)
    record->produced_width -= 1;
#endif
}
#endif
#endif

#if defined(MAPPER_EXPORT)
EXPORT int __cdecl vorlan_mapper_plugin(void) {
    return 1;
}
#endif

#if defined(NEEDS_MAPPER_DLL)
/* Imports from mapper.dll, a dependency that lives in another folder than this DLL. */
__declspec(dllimport) int __cdecl vorlan_mapper_plugin(void);
EXPORT void* __cdecl TestDependency(void) {
    return (void*)&vorlan_mapper_plugin;
}
#endif

/* Every DLL's start-up code leaves its file name in VORLAN_PLUGINS_STARTED ("a.dll;b.rpi;"), so
 * the tests can tell a DLL that was only read from one whose code ran. */
static void RecordStart(HINSTANCE instance) {
    char path[MAX_PATH];
    char started[4096];
    const DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    const char* name = strrchr(path, '\\');
    name = name ? name + 1 : path;
    DWORD used = GetEnvironmentVariableA("VORLAN_PLUGINS_STARTED", started, sizeof started);
    if (used >= sizeof started)
        used = 0;
    if (used + strlen(name) + 2 > sizeof started)
        return;
    strcpy(started + used, name);
    strcat(started, ";");
    SetEnvironmentVariableA("VORLAN_PLUGINS_STARTED", started);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        RecordStart(instance);
#if defined(DLLMAIN_FAILS)
    if (reason == DLL_PROCESS_ATTACH)
        return FALSE;
#endif
    return TRUE;
}
