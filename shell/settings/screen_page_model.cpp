/*
 * Works on plain lists, positions and settings fields without a window call, so the page passes in
 * list box selections and gets positions back. SelectDisplayMode and StoreDisplayMode take
 * positions in the list they are given, so the caller must hand both the same filtered list in the
 * same order. A position of -1 means nothing is selected.
 */
#include "shell/settings/screen_page_model.h"

#include "engine/settings/settings_block.h"
#include "engine/settings/settings_paths.h"

#include <cstdio>

namespace vorlan::shell {

using output::DisplayMode;

bool IsOfferedDisplayMode(const DisplayMode& mode) {
    // A 24-bit mode fails this test, whatever its size.
    const bool drawable_depth =
        mode.bits_per_pixel == 15 || mode.bits_per_pixel == 16 || mode.bits_per_pixel == 32;
    return drawable_depth && mode.width >= 320 && mode.height >= 240;
}

std::vector<DisplayMode> OfferedDisplayModes(std::span<const DisplayMode> modes) {
    std::vector<DisplayMode> offered;
    for (const DisplayMode& mode : modes) {
        if (IsOfferedDisplayMode(mode))
            offered.push_back(mode);
    }
    return offered;
}

std::u16string DisplayModeText(const DisplayMode& mode) {
    char text[64];
    // The widths are minimums that pad with spaces: 640 by 480 at 16 bits and 60 Hz gives " 640x
    // 480 16bpp 60Hz".
    std::snprintf(text, sizeof text, "%4ux %4u %2ubpp %2uHz", mode.width, mode.height,
                  mode.bits_per_pixel, mode.refresh_hz);
    return engine::WidenAscii(text);
}

int SelectDisplayMode(std::span<const DisplayMode> modes,
                      const engine::RendererSettings& settings) {
    const DisplayMode stored = {settings.full_screen_width, settings.full_screen_height,
                                settings.full_screen_bpp, settings.full_screen_refresh_rate};
    for (size_t i = 0; i < modes.size(); ++i) {
        if (modes[i] == stored)
            return static_cast<int>(i);
    }
    for (size_t i = 0; i < modes.size(); ++i) {
        if (modes[i].width == 640 && modes[i].height == 480)
            return static_cast<int>(i);
    }
    return modes.empty() ? -1 : 0;
}

void StoreDisplayMode(engine::RendererSettings& settings, std::span<const DisplayMode> modes,
                      int selection) {
    // CB_ERR is -1, so an empty selection ends here too.
    if (selection < 0 || static_cast<size_t>(selection) >= modes.size())
        return;
    const DisplayMode& mode = modes[static_cast<size_t>(selection)];
    settings.full_screen_width = mode.width;
    settings.full_screen_height = mode.height;
    settings.full_screen_bpp = mode.bits_per_pixel;
    settings.full_screen_refresh_rate = mode.refresh_hz;
}

int FilterSelection(std::int32_t filter_type, std::size_t filter_count) {
    // With three filters a stored 2 stays 2, while a stored 3 gives -1.
    if (filter_type < 0 || static_cast<std::size_t>(filter_type) >= filter_count)
        return -1;
    return filter_type;
}

std::int32_t AppliedFilterType(std::int32_t stored, int selection) {
    // A stored 5 with only three filters listed shows no selection and stays 5, so applying other
    // changes does not lose it.
    return selection < 0 ? stored : selection;
}

} // namespace vorlan::shell
