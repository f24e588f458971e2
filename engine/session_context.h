// What the engine gives the emulation thread and its session when it is initialised.
#pragma once

namespace vorlan::engine {

class SessionSink;
struct SettingsBlock;

struct SessionContext {
    void* window = nullptr;   // HWND on Windows
    void* instance = nullptr; // HINSTANCE on Windows
    SettingsBlock* settings = nullptr;
    SessionSink* sink = nullptr;
};

} // namespace vorlan::engine
