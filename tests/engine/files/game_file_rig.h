// The game-file manager of the tests over a real machine and the native file system: a sink
// that records what the manager reports, fake archives and a machine that counts hard resets.
#pragma once

#include "core/machine/machine.h"
#include "engine/engine_interfaces.h"
#include "engine/files/game_file_manager.h"
#include "engine/files/plugin_mapper.h"
#include "engine/settings/settings_block.h"
#include "tests/support/native_game_file_system.h"
#include "tests/support/quiet_host.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// In a namespace of its own: the test files that use it have rigs of other names beside it.
namespace vorlan::engine::game_file_test {

class RecordingSink final : public SessionSink {
public:
    void Log(const char16_t* line) override { logs.push_back(line); }
    void RunShortcut(std::int32_t) override {}
    void GetText(std::int32_t index, char16_t* buffer, std::int32_t size_chars) override {
        if (index < 0 || index >= 12 || texts[index].empty())
            return;
        const std::u16string& text = texts[index];
        const std::size_t length = std::min<std::size_t>(text.size(), size_chars - 1);
        text.copy(buffer, length);
        buffer[length] = 0;
    }
    void ShowText(const char16_t* text) override { shown.push_back(text); }
    void ShowMessage(const char16_t* text) override { messages.push_back(text); }

    std::u16string texts[12] = {
        {}, {}, {}, {}, {}, {}, {}, {}, u"saved %s", u"'%s' missing", u"no image", u"open failed"};
    std::vector<std::u16string> logs;
    std::vector<std::u16string> messages;
    std::vector<std::u16string> shown;
};

class FakeArchives final : public ArchiveSource {
public:
    ReadResult Extract(const std::u16string&, LoadError& error,
                       std::vector<std::uint8_t>&) override {
        error = result;
        return ReadResult::Missing;
    }
    LoadError result;
};

class CountingMachine final : public core::Machine {
public:
    using Machine::Machine;
    void Reset(bool hard) override {
        hard_resets += hard ? 1 : 0;
        Machine::Reset(hard);
    }
    int hard_resets = 0;
};

inline std::string Bytes(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct Rig {
    Rig() : settings(std::make_unique<SettingsBlock>()) {
        ApplyDefaults(*settings, u"C:\\vorlan\\");
        files.PutFile(u"C:\\vorlan\\save\\.keep", "");
        Open();
    }
    void Open() {
        manager.reset();
        manager = std::make_unique<GameFileManager>(machine, *settings, &sink, files, &archives,
                                                    std::move(plugin_library));
    }
    void Put(const std::u16string& path, const std::vector<std::uint8_t>& bytes) {
        files.PutFile(path, Bytes(bytes));
    }
    std::u16string Recent(int i) const { return settings->load_rom[i]; }

    tests::QuietHost host;
    CountingMachine machine{&host};
    std::unique_ptr<SettingsBlock> settings;
    RecordingSink sink;
    tests::NativeGameFileSystem files;
    FakeArchives archives;
    // Handed to the next manager Open builds.
    std::unique_ptr<PluginLibrary> plugin_library;
    std::unique_ptr<GameFileManager> manager;
};

} // namespace vorlan::engine::game_file_test
