// The screen page's rules: which display modes it offers and how they read, which mode it
// selects for the stored one, and what its filter list shows for a stored filter index.
#pragma once

#include "output/key_code.h"

#include <span>
#include <string>
#include <vector>

namespace vorlan::engine {
struct RendererSettings;
}

namespace vorlan::shell {

// 15, 16 or 32 bits per pixel and at least 320 x 240: the depths the output can draw into.
bool IsOfferedDisplayMode(const output::DisplayMode& mode);
std::vector<output::DisplayMode> OfferedDisplayModes(std::span<const output::DisplayMode> modes);

// "%4dx %4d %2dbpp %2dHz".
std::u16string DisplayModeText(const output::DisplayMode& mode);

// The mode equal to the stored full-screen mode, else the first 640 x 480 mode, else the first
// mode; -1 for an empty list.
int SelectDisplayMode(std::span<const output::DisplayMode> modes,
                      const engine::RendererSettings& settings);

// Stores the selected mode as the full-screen mode; a selection outside the list (or none)
// leaves the four fields unchanged.
void StoreDisplayMode(engine::RendererSettings& settings,
                      std::span<const output::DisplayMode> modes, int selection);

// The filter list's selection for a stored index: -1 (none) when it is outside the list.
int FilterSelection(std::int32_t filter_type, std::size_t filter_count);
// The index to store: the selection, or the stored index when nothing is selected.
std::int32_t AppliedFilterType(std::int32_t stored, int selection);

} // namespace vorlan::shell
