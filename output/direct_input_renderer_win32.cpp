// DirectInput devices: opening, polling with re-acquisition after lost input, and the list.
#include "output/direct_input_renderer_win32.h"

#include "platform/win32/hresult_win32.h"

#include <cstddef>
#include <cstring>

namespace vorlan::output {
namespace {

// Turns the states of DirectInput devices into one list of pressed inputs. Initialize opens the
// keyboard, which is required, then the mouse and the joysticks, which may be absent. Poll reads
// the devices, acquires them again after lost input and hands the states to BuildKeyList; key
// lookup and key capture then work on that list. The asserts tie the program's own state records
// to DirectInput's layout, because GetDeviceState writes straight into them.
static_assert(sizeof(JoystickState) == sizeof(DIJOYSTATE));
static_assert(offsetof(JoystickState, pov) == offsetof(DIJOYSTATE, rgdwPOV));
static_assert(offsetof(JoystickState, buttons) == offsetof(DIJOYSTATE, rgbButtons));
static_assert(sizeof(MouseState) == sizeof(DIMOUSESTATE));
static_assert(offsetof(MouseState, buttons) == offsetof(DIMOUSESTATE, rgbButtons));

// The sliders of DIJOYSTATE are not listed, so they keep the range the device gives them.
constexpr DWORD AxisOffsets[JoystickAxes] = {DIJOFS_X,  DIJOFS_Y,  DIJOFS_Z,
                                             DIJOFS_RX, DIJOFS_RY, DIJOFS_RZ};
// Counted in buffered device events, not in bytes.
constexpr DWORD MouseBufferSize = 16;

// A joystick that reports nothing. All-zero bytes would read as every hat pushed up, so the
// hats are centred.
JoystickState IdleJoystickState() {
    JoystickState state{};
    for (auto& pov : state.pov)
        pov = 0xFFFFFFFFu;
    return state;
}

// An empty pointer is passed over, so Release need not ask whether a mouse was opened.
template <class Device> void ReleaseDevice(platform::ComPtr<Device>& device) {
    if (!device)
        return;
    device->Unacquire();
    device.Reset();
}

} // namespace

DirectInputRenderer::DirectInputRenderer(HWND window, HINSTANCE instance)
    : m_instance(instance), m_window(window) {
    // Reserved up front so that rebuilding the list on every poll need not allocate; 16 joysticks
    // account for 16 * 48 = 768 of the entries.
    m_keys.reserve(KeyboardStateBytes + MaxJoysticks * 48 + 4);
    m_joystick_states.fill(IdleJoystickState());
}

DirectInputRenderer::~DirectInputRenderer() {
    Release();
}

// m_initialized is set only at the end, so after a failed call Poll keeps the list empty and a
// later call starts again from the beginning.
bool DirectInputRenderer::Initialize() {
    if (m_initialized)
        return true;
    if (!platform::CheckResult(
            DirectInputCreateW(m_instance, 0x0500, m_direct_input.Put(), nullptr),
            "DirectInputCreateW"))
        return false;

    if (!platform::CheckResult(
            m_direct_input->CreateDevice(GUID_SysKeyboard, m_keyboard.Put(), nullptr),
            "IDirectInput::CreateDevice(keyboard)") ||
        !platform::CheckResult(m_keyboard->SetDataFormat(&c_dfDIKeyboard),
                               "IDirectInputDevice::SetDataFormat(keyboard)")) {
        // Release does nothing while m_initialized is false, so the pointers are emptied here, the
        // device before the DirectInput object.
        m_keyboard.Reset();
        m_direct_input.Reset();
        return false;
    }
    // The background level keeps key states coming while another window is in front, and the
    // non-exclusive level leaves the keyboard to other programs as well. A refusal does not stop
    // the set-up.
    platform::CheckResult(
        m_keyboard->SetCooperativeLevel(m_window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND),
        "IDirectInputDevice::SetCooperativeLevel(keyboard)");
    m_keyboard->Acquire(); // may fail now; every poll acquires again after lost input

    // The mouse is optional: if it cannot be opened, m_mouse stays empty and Poll passes a null
    // mouse state to BuildKeyList.
    if (platform::CheckResult(m_direct_input->CreateDevice(GUID_SysMouse, m_mouse.Put(), nullptr),
                              "IDirectInput::CreateDevice(mouse)") &&
        platform::CheckResult(m_mouse->SetDataFormat(&c_dfDIMouse),
                              "IDirectInputDevice::SetDataFormat(mouse)")) {
        m_mouse->SetCooperativeLevel(m_window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
        // The buffer size can be set only while the device is not acquired, so this comes before
        // Acquire. dwObj stays 0, as DIPH_DEVICE requires.
        DIPROPDWORD buffer = {};
        buffer.diph.dwSize = sizeof buffer;
        buffer.diph.dwHeaderSize = sizeof buffer.diph;
        buffer.diph.dwHow = DIPH_DEVICE;
        buffer.dwData = MouseBufferSize;
        m_mouse->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph);
        m_mouse->Acquire();
    } else {
        m_mouse.Reset();
    }
    m_mouse_state = {};

    m_joystick_count = 0;
    // The callback runs inside EnumDevices, so the count is final when the loop below opens the
    // joysticks.
    m_direct_input->EnumDevices(DIDEVTYPE_JOYSTICK, &DirectInputRenderer::OnJoystickFound, this,
                                DIEDFL_ATTACHEDONLY);
    for (std::uint32_t j = 0; j < m_joystick_count; ++j)
        OpenJoystick(j);

    m_keyboard_state = {};
    m_initialized = true;
    return true;
}

// The count rises only after CreateDevice succeeds, so a failing device leaves no gap: if the
// second of three fails, the third takes slot 1 and the count ends at 2.
BOOL CALLBACK DirectInputRenderer::OnJoystickFound(const DIDEVICEINSTANCEW* instance,
                                                   void* context) {
    auto* self = static_cast<DirectInputRenderer*>(context);
    if (self->m_joystick_count >= MaxJoysticks)
        return DIENUM_STOP; // only 16 are kept: the first ones enumerated
    platform::ComPtr<IDirectInputDeviceW>& slot = self->m_joysticks[self->m_joystick_count];
    if (SUCCEEDED(self->m_direct_input->CreateDevice(instance->guidInstance, slot.Put(), nullptr)))
        ++self->m_joystick_count;
    return DIENUM_CONTINUE;
}

void DirectInputRenderer::OpenJoystick(std::uint32_t index) {
    IDirectInputDeviceW* device = m_joysticks[index].Get();
    device->SetDataFormat(&c_dfDIJoystick);
    device->SetCooperativeLevel(m_window, DISCL_EXCLUSIVE | DISCL_BACKGROUND);
    // DirectInput scales each axis to -100..100 itself. The axes are named by their byte offset in
    // DIJOYSTATE, which has a meaning only once SetDataFormat has been called.
    for (const DWORD offset : AxisOffsets) {
        DIPROPRANGE range = {};
        range.diph.dwSize = sizeof range;
        range.diph.dwHeaderSize = sizeof range.diph;
        range.diph.dwObj = offset;
        range.diph.dwHow = DIPH_BYOFFSET;
        range.lMin = -100;
        range.lMax = 100;
        device->SetProperty(DIPROP_RANGE, &range.diph);
    }
    device->Acquire();
    // Poll belongs to the second device interface. Where a device does not offer it, the pointer
    // stays empty and the state is read without polling.
    device->QueryInterface(IID_IDirectInputDevice2W, m_joystick_poll[index].PutVoid());
    if (m_joystick_poll[index])
        m_joystick_poll[index]->Poll();
    // The position at opening is taken as the rest position, which Poll later hands to
    // SubtractRest. If this read fails, m_rest keeps what it held, zero at first.
    DIJOYSTATE state = {};
    if (SUCCEEDED(device->GetDeviceState(sizeof state, &state))) {
        const LONG axes[JoystickAxes] = {state.lX,  state.lY,  state.lZ,
                                         state.lRx, state.lRy, state.lRz};
        for (std::size_t axis = 0; axis < JoystickAxes; ++axis)
            m_rest[index][axis] = axes[axis];
    }
}

void DirectInputRenderer::Release() {
    if (!m_initialized)
        return;
    ReleaseDevice(m_keyboard);
    ReleaseDevice(m_mouse);
    for (std::uint32_t j = 0; j < m_joystick_count; ++j) {
        // The poll interface is a second reference to the same device, so it is dropped along with
        // the main one.
        m_joystick_poll[j].Reset();
        ReleaseDevice(m_joysticks[j]);
    }
    m_joystick_count = 0;
    m_direct_input.Reset();
    m_initialized = false;
}

KeyboardOwner DirectInputRenderer::KeyboardOwnerNow() const {
    const HWND foreground = GetForegroundWindow();
    DWORD process = 0;
    // There may be no foreground window for a moment while activation changes; that counts as
    // another program.
    const DWORD thread = foreground ? GetWindowThreadProcessId(foreground, &process) : 0;
    if (!foreground || process != GetCurrentProcessId())
        return KeyboardOwner::OtherProgram;
    if (foreground != m_window)
        return KeyboardOwner::OtherWindowOfOurs;
    // A menu of the window takes the keys while the window stays in front.
    GUITHREADINFO info{};
    // GetGUIThreadInfo fails unless cbSize is filled in. If the call fails, the main window is
    // taken as the owner.
    info.cbSize = sizeof info;
    const DWORD menu_modes = GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE;
    if (GetGUIThreadInfo(thread, &info) && (info.flags & menu_modes) != 0)
        return KeyboardOwner::OtherWindowOfOurs;
    return KeyboardOwner::MainWindow;
}

void DirectInputRenderer::Poll() {
    if (!m_initialized) {
        m_keys.clear();
        return;
    }
    HRESULT hr = m_keyboard->GetDeviceState(KeyboardStateBytes, m_keyboard_state.data());
    // One new acquisition and one new read per poll; if the device is still unavailable, hr stays
    // a failure.
    if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) {
        m_keyboard->Acquire();
        hr = m_keyboard->GetDeviceState(KeyboardStateBytes, m_keyboard_state.data());
    }
    // A failed read clears all keys, so none stays held while the keyboard cannot be read.
    if (FAILED(hr))
        m_keyboard_state = {};
    // Compared after the clearing above, so keys that vanish through a failed read count as a
    // change too.
    const bool keyboard_changed = m_keyboard_state != m_previous_keyboard_state;
    m_previous_keyboard_state = m_keyboard_state;

