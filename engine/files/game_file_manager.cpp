// The ROM load road, the recent list, the battery files, the state slots, SPC dumps, the mapper
// plug-in and the reports.
#include "engine/files/game_file_manager.h"

#include "core/cartridge/cartridge_image.h"
#include "core/machine/machine.h"
#include "engine/engine_interfaces.h"
#include "engine/files/engine_text.h"
#include "engine/files/game_file_system.h"
#include "engine/files/plugin_mapper.h"
#include "engine/files/save_paths.h"
#include "engine/files/spc_dump.h"
#include "engine/files/whole_file.h"
#include "engine/settings/settings_block.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vorlan::engine {
namespace {

constexpr std::uint32_t BsxFlags = 0x1C0;     // BSX-LO, BSX-HI, BSX-PACK
constexpr std::uint32_t ClockFlags = 0x20020; // S-RTC, SPC7110(RTC)
constexpr std::size_t LogChars = 1023;        // 1024 with the terminator
constexpr std::size_t EngineTextChars = 256;
constexpr std::size_t ReportChars = 1024;
constexpr std::uint32_t BsxHalfBytes = 16384;
constexpr std::uint32_t BsxDataBytes = 32768;
constexpr std::uint32_t RtcBlockBytes = 20;

std::u16string Text(const SettingsText& text) {
    return std::u16string(text);
}

// ASCII text (file extensions, numbers, the reasons of a refused state file) as wide text.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

std::u16string Number(std::int32_t value) {
    return Wide(std::to_string(value));
}

// Moves that are undone together: a move whose target exists first sets the target aside, so
// that undoing it gives every file back as it was. Commit drops what was set aside.
class FileMoves {
public:
    explicit FileMoves(GameFileSystem& files) : m_files(files) {}
    FileMoves(const FileMoves&) = delete;
    FileMoves& operator=(const FileMoves&) = delete;
    // Undoes whatever was not committed.
    ~FileMoves() { Undo(); }

    bool Move(const std::u16string& from, const std::u16string& to) {
        if (m_files.FileExists(to)) {
            const std::u16string aside = to + u".~old";
            m_files.RemoveFile(aside); // left by an earlier save that could not finish
            if (!m_files.MoveReplacing(to, aside))
                return false;
            m_done.push_back({to, aside});
            m_asides.push_back(aside);
        }
        if (!m_files.MoveNew(from, to))
            return false;
        m_done.push_back({from, to});
        return true;
    }
    void Undo() {
        for (auto move = m_done.rbegin(); move != m_done.rend(); ++move)
            m_files.MoveReplacing(move->to, move->from);
        m_done.clear();
        m_asides.clear();
    }
    void Commit() {
        for (const std::u16string& aside : m_asides)
            m_files.RemoveFile(aside);
        m_done.clear();
        m_asides.clear();
    }

private:
    struct Done {
        std::u16string from;
        std::u16string to;
    };
    GameFileSystem& m_files;
    std::vector<Done> m_done;
    std::vector<std::u16string> m_asides;
};

} // namespace

GameFileManager::GameFileManager(core::Machine& machine, SettingsBlock& settings, SessionSink* sink,
                                 GameFileSystem& files, ArchiveSource* archives,
                                 std::unique_ptr<PluginLibrary> plugin_library)
    : m_machine(machine), m_sink(sink), m_settings(settings), m_files(files), m_archives(archives),
      m_plugin_mapper(std::make_unique<PluginMapper>(&machine, std::move(plugin_library))),
      m_state_header(BuildStateFileHeader()) {}

GameFileManager::GameFileManager(core::Machine& machine, SettingsBlock& settings, SessionSink* sink,
                                 GameFileSystem& files, ArchiveSource* archives)
    : GameFileManager(machine, settings, sink, files, archives, nullptr) {}

GameFileManager::~GameFileManager() {
    WriteBatteryFiles();
    // The console must not keep a board whose code is about to be freed.
    if (m_plugin_loaded)
        EjectCartridge();
    m_plugin_mapper->Unload();
}

void GameFileManager::EjectCartridge() {
    m_machine.EjectCartridge();
    if (m_plugin_loaded) {
        m_plugin_loaded = false;
        m_plugin_mapper->Unload();
    }
}

