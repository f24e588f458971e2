// Save folders and per-ROM file names.
#include "engine/files/save_paths.h"

#include "engine/settings/settings_block.h"
#include "shell/path_utils.h"

namespace vorlan::engine {
namespace {

std::u16string Text(const SettingsText& text) {
    return std::u16string(text);
}

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/' || c == u':';
}

} // namespace

std::u16string ProgramRelativeFolder(const SettingsBlock& settings, const std::u16string& folder) {
    std::u16string result = shell::MakeAbsolutePath(folder, Text(settings.program_folder));
    // "C:\saves" becomes "C:\saves\", while an empty or one-character result is left as it is.
    // Only a backslash counts as present, so a folder ending in '/' gains one as well.
    if (result.size() > 1 && result.back() != u'\\')
        result.push_back(u'\\');
    return result;
}

std::u16string SaveDirectory(const SettingsBlock& settings, std::u16string_view rom_folder,
                             std::int32_t kind) {
    bool beside_rom = false;
    const SettingsText* folder = nullptr;
    // The common setting wins over the kind: with it on, one folder and one beside-the-ROM switch
    // serve all kinds and the per-kind settings are not read.
    if (settings.save_common_dir != 0) {
        beside_rom = settings.save_rom_dir != 0;
        folder = &settings.save_dir;
    } else if (kind == StateKind) {
        beside_rom = settings.save_state_to_rom_dir != 0;
        folder = &settings.save_state_dir;
    } else if (kind == SpcKind) {
        beside_rom = settings.save_spc_to_rom_dir != 0;
        folder = &settings.save_spc_dir;
    } else {
        // Battery RAM, clock files and any unknown kind share this branch, so a cartridge's srm
        // and rtc files land in the same folder.
        beside_rom = settings.save_sram_to_rom_dir != 0;
        folder = &settings.save_sram_dir;
    }
    // The ROM's folder takes the same route as a configured one, which also supplies the trailing
    // backslash that SaveFilePath needs to append the name directly.
    return ProgramRelativeFolder(settings, beside_rom ? std::u16string(rom_folder) : Text(*folder));
}

std::u16string PerRomFileName(std::u16string_view rom_path, std::u16string_view extension) {
    std::u16string name(rom_path);
    shell::StripPath(name);
    // Separators still at the end would otherwise stay inside the file name; a name left as
    // "roms\" is cut to "roms", and one made only of separators becomes empty and is refused
    // below.
    while (!name.empty() && IsSeparator(name.back()))
        name.pop_back();
    // This test has to come before the extension is replaced: ".." would otherwise turn into
    // "..srm" and no longer be recognised.
    if (name.empty() || name == u"." || name == u"..")
        return u"";
    // Only the part after the last dot is replaced and the dot itself is kept: with "srm",
    // "game.v1.sfc" gives "game.v1.srm" and "game" gives "game.srm".
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos)
        name.push_back(u'.');
    else
        name.resize(dot + 1);
    name.append(extension);
    return name;
}

std::u16string SaveFilePath(const SettingsBlock& settings, std::u16string_view rom_path,
                            std::u16string_view rom_folder, std::u16string_view extension,
                            std::int32_t kind) {
    const std::u16string name = PerRomFileName(rom_path, extension);
    // Without this return the caller would get the bare folder as if it were a file path.
    if (name.empty())
        return u"";
    return SaveDirectory(settings, rom_folder, kind) + name;
}

std::u16string_view BatteryExtension(std::int32_t kind) {
    switch (kind) {
    case StateKind: return u"st0";
    case SpcKind: return u"spc";
    case ClockKind: return u"rtc";
    default: return u"srm";
    }
}

std::u16string BsxDataFilePath(const SettingsBlock& settings) {
    const std::u16string rom = Text(settings.rom_name);
    const std::u16string name = PerRomFileName(rom, u"srm");
    if (name.empty())
        return u"";
    // Only save_rom_dir and save_dir decide here; save_common_dir and the per-kind folders are not
    // consulted.
    const std::u16string folder = settings.save_rom_dir != 0
                                      ? ProgramRelativeFolder(settings, FolderOfPath(rom))
                                      : ProgramRelativeFolder(settings, Text(settings.save_dir));
    return folder + name;
}

std::u16string FolderOfPath(std::u16string_view path) {
    std::u16string folder(path);
    shell::RemoveFileSpec(folder);
    // An empty folder stays empty, so a bare file name does not come to point at the root of the
    // drive.
    if (!folder.empty() && folder.back() != u'\\')
        folder.push_back(u'\\');
    return folder;
}

} // namespace vorlan::engine
