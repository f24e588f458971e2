// SettingsCopies: when each copy of the settings block went out, and when the engine last
// changed the fields it shares with them.
#include "engine/settings_copies.h"

#include "engine/settings/settings_block.h"

#include <algorithm>

namespace vorlan::engine {

SettingsCopies::Shared SettingsCopies::SharedOf(const SettingsBlock& block) {
    return {block.controller_type, block.renderer.windowing};
}

void SettingsCopies::NoteTakenOut(const void* copy) {
    ++m_clock;
    auto same = std::find_if(m_copies.begin(), m_copies.end(),
                             [copy](const Copy& c) { return c.block == copy; });
    // A block not seen before takes the place of the one taken out longest ago.
    if (same == m_copies.end())
        same = std::min_element(m_copies.begin(), m_copies.end(), [](const Copy& a, const Copy& b) {
            return a.taken_at < b.taken_at;
        });
    *same = {copy, m_clock};
}

void SettingsCopies::NoteEngineChange(const Shared& before, const Shared& after) {
    if (before.controller_type != after.controller_type)
        m_controller_changed_at = ++m_clock;
    if (before.windowing != after.windowing)
        m_windowing_changed_at = ++m_clock;
}

void SettingsCopies::KeepEngineChanges(SettingsBlock& incoming, const SettingsBlock& current,
                                       const void* copy) const {
    const std::uint64_t taken_at = TakenAt(copy);
    if (m_controller_changed_at > taken_at)
        incoming.controller_type = current.controller_type;
    if (m_windowing_changed_at > taken_at)
        incoming.renderer.windowing = current.renderer.windowing;
}

std::uint64_t SettingsCopies::TakenAt(const void* copy) const {
    for (const Copy& c : m_copies) {
        if (c.block == copy)
            return c.taken_at;
    }
    return 0;
}

} // namespace vorlan::engine
