// Whether the emulation runs, decided from a set of independent pause reasons filtered by the
// settings. Each user-interface event adds or removes its own reason; every change evaluates
// the whole set and calls IEngine::Pause or IEngine::Resume.
#pragma once

#include "shell/ui_context.h"

#include <atomic>
#include <cstdint>
#include <set>

namespace vorlan::shell {

enum PauseReason : std::int32_t {
    PauseInactive = 0,   // another program is active (WM_ACTIVATEAPP)
    PauseMenu = 1,       // a menu of the main window is open
    PauseOpenDialog = 2, // the open-file dialog is open
    PauseSettings = 3,   // the settings dialog is open
    PauseUser = 4,       // the user paused (command 40093)
};

class PauseArbiter : public UiContextHolder {
public:
    // Insert or erase, then evaluate; a reason already present (or absent) still evaluates.
    void AddReason(std::int32_t reason);
    void RemoveReason(std::int32_t reason);
    bool HasReason(std::int32_t reason) const;
    // Pause when a reason counts under the settings, else resume; one of the two on every
    // evaluation. Does nothing before the context is set.
    void Evaluate();

    // Mirrors the presence of PauseInactive; the shortcut callback reads it on the emulation
    // thread, everything else of this class runs on the user-interface thread.
    const std::atomic<bool>& InactiveFlag() const { return m_inactiveFlag; }

private:
    void MirrorInactive() { m_inactiveFlag.store(HasReason(PauseInactive)); }

    std::set<std::int32_t> m_reasons;
    std::atomic<bool> m_inactiveFlag{false};
};

} // namespace vorlan::shell
