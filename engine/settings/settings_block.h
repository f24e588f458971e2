// The one plain record of every setting. The engine owns it, the console and the output side
// read it through pointers, and the user interface copies it out and back whole, so its layout
// is fixed: the same 91872 bytes in the 32-bit Windows build and the 64-bit native build.
#pragma once

#include "engine/settings/key_defaults.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorlan::engine {

inline constexpr size_t SettingsTextChars = 1024; // a terminated text of at most 1023 characters
using SettingsText = char16_t[SettingsTextChars];

inline constexpr size_t RecentRomCount = 30;
inline constexpr size_t MemoryViewerCount = 4;
inline constexpr size_t MemoryViewerAddressCount = 10;

// Each default member initialiser below is the setting's default; a field's comment gives its
// INI section and key where the name alone does not.

struct FunctionKeyRecord {
    KeyCode key = 0;
    bool toggle = false;
};

struct KeyPair { // one shortcut: fires when main is newly pressed while sub (0: none) is held
    KeyCode main = 0;
    KeyCode sub = 0;
};

// A window's rectangle in screen coordinates; an empty one means no saved position.
struct WindowPosition {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    uint32_t state = 0; // kept for the window's owner
};

// Section "spc". The audio unit reads it through the record's start: bytes 0-7 the voice
// switches, byte 8 the timer switch, the word at byte 12 the synthesis flags.
struct SoundOptions {
    bool ch_enabled[8] = {true, true, true, true, true, true, true, true}; // ch0_enabled ..
    bool timer_variabled = false; // sound clock and SPC700 timers follow the host's speed
    // S-DSP flags: 2 output low-pass, 8 windowed-sinc and 16 gaussian interpolation (neither:
    // linear), 32 echo feedback mixed across the channels.
    uint32_t param = 16;
};

using PadButtonTable = std::array<std::array<KeyCode, PadButtonCount>, PadCount>; // pad-major

constexpr PadButtonTable DefaultPadButtons() {
    PadButtonTable pads{};
    for (size_t b = 0; b < PadButtonCount; ++b)
        pads[0][b] = MakeKeyboardKeyCode(Pad1ButtonDefaults[b]);
    return pads;
}
constexpr std::array<FunctionKeyRecord, FunctionKeyRecords> DefaultFunctionKeys() {
    std::array<FunctionKeyRecord, FunctionKeyRecords> keys{};
    for (size_t i = 0; i < FunctionKeyCount; ++i)
        keys[i] = {MakeKeyboardKeyCode(FunctionKeyDefaults[i].key), FunctionKeyDefaults[i].toggle};
    return keys;
}
constexpr std::array<KeyPair, ShortcutRecords> DefaultShortcuts() {
    std::array<KeyPair, ShortcutRecords> pairs{};
    for (size_t i = 0; i < ShortcutCount; ++i)
        pairs[i] = {MakeKeyboardKeyCode(ShortcutDefaults[i].main),
                    MakeKeyboardKeyCode(ShortcutDefaults[i].sub)};
    return pairs;
}

// What the output side receives by pointer. Sections "renderer" and "speed"; the key tables
// are sections "key_config", "key_function_config" and "key_accelerator_config".
struct alignas(8) RendererSettings {
    bool windowing = false; // true: window; flipped by the screen switch
    bool show_fps = false;
    bool show_text = true;
    bool fix_aspect = true;
    bool run_background = false;
    bool accept_key_background = false;
    bool accept_shortcut_background = false;
    bool wait_vblank = false;
    bool sleep_for_sync = false;
    int32_t screen_mode = 0; // 0 stretched, 1 whole factor centred, 2 keep 4:3
    int32_t filter_type = 1; // index in the filter list, built-in filters first
    alignas(8) double screen_gamma = 1.0;
    int32_t sound_sampling_rate = 32000;
    int32_t sound_buffer_length = 100; // milliseconds
    int32_t sound_volume = 0;          // hundredths of a decibel
    bool output_sound = true;
    int32_t normal_skip = 0;
    int32_t normal_fps = 60;
    bool normal_auto = true;
    bool normal_limit = true;
    int32_t fast_skip = 9; // while the fast_forward function is active
    int32_t fast_fps = 999;
    bool fast_auto = false;
    bool fast_limit = false;
    int32_t fast_skip2 = 0; // while fast_forward2 is active
    int32_t fast_fps2 = 120;
    bool fast_auto2 = true;
    bool fast_limit2 = true;
    uint32_t full_screen_width = 640;
    uint32_t full_screen_height = 480;
    uint32_t full_screen_bpp = 16;
    uint32_t full_screen_refresh_rate = 0;
    PadButtonTable pad_buttons = DefaultPadButtons();
    std::array<FunctionKeyRecord, FunctionKeyRecords> function_keys = DefaultFunctionKeys();
    std::array<KeyPair, ShortcutRecords> shortcuts = DefaultShortcuts();
    bool merge_lr_modifier_key = true; // left and right Ctrl, Shift, Alt count as one key
};

struct SettingsBlock {
    SoundOptions sound;

    // Section "bs": the BS-X clock; the board reads hour, min and sec, the rest is only shown.
    int32_t year = 1997;
    int32_t month = 4;
    int32_t day = 1;
    int32_t hour = 18;
    int32_t min = 6;
    int32_t sec = 55;
    int32_t week = 2;
    bool restore_sram = true; // section "save": loading a state also restores the save RAM
    bool boot_from_bsrom = true;
    bool save_bs_data_separately = true;
    int32_t controller_type = 0; // section "input": 0 joypads, 1 mouse, 2 multitap

