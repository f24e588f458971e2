/*
 * Turns polled inputs into pad assignments: Tick filters out repeats and bounces, maps the focused
 * field to a button index, stores the input in its own pad table and names the field to focus
 * next. The last key and last assignment time carry over from poll to poll, so Tick must also be
 * given the polls that found nothing. StoreControllerKeys copies a finished table into the
 * renderer settings.
 */
#include "shell/settings/controller_sweep.h"

#include <algorithm>

namespace vorlan::shell {

std::optional<std::size_t> ButtonOfField(int control_id) {
    const auto found = std::find(ButtonEditIds.begin(), ButtonEditIds.end(), control_id);
    if (found == ButtonEditIds.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - ButtonEditIds.begin());
}

int NextButtonField(int control_id) {
    const auto found = std::find(ButtonFocusOrder.begin(), ButtonFocusOrder.end(), control_id);
    // An id outside the list and the last field, 1107, both lead to the front, 1108.
    if (found == ButtonFocusOrder.end() || found + 1 == ButtonFocusOrder.end())
        return ButtonFocusOrder.front();
    return *(found + 1);
}

std::optional<int> ControllerSweep::Tick(engine::KeyCode input, std::uint32_t now_ms, int player,
                                         int focused_id) {
    // A poll of 0 resets the last key, so the same input counts as new after a release.
    if (input == 0 || input == m_last_key) {
        m_last_key = input;
        return std::nullopt;
    }
    // Recorded before the checks below: after an assignment at 1000, a new key first seen at 1075
    // is dropped and stays used up while it is held, even past 1100.
    m_last_key = input;
    // Unsigned difference: right across the tick counter's wrap.
    if (now_ms - m_last_assign_ms < AssignDebounceMs)
        return std::nullopt;
    if (player < 0 || player >= PlayerCount)
        return std::nullopt;
    const std::optional<std::size_t> button = ButtonOfField(focused_id);
    if (!button)
        return std::nullopt;
    m_pads[static_cast<std::size_t>(player)][*button] = input;
    m_last_assign_ms = now_ms;
    return NextButtonField(focused_id);
}

void ControllerSweep::Clear(int player) {
    if (player < 0 || player >= PlayerCount)
        return;
    m_pads[static_cast<std::size_t>(player)].fill(0);
}

void StoreControllerKeys(
    engine::RendererSettings& settings, const engine::PadButtonTable& pads,
    const std::array<engine::FunctionKeyRecord, engine::FunctionKeyCount>& function_keys) {
    settings.pad_buttons = pads;
    std::copy(function_keys.begin(), function_keys.end(), settings.function_keys.begin());
}

} // namespace vorlan::shell
