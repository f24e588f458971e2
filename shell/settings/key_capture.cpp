#include "shell/settings/key_capture.h"

#include "engine/engine_interfaces.h"

namespace vorlan::shell {

KeyCapture::KeyCapture(const engine::KeyPair& current, bool allow_combination)
    : m_allow_combination(allow_combination), m_captured(current) {}

bool KeyCapture::Poll(engine::IEngine& engine) {
    engine::KeyCode held[KeyCapturePollKeys] = {};
    std::int32_t count = KeyCapturePollKeys;
    // A failure may leave the count as it was asked: only a success says what was held.
    if (engine.GetPressedKeys(held, &count, KeyCaptureKindMask) != platform::result::Ok ||
        count < 0 || count > KeyCapturePollKeys)
        return false;
    if (count == 0) {
        m_first_key = m_second_key = 0;
        return false;
    }
    // The first key alone again (the second was let go): the pair stays on display, as a
    // user releases the key before the modifier.
    if (count == 1 && held[0] == m_first_key) {
        m_second_key = 0;
        return false;
    }
    TakeHeld(held, count);
    if (!m_allow_combination)
        m_second_key = 0;
    const bool first_is_modifier =
        engine.TestKeyKind(m_first_key, KeyboardModifierKinds) == platform::result::Ok;
    if (first_is_modifier && m_second_key != 0)
        m_captured = {m_second_key, m_first_key};
    else
        m_captured = {m_first_key, 0}; // a modifier alone may be a main key
    return true;
}

// Follows the first key held down: a second key pressed while it is held becomes the second,
// and a new first key starts over.
void KeyCapture::TakeHeld(const engine::KeyCode* held, std::int32_t count) {
    if (count == 1) {
        m_second_key = 0;
        m_first_key = held[0];
        return;
    }
    if (held[0] == m_first_key) {
        m_second_key = held[1];
    } else if (held[1] == m_first_key) {
        m_second_key = held[0];
    } else {
        m_first_key = held[0];
        m_second_key = 0;
    }
}

} // namespace vorlan::shell
