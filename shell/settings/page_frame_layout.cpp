// Frame geometry and the parent stack of the category tree.
#include "shell/settings/page_frame_layout.h"

#include <algorithm>

namespace vorlan::shell {

// Works out the widened sheet from plain rectangles and derives the category tree's nesting from
// page levels, with no window calls.
FrameGeometry ComputeFrameGeometry(std::int32_t sheet_width, const FrameRect& tab,
                                   std::int32_t tree_width) {
    FrameGeometry g;
    // For a 400 wide sheet, a 380 wide tab and a 150 wide tree, margin is 10, shift 160 and the
    // new width 560.
    g.margin = (sheet_width - (tab.right - tab.left)) / 2;
    g.shift = tree_width + g.margin;
    g.sheet_width = sheet_width + g.shift;
    g.tree = {tab.left, tab.top, tab.left + tree_width, tab.bottom};
    g.frame = {tab.left + g.shift, tab.top, tab.right + g.shift, tab.bottom};
    return g;
}

// Levels 0, 1, 1, 0, 1 give parents -1, 0, 0, -1, 3.
std::vector<int> CategoryParents(std::span<const std::int32_t> levels) {
    std::vector<int> parents;
    std::vector<int> stack = {-1}; // the root
    std::int32_t current = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::int32_t level = std::max<std::int32_t>(0, levels[i]);
        if (level > current && i > 0) {
            stack.push_back(static_cast<int>(i) - 1);
        } else if (level < current) {
            // Keeps level + 1 entries, so the root stays.
            while (stack.size() > static_cast<std::size_t>(level) + 1)
                stack.pop_back();
        }
        current = level;
        parents.push_back(stack.back());
    }
    return parents;
}

std::int32_t ClampStartPage(std::int32_t stored, std::int32_t count) {
    // Clamping needs a non-empty range.
    if (count <= 0)
        return 0;
    return std::clamp<std::int32_t>(stored, 0, count - 1);
}

} // namespace vorlan::shell