bool GameFileManager::LoadRom(const std::u16string& path) {
    std::vector<std::uint8_t> rom;
    const ReadResult opened = OpenRomFile(m_files, m_archives, path, m_last_error, rom);
    if (opened != ReadResult::Read) {
        if (opened == ReadResult::TooLarge) {
            Log(u"-- Load error\n\"%s\" is larger than any ROM image (32 MB).\n\n", {path});
        } else if (m_last_error.code == LoadError::ArchiverMissing) {
            Log(u"-- Load error\n\"%s\" is not found.\nCould not extract this archive.\n\n",
                {m_last_error.detail});
            ShowMessage(ArchiverMissingText, m_last_error.detail);
        } else if (m_last_error.code == LoadError::PathNotAnsi) {
            Log(u"-- Load error\n\"%s\" cannot be named to the archiver.\n\n",
                {m_last_error.detail});
        } else if (m_last_error.code == LoadError::NoImage) {
            Log(u"-- Load error\nArchive does not contain valid image.\n\n");
            ShowMessage(NoImageText);
        }
        return false;
    }
    // The running game's save must not be lost to the new load: when it cannot be written,
    // the load stops and the running game stays (the files are logged and named in a box).
    if (WriteBatteryFiles() == BatteryWrite::Failed)
        return false;

    // The recent list and last_dir name the current game, and so every battery file: they
    // take the new ROM only once the machine has taken it.
    const std::u16string folder = FolderOfPath(path);
    const std::vector<std::uint8_t> sram = LoadSramFile(path, folder);
    const bool accepted = m_machine.LoadCartridge(rom.data(), static_cast<std::int32_t>(rom.size()),
                                                  sram.empty() ? nullptr : sram.data(),
                                                  static_cast<std::int32_t>(sram.size()));
    if (!accepted || !m_machine.IsCartridgeLoaded()) {
        // The refused image leaves the previous cartridge in the machine. Its files were
        // written above; it leaves too, so that nothing of it is written again on anyone's
        // behalf, and the program holds no ROM.
        EjectCartridge();
        Log(u"-- Load error\nInvalid image.\n\n");
        return false;
    }
    CopySettingsText(m_settings.last_dir, folder);
    AddRecentRom(path);
    LoadMapperPlugin();
    if (m_settings.reset_controller_type)
        m_settings.controller_type = 0;
    if (CartridgeFlags() & BsxFlags) {
        LoadBsxRom();
        m_machine.Reset(true);
    }
    LoadRtcFile();
    LogLoadReport();
    // The load stands whether or not the newest history state could be restored; a failure
    // is in the log.
    if (m_settings.save_state_restore_first)
        RestoreState(0, 1);
    return true;
}

std::u16string GameFileManager::StateFilePath(std::int32_t slot, bool history) {
    return SaveFilePath(m_settings, RomPath(), RomFolder(), Wide(StateFileExtension(slot, history)),
                        StateKind);
}

bool GameFileManager::SaveState(std::int32_t slot, std::int32_t history) {
    return WriteStateFile(slot, history != 0, SaveStateFile(m_machine, m_state_header));
}

void GameFileManager::SaveLastState() {
    const std::vector<std::uint8_t> file = SaveStateFile(m_machine, m_state_header);
    // The newest entry may hold this very state already: the machine has not run since it was
    // written, as when a save whose save RAM could not be written is tried again (the next
    // release, load or the exit). Written again, it would only push one of the user's older
    // states out of the history for a copy.
    const std::u16string newest = StateFilePath(0, true);
    std::vector<std::uint8_t> held;
    if (!newest.empty() &&
        ReadWholeFile(m_files, newest, file.size(), held) == ReadResult::Read && held == file)
        return;
    WriteStateFile(0, true, file);
}

