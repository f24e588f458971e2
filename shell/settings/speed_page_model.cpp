/*
 * Carries the three speed profiles between the settings and a set of page fields. One table ties
 * each control id to a settings member, and loading, saving and clamping all walk it, so a profile
 * is described in a single place. Saving can leave a 0 or an out-of-range number behind, so
 * ClampSpeedSettings has to follow it before the settings are used.
 */
#include "shell/settings/speed_page_model.h"

#include "engine/settings/settings_block.h"

#include <algorithm>

namespace vorlan::shell {

using engine::RendererSettings;

// Each row lists auto, limit, skip and fps, ids first and then members in the same order. The ids
// have no fixed spacing between rows, so they can't be computed from one another.
const std::array<SpeedProfileControls, 3> SpeedProfiles = {{
    {1013, 1037, 1011, 1012, &RendererSettings::normal_auto, &RendererSettings::normal_limit,
     &RendererSettings::normal_skip, &RendererSettings::normal_fps},
    {1017, 1038, 1015, 1016, &RendererSettings::fast_auto, &RendererSettings::fast_limit,
     &RendererSettings::fast_skip, &RendererSettings::fast_fps},
    {1020, 1039, 1019, 1018, &RendererSettings::fast_auto2, &RendererSettings::fast_limit2,
     &RendererSettings::fast_skip2, &RendererSettings::fast_fps2},
}};

void LoadSpeedFields(const RendererSettings& settings, PageFields& fields) {
    for (const SpeedProfileControls& p : SpeedProfiles) {
        fields.SetChecked(p.auto_id, settings.*p.auto_skip);
        fields.SetChecked(p.limit_id, settings.*p.limit);
        fields.WriteInt(p.skip_id, settings.*p.skip);
        fields.WriteInt(p.fps_id, settings.*p.fps);
    }
}

int SaveSpeedFields(RendererSettings& settings, const PageFields& fields) {
    auto read = [&](int id, std::int32_t RendererSettings::*field) {
        const std::optional<std::int32_t> value = fields.ReadInt(id);
        // The 0 is stored even when the read fails, and the caller learns of the failure from the
        // returned flag.
        settings.*field = value.value_or(0);
        return value.has_value();
    };
    for (const SpeedProfileControls& p : SpeedProfiles) {
        settings.*p.auto_skip = fields.IsChecked(p.auto_id);
        settings.*p.limit = fields.IsChecked(p.limit_id);
        // Both check boxes of this profile are already stored when an edit fails. A bad fps edit
        // in the second row returns 1016 and leaves the third profile untouched.
        if (!read(p.skip_id, p.skip))
            return p.skip_id;
        if (!read(p.fps_id, p.fps))
            return p.fps_id;
    }
    return 0;
}

void ClampSpeedSettings(RendererSettings& settings) {
    for (const SpeedProfileControls& p : SpeedProfiles) {
        settings.*p.skip = std::clamp(settings.*p.skip, SkipMin, SkipMax);
        // A 0 left by an unreadable edit becomes 1 here, and 1500 becomes 999.
        settings.*p.fps = std::clamp(settings.*p.fps, FpsMin, FpsMax);
    }
}

} // namespace vorlan::shell
