// The game files as the emulator session uses them: the ROM load, state slots, SPC dumps, the
// ROM's name and battery files. The game-file manager implements it; it is built with the
// machine, the settings and the sink, and reports its own failures through the sink.
#pragma once

#include <cstdint>
#include <string>

namespace vorlan::engine {

class GameFiles {
public:
    virtual ~GameFiles() = default;
    // Opens the file (or the archive's ROM), writes the previous game's battery files, loads
    // the cartridge into the machine and puts the file at the top of the recent list
    // (load_rom0, last_dir); false with the reason logged. A file that cannot be opened, or a
    // previous save that cannot be written, leaves the previous cartridge in the machine and
    // the list as it was; an image the machine refuses leaves no cartridge and the list as it
    // was.
    virtual bool LoadRom(const std::u16string& path) = 0;
    // Slot 0-99; history 1 names an entry of the rotating history instead.
    virtual bool SaveState(std::int32_t slot, std::int32_t history) = 0;
    virtual bool RestoreState(std::int32_t slot, std::int32_t history) = 0;
    // Writes the next free numbered SPC file.
    virtual bool DumpSpc() = 0;
    // The title from the cartridge header.
    virtual std::u16string RomName() = 0;
    // Kind 0 the save RAM, 1 the state file ("st0"), 2 the SPC dump.
    virtual std::u16string BatteryFilePath(std::int32_t kind) = 0;
    // Writes the loaded game's battery files; nothing when none is loaded. False when nothing
    // is loaded or a file could not be written (logged, and named to the user in one box).
    virtual bool SaveBatteryFiles() = 0;
};

} // namespace vorlan::engine
