// The registration list of "VORLAN.ini": which field each key fills, in the order of reading
// and writing. A new file receives its sections in the order of their first key here.
#include "engine/settings/settings_registry.h"

#include "engine/settings/profile_store.h"
#include "engine/settings/settings_paths.h"

namespace vorlan::engine {
namespace {

// Binds field to section/key with the text that the same field of the defaults record holds.
template <class Field>
void Add(std::vector<SettingEntry>& entries, std::u16string section, std::u16string key,
         Field& field, const Field& default_field) {
    // The default binder only ever reads the defaults record; the const_cast lets it share the
    // field binder's type.
    const ValueBinder default_binder(const_cast<Field*>(&default_field));
    // The default text is made here, by the same ToText that formats a value, so the entry needs
    // nothing from default_field after this call and a caller may pass a local. The field itself
    // is bound by address. Both parameters share the type Field, so a default of another type does
    // not compile.
    entries.emplace_back(std::move(section), std::move(key), ValueBinder(&field),
                         default_binder.ToText());
}

// The 91 keys registered one by one.
void RegisterFixedKeys(std::vector<SettingEntry>& e, SettingsBlock& b, const SettingsBlock& d) {
    // Two fields of the same type swapped between these lines would still compile and silently
    // exchange their values in the file, so section, key, field and default must be checked
    // together on each line.
    RendererSettings& r = b.renderer;
    const RendererSettings& dr = d.renderer;

    // An int32_t field takes a whole signed number, so any non-zero text such as "2" switches this
    // on. The bool fields below accept only 0 and 1.
    Add(e, u"directory", u"save_common_dir", b.save_common_dir, d.save_common_dir);
    Add(e, u"directory", u"save_rom_dir", b.save_rom_dir, d.save_rom_dir);
    Add(e, u"directory", u"save_dir", b.save_dir, d.save_dir);
    Add(e, u"directory", u"save_sram_to_rom_dir", b.save_sram_to_rom_dir, d.save_sram_to_rom_dir);
    Add(e, u"directory", u"save_sram_dir", b.save_sram_dir, d.save_sram_dir);
    Add(e, u"directory", u"save_state_to_rom_dir", b.save_state_to_rom_dir,
        d.save_state_to_rom_dir);
    Add(e, u"directory", u"save_state_dir", b.save_state_dir, d.save_state_dir);
    Add(e, u"directory", u"save_spc_to_rom_dir", b.save_spc_to_rom_dir, d.save_spc_to_rom_dir);
    Add(e, u"directory", u"save_spc_dir", b.save_spc_dir, d.save_spc_dir);
    // ApplyDefaults puts the program folder into last_dir, so the default text here is that
    // folder's path and differs with the place the program runs from. program_folder itself has no
    // entry.
    Add(e, u"directory", u"last_dir", b.last_dir, d.last_dir);
    // The default text is "0", not an empty text, so a missing key loads as "0", which IsFolderSet
    // reports as not set.
    Add(e, u"directory", u"recently_saved_image_dir", b.recently_saved_image_dir,
        d.recently_saved_image_dir);
    Add(e, u"directory", u"plugin_lng_dir", b.plugin_lng_dir, d.plugin_lng_dir);
    Add(e, u"directory", u"plugin_mapper_dir", b.plugin_mapper_dir, d.plugin_mapper_dir);
    Add(e, u"directory", u"plugin_filter_dir", b.plugin_filter_dir, d.plugin_filter_dir);
    Add(e, u"directory", u"plugin_vr_dir", b.plugin_vr_dir, d.plugin_vr_dir);
    // The key dll_name occurs in two sections and fills two different fields; only the section
    // tells them apart.
    Add(e, u"resource", u"dll_name", b.dll_name, d.dll_name);
    Add(e, u"filter_n", u"dll_name", b.filter_n_dll_name, d.filter_n_dll_name);
    Add(e, u"bs", u"rom_name", b.rom_name, d.rom_name);
    // For a bool, FromText stores only the values 0 and 1. "2", "-1" (which wraps to 4294967295)
    // and "true" (no digit) all leave the field as it was.
    Add(e, u"bs", u"use_bsrom", b.use_bsrom, d.use_bsrom);
    Add(e, u"bs", u"boot_from_bsrom", b.boot_from_bsrom, d.boot_from_bsrom);
    Add(e, u"bs", u"save_bs_data_separately", b.save_bs_data_separately, d.save_bs_data_separately);

    Add(e, u"speed", u"normal_skip", r.normal_skip, dr.normal_skip);
    Add(e, u"speed", u"normal_auto", r.normal_auto, dr.normal_auto);
    Add(e, u"speed", u"normal_fps", r.normal_fps, dr.normal_fps);
    Add(e, u"speed", u"normal_limit", r.normal_limit, dr.normal_limit);
    Add(e, u"speed", u"fast_skip", r.fast_skip, dr.fast_skip);
    Add(e, u"speed", u"fast_auto", r.fast_auto, dr.fast_auto);
    Add(e, u"speed", u"fast_fps", r.fast_fps, dr.fast_fps);
    Add(e, u"speed", u"fast_limit", r.fast_limit, dr.fast_limit);
    Add(e, u"speed", u"fast_skip2", r.fast_skip2, dr.fast_skip2);
    Add(e, u"speed", u"fast_auto2", r.fast_auto2, dr.fast_auto2);
    Add(e, u"speed", u"fast_fps2", r.fast_fps2, dr.fast_fps2);
    Add(e, u"speed", u"fast_limit2", r.fast_limit2, dr.fast_limit2);

    Add(e, u"save", u"restore_sram", b.restore_sram, d.restore_sram);
    Add(e, u"save", u"save_state_rotate", b.save_state_rotate, d.save_state_rotate);
    Add(e, u"save", u"save_state_rotate_num", b.save_state_rotate_num, d.save_state_rotate_num);
    Add(e, u"save", u"save_state_restore_first", b.save_state_restore_first,
        d.save_state_restore_first);
    Add(e, u"save", u"save_state_save_last", b.save_state_save_last, d.save_state_save_last);

    // The unsigned fields read a minus sign by wrapping, so "-1" becomes 4294967295, while a
    // number above 4294967295 is dropped and the field keeps its value.
    Add(e, u"renderer", u"full_screen_width", r.full_screen_width, dr.full_screen_width);
    Add(e, u"renderer", u"full_screen_height", r.full_screen_height, dr.full_screen_height);
    Add(e, u"renderer", u"full_screen_bpp", r.full_screen_bpp, dr.full_screen_bpp);
    Add(e, u"renderer", u"full_screen_refresh_rate", r.full_screen_refresh_rate,
        dr.full_screen_refresh_rate);
    Add(e, u"renderer", u"fix_aspect", r.fix_aspect, dr.fix_aspect);
    Add(e, u"renderer", u"show_fps", r.show_fps, dr.show_fps);
    Add(e, u"renderer", u"show_text", r.show_text, dr.show_text);
    Add(e, u"renderer", u"wait_vblank", r.wait_vblank, dr.wait_vblank);
    Add(e, u"renderer", u"sleep_for_sync", r.sleep_for_sync, dr.sleep_for_sync);
    Add(e, u"renderer", u"screen_mode", r.screen_mode, dr.screen_mode);
    // The file stores a position in the filter list, not a name, so what a stored 1 selects
    // depends on the order of that list.
    Add(e, u"renderer", u"filter_type", r.filter_type, dr.filter_type);
    // Written with six significant digits and a point whatever the locale: 1.0 becomes "1", and
    // 1.23456789 becomes "1.23457", which is the value the next load gives back.
    Add(e, u"renderer", u"screen_gamma", r.screen_gamma, dr.screen_gamma);
    Add(e, u"renderer", u"windowing", r.windowing, dr.windowing);
    Add(e, u"renderer", u"merge_lr_modifier_key", r.merge_lr_modifier_key,
        dr.merge_lr_modifier_key);
    Add(e, u"renderer", u"run_background", r.run_background, dr.run_background);
    Add(e, u"renderer", u"accept_key_background", r.accept_key_background,
        dr.accept_key_background);
    Add(e, u"renderer", u"accept_shortcut_background", r.accept_shortcut_background,
        dr.accept_shortcut_background);
    Add(e, u"renderer", u"sound_sampling_rate", r.sound_sampling_rate, dr.sound_sampling_rate);
    Add(e, u"renderer", u"sound_buffer_length", r.sound_buffer_length, dr.sound_buffer_length);
    Add(e, u"renderer", u"output_sound", r.output_sound, dr.output_sound);
    // Signed, in hundredths of a decibel: "-600" is 6 dB of attenuation.
    Add(e, u"renderer", u"sound_volume", r.sound_volume, dr.sound_volume);

    // The clock keys join the section "bs" that rom_name opened above, so in a new file they do
    // not start a section of their own.
    Add(e, u"bs", u"year", b.year, d.year);
    Add(e, u"bs", u"month", b.month, d.month);
    Add(e, u"bs", u"day", b.day, d.day);
    Add(e, u"bs", u"hour", b.hour, d.hour);
    Add(e, u"bs", u"min", b.min, d.min);
    Add(e, u"bs", u"sec", b.sec, d.sec);
    Add(e, u"bs", u"week", b.week, d.week);

    Add(e, u"spc", u"timer_variabled", b.sound.timer_variabled, d.sound.timer_variabled);
    // Channels count from 0 in the key, ch0_enabled to ch7_enabled. The cast is needed because %d
    // takes an int, while size_t is wider in a 64-bit build.
    for (size_t ch = 0; ch < 8; ++ch) {
        Add(e, u"spc", FormatText("ch%d_enabled", static_cast<int>(ch)), b.sound.ch_enabled[ch],
            d.sound.ch_enabled[ch]);
    }
    // All flags share one decimal number: the default "16" is gaussian interpolation alone, and
    // "48" (16 + 32) adds the echo feedback mix.
    Add(e, u"spc", u"param", b.sound.param, d.sound.param);

    Add(e, u"input", u"controller_type", b.controller_type, d.controller_type);
    Add(e, u"input", u"reset_controller_type", b.reset_controller_type, d.reset_controller_type);
    Add(e, u"user_interface", u"save_screen_mode", b.save_screen_mode, d.save_screen_mode);
    Add(e, u"user_interface", u"wait_for_setting", b.wait_for_setting, d.wait_for_setting);
    Add(e, u"user_interface", u"wait_for_menu", b.wait_for_menu, d.wait_for_menu);
    Add(e, u"user_interface", u"wait_for_load", b.wait_for_load, d.wait_for_load);
    Add(e, u"user_interface", u"auto_hide_mouse", b.auto_hide_mouse, d.auto_hide_mouse);
    Add(e, u"user_interface", u"auto_hide_caption", b.auto_hide_caption, d.auto_hide_caption);
    Add(e, u"user_interface", u"confirm_exit", b.confirm_exit, d.confirm_exit);
    Add(e, u"user_interface", u"run_one_only", b.run_one_only, d.run_one_only);
    Add(e, u"user_interface", u"window_top_most", b.window_top_most, d.window_top_most);
    Add(e, u"environment", u"cpu_priority", b.cpu_priority, d.cpu_priority);
    Add(e, u"boot", u"load_last_loaded_rom", b.load_last_loaded_rom, d.load_last_loaded_rom);
    // This only stores the number; the texts load_rom0 onwards follow in RegisterSettings, and all
    // of them are registered whatever this value is.
    Add(e, u"recent", u"load_history_num", b.load_history_num, d.load_history_num);
    Add(e, u"window_position_settings", u"settings_last_page", b.settings_last_page,
        d.settings_last_page);
}

} // namespace

// Values go straight into the bound record. A number that does not parse leaves its field
// untouched, so ApplyDefaults must have run first; on a record already in use, the earlier value
// would stay instead of the default.
void SettingsRegistry::LoadAll(std::u16string ini_path) {
    char16_t buffer[SettingsTextChars];
    for (const SettingEntry& entry : m_entries) {
        // Cleared for each key, so that a store that writes nothing yields an empty text rather
        // than the previous key's value.
        buffer[0] = u'\0';
        m_store.ReadString(entry.GetSection(), entry.GetKey(), entry.GetDefaultText(), buffer,
                           SettingsTextChars, ini_path);
        buffer[SettingsTextChars - 1] = u'\0'; // whatever the store did, the text ends here
        entry.SetValueFromText(buffer);
    }
}

std::size_t SettingsRegistry::SaveAll(std::u16string ini_path) {
    // Every key is tried, so that a key the store refuses costs no other.
    std::size_t unwritten = 0;
    // GetValueText formats the field as it is now, so changes made to the record since loading are
    // what gets written.
    for (const SettingEntry& entry : m_entries) {
        if (!m_store.WriteString(entry.GetSection(), entry.GetKey(), entry.GetValueText(),
                                 ini_path))
            ++unwritten;
    }
    return unwritten;
}

// pad counts from 0 but the key counts from 1: pad 0 gives keys starting with "1P_".
void RegisterPadButton(std::vector<SettingEntry>& entries, size_t pad, size_t button,
                       KeyCode& field, KeyCode default_code) {
    const KeyCode default_field = default_code;
    Add(entries, u"key_config",
        FormatText("%dP_%s", static_cast<int>(pad + 1), PadButtonNames[button]), field,
        default_field);
}

// One shortcut becomes two entries, the row's name with _main and with _sub. The defaults come
// from the table row through MakeKeyboardKeyCode, just as DefaultShortcuts builds them; a change
// to one conversion must be made in the other, or a missing key would load something else than
// ApplyDefaults sets.
void RegisterShortcut(std::vector<SettingEntry>& entries, KeyPair& record,
                      const ShortcutDefault& row) {
    const std::u16string name = WidenAscii(row.name);
    const KeyCode main = MakeKeyboardKeyCode(row.main);
    const KeyCode sub = MakeKeyboardKeyCode(row.sub);
    Add(entries, u"key_accelerator_config", name + u"_main", record.main, main);
    Add(entries, u"key_accelerator_config", name + u"_sub", record.sub, sub);
}

// As with shortcuts, the defaults must match DefaultFunctionKeys. The toggle is a bool and is
// stored as "1" or "0".
void RegisterFunctionKey(std::vector<SettingEntry>& entries, FunctionKeyRecord& record,
                         const FunctionKeyDefault& row) {
    const std::u16string name = WidenAscii(row.name);
    const KeyCode key = MakeKeyboardKeyCode(row.key);
    Add(entries, u"key_function_config", name + u"_key", record.key, key);
    Add(entries, u"key_function_config", name + u"_toggle", record.toggle, row.toggle);
}

// Shared by the main window and the memory viewers, which differ only in section. The edges are
// signed, so a window on a monitor left of the primary one, with left at -1280 for instance,
// survives saving and loading.
void RegisterWindowPosition(std::vector<SettingEntry>& entries, const std::u16string& section,
                            WindowPosition& record) {
    const WindowPosition none{}; // an empty rectangle: no saved position
    Add(entries, section, u"left", record.left, none.left);
    Add(entries, section, u"top", record.top, none.top);
    Add(entries, section, u"right", record.right, none.right);
    Add(entries, section, u"bottom", record.bottom, none.bottom);
    Add(entries, section, u"state", record.state, none.state);
}

std::vector<SettingEntry> RegisterSettings(SettingsBlock& block, const SettingsBlock& defaults) {
    std::vector<SettingEntry> entries;
    // Of these keys, 91 are fixed, 30 are recent files, 25 are window positions (5 windows of 5
    // keys) and 44 are viewer addresses (4 viewers of 1 + 10); pads, shortcuts and function keys
    // make up the rest. Here the count only spares the vector from growing.
    entries.reserve(SettingsKeyCount);
    RegisterFixedKeys(entries, block, defaults);

    RendererSettings& r = block.renderer;
    for (size_t pad = 0; pad < PadCount; ++pad) {
        for (size_t button = 0; button < PadButtonCount; ++button) {
            // Only the first pad has default keys; the others start at 0, as in DefaultPadButtons,
            // which fills pads[0] alone.
            const KeyCode code = pad == 0 ? MakeKeyboardKeyCode(Pad1ButtonDefaults[button]) : 0;
            RegisterPadButton(entries, pad, button, r.pad_buttons[pad][button], code);
        }
    }
    // Unused slots hold an empty text and are still written, so the file lists load_rom0 to
    // load_rom29 every time it is saved in full.
    for (size_t i = 0; i < RecentRomCount; ++i) {
        Add(entries, u"recent", FormatText("load_rom%d", static_cast<int>(i)), block.load_rom[i],
            defaults.load_rom[i]);
    }
    // Record i belongs to table row i, but the file finds it by the row's name. Reordering the
    // table therefore keeps stored files valid while moving the records' indices. Records past
    // ShortcutCount have no key and are neither loaded nor saved.
    for (size_t i = 0; i < ShortcutCount; ++i)
        RegisterShortcut(entries, r.shortcuts[i], ShortcutDefaults[i]);
    for (size_t i = 0; i < FunctionKeyCount; ++i)
        RegisterFunctionKey(entries, r.function_keys[i], FunctionKeyDefaults[i]);

    // The spelling of this section is part of the file format: under a changed name a stored
    // position would not be found, and the window would load the empty rectangle.
    RegisterWindowPosition(entries, u"window_positon_main_frame", block.main_window_position);
    for (size_t v = 0; v < MemoryViewerCount; ++v) {
        // Sections count from 1 and address slots from 0: v = 2 and a = 3 give the key
        // memory_viewer_address3 in section "memory_viewer3".
        const std::u16string section = FormatText("memory_viewer%d", static_cast<int>(v + 1));
        RegisterWindowPosition(entries, section, block.memory_viewer_position[v]);
        Add(entries, section, u"memory_viewer_last_address", block.memory_viewer_last_address[v],
            defaults.memory_viewer_last_address[v]);
        for (size_t a = 0; a < MemoryViewerAddressCount; ++a) {
            // An empty slot is saved as "-1" and a missing key loads the same, so address 0
            // remains a usable entry.
            Add(entries, section, FormatText("memory_viewer_address%d", static_cast<int>(a)),
                block.memory_viewer_address[v][a], defaults.memory_viewer_address[v][a]);
        }
    }
    // The entries point into block, not into this vector, so the list may be moved freely, while
    // block must stay at its address.
    return entries;
}

} // namespace vorlan::engine
