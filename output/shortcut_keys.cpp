// The shortcut-key stage.
#include "output/shortcut_keys.h"

#include "engine/engine_interfaces.h"
#include "output/default_settings.h"
#include "output/keys_held_elsewhere.h"

namespace vorlan::output {

namespace {

// Left and right Ctrl, Shift and Alt as scan codes (kind 0, device 0).
KeyCode ModifierTwin(KeyCode key) {
    // The mapping runs both ways, and 0 stands for a key without a twin.
    switch (key) {
    case 0x1D: return 0x9D;
    case 0x9D: return 0x1D;
    case 0x2A: return 0x36;
    case 0x36: return 0x2A;
    case 0x38: return 0xB8;
    case 0xB8: return 0x38;
    }
    return 0;
}

} // namespace

HResult ShortcutKeys::Create(ShortcutKeys** out) {
    return platform::CreateComObject(out);
}

// Starting from the defaults keeps m_settings from ever being null, so the other methods use it
// unchecked.
ShortcutKeys::ShortcutKeys() : m_settings(&DefaultRendererSettings()) {
    m_previous.reserve(64);
}

// Only the pointer is kept, so the settings must outlive their use here, and changes made to them
// take effect at the next Process.
void ShortcutKeys::SetSettings(const engine::RendererSettings* settings) {
    m_settings = settings ? settings : &DefaultRendererSettings();
}

bool ShortcutKeys::IsKeyHeld(KeyCode key, std::span<const std::uint32_t> keys, bool merge) {
    if (ContainsValue(keys, key))
        return true;
    // With merge, a row asking for 0x1D is also satisfied by 0x9D.
    const KeyCode twin = merge ? ModifierTwin(key) : 0;
    return twin != 0 && ContainsValue(keys, twin);
}

std::int32_t ShortcutKeys::FindFiringRow(std::span<const std::uint32_t> keys) const {
    const bool merge = m_settings->merge_lr_modifier_key;
    std::int32_t best_with_sub = -1;
    std::int32_t best_plain = -1;
    for (std::int32_t i = 0; i < RowCount; ++i) {
        const engine::KeyPair& row = m_settings->shortcuts[i];
        if (row.main == 0)
            continue; // a row without a main key never fires
        if (row.sub != 0 && !IsKeyHeld(row.sub, keys, merge))
            continue;
        // The main key is compared exactly; the left and right twins count for the sub key only.
        if (!ContainsValue(keys, row.main) || ContainsValue(m_previous, row.main))
            continue; // not held, or not a new press
        if (row.sub != 0)
            best_with_sub = i;
        else
            best_plain = i;
    }
    // If row 3 is 0x1D with a main key and row 9 is the same main key alone, pressing it with 0x1D
    // held picks row 3, though row 9 was found later.
    const std::int32_t best = best_with_sub >= 0 ? best_with_sub : best_plain;
    // A refused row yields no row at all. Falling back to the next best would run the shorter
    // combination instead.
    if (best >= 0 && NeedsAKeyHeldElsewhere(m_settings->shortcuts[best], keys))
        return -1;
    return best;
}

bool ShortcutKeys::NeedsAKeyHeldElsewhere(const engine::KeyPair& row,
                                          std::span<const std::uint32_t> keys) const {
    if (!m_held_elsewhere || m_held_elsewhere->IsEmpty())
        return false;
    const auto held_in_front = [&](KeyCode key) {
        return key != 0 && ContainsValue(keys, key) && !m_held_elsewhere->Contains(key);
    };
    if (!held_in_front(row.main))
        return true;
    if (row.sub == 0 || held_in_front(row.sub))
        return false;
    // If the sub key 0x1D was held elsewhere but 0x9D was pressed in front, the row may still fire
    // when merging is on.
    return !(m_settings->merge_lr_modifier_key && held_in_front(ModifierTwin(row.sub)));
}

HResult ShortcutKeys::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest*) {
    if (!out)
        return platform::result::Pointer;
    PutOutput(out, in);
    const std::span<const std::uint32_t> keys = ReadValues(in);
    // In the background, rows are looked up only if the settings accept shortcuts there.
    if (!keys.empty() && (m_active || m_settings->accept_shortcut_background)) {
        const std::int32_t row = FindFiringRow(keys);
        if (row >= 0 && m_sink)
            m_sink->RunShortcut(row);
    }
    // Recorded even when the stage is inactive or nothing fired, so a key already down when the
    // stage becomes active is not taken for a new press. It must follow the row search, which
    // compares against the previous call's keys.
    m_previous.assign(keys.begin(), keys.end());
    return platform::result::Ok;
}

} // namespace vorlan::output