bool GameFileManager::WriteStateFile(std::int32_t slot, bool history,
                                     const std::vector<std::uint8_t>& file) {
    const std::u16string path = StateFilePath(slot, history);
    if (path.empty()) {
        Log(u"No save file can be named after \"%s\"; nothing was written.\n", {RomPath()});
        return false;
    }
    // Both new files are written whole before the history moves, so that a full disk costs no
    // history entry; the moves are undone when any one of them fails.
    const std::u16string temporary = WriteTemporaryFile(m_files, file.data(), file.size(), path);
    if (temporary.empty()) {
        Log(u"Could not open state file. :%s\n", {path});
        return false;
    }
    std::vector<std::pair<std::u16string, std::u16string>> placing{{temporary, path}};
    if (!history && (m_settings.save_state_rotate || m_settings.save_state_save_last)) {
        const std::u16string last = StateFilePath(0, true);
        const std::u16string last_temporary =
            WriteTemporaryFile(m_files, file.data(), file.size(), last);
        if (last_temporary.empty()) {
            // The slot file is whole: it is kept, and the history stays as it was.
            Log(u"Could not open state file. :%s\n", {last});
            if (!m_files.MoveReplacing(temporary, path)) {
                m_files.RemoveFile(temporary);
                Log(u"Could not open state file. :%s\n", {path});
                return false;
            }
            Log(u"Saved state to slot %s.\n", {Number(slot)});
            return false;
        }
        placing.push_back({last_temporary, last});
    }
    if (!RotateAndPlace(placing)) {
        for (const auto& [from, to] : placing)
            m_files.RemoveFile(from);
        Log(u"Could not open state file. :%s\n", {path});
        return false;
    }
    Log(u"Saved state to slot %s.\n", {Number(slot)});
    return true;
}

bool GameFileManager::RotateAndPlace(
    const std::vector<std::pair<std::u16string, std::u16string>>& placing) {
    FileMoves moves(m_files);
    // The stored count may be any number below 1 (the settings cap it only from above): a
    // history that short keeps nothing but r00.
    const std::int32_t count = m_settings.save_state_rotate_num;
    const std::int32_t newest_kept = m_settings.save_state_rotate && count > 1 ? count - 1 : 0;
    for (std::int32_t i = newest_kept; i >= 1; --i) {
        const std::u16string from = StateFilePath(i - 1, true);
        if (m_files.FileExists(from) && !moves.Move(from, StateFilePath(i, true)))
            return false;
    }
    for (const auto& [from, to] : placing) {
        if (!moves.Move(from, to))
            return false;
    }
    moves.Commit();
    return true;
}

bool GameFileManager::RestoreState(std::int32_t slot, std::int32_t history) {
    const std::u16string path = StateFilePath(slot, history != 0);
    std::vector<std::uint8_t> file;
    const ReadResult read = path.empty() ? ReadResult::Missing
                                         : ReadWholeFile(m_files, path, StateFileLimitBytes, file);
    if (read != ReadResult::Read && read != ReadResult::TooLarge) {
        Log(u"VORLAN could not open state file. :%s\n", {path});
        return false;
    }
    StateFileCheck check;
    if (read == ReadResult::Read)
        check = LoadStateFile(m_machine, file);
    else
        check.reason = "larger than any state file";
    if (!check.accepted) {
        Log(u"VORLAN refused state file. :%s (%s)\n", {path, Wide(check.reason)});
        return false;
    }
    if (check.version != StateVersion22) {
        char version[16];
        std::snprintf(version, sizeof version, "%x.%x", check.version >> 12,
                      (check.version >> 8) & 0xF);
        Log(u"Restored state from slot %s. (ver %s)\n", {Number(slot), Wide(version)});
    } else {
        Log(u"Restored state from slot %s\n", {Number(slot)});
    }
    return true;
}

bool GameFileManager::DumpSpc() {
    std::vector<std::uint8_t> dump;
    if (!MakeSpcDump(m_machine, dump)) {
        Log(u"Could not make the SPC dump of \"%s\".\n", {RomPath()});
        return false;
    }
    const auto path_of = [this](std::int32_t number) {
        return SaveFilePath(m_settings, RomPath(), RomFolder(), Wide(SpcDumpExtension(number)),
                            SpcKind);
    };
    if (path_of(0).empty()) {
        Log(u"No save file can be named after \"%s\"; nothing was written.\n", {RomPath()});
        return false;
    }
    const auto is_taken = [&](std::int32_t number) { return m_files.FileExists(path_of(number)); };
    std::int32_t number = FirstFreeSpcNumber(is_taken);
    if (number < 0) {
        Log(u"too many SPC files.\n");
        return false;
    }
    const std::u16string temporary =
        WriteTemporaryFile(m_files, dump.data(), dump.size(), path_of(number));
    if (temporary.empty()) {
        Log(u"Could not open %s\n", {path_of(number)});
        return false;
    }
    // The rename never replaces: a dump that took the number meanwhile stays, and this one
    // moves on to the next free number.
    while (number >= 0 && !m_files.MoveNew(temporary, path_of(number))) {
        if (!m_files.FileExists(path_of(number))) {
            m_files.RemoveFile(temporary);
            Log(u"Could not open %s\n", {path_of(number)});
            return false;
        }
        number = FirstFreeSpcNumber(is_taken, number + 1);
    }
    if (number < 0) {
        m_files.RemoveFile(temporary);
        Log(u"too many SPC files.\n");
        return false;
    }
    ShowText(SavedToText, PerRomFileName(RomPath(), Wide(SpcDumpExtension(number))));
    return true;
}

