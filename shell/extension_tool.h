// The interface and blocks that extension tools (COM components in other people's DLLs) are
// built against. Slot order, sizes and offsets are fixed: tools built against them must keep
// working.
#pragma once

#include "platform/com/com.h"

#include <cstddef>
#include <cstdint>

namespace vorlan::engine {
struct IEngine;
}

namespace vorlan::shell {

// Filled by the tool; the host zeroes it first and reads only the menu text, a terminated
// UTF-16 string at byte 516. The rest is the tools' own business.
struct ExtensionToolInfo {
    std::uint8_t bytes[17924];
};
inline constexpr std::size_t ExtensionToolMenuTextOffset = 516;
inline constexpr std::size_t ExtensionToolMenuTextChars =
    (sizeof(ExtensionToolInfo) - ExtensionToolMenuTextOffset) / sizeof(char16_t); // 8704

// What Initialize receives; the block lives only during the call, both pointers until
// Terminate. The engine is not add-referenced for the tool.
struct ExtensionToolContext {
    engine::IEngine* engine;
    const char16_t* last_dir; // the main window's "last_dir" setting
};

// What Execute receives: zero-filled, the main window's handle in the first word.
struct ExtensionToolCommand {
    std::uint32_t window;
    std::uint8_t reserved[124];
};

struct IExtensionTool : platform::Unknown {
    // {1f6a07a3-8ade-416f-87d8-fc64129a7c8e}
    static constexpr platform::Guid Iid = {
        0x1f6a07a3, 0x8ade, 0x416f, {0x87, 0xd8, 0xfc, 0x64, 0x12, 0x9a, 0x7c, 0x8e}};
    virtual platform::HResult VORLAN_COMCALL GetInfo(ExtensionToolInfo* info) = 0;
    // S_OK keeps the tool; anything else drops it.
    virtual platform::HResult VORLAN_COMCALL Initialize(ExtensionToolContext* context) = 0;
    virtual platform::HResult VORLAN_COMCALL Terminate() = 0;
    virtual platform::HResult VORLAN_COMCALL Execute(ExtensionToolCommand* command) = 0;

protected:
    ~IExtensionTool() = default;
};

static_assert(sizeof(ExtensionToolInfo) == 17924);
static_assert(sizeof(ExtensionToolCommand) == 128 && offsetof(ExtensionToolCommand, window) == 0);
static_assert(ExtensionToolMenuTextChars == 8704);
#if defined(_WIN32) && defined(__i386__)
static_assert(sizeof(ExtensionToolContext) == 8 && offsetof(ExtensionToolContext, last_dir) == 4);
static_assert(sizeof(void*) == 4);
#endif

} // namespace vorlan::shell