    for (std::uint32_t j = 0; j < m_joystick_count; ++j) {
        IDirectInputDevice2W* poll = m_joystick_poll[j].Get();
        if (poll && poll->Poll() == DIERR_INPUTLOST) {
            m_joysticks[j]->Acquire();
            poll->Poll();
        }
        JoystickState& state = m_joystick_states[j];
        // A failed read gives the idle state instead of the last one, so no button stays held and
        // the hats are centred.
        if (SUCCEEDED(m_joysticks[j]->GetDeviceState(sizeof(DIJOYSTATE), &state)))
            SubtractRest(state, m_rest[j]);
        else
            state = IdleJoystickState();
    }

    bool mouse_changed = false;
    if (m_mouse) {
        const MouseState previous = m_mouse_state;
        hr = m_mouse->GetDeviceState(sizeof(DIMOUSESTATE), &m_mouse_state);
        if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) {
            m_mouse->Acquire();
            // The mouse is not read a second time here: it counts as idle for this poll and is
            // read again at the next.
            m_mouse_state = {};
        } else if (FAILED(hr)) {
            m_mouse_state = {};
        }
        // Mouse axes are relative, so any value other than zero is movement since the last read,
        // while buttons must be compared with the previous state.
        mouse_changed =
            m_mouse_state.x != 0 || m_mouse_state.y != 0 || m_mouse_state.z != 0 ||
            std::memcmp(m_mouse_state.buttons, previous.buttons, sizeof previous.buttons) != 0;
    }

    WatchForSilence(keyboard_changed, mouse_changed);
    // Only the opened joysticks are passed on, so unused slots add nothing to the list.
    BuildKeyList(m_keyboard_state,
                 std::span<const JoystickState>(m_joystick_states.data(), m_joystick_count),
                 m_mouse ? &m_mouse_state : nullptr, m_keys);
}

