// The key-name table and the names of joystick inputs.
#include "engine/key_names.h"

#include <string_view>
#include <utility>

namespace vorlan::engine {
namespace {

// The table keeps the bare pointer, so name has to be a literal or other text that lives as long
// as the program.
struct NamedKey {
    int code;
    const char16_t* name;
};

// Codes must stay below 256, as BuildTable uses them as indexes without a check; if a code
// appeared twice, the later name would win.
constexpr NamedKey NamedKeys[] = {
    {0, u"invalid"},
    {1, u"ESC"},
    {2, u"1"},
    {3, u"2"},
    {4, u"3"},
    {5, u"4"},
    {6, u"5"},
    {7, u"6"},
    {8, u"7"},
    {9, u"8"},
    {10, u"9"},
    {11, u"0"},
    {12, u"-"},
    {14, u"BS"},
    {15, u"TAB"},
    {16, u"Q"},
    {17, u"W"},
    {18, u"E"},
    {19, u"R"},
    {20, u"T"},
    {21, u"Y"},
    {22, u"U"},
    {23, u"I"},
    {24, u"O"},
    {25, u"P"},
    {26, u"["},
    {27, u"]"},
    {28, u"Enter"},
    {29, u"L-Ctrl"},
    {30, u"A"},
    {31, u"S"},
    {32, u"D"},
    {33, u"F"},
    {34, u"G"},
    {35, u"H"},
    {36, u"J"},
    {37, u"K"},
    {38, u"L"},
    {39, u";"},
    {42, u"L-Shft"},
    {43, u"_"},
    {44, u"Z"},
    {45, u"X"},
    {46, u"C"},
    {47, u"V"},
    {48, u"B"},
    {49, u"N"},
    {50, u"M"},
    {51, u","},
    {52, u"."},
    {53, u"/"},
    {54, u"R-Shft"},
    {55, u"Num-*"},
    {56, u"L-Alt"},
    {57, u"Space"},
    {58, u"英数"},
    {59, u"F1"},
    {60, u"F2"},
    {61, u"F3"},
    {62, u"F4"},
    {63, u"F5"},
    {64, u"F6"},
    {65, u"F7"},
    {66, u"F8"},
    {67, u"F9"},
    {68, u"F10"},
    {69, u"Num-Lk"},
    {70, u"Scrl"},
    {71, u"Num-7"},
    {72, u"Num-8"},
    {73, u"Num-9"},
    {74, u"Num -"},
    {75, u"Num-4"},
    {76, u"Num-5"},
    {77, u"Num-6"},
    {78, u"Num +"},
    {79, u"Num-1"},
    {80, u"Num-2"},
    {81, u"Num-3"},
    {82, u"Num-0"},
    {83, u"Num ."},
    {87, u"F11"},
    {88, u"F12"},
    {112, u"かな"},
    {121, u"変換"},
    {123, u"無変換"},
    {125, u"\\"},
    {144, u"^"},
    {145, u"@"},
    {146, u":"},
    {148, u"漢字"},
    {156, u"NuEnt"},
    {157, u"R-Ctrl"},
    {181, u"Num /"},
    {183, u"PrScr"},
    {184, u"R-Alt"},
    {199, u"Home"},
    {200, u"Up"},
    {201, u"Pg-up"},
    {203, u"Left"},
    {205, u"Right"},
    {207, u"End"},
    {208, u"Down"},
    {209, u"Pg-dn"},
    {210, u"INS"},
    {211, u"DEL"},
    {219, u"L-Win"},
    {220, u"R-Win"},
    {221, u"R-MENU"},
};

constexpr std::array<const char16_t*, 256> BuildTable() {
    std::array<const char16_t*, 256> table{};
    // Fills in empty texts because the array starts with null pointers, and KeyName builds a
    // string view from whichever entry it picks.
    table.fill(u"");
    for (const NamedKey& key : NamedKeys)
        table[key.code] = key.name;
    return table;
}

// Widens char by char, which is right for ASCII only; names with other characters have to be
// written as u"" literals.
std::u16string Ascii(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

std::u16string Number(std::uint32_t value) {
    return Ascii(std::to_string(value));
}

// Device 0 with "Right" gives "Pad0-Right". The device number is shown as stored, without adding
// one.
std::u16string Pad(std::uint32_t device, std::u16string_view rest) {
    return u"Pad" + Number(device) + u"-" + std::u16string(rest);
}

// Compares the text, not the scan code, so these spellings must match NamedKeys exactly; a name
// changed only there would no longer be merged. The result is the given view or a literal, so
// nothing is copied.
std::u16string_view Merged(std::u16string_view name) {
    constexpr std::pair<std::u16string_view, std::u16string_view> Sides[] = {
        {u"L-Ctrl", u"Ctrl"}, {u"R-Ctrl", u"Ctrl"}, {u"L-Shft", u"Shft"},
        {u"R-Shft", u"Shft"}, {u"L-Alt", u"Alt"},   {u"R-Alt", u"Alt"},
    };
    for (const auto& [side, merged] : Sides) {
        if (name == side)
            return merged;
    }
    return name;
}

} // namespace

// The extern declaration in the header gives this its external linkage; a const at namespace scope
// would otherwise be private to its source file.
const std::array<const char16_t*, 256> KeyNameTable = BuildTable();

std::u16string KeyName(output::KeyCode code, bool merge_left_right) {
    // Tested before unpacking, so that no key gives "N/A" and not a name from the table.
    if (code == 0)
        return u"N/A";
    const output::KeyEntry key = output::UnpackKey(code);
    const auto index = static_cast<std::uint32_t>(key.index);
    // Index 0 of an axis is its deflection above +50, any other index the one below -50.
    const bool positive = index == 0;
    switch (key.kind) {
    case 0: {
        // The mask keeps the lookup inside the 256 entries: index 0x11D would read entry 0x1D,
        // "L-Ctrl". A code without a name gives the empty text.
        const std::u16string_view name = KeyNameTable[index & 0xFF];
        return std::u16string(merge_left_right ? Merged(name) : name);
    }
    case 1:
    case 2:
    case 3:
        return u"N/A";
    case 4:
        return Pad(key.device, positive ? u"Right" : u"Left");
    case 5:
        return Pad(key.device, positive ? u"Down" : u"Up");
    case 6:
        // The button number is the stored index, so index 0 on device 1 reads "Pad1-Btn0".
        return u"Pad" + Number(key.device) + u"-Btn" + Number(index);
    case 7:
        // The hat number is the index divided by 16 and the direction its low three bits in steps
        // of 90 degrees. Index 19 on device 0 gives 19 / 16 = 1 and 3 * 90 = 270, so "Pad0-1-270";
        // bit 3 has no effect on the name.
        return Pad(key.device, Number(index / 16) + u"-" + Number((index & 7) * 90));
    case 8:
        return Pad(key.device, positive ? u"Z+" : u"Z-");
    case 9:
        return Pad(key.device, positive ? u"RX+" : u"RX-");
    case 10:
        return Pad(key.device, positive ? u"RY+" : u"RY-");
    case 11:
        return Pad(key.device, positive ? u"RZ+" : u"RZ-");
    default:
        return {};
    }
}

} // namespace vorlan::engine
