// The rules of the check tree, apart from the tree control: an item's flags (kept in its
// lParam), the state image that shows them, what a click does, the radio rule among siblings,
// hot tracking, and the built-in 16 x 16 masks drawn when visual styles are off.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vorlan::shell {

namespace check_tree {

inline constexpr std::uint32_t CheckItem = 1; // neither kind bit: a group heading
inline constexpr std::uint32_t RadioItem = 2; // radio items under one parent form one group
inline constexpr std::uint32_t Checked = 4;   // checked box, or selected radio button
inline constexpr std::uint32_t Hot = 8;       // the mouse is over the item

// Images of the tree's image list; the owner's group icons start at FirstGroupIcon.
inline constexpr int PlaceholderImage = 0;
inline constexpr int CheckedImage = 1;
inline constexpr int UncheckedImage = 2;
inline constexpr int RadioSelectedImage = 3;
inline constexpr int RadioClearImage = 4;
inline constexpr int CheckedHotImage = 5;
inline constexpr int UncheckedHotImage = 6;
inline constexpr int RadioSelectedHotImage = 7;
inline constexpr int RadioClearHotImage = 8;
inline constexpr int StateImageCount = 9;
inline constexpr int FirstGroupIcon = 9;

} // namespace check_tree

inline bool IsCheckItem(std::uint32_t flags) {
    return (flags & check_tree::CheckItem) != 0;
}
inline bool IsRadioItem(std::uint32_t flags) {
    return !IsCheckItem(flags) && (flags & check_tree::RadioItem) != 0;
}
inline bool IsGroupHeading(std::uint32_t flags) {
    return (flags & (check_tree::CheckItem | check_tree::RadioItem)) == 0;
}

// The state image for the flags; -1 for a heading, whose image stays as it is.
int CheckTreeImage(std::uint32_t flags);

// Sets item (an index into siblings, the flags of all children of one parent) checked or not:
// a check item takes the value; a radio item given true clears every radio sibling and is
// selected, given false nothing changes (a group changes only by selecting another member);
// a heading never changes. True when any flags changed.
bool SetCheckedAmong(std::span<std::uint32_t> siblings, std::size_t item, bool value);

enum class ClickAction { Uncheck, Check, Select, ExpandOrCollapse };
// What a click on an item does: a check item flips, a radio item is selected, a heading
// expands or collapses.
ClickAction ActionForClick(std::uint32_t flags);

// The flags with the hot bit as it should be: set only on a check or radio item under the
// mouse, and only while themed (the plain images have no hot look).
std::uint32_t WithHot(std::uint32_t flags, bool under_mouse, bool themed);

// The built-in masks, one 16-bit row per line, bit 15 the leftmost pixel.
enum class StateMask { Checked, Unchecked, RadioSelected, RadioClear, Empty };
using MaskRows = std::array<std::uint16_t, 16>;
MaskRows StateMaskRows(StateMask mask);
// The mask each of the nine state images is drawn from.
StateMask MaskForImage(int image);

} // namespace vorlan::shell
