// The records and entry points of filter plug-ins (".dll", "GetFilterInfo") and render plug-ins
// (".rpi", "RenderPluginGetInfo" and "RenderPluginOutput"). These DLLs exist already: the
// layouts, the C calling convention and the flag values are theirs, fixed for 32-bit x86.
// Strings a DLL hands over are narrow, in the ANSI code page.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__i386__)
#define VORLAN_CDECL __attribute__((cdecl))
#else
#define VORLAN_CDECL
#endif

namespace vorlan::output::plugin_abi {

namespace filter_flags {
constexpr std::uint16_t Rgb555 = 0x0001;
constexpr std::uint16_t Rgb565 = 0x0002;
constexpr std::uint16_t Xrgb8888 = 0x0004;
constexpr std::uint16_t NeedsMmx = 0x0100;
constexpr std::uint16_t NeedsSse = 0x0200;
constexpr std::uint16_t NeedsSse2 = 0x0400;
} // namespace filter_flags

struct FilterInfo;
using GetFilterInfoFunction = void(VORLAN_CDECL*)(FilterInfo* info);
// The information and configure callbacks: the owner window; the result is not read.
using FilterDialogFunction = std::int32_t(VORLAN_CDECL*)(void* window);
// bits: 32 for XRGB8888, 16 for RGB565, 15 for RGB555. The output holds output width x output
// height pixels of the source's format.
using FilterFunction = void(VORLAN_CDECL*)(std::int32_t source_width, std::int32_t source_height,
                                           const void* source, std::int32_t source_pitch,
                                           void* output, std::int32_t output_pitch,
                                           std::int32_t bits);

// Owned by the host; the DLL fills what it writes at every "GetFilterInfo".
struct FilterInfo {
    const char* name = nullptr;   // DLL
    const char* author = nullptr; // DLL
    std::uint16_t flags = 0;      // DLL
    std::uint16_t unused = 0;
    std::int32_t source_width = 0;  // host
    std::int32_t source_height = 0; // host
    std::int32_t output_width = 0;  // DLL
    std::int32_t output_height = 0; // DLL
    FilterDialogFunction info = nullptr;
    FilterDialogFunction configure = nullptr;
    FilterFunction filter = nullptr;
};

namespace render_flags {
constexpr std::uint32_t NeedsMmx = 0x0200;
constexpr std::uint32_t Rgb555 = 0x0400;
constexpr std::uint32_t Rgb565 = 0x0800;
constexpr std::uint32_t Xrgb8888 = 0x1000;
constexpr std::uint32_t ScaleMask = 0xF0000;
} // namespace render_flags

// 0x20000, 0x30000 and 0x40000 give 2, 3 and 4; any other value of bits 16-19 gives 1.
constexpr std::int32_t RenderScale(std::uint32_t flags) {
    const std::uint32_t scale = (flags & render_flags::ScaleMask) >> 16;
    return scale >= 2 && scale <= 4 ? static_cast<std::int32_t>(scale) : 1;
}

constexpr std::size_t RenderNameBytes = 60;

// Owned by the DLL; the host copies all of it. The name need not be terminated.
struct RenderPluginInfo {
    char name[RenderNameBytes] = {};
    std::uint32_t flags = 0;
    std::uint32_t unused[2] = {};
};

// Owned by the host; the DLL writes only the two produced sizes.
struct RenderPluginOutputRecord {
    std::uint32_t size = 0;   // the host writes 0
    std::uint32_t format = 0; // render_flags::Rgb555, Rgb565 or Xrgb8888
    const void* source = nullptr;
    std::int32_t source_pitch = 0;
    std::int32_t source_width = 0;
    std::int32_t source_height = 0;
    void* output = nullptr;
    std::int32_t output_pitch = 0;
    std::int32_t output_width = 0;
    std::int32_t output_height = 0;
    std::int32_t produced_width = 0;  // DLL
    std::int32_t produced_height = 0; // DLL
};

using RenderPluginGetInfoFunction = RenderPluginInfo*(VORLAN_CDECL*)();
using RenderPluginOutputFunction = void(VORLAN_CDECL*)(RenderPluginOutputRecord* record);

static_assert(sizeof(RenderPluginInfo) == 72);
static_assert(offsetof(RenderPluginInfo, flags) == 60);

#if defined(__i386__)
static_assert(sizeof(FilterInfo) == 40);
static_assert(offsetof(FilterInfo, author) == 4);
static_assert(offsetof(FilterInfo, flags) == 8);
static_assert(offsetof(FilterInfo, source_width) == 12);
static_assert(offsetof(FilterInfo, source_height) == 16);
static_assert(offsetof(FilterInfo, output_width) == 20);
static_assert(offsetof(FilterInfo, output_height) == 24);
static_assert(offsetof(FilterInfo, info) == 28);
static_assert(offsetof(FilterInfo, configure) == 32);
static_assert(offsetof(FilterInfo, filter) == 36);
static_assert(sizeof(RenderPluginOutputRecord) == 48);
static_assert(offsetof(RenderPluginOutputRecord, source) == 8);
static_assert(offsetof(RenderPluginOutputRecord, source_width) == 16);
static_assert(offsetof(RenderPluginOutputRecord, output) == 24);
static_assert(offsetof(RenderPluginOutputRecord, output_width) == 32);
static_assert(offsetof(RenderPluginOutputRecord, produced_width) == 40);
static_assert(offsetof(RenderPluginOutputRecord, produced_height) == 44);
#endif

} // namespace vorlan::output::plugin_abi