bool GameFileManager::LoadMapperPlugin() {
    if (m_plugin_loaded) {
        m_plugin_loaded = false;
        m_plugin_mapper->Unload();
    }
    const std::u16string folder =
        ProgramRelativeFolder(m_settings, Text(m_settings.plugin_mapper_dir));
    std::vector<std::u16string> paths;
    for (const std::u16string& name : m_files.ListFiles(folder + u"*.dll"))
        paths.push_back(folder + name);
    m_plugin_loaded = OfferMapperPlugins(m_machine, *m_plugin_mapper, paths);
    return m_plugin_loaded;
}

std::u16string GameFileManager::RomName() {
    const core::CartridgeImage* cartridge = m_machine.Cartridge();
    if (cartridge == nullptr)
        return u"";
    const char* title = reinterpret_cast<const char*>(cartridge->Title());
    return m_files.FromAnsi(std::string(title, strnlen(title, 21)));
}

std::u16string GameFileManager::BatteryFilePath(std::int32_t kind) {
    return SaveFilePath(m_settings, RomPath(), RomFolder(), BatteryExtension(kind), kind);
}

std::u16string GameFileManager::RomPath() const {
    return Text(m_settings.load_rom[0]);
}

std::u16string GameFileManager::RomFolder() const {
    return Text(m_settings.last_dir);
}

bool GameFileManager::SaveBatteryFiles() {
    return WriteBatteryFiles() == BatteryWrite::Written;
}

void GameFileManager::AddRecentRom(const std::u16string& path) {
    const std::int32_t last =
        std::min<std::int32_t>(m_settings.load_history_num, RecentRomCount) - 1;
    std::int32_t hole = last;
    for (std::int32_t i = last; i >= 0; --i) {
        if (path == m_settings.load_rom[i]) {
            hole = i;
            break;
        }
    }
    for (std::int32_t i = hole; i > 0; --i)
        std::memcpy(m_settings.load_rom[i], m_settings.load_rom[i - 1], sizeof(SettingsText));
    CopySettingsText(m_settings.load_rom[0], path);
}

std::u16string GameFileManager::FormatEngineText(std::int32_t index, std::u16string_view argument) {
    if (m_sink == nullptr)
        return u"";
    char16_t buffer[EngineTextChars] = {};
    m_sink->GetText(index, buffer, static_cast<std::int32_t>(EngineTextChars));
    buffer[EngineTextChars - 1] = 0;
    // Texts 8 and 9 are used with one name; 10 and 11 with none.
    const bool takes_name = index == SavedToText || index == ArchiverMissingText;
    return takes_name ? FillText(buffer, {argument}, EngineTextChars - 1)
                      : FillText(buffer, {}, EngineTextChars - 1);
}

void GameFileManager::Log(std::u16string_view format,
                          std::initializer_list<std::u16string_view> args) {
    if (m_sink == nullptr)
        return;
    const std::u16string line = FillText(format, args, LogChars);
    m_sink->Log(line.c_str());
}

void GameFileManager::ShowMessage(std::int32_t index, std::u16string_view argument) {
    if (m_sink != nullptr)
        m_sink->ShowMessage(FormatEngineText(index, argument).c_str());
}

void GameFileManager::ShowText(std::int32_t index, std::u16string_view argument) {
    if (m_sink != nullptr)
        m_sink->ShowText(FormatEngineText(index, argument).c_str());
}

