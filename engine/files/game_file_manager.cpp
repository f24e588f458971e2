// The ROM load road, the recent list, the battery files and the reports.
#include "engine/files/game_file_manager.h"

#include "core/cartridge/cartridge_image.h"
#include "core/machine/machine.h"
#include "engine/engine_interfaces.h"
#include "engine/files/engine_text.h"
#include "engine/files/game_file_system.h"
#include "engine/files/save_paths.h"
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

} // namespace

GameFileManager::GameFileManager(core::Machine& machine, SettingsBlock& settings, SessionSink* sink,
                                 GameFileSystem& files, ArchiveSource* archives)
    : m_machine(machine), m_sink(sink), m_settings(settings), m_files(files), m_archives(archives) {
}

GameFileManager::~GameFileManager() {
    WriteBatteryFiles();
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
    // the load stops and the running game stays (the failure is logged and shown).
    if (WriteBatteryFiles() == BatteryWrite::Failed)
        return false;

    CopySettingsText(m_settings.last_dir, FolderOfPath(path));
    AddRecentRom(path);
    const std::vector<std::uint8_t> sram = LoadSramFile();
    const bool accepted = m_machine.LoadCartridge(rom.data(), static_cast<std::int32_t>(rom.size()),
                                                  sram.empty() ? nullptr : sram.data(),
                                                  static_cast<std::int32_t>(sram.size()));
    if (!accepted || !m_machine.IsCartridgeLoaded()) {
        Log(u"-- Load error\nInvalid image.\n\n");
        return false;
    }
    // Mapper plug-ins are offered the cartridge here (state-files issue).
    if (m_settings.reset_controller_type)
        m_settings.controller_type = 0;
    if (CartridgeFlags() & BsxFlags) {
        LoadBsxRom();
        m_machine.Reset(true);
    }
    LoadRtcFile();
    LogLoadReport();
    // The newest history state is restored here when save_state_restore_first is set
    // (state-files issue).
    return true;
}

bool GameFileManager::SaveState(std::int32_t, std::int32_t) {
    return false;
}
bool GameFileManager::RestoreState(std::int32_t, std::int32_t) {
    return false;
}
bool GameFileManager::DumpSpc() {
    return false;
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
}

GameFileManager::BatteryWrite GameFileManager::WriteBatteryFiles() {
    if (!m_machine.IsCartridgeLoaded())
        return BatteryWrite::NotLoaded;
    bool sram_written = false;
    if (CartridgeFlags() & BsxFlags)
        sram_written = SaveBsxBatteryFiles();
    SaveRtcFile();
    // The last state is saved here when save_state_save_last is set (state-files issue).
    if (sram_written)
        return BatteryWrite::Written;
    const std::uint32_t size = m_machine.Cartridge()->SramSize();
    if (size == 0)
        return BatteryWrite::Written;
    std::vector<std::uint8_t> sram(size);
    m_machine.CopySram(sram.data(), size);
    if (!WriteBatteryFile(sram, BatteryFilePath(SaveRamKind))) {
        ShowMessage(OpenFailedText);
        return BatteryWrite::Failed;
    }
    return BatteryWrite::Written;
}

bool GameFileManager::WriteBatteryFile(const std::vector<std::uint8_t>& bytes,
                                       const std::u16string& path) {
    if (path.empty()) {
        Log(u"No save file can be named after \"%s\"; nothing was written.\n", {RomPath()});
        return false;
    }
    if (!WriteWholeFile(m_files, bytes.data(), bytes.size(), path)) {
        Log(u"Could not open %s\n", {path});
        return false;
    }
    return true;
}

std::vector<std::uint8_t> GameFileManager::LoadSramFile() {
    std::vector<std::uint8_t> bytes;
    const std::u16string path = BatteryFilePath(SaveRamKind);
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

bool GameFileManager::SaveRtcFile() {
    if (!(CartridgeFlags() & ClockFlags))
        return false;
    const std::uint8_t* block = m_machine.Cartridge()->RtcBlock();
    return WriteBatteryFile(std::vector<std::uint8_t>(block, block + RtcBlockBytes),
                            BatteryFilePath(ClockKind));
}

bool GameFileManager::LoadBsxRom() {
    if (!m_settings.use_bsrom)
        return false;
    std::vector<std::uint8_t> base;
    LoadError error;
    if (OpenRomFile(m_files, m_archives, Text(m_settings.rom_name), error, base) !=
        ReadResult::Read)
        return false;
    std::vector<std::uint8_t> data;
    if (!m_settings.save_bs_data_separately) {
        const std::u16string path = BsxDataFilePath(m_settings);
        if (!path.empty())
            ReadFileStart(m_files, path, BsxDataBytes, data);
    }
    return m_machine.LoadPack(base.data(), static_cast<std::int32_t>(base.size()),
                              data.empty() ? nullptr : data.data(),
                              static_cast<std::int32_t>(data.size()));
}

bool GameFileManager::SaveBsxBatteryFiles() {
    if (!(CartridgeFlags() & BsxFlags) || !m_settings.use_bsrom ||
        m_settings.save_bs_data_separately)
        return false;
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
    if (!WriteBatteryFile(copy, game_path))
        return false;

    m_machine.CopySram(copy.data(), size);
    const std::u16string data_path = BsxDataFilePath(m_settings);
    if (size >= BsxDataBytes && !data_path.empty() &&
        ReadFileStart(m_files, data_path, BsxDataBytes, old) && old.size() >= BsxDataBytes)
        std::copy(old.begin() + BsxHalfBytes, old.begin() + BsxDataBytes,
                  copy.begin() + BsxHalfBytes);
    return WriteBatteryFile(copy, data_path);
}

std::uint32_t GameFileManager::CartridgeFlags() {
    const core::CartridgeImage* cartridge = m_machine.Cartridge();
    return cartridge != nullptr && m_machine.IsCartridgeLoaded() ? cartridge->Flags() : 0;
}

} // namespace vorlan::engine