    RendererSettings renderer;

    // Folders (section "directory"), recent files and file options. Folder texts are relative
    // to the program folder unless absolute.
    SettingsText program_folder = {}; // no key: set at start-up, with its trailing backslash
    SettingsText last_dir = {};       // defaults to program_folder
    SettingsText load_rom[RecentRomCount] = {}; // section "recent", newest first
    int32_t load_history_num = 10;
    int32_t save_common_dir = 1; // non-zero: save_rom_dir / save_dir hold for every kind of file
    int32_t save_rom_dir = 0;    // non-zero: beside the ROM (last_dir) instead of save_dir
    SettingsText save_dir = u".\\save\\";
    int32_t save_sram_to_rom_dir = 0;
    SettingsText save_sram_dir = u".\\save\\";
    int32_t save_state_to_rom_dir = 0;
    SettingsText save_state_dir = u".\\save\\";
    int32_t save_spc_to_rom_dir = 0;
    SettingsText save_spc_dir = u".\\save\\";
    bool save_state_rotate = true; // section "save"
    int32_t save_state_rotate_num = 5;
    bool save_state_restore_first = false;
    bool save_state_save_last = false;
    bool use_bsrom = false; // section "bs"
    SettingsText rom_name = {};
    int32_t cpu_priority = 0; // section "environment": 1 high, 0 normal, -1 low
    SettingsText plugin_lng_dir = u".\\plugin\\";
    SettingsText plugin_mapper_dir = u".\\plugin\\";
    SettingsText plugin_filter_dir = u".\\plugin\\";
    SettingsText plugin_vr_dir = u".\\plugin\\";
    SettingsText dll_name = u"__RESOURCE_DLL_FIRST_LOAD__"; // section "resource"
    SettingsText filter_n_dll_name = {};                    // key dll_name of section "filter_n"
    // The file keeps the text "0" for "never saved"; read it through IsFolderSet.
    SettingsText recently_saved_image_dir = u"0";

    // Section "user_interface" unless said.
    bool wait_for_setting = false;
    bool wait_for_menu = false;
    bool wait_for_load = false;
    bool auto_hide_mouse = true;
    bool auto_hide_caption = false;
    bool confirm_exit = false;
    bool run_one_only = true;
    bool save_screen_mode = false;     // false: the program always starts in a window
    bool reset_controller_type = true; // section "input"
    bool load_last_loaded_rom = false; // section "boot"
    bool window_top_most = false;
    int32_t settings_last_page = 0; // section "window_position_settings"

    WindowPosition main_window_position; // section "window_positon_main_frame" (sic)
    int32_t memory_viewer_address[MemoryViewerCount][MemoryViewerAddressCount] = {
        {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
        {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
        {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
        {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}}; // -1: an empty slot
    int32_t memory_viewer_last_address[MemoryViewerCount] = {};
    WindowPosition memory_viewer_position[MemoryViewerCount];
};

// Sets every field to its default, padding included, with program_folder and last_dir both set
// to the given folder (cut to 1023 characters). The store calls it before reading the file, so
// a stored text that does not parse leaves a defined value.
void ApplyDefaults(SettingsBlock& block, std::u16string_view program_folder);

// Whether a folder text names a folder: empty, and the "0" that recently_saved_image_dir holds
// until the first capture is saved, both mean "not set".
bool IsFolderSet(const char16_t* text);

// Ends every text field at its last character, so a block from outside holds only terminated
// texts.
void TerminateSettingsTexts(SettingsBlock& block);

// Copies text into a settings text field, cut to 1023 characters and terminated.
void CopySettingsText(SettingsText& field, std::u16string_view text);

static_assert(sizeof(bool) == 1 && sizeof(char16_t) == 2 && sizeof(double) == 8);
static_assert(sizeof(SoundOptions) == 16 && offsetof(SoundOptions, param) == 12);
static_assert(offsetof(RendererSettings, screen_gamma) == 24);
static_assert(offsetof(RendererSettings, pad_buttons) == 100);
static_assert(offsetof(RendererSettings, function_keys) == 340);
static_assert(offsetof(RendererSettings, shortcuts) == 852);
static_assert(offsetof(RendererSettings, merge_lr_modifier_key) == 1364);
static_assert(sizeof(RendererSettings) == 1368);
static_assert(offsetof(SettingsBlock, controller_type) == 48);
static_assert(offsetof(SettingsBlock, renderer) == 56);
static_assert(offsetof(SettingsBlock, program_folder) == 1424);
static_assert(offsetof(SettingsBlock, load_rom) == 5520);
static_assert(offsetof(SettingsBlock, load_history_num) == 66960);
static_assert(offsetof(SettingsBlock, save_dir) == 66972);
static_assert(offsetof(SettingsBlock, rom_name) == 75188);
static_assert(offsetof(SettingsBlock, recently_saved_image_dir) == 89528);
static_assert(offsetof(SettingsBlock, settings_last_page) == 91588);
static_assert(offsetof(SettingsBlock, main_window_position) == 91592);
static_assert(offsetof(SettingsBlock, memory_viewer_position) == 91788);
static_assert(sizeof(SettingsBlock) == 91872 && alignof(SettingsBlock) == 8);

} // namespace vorlan::engine
