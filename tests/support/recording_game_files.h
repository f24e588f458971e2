// Game files for the engine's tests: each call is recorded, and a load puts a synthetic ROM
// into the machine and updates the recent list and last folder as the real manager does.
#pragma once

#include "core/machine/machine.h"
#include "engine/game_files.h"
#include "engine/settings/settings_block.h"
#include "tests/support/call_log.h"
#include "tests/support/synthetic_rom.h"

#include <string>
#include <vector>

namespace vorlan::tests {

class RecordingGameFiles final : public engine::GameFiles {
public:
    // A path of this name fails to load, as a missing file would: the machine keeps what it
    // holds.
    static constexpr char16_t MissingPath[] = u"C:\\roms\\missing.sfc";
    // An image of this name is refused, and the previous cartridge leaves the machine with it,
    // as the game-file manager's load of an image the machine refuses does.
    static constexpr char16_t RefusedPath[] = u"C:\\roms\\refused.sfc";

    RecordingGameFiles(core::Machine& machine, engine::SettingsBlock& settings, CallLog& log)
        : m_machine(machine), m_settings(settings), m_log(log), m_rom(MakeRom({})) {}
    ~RecordingGameFiles() override { m_log.Add("files.destroyed"); }

    bool LoadRom(const std::u16string& path) override {
        m_log.Add("files.LoadRom " + Narrow(path));
        if (path == MissingPath)
            return false;
        if (path == RefusedPath) {
            m_machine.EjectCartridge();
            m_loaded = false;
            return false;
        }
        if (!m_machine.LoadCartridge(m_rom.data(), static_cast<int32_t>(m_rom.size()), nullptr,
                                     0))
            return false; // the machine resets the loaded cartridge itself
        engine::CopySettingsText(m_settings.load_rom[0], path);
        const size_t slash = path.find_last_of(u'\\');
        engine::CopySettingsText(m_settings.last_dir,
                                 slash == std::u16string::npos ? path : path.substr(0, slash + 1));
        m_loaded = true;
        return true;
    }
    bool SaveState(int32_t slot, int32_t history) override {
        m_log.Add("files.SaveState " + std::to_string(slot) + " " + std::to_string(history));
        return m_loaded;
    }
    bool RestoreState(int32_t slot, int32_t history) override {
        m_log.Add("files.RestoreState " + std::to_string(slot) + " " + std::to_string(history));
        return m_loaded;
    }
    bool DumpSpc() override {
        m_log.Add("files.DumpSpc");
        return m_loaded;
    }
    std::u16string RomName() override {
        m_log.Add("files.RomName");
        return m_loaded ? u"VORLAN TEST" : u"";
    }
    std::u16string BatteryFilePath(int32_t kind) override {
        m_log.Add("files.BatteryFilePath " + std::to_string(kind));
        return u"C:\\save\\game." + std::u16string(kind == 1 ? u"st0" : u"srm");
    }
    bool SaveBatteryFiles() override {
        m_log.Add("files.SaveBatteryFiles");
        return m_loaded && save_succeeds;
    }

    const std::vector<uint8_t>& Rom() const { return m_rom; }
    bool save_succeeds = true;

    static std::string Narrow(const std::u16string& text) {
        std::string narrow;
        for (char16_t c : text)
            narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        return narrow;
    }

private:
    core::Machine& m_machine;
    engine::SettingsBlock& m_settings;
    CallLog& m_log;
    std::vector<uint8_t> m_rom;
    bool m_loaded = false;
};

} // namespace vorlan::tests
