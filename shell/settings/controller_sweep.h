// The controller page's rules: its control ids, the function-key rows, and the sweep that
// assigns a newly pressed input to the focused button field and moves the focus on, one poll of
// IEngine::GetPressedKey every 25 ms.
#pragma once

#include "engine/settings/settings_block.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vorlan::shell {

// Button field ids by button, in the key table's order RIGHT, LEFT, DOWN, UP, START, SELECT,
// Y, B, R, L, X, A.
inline constexpr std::array<int, engine::PadButtonCount> ButtonEditIds = {
    1111, 1110, 1109, 1108, 1106, 1107, 1103, 1101, 1105, 1104, 1102, 1100};
// Up, Down, Left, Right, A, B, X, Y, R, L, Start, Select; after Select the focus wraps to Up.
inline constexpr std::array<int, engine::PadButtonCount> ButtonFocusOrder = {
    1108, 1109, 1110, 1111, 1100, 1101, 1102, 1103, 1105, 1104, 1106, 1107};

// The description strings of the function-key rows, in the block's function-key order.
inline constexpr std::array<std::uint32_t, engine::FunctionKeyCount> FunctionKeyRows = {
    204, 205, 207, 208, 209, 210, 212, 211};

inline constexpr std::uint32_t AssignDebounceMs = 100;
inline constexpr int PlayerCount = static_cast<int>(engine::PadCount);

// The button of a field id; nothing for any other control.
std::optional<std::size_t> ButtonOfField(int control_id);
// The field after this one in ButtonFocusOrder.
int NextButtonField(int control_id);

class ControllerSweep {
public:
    explicit ControllerSweep(const engine::PadButtonTable& pads) : m_pads(pads) {}

    // One poll's input (0: none) at now_ms. A new input is assigned to the focused field's
    // button of the player (0..4) unless it comes within 100 ms of the last assignment; an input
    // is taken once per press, so one held while the focus moves is not assigned again. Returns
    // the field to focus next when an assignment was made.
    std::optional<int> Tick(engine::KeyCode input, std::uint32_t now_ms, int player,
                            int focused_id);

    // Empties the player's twelve keys.
    void Clear(int player);

    const engine::PadButtonTable& Pads() const { return m_pads; }

private:
    engine::PadButtonTable m_pads;
    engine::KeyCode m_last_key = 0;
    std::uint32_t m_last_assign_ms = 0;
};

// The pad table and the eight function-key records into the block's renderer settings.
void StoreControllerKeys(
    engine::RendererSettings& settings, const engine::PadButtonTable& pads,
    const std::array<engine::FunctionKeyRecord, engine::FunctionKeyCount>& function_keys);

} // namespace vorlan::shell
