// The game files of the emulator session: the ROM load road, the recent-ROM list, the battery
// files and the reports to the user. The state files, SPC dumps and mapper plug-ins join here
// with their own steps (the slots below answer false until then).
#pragma once

#include "engine/files/rom_file.h"
#include "engine/game_files.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::core {
class Machine;
}

namespace vorlan::engine {

class GameFileSystem;
class SessionSink;
struct SettingsBlock;

// The engine texts of SessionSink::GetText this manager shows.
enum EngineText : std::int32_t {
    SavedToText = 8,         // "%s" the file written
    ArchiverMissingText = 9, // "%s" the archiver DLL
    NoImageText = 10,
    OpenFailedText = 11,
};

class GameFileManager final : public GameFiles {
public:
    // archives may be null: archives then fail as an archiver that did not load.
    GameFileManager(core::Machine& machine, SettingsBlock& settings, SessionSink* sink,
                    GameFileSystem& files, ArchiveSource* archives);
    // Writes the battery files once more.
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

private:
    enum class BatteryWrite { NotLoaded, Written, Failed };

    // format's "%s" places filled with args, at most 1024 characters, to the sink.
    void Log(std::u16string_view format, std::initializer_list<std::u16string_view> args = {});
    void ShowMessage(std::int32_t index, std::u16string_view argument = {});
    void ShowText(std::int32_t index, std::u16string_view argument = {});
    void LogLoadReport();

    BatteryWrite WriteBatteryFiles();
    // The save RAM file of recent entry 0, the ROM about to load.
    std::vector<std::uint8_t> LoadSramFile();
    // The current ROM (recent entry 0) and its folder (last_dir): the battery files are named
    // after them.
    std::u16string RomPath() const;
    std::u16string RomFolder() const;
    bool LoadRtcFile();
    bool SaveRtcFile();
    bool LoadBsxRom();
    bool SaveBsxBatteryFiles();
    // Writes the bytes, or logs why not; false when nothing was written.
    bool WriteBatteryFile(const std::vector<std::uint8_t>& bytes, const std::u16string& path);
    std::uint32_t CartridgeFlags();

    core::Machine& m_machine;
    SessionSink* m_sink;
    SettingsBlock& m_settings;
    GameFileSystem& m_files;
    ArchiveSource* m_archives;
    LoadError m_last_error;
};

} // namespace vorlan::engine
