// The key-capture dialog's rules: what each poll of the held inputs makes of the pair being
// captured. The dialog polls every 25 ms while its capture field has the focus.
#pragma once

#include "engine/settings/settings_block.h"

#include <cstdint>
#include <string>

namespace vorlan::engine {
struct IEngine;
}

namespace vorlan::shell {

// Keyboard keys (modifiers included) and the joystick kinds 4 to 11: everything but the
// mouse's motion and buttons, which the user moves just by reaching for the dialog.
inline constexpr std::uint32_t KeyCaptureKindMask = 0x3FC7;
inline constexpr std::int32_t KeyCapturePollKeys = 16;
inline constexpr std::uint32_t KeyboardModifierKinds = 1; // the mask of Ctrl, Shift and Alt

class KeyCapture {
public:
    // Starts from the current assignment, with no key held.
    KeyCapture(const engine::KeyPair& current, bool allow_combination);

    // One poll through IEngine::GetPressedKeys. Returns whether the capture field is to show
    // Captured() anew: false when nothing was held or the poll failed (a failed poll counts as
    // one that found nothing new, and the keys held so far stay as they were).
    bool Poll(engine::IEngine& engine);

    const engine::KeyPair& Captured() const { return m_captured; }

private:
    void TakeHeld(const engine::KeyCode* held, std::int32_t count);

    bool m_allow_combination;
    engine::KeyPair m_captured;
    engine::KeyCode m_first_key = 0;
    engine::KeyCode m_second_key = 0;
};

} // namespace vorlan::shell
