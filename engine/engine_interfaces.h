// The engine's COM faces as the front end, the viewers, the output side and extension tools
// call them, and the callbacks the engine reports through. The engine implements these; the
// slot order and argument types are an external interface (extension tools call IEngine).
#pragma once

#include "output/key_code.h"
#include "platform/com/com.h"

#include <cstdint>

namespace vorlan::output {
struct IStage;
}

namespace vorlan::engine {

struct SettingsBlock;
using platform::Guid;
using platform::HResult;

// What IEngine::Initialize receives: the main window and the program instance (HWND and
// HINSTANCE on Windows).
struct EngineInit {
    void* main_window = nullptr;
    void* instance = nullptr;
};

struct IEngineSink : platform::Unknown {
    // {5af5ae62-7412-49bf-95b3-73db952102ba}
    static constexpr Guid Iid = {
        0x5af5ae62, 0x7412, 0x49bf, {0x95, 0xb3, 0x73, 0xdb, 0x95, 0x21, 0x02, 0xba}};
    virtual HResult VORLAN_COMCALL RunShortcut(std::int32_t index) = 0; // 0..61
    virtual HResult VORLAN_COMCALL Log(const char16_t* line) = 0;       // ends in "\n"
    virtual HResult VORLAN_COMCALL GetText(std::int32_t index, char16_t* buffer,
                                           std::int32_t size_chars) = 0; // index 0..11
    virtual HResult VORLAN_COMCALL ShowMessage(const char16_t* text) = 0;

protected:
    ~IEngineSink() = default;
};

struct IEngine : platform::Unknown {
    // {be5d734b-55f9-4bf6-83a5-254805b7ac88}
    static constexpr Guid Iid = {
        0xbe5d734b, 0x55f9, 0x4bf6, {0x83, 0xa5, 0x25, 0x48, 0x05, 0xb7, 0xac, 0x88}};
    // {7a725565-361d-4ddf-8f58-fd2945de064d}: a second id that the engine answers with this face.
    static constexpr Guid SecondIid = {
        0x7a725565, 0x361d, 0x4ddf, {0x8f, 0x58, 0xfd, 0x29, 0x45, 0xde, 0x06, 0x4d}};
    virtual HResult VORLAN_COMCALL LoadRom(const char16_t* path) = 0;
    virtual HResult VORLAN_COMCALL Reset(std::int32_t kind) = 0; // 1 hard, else soft
    virtual HResult VORLAN_COMCALL Resume() = 0;
    virtual HResult VORLAN_COMCALL Pause() = 0;
    virtual HResult VORLAN_COMCALL ReleaseRom() = 0;
    virtual HResult VORLAN_COMCALL IsRunning() = 0;
    virtual HResult VORLAN_COMCALL IsRomLoaded() = 0;
    virtual HResult VORLAN_COMCALL SaveState(std::int32_t slot) = 0;
    virtual HResult VORLAN_COMCALL RestoreState(std::int32_t n, std::int32_t from_history) = 0;
    virtual HResult VORLAN_COMCALL DumpSpc() = 0;
    virtual HResult VORLAN_COMCALL GetRomName(char16_t* buffer, std::uint32_t size_chars) = 0;
    virtual HResult VORLAN_COMCALL GetBatteryFilePath(char16_t* buffer, std::uint32_t size_chars,
                                                      std::int32_t kind) = 0;
    virtual HResult VORLAN_COMCALL ShowText(const char16_t* text) = 0;
    virtual HResult VORLAN_COMCALL SaveSram() = 0;
    virtual HResult VORLAN_COMCALL Initialize(const EngineInit* init) = 0;
    virtual HResult VORLAN_COMCALL IsInitialized() = 0;
    virtual HResult VORLAN_COMCALL SetEventSink(IEngineSink* sink) = 0;
    virtual HResult VORLAN_COMCALL SetActive(std::int32_t active) = 0;
    virtual HResult VORLAN_COMCALL UpdateWindow() = 0;
    // direction 1: the caller's block over the engine's; otherwise the engine's over the caller's.
    virtual HResult VORLAN_COMCALL TransferSettings(SettingsBlock* block,
                                                    std::int32_t direction) = 0;
    // *count: capacity on entry, codes kept on return (-1 and E_OUTOFMEMORY on failure).
    virtual HResult VORLAN_COMCALL GetPressedKeys(output::KeyCode* codes, std::int32_t* count,
                                                  std::uint32_t kind_mask) = 0;
    virtual HResult VORLAN_COMCALL GetPressedKey(output::KeyCode* out) = 0;
    virtual HResult VORLAN_COMCALL TestKeyKind(output::KeyCode code, std::uint32_t kind_mask) = 0;
    virtual HResult VORLAN_COMCALL GetKeyName(char16_t* buffer, std::uint32_t size_chars,
                                              output::KeyCode code,
                                              std::int32_t merge_left_right) = 0;
    virtual HResult VORLAN_COMCALL GetDisplayModes(output::DisplayMode* buffer,
                                                   std::uint32_t* count) = 0;
    virtual HResult VORLAN_COMCALL SwitchScreen(std::int32_t unused) = 0;
    virtual HResult VORLAN_COMCALL Repaint() = 0;
    // The last slot; the front end does not call it. It takes no argument: with the callee
    // popping the stack, a declaration with arguments would unbalance a caller's stack.
    virtual HResult VORLAN_COMCALL NotifyMachine() = 0;

protected:
    ~IEngine() = default;
};

struct IEngineMemory : platform::Unknown {
    // {218dbed7-189c-47ba-bc94-20bbf21b8aa4}
    static constexpr Guid Iid = {
        0x218dbed7, 0x189c, 0x47ba, {0xbc, 0x94, 0x20, 0xbf, 0x21, 0x1b, 0x8a, 0xa4}};
    virtual HResult VORLAN_COMCALL ReadByte(std::uint8_t* out, std::uint32_t address) = 0;
    virtual HResult VORLAN_COMCALL ReadBlock(std::uint8_t* destination, std::uint32_t address,
                                             std::uint32_t count) = 0;
    virtual HResult VORLAN_COMCALL WriteByte(std::uint32_t address, std::uint8_t value) = 0;

protected:
    ~IEngineMemory() = default;
};

struct IStageHost : platform::Unknown {
    // {4e515da1-3444-469b-b4ff-d9f089752b24}
    static constexpr Guid Iid = {
        0x4e515da1, 0x3444, 0x469b, {0xb4, 0xff, 0xd9, 0xf0, 0x89, 0x75, 0x2b, 0x24}};
    // A non-null stage takes the place at priority 0..47; null empties it.
    virtual HResult VORLAN_COMCALL SetVideoStage(output::IStage* stage, std::int32_t priority) = 0;
    virtual HResult VORLAN_COMCALL SetInputStage(output::IStage* stage, std::int32_t key) = 0;

protected:
    ~IStageHost() = default;
};

// The callbacks the engine gives the emulation side, in this order.
class SessionSink {
public:
    virtual void Log(const char16_t* line) = 0;
    virtual void RunShortcut(std::int32_t row) = 0;
    virtual void GetText(std::int32_t index, char16_t* buffer, std::int32_t size_chars) = 0;
    virtual void ShowText(const char16_t* text) = 0;
    virtual void ShowMessage(const char16_t* text) = 0;

protected:
    ~SessionSink() = default;
};

} // namespace vorlan::engine
