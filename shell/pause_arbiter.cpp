/*
 * Keeps the set of pause reasons and turns each change into one engine call, after filtering the
 * set by the current settings.
 */
#include "shell/pause_arbiter.h"

#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"

namespace vorlan::shell {

void PauseArbiter::AddReason(std::int32_t reason) {
    m_reasons.insert(reason);
    MirrorInactive();
    Evaluate();
}

void PauseArbiter::RemoveReason(std::int32_t reason) {
    m_reasons.erase(reason);
    MirrorInactive();
    Evaluate();
}

bool PauseArbiter::HasReason(std::int32_t reason) const {
    return m_reasons.count(reason) != 0;
}

void PauseArbiter::Evaluate() {
    const UiContext& context = Context();
    if (!context.engine || !context.settings)
        return;
    const engine::SettingsBlock& settings = *context.settings;
    // Filtering a copy leaves a masked reason in m_reasons, so it counts again at the next
    // Evaluate after the setting changes.
    std::set<std::int32_t> counted = m_reasons;
    if (!settings.wait_for_setting)
        counted.erase(PauseSettings);
    if (!settings.wait_for_load)
        counted.erase(PauseOpenDialog);
    if (!settings.wait_for_menu)
        counted.erase(PauseMenu);
    // PauseUser is never filtered out, so the user's own pause holds under any settings.
    if (settings.renderer.run_background)
        counted.erase(PauseInactive);
    if (counted.empty())
        context.engine->Resume();
    else
        context.engine->Pause();
}

} // namespace vorlan::shell