void GameFileManager::LogLoadReport() {
    const core::CartridgeImage* cartridge = m_machine.Cartridge();
    if (cartridge == nullptr)
        return;
    const char* title = reinterpret_cast<const char*>(cartridge->Title());
    const std::string name(title, strnlen(title, 21));
    const core::CartridgeInfo& info = cartridge->Info();
    // The header declares 2^code KB. The record's megabit figure shifts by code - 7 modulo 32,
    // which turns an image under 1 Mbit (code 5 is 32 KB) into 2^30 Mbit and 0 KB here; the line
    // says what the header declares, and 0 for a code no image can have.
    const std::uint32_t size_code = cartridge->RomSizeCode();
    const int rom_kilobytes = size_code <= 21 ? 1 << size_code : 0;
    char report[ReportChars];
    std::snprintf(report, sizeof(report),
                  "-- Load ROM Image\nName \t:  \"%s\"\nCountry \t:  %s\nLicence \t:  %s\nROM "
                  "Size \t:  %d Mbit (%d KB)\nSRAM Size \t:  %d KB\nMode/Type \t:  "
                  "$%02x/$%02x\nMemory Map \t:  %s\nCheck Sum \t:  $%04X (%s)\nImage Format "
                  "\t:  %s\n\n",
                  name.c_str(), cartridge->CountryText(), cartridge->MakerText(),
                  rom_kilobytes / 128, rom_kilobytes,
                  static_cast<int>(cartridge->SramKilobits() / 8),
                  static_cast<unsigned>(cartridge->MapMode()),
                  static_cast<unsigned>(cartridge->CartridgeType()), info.memory_map,
                  static_cast<unsigned>(cartridge->HeaderChecksum()),
                  cartridge->IsChecksumOk() ? "OK" : "BAD",
                  cartridge->IsInterleaved() ? "Interleaved" : "Normal");
    Log(u"%s", {m_files.FromAnsi(report)});
    if (m_plugin_loaded)
        Log(u"%s", {m_files.FromAnsi(MapperPluginReport(*m_plugin_mapper))});
}

GameFileManager::BatteryWrite GameFileManager::WriteBatteryFiles() {
    if (!m_machine.IsCartridgeLoaded())
        return BatteryWrite::NotLoaded;
    Unwritten unwritten;
    // A failed base-unit save is not followed by the plain write: that would put the unmerged
    // save RAM into the game's file, and the base unit's half would be lost at the next load.
    const BsxWrite bsx =
        CartridgeFlags() & BsxFlags ? SaveBsxBatteryFiles(unwritten) : BsxWrite::NotBaseUnitSave;
    SaveRtcFile(unwritten);
    // The game's last state, as the newest history entry; its failure is in the log.
    if (m_settings.save_state_save_last)
        SaveLastState();
    const std::uint32_t size = m_machine.Cartridge()->SramSize();
    if (bsx == BsxWrite::NotBaseUnitSave && size != 0) {
        std::vector<std::uint8_t> sram(size);
        m_machine.CopySram(sram.data(), size);
        WriteBatteryFile(sram, BatteryFilePath(SaveRamKind), unwritten);
    }
    if (unwritten.empty())
        return BatteryWrite::Written;
    // One box for the whole save, naming every file that was not written.
    std::u16string text = FormatEngineText(OpenFailedText);
    for (const std::u16string& path : unwritten)
        text += u"\n" + path;
    if (m_sink != nullptr)
        m_sink->ShowMessage(text.c_str());
    return BatteryWrite::Failed;
}

bool GameFileManager::WriteBatteryFile(const std::vector<std::uint8_t>& bytes,
                                       const std::u16string& path, Unwritten& unwritten) {
    if (path.empty()) {
        Log(u"No save file can be named after \"%s\"; nothing was written.\n", {RomPath()});
        unwritten.push_back(RomPath());
        return false;
    }
    if (!WriteWholeFile(m_files, bytes.data(), bytes.size(), path)) {
        Log(u"Could not open %s\n", {path});
        unwritten.push_back(path);
        return false;
    }
    return true;
}

