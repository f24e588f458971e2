// The emulator session joins the renderer, the machine and the game files that the emulation
// thread drives, and keeps the two flags that decide whether frames run. It is built on the
// thread that initialises the engine and afterwards touched only by the emulation thread (or a
// caller holding its handler lock).
#pragma once

#include "engine/session_context.h"
#include "output/key_code.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::core {
class Machine;
class MachineHost;
} // namespace vorlan::core
namespace vorlan::output {
class Renderer;
}

namespace vorlan::engine {

class EngineEnvironment;
class GameFiles;

class EmulatorSession {
public:
    explicit EmulatorSession(EngineEnvironment& environment);
    // ReleaseParts.
    ~EmulatorSession();
    EmulatorSession(const EmulatorSession&) = delete;
    EmulatorSession& operator=(const EmulatorSession&) = delete;

    // Builds the renderer (with the sink), initialises it and gives it the settings, builds the
    // machine with the renderer as its host and the settings, then the game files. A part that
    // raises an exception stops the build: its text goes into the failure box and the log, and
    // the result is false. The parts that were not built, or whose set-up failed, are never
    // reached afterwards: each operation then gives its "nothing loaded" answer.
    bool Initialize(const SessionContext& context);
    // Destroys the game files (which write the battery files), the machine, then the renderer.
    void ReleaseParts();

    // A load that fails before the machine takes the new image leaves the previous game as it
    // was (loaded and running, or not); one whose image the machine refused leaves no ROM.
    bool LoadRom(const std::u16string& path);
    // Writes the battery files and ejects the cartridge; a cartridge whose save could not be
    // written stays in the machine. Either way no ROM is loaded afterwards.
    void ReleaseRom();
    void SetActive(bool active);
    void ApplySettings();
    bool SaveState(std::int32_t slot, std::int32_t history);
    bool RestoreState(std::int32_t slot, std::int32_t history);
    bool DumpSpc();
    // Empty while no ROM is loaded.
    std::u16string GetRomName();
    std::u16string GetBatteryFilePath(std::int32_t kind);
    std::uint8_t ReadMemoryByte(std::uint32_t address);
    void WriteMemoryByte(std::uint32_t address, std::uint8_t value);
    std::vector<output::KeyCode> GetPressedKeys();
    // The battery files of the loaded game; false when nothing is loaded or the write failed.
    bool SaveBatteryFiles();
    void Reset(bool hard);
    void NotifyMachine();

    // Pause (16) and resume (17): resume runs only with a cartridge. Either restarts the sound
    // when it leaves the emulation stopped.
    void Pause();
    void Resume();

    bool IsRomLoaded() const { return m_rom_loaded; }
    bool IsRunning() const { return m_running; }
    bool RunsFrames() const { return m_rom_loaded && m_running && m_machine; }

    // The renderer once it has initialised, else null.
    output::Renderer* ReadyRenderer() const { return m_renderer_ready ? m_renderer.get() : nullptr; }
    core::Machine* Machine() const { return m_machine.get(); }
    GameFiles* Files() const { return m_files.get(); }
    SettingsBlock* Settings() const { return m_settings; }

private:
    void BuildParts();
    void RestartSound();
    void ClearScreen();
    void Report(const std::u16string& text);

    EngineEnvironment& m_environment;
    void* m_window = nullptr;
    void* m_instance = nullptr;
    SettingsBlock* m_settings = nullptr;
    SessionSink* m_sink = nullptr;
    std::unique_ptr<GameFiles> m_files;
    std::unique_ptr<output::Renderer> m_renderer;
    core::MachineHost* m_host = nullptr;
    std::unique_ptr<core::Machine> m_machine;
    bool m_renderer_ready = false; // initialised and given the settings
    bool m_rom_loaded = false;
    bool m_running = false;
};

} // namespace vorlan::engine
