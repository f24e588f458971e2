// The device parts the renderer host drives, as interfaces: the display (DirectDraw), the
// input devices (DirectInput), the picture road (the video chain's three stages), and the
// platform that makes them and holds the timer period. The Windows build wires in the real
// devices; the tests, fakes.
#pragma once

#include "output/key_code.h"
#include "output/key_source.h"
#include "output/keys_held_elsewhere.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::engine {
struct RendererSettings;
}
namespace vorlan::ppu {
struct VideoFrame;
}

namespace vorlan::output {

struct IStage;
class PacingClock;
class SoundDevice;

class DisplayDevice {
public:
    virtual ~DisplayDevice() = default;
    // The device and its mode list; false with Error() set when it cannot be had.
    virtual bool Create() = 0;
    virtual std::string Error() const = 0;
    // The set-ups show their own error box; false leaves no surface held.
    virtual bool SetWindowed() = 0;
    virtual bool SetFullScreen(std::uint32_t width, std::uint32_t height,
                               std::uint32_t bits_per_pixel, std::uint32_t refresh_hz) = 0;
    virtual void SetWaitVBlank(bool wait) = 0;
    virtual void SetSleepForSync(bool sleep) = 0;
    virtual void SetScreenMode(std::uint32_t mode) = 0; // 0 stretched, 1 whole factor, 2 4:3
    virtual void DetectColorFormat() = 0;
    virtual void UpdateRects() = 0;
    virtual void Present() = 0;
    virtual void ClearAll() = 0;
    virtual void RestoreLostSurfaces() = 0;
    virtual void ReleaseSurfaces() = 0;
    virtual const std::vector<DisplayMode>& Modes() const = 0;
};

class InputDevice : public KeySource {
public:
    virtual ~InputDevice() = default;
    // False when the devices cannot be had: polls then report no input.
    virtual bool Initialize() = 0;
    virtual void Release() = 0;
    virtual void Poll() = 0;
    // Polls, then the first held keyboard or joystick input, or {0, 0, 0}.
    virtual KeyEntry NextPressedKey() = 0;
    virtual bool FindKey(const KeyEntry& key) const = 0;
    // Where the keyboard is now; devices without a window to ask say the main window.
    virtual KeyboardOwner KeyboardOwnerNow() const { return KeyboardOwner::MainWindow; }
};

// The picture's road from the console's frame to the display: the source stage's frame
// surface, the composite of picture stages, and the output stage that blits into the display.
class VideoRoad {
public:
    virtual ~VideoRoad() = default;
    // Sizes the frame surface to the frame's width and height at 2 bytes a pixel in the
    // console's colour order and lends it: pixels, pitch and pixel_size. Pixels stay null
    // when the surface cannot be had.
    virtual void LendFrameSurface(ppu::VideoFrame& frame) = 0;
    // Runs the chain on the finished frame into the display.
    virtual void PresentFrame(const ppu::VideoFrame& frame) = 0;
    virtual void ShowText(const char16_t* text, std::uint32_t frames) = 0;
    virtual void SetStage(IStage* stage, std::int32_t priority) = 0;
    virtual void ApplySettings(const engine::RendererSettings* settings) = 0;
    // The display the output stage blits into; null: none.
    virtual void SetDisplay(DisplayDevice* display) = 0;
    // Fills the frame surface with zero bytes when it has memory.
    virtual void ClearFrameSurface() = 0;
    // Where the road writes its log lines (ASCII, each ending in a newline): why a frame could
    // not be shown. Empty: nowhere.
    virtual void SetLog(std::function<void(const char*)> log) = 0;
};

class RendererPlatform {
public:
    virtual ~RendererPlatform() = default;
    // The picture road with its three stages, made in the order output, source, composite;
    // null when a stage cannot be created.
    virtual std::unique_ptr<VideoRoad> CreateVideoRoad() = 0;
    virtual std::unique_ptr<DisplayDevice> CreateDisplay() = 0;
    virtual std::unique_ptr<SoundDevice> CreateSoundDevice() = 0;
    virtual std::unique_ptr<InputDevice> CreateInput() = 0;
    virtual PacingClock& Clock() = 0;
    // timeBeginPeriod(1) while held, so that the clock and Sleep have 1 ms steps.
    virtual void HoldTimerPeriod(bool hold) = 0;
};

} // namespace vorlan::output