bool DirectInputRenderer::IsKeyReallyHeld() const {
    // A key the devices show held whose release they missed (the release came while they
    // were deaf) is held for them alone: the system's own key state tells.
    for (std::size_t code = 1; code < KeyboardStateBytes; ++code) {
        if ((m_keyboard_state[code] & 0x80) == 0)
            continue;
        // DirectInput marks extended keys with the high bit, Windows with the prefix 0xE0. Right
        // Ctrl, 0x9D, becomes 0x1D with the prefix, 0xE01D; left Ctrl, 0x1D, stays as it is.
        const UINT scan = (code & 0x7F) | ((code & 0x80) != 0 ? 0xE000 : 0);
        const UINT virtual_key = MapVirtualKeyW(scan, MAPVK_VSC_TO_VK_EX);
        // A key without a virtual key cannot be checked against the system, so it is taken as
        // held.
        if (virtual_key == 0 || (GetAsyncKeyState(static_cast<int>(virtual_key)) & 0x8000) != 0)
            return true;
    }
    return false;
}

// IsKeyReallyHeld looks at m_keyboard_state, so Poll must have read the keyboard before it calls
// this.
void DirectInputRenderer::WatchForSilence(bool keyboard_changed, bool mouse_changed) {
    LASTINPUTINFO last{};
    last.cbSize = sizeof last;
    if (!GetLastInputInfo(&last))
        return;
    if (!m_silence.Update(last.dwTime, keyboard_changed || mouse_changed, IsKeyReallyHeld()))
        return;
    // A new acquisition gives the devices a hook of their own again, in front of a dead one.
    m_keyboard->Unacquire();
    // Acquire has no effect on a device that is still acquired, hence the Unacquire before it.
    m_keyboard->Acquire();
    if (m_mouse) {
        m_mouse->Unacquire();
        m_mouse->Acquire();
    }
}

void DirectInputRenderer::Clear() {
    // m_previous_keyboard_state is left alone, so a key held both before and after the clearing
    // does not look like a change at the next poll.
    m_keyboard_state = {};
    m_joystick_states.fill(IdleJoystickState());
    m_keys.clear();
}

// The poll also rebuilds m_keys, so FindKey and Keys see the fresh list afterwards.
KeyEntry DirectInputRenderer::NextPressedKey() {
    Poll();
    return m_capture.Next(m_keys);
}

} // namespace vorlan::output
