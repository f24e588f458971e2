// Where a game's per-ROM files go: the folder each kind of file is saved in and the name built
// from the current ROM's file name. Every per-ROM name (battery, state, SPC dump) is built here
// so that none can climb out of the chosen folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlan::engine {

struct SettingsBlock;

// The kinds of per-ROM files; the kind chooses the folder and the battery extension.
enum SaveKind : std::int32_t {
    SaveRamKind = 0,
    StateKind = 1,
    SpcKind = 2,
    ClockKind = 3,
};

// A folder of the settings as a full path: a relative one joined to the program's folder, a
// backslash appended when it has more than one character and lacks one.
std::u16string ProgramRelativeFolder(const SettingsBlock& settings, const std::u16string& folder);

// The folder the settings choose for a kind, rom_folder standing for the ROM's own folder
// (last_dir): a relative folder joined to the program's folder, a backslash appended when the
// folder has more than one character and lacks one.
std::u16string SaveDirectory(const SettingsBlock& settings, std::u16string_view rom_folder,
                             std::int32_t kind);

// The file name of a ROM path with its extension replaced by extension (which may itself hold
// a dot, as "s10.svx"): the last component after '\', '/' or ':', trailing separators dropped.
// Empty when that component is empty, "." or "..", so that no file is written.
std::u16string PerRomFileName(std::u16string_view rom_path, std::u16string_view extension);

// SaveDirectory (kind) and the per-ROM name of rom_path; empty when the name is refused.
std::u16string SaveFilePath(const SettingsBlock& settings, std::u16string_view rom_path,
                            std::u16string_view rom_folder, std::u16string_view extension,
                            std::int32_t kind);

// 0 "srm", 1 "st0", 2 "spc", 3 "rtc", any other kind "srm".
std::u16string_view BatteryExtension(std::int32_t kind);

// The base unit's data file beside its ROM (save_rom_dir) or in save_dir, named after rom_name.
std::u16string BsxDataFilePath(const SettingsBlock& settings);

// The drive and folder of a path with its trailing backslash ("C:\roms\a.sfc" -> "C:\roms\").
std::u16string FolderOfPath(std::u16string_view path);

} // namespace vorlan::engine
