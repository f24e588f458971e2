// Reads the keyboard, the mouse and every attached joystick through DirectInput (interface
// version 5) once per frame and turns their states into one list of pressed inputs.
#pragma once

#include "output/key_list.h"
#include "output/renderer_parts.h"
#include "output/silent_input_watch.h"
#include "platform/com/com_ptr.h"
#include "platform/win32/windows_win32.h"

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0500
#endif
#include <array>
#include <dinput.h>
#include <vector>

namespace vorlan::output {

class DirectInputRenderer final : public InputDevice {
public:
    DirectInputRenderer(HWND window, HINSTANCE instance);
    ~DirectInputRenderer() override;
    DirectInputRenderer(const DirectInputRenderer&) = delete;
    DirectInputRenderer& operator=(const DirectInputRenderer&) = delete;

    // Opens DirectInput and the devices; nothing when already done. False (and nothing held)
    // when DirectInput or the keyboard cannot be had: polls then report no input.
    bool Initialize() override;
    void Release() override;
    // Reads every device and rebuilds the pressed list.
    void Poll() override;
    // Zeroes the keyboard and joystick states and empties the list (the mouse state stays).
    void Clear() override;

    bool FindKey(const KeyEntry& key) const override { return output::FindKey(m_keys, key); }
    std::vector<KeyEntry> CopyKeys() const { return m_keys; }
    const std::vector<KeyEntry>& Keys() const override { return m_keys; }
    // Key capture: polls, then the first held keyboard or joystick input, or {0, 0, 0}.
    KeyEntry NextPressedKey() override;
    // The foreground window and the menu mode of the window's thread decide.
    KeyboardOwner KeyboardOwnerNow() const override;

    bool IsInitialized() const { return m_initialized; }
    bool HasMouse() const { return static_cast<bool>(m_mouse); }
    std::uint32_t JoystickCount() const { return m_joystick_count; }

private:
    static BOOL CALLBACK OnJoystickFound(const DIDEVICEINSTANCEW* instance, void* context);
    void OpenJoystick(std::uint32_t index);
    // Acquires the keyboard and mouse again once they stay deaf to input the system received.
    void WatchForSilence(bool keyboard_changed, bool mouse_changed);
    bool IsKeyReallyHeld() const;

    platform::ComPtr<IDirectInputW> m_direct_input;
    platform::ComPtr<IDirectInputDeviceW> m_keyboard;
    platform::ComPtr<IDirectInputDeviceW> m_mouse;
    std::array<platform::ComPtr<IDirectInputDeviceW>, MaxJoysticks> m_joysticks;
    std::array<platform::ComPtr<IDirectInputDevice2W>, MaxJoysticks> m_joystick_poll;
    std::int32_t m_rest[MaxJoysticks][JoystickAxes] = {};
    std::uint32_t m_joystick_count = 0;
    std::array<std::uint8_t, KeyboardStateBytes> m_keyboard_state{};
    std::array<std::uint8_t, KeyboardStateBytes> m_previous_keyboard_state{};
    std::array<JoystickState, MaxJoysticks> m_joystick_states{};
    MouseState m_mouse_state{};
    HINSTANCE m_instance;
    HWND m_window;
    bool m_initialized = false;
    std::vector<KeyEntry> m_keys;
    KeyCapture m_capture;
    SilentInputWatch m_silence;
};

} // namespace vorlan::output
