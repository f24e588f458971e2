// The interface through which the emulator session and the emulation thread drive the output
// side, and the record the renderer is created with. The renderer object is also the machine's
// host; the engine creates it through its environment.
#pragma once

#include "output/key_code.h"

#include <cstdint>
#include <vector>

namespace vorlan::engine {
class SessionSink;
struct RendererSettings;
} // namespace vorlan::engine

namespace vorlan::output {

struct IStage;

// What a renderer is built with: the main window and the program instance (HWND and HINSTANCE
// on Windows) and the sink for its log lines, which may be null.
struct RendererCreation {
    void* window = nullptr;
    void* instance = nullptr;
    engine::SessionSink* sink = nullptr;
};

// Every operation runs on the emulation thread, except while the session is built (the
// constructing thread) and the screen switch (the invoking thread, with the emulation thread
// held off).
class Renderer {
public:
    virtual ~Renderer() = default;
    // Opens the display, sound and input devices, each announced by a log line; true when done.
    // A device that cannot be opened raises an exception whose what() is the reason.
    virtual bool Initialize() = 0;
    // Shows one finished text on screen for 250 frames.
    virtual void ShowText(const char16_t* text) = 0;
    // Switches between window and full screen by the windowing setting and flips that setting.
    virtual void SwitchScreen(std::int32_t unused) = 0;
    // Takes the window's client rectangle again after a move or resize.
    virtual void UpdateWindow() = 0;
    virtual void SetActive(bool active) = 0;
    // Clears the sound buffer and plays again; never waits for the sound thread.
    virtual void RestartSound() = 0;
    virtual void ClearScreen() = 0;
    // The sorted full-screen modes; the caller copies them.
    virtual const std::vector<DisplayMode>& GetDisplayModes() = 0;
    // Keeps the pointer (the renderer part of the engine's settings) and applies it; every
    // operation that reads settings needs it first.
    virtual void ApplySettings(engine::RendererSettings* settings) = 0;
    // Keeps the sink, first passing it the log lines written before one existed.
    virtual void SetSink(engine::SessionSink* sink) = 0;
    // Paces the frame, presents it when it was not skipped, then yields the processor.
    virtual void EndFrame() = 0;
    // Polls the input devices and runs the input chain; may call the sink's RunShortcut and
    // ShowText.
    virtual void BeginFrame() = 0;
    // Presents the last frame again.
    virtual void Repaint() = 0;
    // Not called by the engine.
    virtual void ShowGdiSurface() = 0;
    // Not called by the engine.
    virtual bool IsKeyDown(KeyCode code) = 0;
    // Polls, then one pressed keyboard or joystick key; 0 when none.
    virtual KeyCode GetPressedKey() = 0;
    // Replaces *out by every key pressed at the last poll.
    virtual void GetPressedKeys(std::vector<KeyCode>* out) = 0;
    // A non-null stage takes the place at that priority (with a reference; the one there is
    // released); null empties it. Once the call returns a removed stage is no longer called.
    virtual void SetVideoStage(IStage* stage, std::int32_t priority) = 0;
    // The same for the handler of that key in the input chain.
    virtual void SetInputStage(IStage* stage, std::int32_t key) = 0;
};

} // namespace vorlan::output
