// Default key codes of the pad buttons, function keys and shortcuts, and the names their INI
// keys are built from. The settings record takes its defaults from these tables and the
// registry its key names, so the two cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorlan::engine {

// A key code: top byte the device kind (0 keyboard), next byte the device number, low 16 bits
// the index; a keyboard key is its DirectInput scan code, and 0 stands for no key.
using KeyCode = uint32_t;

// A keyboard key code from a table value: 0 stays "no key", anything else keeps its low 16 bits
// as the scan code with kind 0 and device 0.
constexpr KeyCode MakeKeyboardKeyCode(uint32_t value) {
    return value & 0xFFFFu;
}

inline constexpr size_t PadCount = 5;
inline constexpr size_t PadButtonCount = 12;
inline constexpr size_t FunctionKeyCount = 8;    // registered records of the function-key array
inline constexpr size_t FunctionKeyRecords = 64; // the array's room; the rest are reserved
inline constexpr size_t ShortcutCount = 62;      // rows of the shortcut table
inline constexpr size_t ShortcutRecords = 64;

// Button order of the joypad records that the console core asks for.
inline constexpr std::array<const char*, PadButtonCount> PadButtonNames = {
    "RIGHT", "LEFT", "DOWN", "UP", "START", "SELECT", "Y", "B", "R", "L", "X", "A"};

// Pad 1's keys in button order: the arrows, Enter, right Ctrl, then A Z W Q S X. Pads 2 to 5
// have no keys by default.
inline constexpr std::array<uint32_t, PadButtonCount> Pad1ButtonDefaults = {
    205, 203, 208, 200, 28, 157, 30, 44, 17, 16, 31, 45};

struct FunctionKeyDefault {
    const char* name; // INI keys are name + "_key" and name + "_toggle"
    uint32_t key;
    bool toggle; // set: each press switches the function; clear: it acts while held
};

inline constexpr std::array<FunctionKeyDefault, FunctionKeyCount> FunctionKeyDefaults = {{
    {"fast_forward", 42, false}, // left Shift
    {"fast_forward2", 15, true}, // Tab
    {"auto_fire_1p_a", 0, false},
    {"auto_fire_1p_b", 0, false},
    {"auto_fire_1p_x", 0, false},
    {"auto_fire_1p_y", 0, false},
    {"auto_fire_1p_r", 0, false},
    {"auto_fire_1p_l", 0, false},
}};

struct ShortcutDefault {
    const char* name; // INI keys are name + "_main" and name + "_sub"; also the shell's row name
    uint32_t main;
    uint32_t sub; // held while main is pressed; 0 for none
};

// Row i is shortcut i of the settings record and row i of the main window's shortcut table.
// Scan codes: 0x0B is the digit 0, 0x02 to 0x0A the digits 1 to 9, 184 right Alt, 29 left Ctrl.
inline constexpr std::array<ShortcutDefault, ShortcutCount> ShortcutDefaults = {{
    {"load_rom", 38, 184},
    {"switch_screen", 28, 184},
    {"reset_soft", 0, 0},
    {"reset_hard", 19, 29},
    {"release", 0, 0},
    {"exit", 0, 0},
    {"pause", 25, 0},
    {"setting", 0, 0},
    {"switch_menu", 1, 0},
    {"dump_spc", 0, 0},
    {"screen_capture", 67, 0},
    {"sound_switch", 0, 0},
    {"mouse_switch", 0, 0},
    {"multitap_switch", 0, 0},
    {"save_current_slot", 63, 0},
    {"restore_current_slot", 65, 0},
    {"increment_current_slot", 0, 0},
    {"decrement_current_slot", 0, 0},
    {"change_save_slot_0", 11, 0},
    {"change_save_slot_1", 2, 0},
    {"change_save_slot_2", 3, 0},
    {"change_save_slot_3", 4, 0},
    {"change_save_slot_4", 5, 0},
    {"change_save_slot_5", 6, 0},
    {"change_save_slot_6", 7, 0},
    {"change_save_slot_7", 8, 0},
    {"change_save_slot_8", 9, 0},
    {"change_save_slot_9", 10, 0},
    {"save_slot_0", 0, 0},
    {"save_slot_1", 0, 0},
    {"save_slot_2", 0, 0},
    {"save_slot_3", 0, 0},
    {"save_slot_4", 0, 0},
    {"save_slot_5", 0, 0},
    {"save_slot_6", 0, 0},
    {"save_slot_7", 0, 0},
    {"save_slot_8", 0, 0},
    {"save_slot_9", 0, 0},
    {"restore_slot_0", 0, 0},
    {"restore_slot_1", 0, 0},
    {"restore_slot_2", 0, 0},
    {"restore_slot_3", 0, 0},
    {"restore_slot_4", 0, 0},
    {"restore_slot_5", 0, 0},
    {"restore_slot_6", 0, 0},
    {"restore_slot_7", 0, 0},
    {"restore_slot_8", 0, 0},
    {"restore_slot_9", 0, 0},
    {"change_save_slot_range_0", 11, 29},
    {"change_save_slot_range_1", 2, 29},
    {"change_save_slot_range_2", 3, 29},
    {"change_save_slot_range_3", 4, 29},
    {"change_save_slot_range_4", 5, 29},
    {"change_save_slot_range_5", 6, 29},
    {"change_save_slot_range_6", 7, 29},
    {"change_save_slot_range_7", 8, 29},
    {"change_save_slot_range_8", 9, 29},
    {"change_save_slot_range_9", 10, 29},
    {"memory_viewer1", 0, 0},
    {"memory_viewer2", 0, 0},
    {"memory_viewer3", 0, 0},
    {"memory_viewer4", 0, 0},
}};

} // namespace vorlan::engine
