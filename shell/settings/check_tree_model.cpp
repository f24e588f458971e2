// Check-tree rules and the plain state images' masks.
#include "shell/settings/check_tree_model.h"

namespace vorlan::shell {
namespace {

using namespace check_tree;

// The array length of 17 admits only literals of 16 pixels plus the terminator, so a row of the
// wrong width does not compile. Each step shifts left, which leaves the first character in bit 15:
// ".#############.." sets bits 14 to 2 and gives 0x7FFC.
constexpr std::uint16_t Row(const char (&pixels)[17]) {
    std::uint16_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits = static_cast<std::uint16_t>((bits << 1) | (pixels[i] == '#' ? 1 : 0));
    return bits;
}

// A square frame two pixels thick over columns and rows 1 to 13.
constexpr MaskRows UncheckedBox = {
    Row("................"), Row(".#############.."), Row(".#############.."),
    Row(".##.........##.."), Row(".##.........##.."), Row(".##.........##.."),
    Row(".##.........##.."), Row(".##.........##.."), Row(".##.........##.."),
    Row(".##.........##.."), Row(".##.........##.."), Row(".##.........##.."),
    Row(".#############.."), Row(".#############.."), Row("................"),
    Row("................"),
};
// The same frame with a tick inside, in columns 4 to 10 and rows 4 to 9, so at least one clear
// pixel separates the two.
constexpr MaskRows CheckedBox = {
    Row("................"), Row(".#############.."), Row(".#############.."),
    Row(".##.........##.."), Row(".##.......#.##.."), Row(".##......##.##.."),
    Row(".##.#...##..##.."), Row(".##.##.##...##.."), Row(".##..###....##.."),
    Row(".##...#.....##.."), Row(".##.........##.."), Row(".##.........##.."),
    Row(".#############.."), Row(".#############.."), Row("................"),
    Row("................"),
};
// A ring two pixels thick, 12 across (columns and rows 2 to 13).
constexpr MaskRows ClearRadio = {
    Row("................"), Row("................"), Row(".....######....."),
    Row("....########...."), Row("...###....###..."), Row("..###......###.."),
    Row("..##........##.."), Row("..##........##.."), Row("..##........##.."),
    Row("..##........##.."), Row("..###......###.."), Row("...###....###..."),
    Row("....########...."), Row(".....######....."), Row("................"),
    Row("................"),
};
// The ring with a dot 4 across in its middle (columns and rows 6 to 9).
constexpr MaskRows SelectedRadio = {
    Row("................"), Row("................"), Row(".....######....."),
    Row("....########...."), Row("...###....###..."), Row("..###......###.."),
    Row("..##...##...##.."), Row("..##..####..##.."), Row("..##..####..##.."),
    Row("..##...##...##.."), Row("..###......###.."), Row("...###....###..."),
    Row("....########...."), Row(".....######....."), Row("................"),
    Row("................"),
};

} // namespace

// The kind is tested before the look, so stray Checked or Hot bits on a heading still give -1.
// Flags 13 (CheckItem, Checked, Hot) give image 5, and flags 2 give image 4.
int CheckTreeImage(std::uint32_t flags) {
    const bool checked = (flags & Checked) != 0;
    const bool hot = (flags & Hot) != 0;
    if (IsCheckItem(flags)) {
        if (hot)
            return checked ? CheckedHotImage : UncheckedHotImage;
        return checked ? CheckedImage : UncheckedImage;
    }
    if (IsRadioItem(flags)) {
        if (hot)
            return checked ? RadioSelectedHotImage : RadioClearHotImage;
        return checked ? RadioSelectedImage : RadioClearImage;
    }
    return -1;
}

// An index past the end, which includes any index into an empty span, changes nothing. With flags
// {6, 2, 1}, setting item 1 to true gives {2, 6, 1}: the old radio is cleared, the new one is
// selected and the check item is passed over.
bool SetCheckedAmong(std::span<std::uint32_t> siblings, std::size_t item, bool value) {
    if (item >= siblings.size())
        return false;
    std::uint32_t& flags = siblings[item];
    const std::uint32_t before = flags;
    if (IsCheckItem(flags)) {
        flags = value ? (flags | Checked) : (flags & ~Checked);
        // False when the box already had this value, which lets the caller skip the redraw.
        return flags != before;
    }
    if (!IsRadioItem(flags) || !value)
        return false;
    bool changed = false;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (!IsRadioItem(siblings[i]))
            continue;
        // Only the Checked bit is touched, so a Hot bit survives the change. Selecting the radio
        // that is already the only one selected rewrites equal values and reports no change.
        const std::uint32_t wanted = i == item ? (siblings[i] | Checked) : (siblings[i] & ~Checked);
        changed |= wanted != siblings[i];
        siblings[i] = wanted;
    }
    return changed;
}

ClickAction ActionForClick(std::uint32_t flags) {
    if (IsCheckItem(flags))
        return (flags & Checked) ? ClickAction::Uncheck : ClickAction::Check;
    if (IsRadioItem(flags))
        return ClickAction::Select;
    return ClickAction::ExpandOrCollapse;
}

std::uint32_t WithHot(std::uint32_t flags, bool under_mouse, bool themed) {
    if (IsGroupHeading(flags))
        return flags;
    // Hot is also cleared when themed is false, so a bit left from a themed period goes away at
    // the next call.
    return (under_mouse && themed) ? (flags | Hot) : (flags & ~Hot);
}

MaskRows StateMaskRows(StateMask mask) {
    switch (mask) {
    case StateMask::Checked: return CheckedBox;
    case StateMask::Unchecked: return UncheckedBox;
    case StateMask::RadioSelected: return SelectedRadio;
    case StateMask::RadioClear: return ClearRadio;
    case StateMask::Empty: return {};
    }
    // Reached only by a value outside the enumeration; it draws as an empty mask.
    return {};
}

// The normal and hot image of a state share one mask. The placeholder and any index outside 1 to 8
// fall to Empty, which has no set pixels.
StateMask MaskForImage(int image) {
    switch (image) {
    case CheckedImage:
    case CheckedHotImage: return StateMask::Checked;
    case UncheckedImage:
    case UncheckedHotImage: return StateMask::Unchecked;
    case RadioSelectedImage:
    case RadioSelectedHotImage: return StateMask::RadioSelected;
    case RadioClearImage:
    case RadioClearHotImage: return StateMask::RadioClear;
    default: return StateMask::Empty;
    }
}

} // namespace vorlan::shell
