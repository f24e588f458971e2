// SettingsCopies: when each copy of the settings block went out, and when the engine last
// changed the fields it shares with them.
#include "engine/settings_copies.h"

#include "engine/settings/settings_block.h"

namespace vorlan::engine {

SettingsCopies::Shared SettingsCopies::SharedOf(const SettingsBlock& block) {
    return {block.controller_type, block.renderer.windowing};
}

void SettingsCopies::NoteTakenOut(const void* copy) {
    m_taken_at[copy] = ++m_clock;
}

void SettingsCopies::NoteEngineChange(const Shared& before, const Shared& after) {
    if (before.controller_type != after.controller_type)
        m_controller_changed_at = ++m_clock;
    if (before.windowing != after.windowing)
        m_windowing_changed_at = ++m_clock;
}

void SettingsCopies::KeepEngineChanges(SettingsBlock& incoming, const SettingsBlock& current,
                                       const void* copy) const {
    const auto taken = m_taken_at.find(copy);
    if (taken == m_taken_at.end())
        return;
    const std::uint64_t taken_at = taken->second;
    if (m_controller_changed_at > taken_at)
        incoming.controller_type = current.controller_type;
    if (m_windowing_changed_at > taken_at)
        incoming.renderer.windowing = current.renderer.windowing;
}

} // namespace vorlan::engine
