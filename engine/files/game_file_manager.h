// The game files of the emulator session: the ROM load road, the recent-ROM list, the battery
// files, the state slots and their history, SPC dumps, the mapper plug-in of the cartridge and
// the reports to the user.
#pragma once

#include "engine/files/rom_file.h"
#include "engine/files/state_file.h"
#include "engine/game_files.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::core {
class Machine;
}

namespace vorlan::engine {

class GameFileSystem;
class PluginLibrary;
class PluginMapper;
class SessionSink;
struct SettingsBlock;

// The engine texts of SessionSink::GetText this manager shows.
enum EngineText : std::int32_t {
    SavedToText = 8,         // "%s" the file written
    ArchiverMissingText = 9, // "%s" the archiver DLL
    NoImageText = 10,
    OpenFailedText = 11, // also heads the box that names the saves not written
};

class GameFileManager final : public GameFiles {
public:
    // archives may be null: archives then fail as an archiver that did not load.
    // plugin_library opens the mapper plug-ins; without one no plug-in is ever offered a
    // cartridge.
    GameFileManager(core::Machine& machine, SettingsBlock& settings, SessionSink* sink,
                    GameFileSystem& files, ArchiveSource* archives,
                    std::unique_ptr<PluginLibrary> plugin_library);
    GameFileManager(core::Machine& machine, SettingsBlock& settings, SessionSink* sink,
                    GameFileSystem& files, ArchiveSource* archives);
    // Writes the battery files once more, then unloads the mapper plug-in.
    ~GameFileManager() override;

    bool LoadRom(const std::u16string& path) override;
    bool SaveState(std::int32_t slot, std::int32_t history) override;
    bool RestoreState(std::int32_t slot, std::int32_t history) override;
    bool DumpSpc() override;
    std::u16string RomName() override;
    std::u16string BatteryFilePath(std::int32_t kind) override;
    bool SaveBatteryFiles() override;

    // The recent list load_rom0-29: the path moves (or comes) to the front.
    void AddRecentRom(const std::u16string& path);
    // The text FormatEngineText gives: the sink's text for the index with its "%s" filled.
    std::u16string FormatEngineText(std::int32_t index, std::u16string_view argument = {});
    const LoadError& LastError() const { return m_last_error; }
    // Offers the cartridge to the "*.dll" files of plugin_mapper_dir in listing order; true
    // when one was installed as the console's board.
    bool LoadMapperPlugin();
    bool IsMapperPluginLoaded() const { return m_plugin_loaded; }

private:
    enum class BatteryWrite { NotLoaded, Written, Failed };
    // A memory-pack game's save: not one played with the base unit (the plain write follows),
    // or both files written, or one of them not.
    enum class BsxWrite { NotBaseUnitSave, Written, Failed };
    using Unwritten = std::vector<std::u16string>;

    // format's "%s" places filled with args, at most 1024 characters, to the sink.
    void Log(std::u16string_view format, std::initializer_list<std::u16string_view> args = {});
    void ShowMessage(std::int32_t index, std::u16string_view argument = {});
    void ShowText(std::int32_t index, std::u16string_view argument = {});
    void LogLoadReport();

    // Every battery file of the loaded game; the files that could not be written are logged
    // and named to the user in one box.
    BatteryWrite WriteBatteryFiles();
    // The save RAM file of a ROM about to load, from its folder.
    std::vector<std::uint8_t> LoadSramFile(const std::u16string& rom_path,
                                           const std::u16string& rom_folder);
    // Takes the cartridge out of the machine, with its mapper plug-in.
    void EjectCartridge();
    // The current ROM (recent entry 0) and its folder (last_dir): the battery files are named
    // after them.
    std::u16string RomPath() const;
    std::u16string RomFolder() const;
    bool LoadRtcFile();
    void SaveRtcFile(Unwritten& unwritten);
    bool LoadBsxRom();
    BsxWrite SaveBsxBatteryFiles(Unwritten& unwritten);
    // Writes the bytes, or logs why not and adds the file (the ROM's path when no name could
    // be built) to unwritten; false when nothing was written.
    bool WriteBatteryFile(const std::vector<std::uint8_t>& bytes, const std::u16string& path,
                          Unwritten& unwritten);
    std::uint32_t CartridgeFlags();
    // The game's last state as the newest history entry, unless that entry holds it already;
    // a failure is in the log.
    void SaveLastState();
    // A slot file or history entry of these bytes, and the history moves of a save.
    bool WriteStateFile(std::int32_t slot, bool history, const std::vector<std::uint8_t>& file);
    // The path of a slot file or history entry; empty when no name can be built.
    std::u16string StateFilePath(std::int32_t slot, bool history);
    // The history moves of a save (r(n-1) to r(n) and down), undone when any one fails, and
    // the new files moved into place; false when the history is left as it was.
    bool RotateAndPlace(const std::vector<std::pair<std::u16string, std::u16string>>& placing);

    core::Machine& m_machine;
    SessionSink* m_sink;
    SettingsBlock& m_settings;
    GameFileSystem& m_files;
    ArchiveSource* m_archives;
    LoadError m_last_error;
    std::unique_ptr<PluginMapper> m_plugin_mapper;
    bool m_plugin_loaded = false;
    StateFileHeader m_state_header;
};

} // namespace vorlan::engine
