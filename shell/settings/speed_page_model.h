// The speed page's rules: its three profiles' controls in exchange order, the first-bad-field
// rule of the save, the enable rules and the clamps applied before the block goes back.
#pragma once

#include "shell/settings/page_fields.h"

#include <array>
#include <cstdint>

namespace vorlan::engine {
struct RendererSettings;
}

namespace vorlan::shell {

// One speed profile's controls and fields; exchanged in this order: auto, limit, skip, fps.
struct SpeedProfileControls {
    int auto_id;  // "オートスキップ": checked disables the skip edit
    int limit_id; // "ウェイト有効": checked enables the fps edit
    int skip_id;
    int fps_id;
    bool engine::RendererSettings::*auto_skip;
    bool engine::RendererSettings::*limit;
    std::int32_t engine::RendererSettings::*skip;
    std::int32_t engine::RendererSettings::*fps;
};

// Normal, fast-forward, fast-forward 2.
extern const std::array<SpeedProfileControls, 3> SpeedProfiles;

inline constexpr std::int32_t SkipMin = 0;
inline constexpr std::int32_t SkipMax = 9;
inline constexpr std::int32_t FpsMin = 1;
inline constexpr std::int32_t FpsMax = 999;

void LoadSpeedFields(const engine::RendererSettings& settings, PageFields& fields);

// Reads the controls into the settings in exchange order. An edit that holds no number stores 0
// for its field and ends the exchange, so the fields after it keep their values; its control id
// is returned (the page beeps and focuses it), 0 when every field was read.
int SaveSpeedFields(engine::RendererSettings& settings, const PageFields& fields);

// Skips to 0..9, frame rates to 1..999.
void ClampSpeedSettings(engine::RendererSettings& settings);

} // namespace vorlan::shell