std::vector<std::uint8_t> GameFileManager::LoadSramFile(const std::u16string& rom_path,
                                                        const std::u16string& rom_folder) {
    std::vector<std::uint8_t> bytes;
    const std::u16string path =
        SaveFilePath(m_settings, rom_path, rom_folder, BatteryExtension(SaveRamKind), SaveRamKind);
    if (!path.empty())
        ReadFileStart(m_files, path, SramFileLimitBytes, bytes);
    return bytes;
}

bool GameFileManager::LoadRtcFile() {
    if (!(CartridgeFlags() & ClockFlags))
        return false;
    std::vector<std::uint8_t> bytes;
    const std::u16string path = BatteryFilePath(ClockKind);
    if (path.empty() || !ReadFileStart(m_files, path, RtcFileLimitBytes, bytes) ||
        bytes.size() < RtcBlockBytes)
        return false;
    m_machine.Cartridge()->SetRtcBlock(bytes.data(), RtcBlockBytes);
    m_machine.Reset(true);
    return true;
}

void GameFileManager::SaveRtcFile(Unwritten& unwritten) {
    if (!(CartridgeFlags() & ClockFlags))
        return;
    const std::uint8_t* block = m_machine.Cartridge()->RtcBlock();
    WriteBatteryFile(std::vector<std::uint8_t>(block, block + RtcBlockBytes),
                     BatteryFilePath(ClockKind), unwritten);
}

// The base unit's half of a memory-pack game's save RAM lives in a file of its own when the
// user asks for it to be saved separately ("save_bs_data_separately", the box's label).
bool GameFileManager::LoadBsxRom() {
    if (!m_settings.use_bsrom)
        return false;
    std::vector<std::uint8_t> base;
    LoadError error;
    if (OpenRomFile(m_files, m_archives, Text(m_settings.rom_name), error, base) !=
        ReadResult::Read)
        return false;
    std::vector<std::uint8_t> data;
    if (m_settings.save_bs_data_separately) {
        const std::u16string path = BsxDataFilePath(m_settings);
        if (!path.empty())
            ReadFileStart(m_files, path, BsxDataBytes, data);
    }
    return m_machine.LoadPack(base.data(), static_cast<std::int32_t>(base.size()),
                              data.empty() ? nullptr : data.data(),
                              static_cast<std::int32_t>(data.size()));
}

GameFileManager::BsxWrite GameFileManager::SaveBsxBatteryFiles(Unwritten& unwritten) {
    // Without a base-unit ROM named there is no base unit, and no file of its own.
    if (!(CartridgeFlags() & BsxFlags) || !m_settings.use_bsrom ||
        !m_settings.save_bs_data_separately || BsxDataFilePath(m_settings).empty())
        return BsxWrite::NotBaseUnitSave;
    const std::uint32_t size = m_machine.Cartridge()->SramSize();
    // Each file keeps, from what it held, the half that belongs to the other: the base unit's
    // part (bytes 0-16383) changes only in the data file, the game's part only in its own.
    std::vector<std::uint8_t> copy(size);
    m_machine.CopySram(copy.data(), size);
    const std::u16string game_path = BatteryFilePath(SaveRamKind);
    std::vector<std::uint8_t> old;
    if (size >= BsxHalfBytes && !game_path.empty() &&
        ReadFileStart(m_files, game_path, BsxHalfBytes, old) && old.size() >= BsxHalfBytes)
        std::copy(old.begin(), old.begin() + BsxHalfBytes, copy.begin());
    if (!WriteBatteryFile(copy, game_path, unwritten))
        return BsxWrite::Failed;

    m_machine.CopySram(copy.data(), size);
    const std::u16string data_path = BsxDataFilePath(m_settings);
    if (size >= BsxDataBytes && !data_path.empty() &&
        ReadFileStart(m_files, data_path, BsxDataBytes, old) && old.size() >= BsxDataBytes)
        std::copy(old.begin() + BsxHalfBytes, old.begin() + BsxDataBytes,
                  copy.begin() + BsxHalfBytes);
    return WriteBatteryFile(copy, data_path, unwritten) ? BsxWrite::Written : BsxWrite::Failed;
}

std::uint32_t GameFileManager::CartridgeFlags() {
    const core::CartridgeImage* cartridge = m_machine.Cartridge();
    return cartridge != nullptr && m_machine.IsCartridgeLoaded() ? cartridge->Flags() : 0;
}

} // namespace vorlan::engine
