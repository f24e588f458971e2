// The settings sheet's frame, apart from the windows: where the category tree, the frame and
// the widened sheet go, which tree item is each page's parent, and the start page.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vorlan::shell {

struct FrameRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

struct FrameGeometry {
    std::int32_t margin = 0;      // (sheet width - tab width) / 2, cut toward zero
    std::int32_t shift = 0;       // tree width + margin: the widening and every child's move
    std::int32_t sheet_width = 0; // the sheet's new window width
    FrameRect tree;               // the tab control's old place, tree width wide
    FrameRect frame;              // the tab control's new place, where the frame goes
};

// sheet_width: the sheet's window width; tab: the tab control in sheet client coordinates.
FrameGeometry ComputeFrameGeometry(std::int32_t sheet_width, const FrameRect& tab,
                                   std::int32_t tree_width);

// The parent of each category from the levels of the pages in order (-1: the tree's root). A
// deeper level makes the previous item the parent; a shallower one goes back up to its level.
std::vector<int> CategoryParents(std::span<const std::int32_t> levels);

// The stored "settings_last_page" as a page index: outside 0..count-1 it is the nearest end.
std::int32_t ClampStartPage(std::int32_t stored, std::int32_t count);

} // namespace vorlan::shell
