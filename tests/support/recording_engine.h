// An engine for the front end's tests: it answers IEngine, IEngineMemory, IStageHost and
// IEngineControl with scripted results and logs every call with its arguments, in order. Calls
// may come from any thread (the UI thread, extension tools, a test's second thread).
#pragma once

#include "engine/engine_control.h"
#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "platform/com/com_object.h"
#include "tests/support/call_log.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorlan::tests {

// What the engine answers; change it between calls through RecordingEngine::Script.
struct EngineScript {
    bool initialized = true;
    bool rom_loaded = false;
    bool running = false;
    bool load_fails = false;     // LoadRom gives E_FAIL (and loads nothing)
    bool save_fails = false;     // SaveState, RestoreState, SaveSram and DumpSpc give E_FAIL
    bool refuse_memory = false;  // QueryInterface refuses IEngineMemory
    std::u16string rom_name;     // GetRomName copies it when shorter than the buffer
    std::u16string battery_path; // GetBatteryFilePath
    std::vector<output::KeyCode> pressed_keys;
    bool pressed_keys_fail = false; // GetPressedKeys reports a failed poll: count -1
    // GetPressedKeys gives E_FAIL and leaves the count unwritten, as with no engine thread
    bool pressed_keys_fail_silently = false;
    output::KeyCode pressed_key = 0;
    std::vector<output::DisplayMode> display_modes;
    std::map<std::uint32_t, std::uint8_t> memory;        // bytes not listed read as 0
    std::map<output::KeyCode, std::u16string> key_names; // code 0 is "N/A" unless listed
    // Runs after SwitchScreen has flipped "windowing" (as the engine does), outside the lock,
    // with the new value: a test resizes the window there as the renderer would.
    std::function<void(bool windowing)> switch_screen;
    // Runs inside Shutdown, outside the lock, while the engine still answers, with its sink (or
    // null): a test makes the callbacks a session's end makes and looks at what has happened.
    std::function<void(engine::IEngineSink* sink)> shutdown;
    // Runs inside LoadRom, outside the lock, before it answers: a test makes the callbacks a
    // load makes (a message box of the engine's).
    std::function<void()> on_load;
};

class RecordingEngine final
    : public platform::ComObject<engine::IEngine, engine::IEngineMemory, engine::IStageHost,
                                 engine::IEngineControl> {
public:
    // Calls go to the given log (shared with other recording doubles) or to one of its own. A
    // shared log outlives the engine and gets "~RecordingEngine()" as its last line.
    explicit RecordingEngine(CallLog* log = nullptr);

    // The log's calls as "Name(arg, ...)" lines, e.g. "LoadRom(C:\a.sfc)", "ReadByte(0x7e0000)".
    std::vector<std::string> Calls() const;
    // Only the method names, in order.
    std::vector<std::string> CallNames() const;
    void ClearCalls();
    // The script is read under the engine's lock; change it only while no other thread calls.
    EngineScript& Script() { return m_script; }
    // Changes the held keys under the engine's lock, while another thread may be polling.
    void SetPressedKeys(std::vector<output::KeyCode> keys, output::KeyCode key = 0);
    // Holds the keys (as SetPressedKeys) and returns once another thread has polled them that
    // many times (GetPressedKeys or GetPressedKey), however slowly its timer comes; false if no
    // poll came within the wait's deadline. The keys stay held.
    bool HoldKeysForPolls(int polls, std::vector<output::KeyCode> keys, output::KeyCode key = 0);
    // The engine's own settings block, which TransferSettings copies in and out.
    engine::SettingsBlock& Settings() { return *m_settings; }
    engine::IEngineSink* Sink() const { return m_sink; }
    std::uint32_t References() {
        AddRef();
        return ComObject::Release();
    }
    // While on, every Release that leaves references is logged as "Release(left)"; the last one
    // shows as "~RecordingEngine()". Only into a shared log, which outlives the engine.
    void RecordReleases(bool on) { m_record_releases = on; }
    // Undoes Shutdown, for a test that opens another main window over the same engine as the
    // next run of the program would: the settings the last window wrote back stay.
    void Restart() {
        std::lock_guard lock(m_lock);
        m_shut_down = false;
    }

    platform::HResult VORLAN_COMCALL QueryInterface(const platform::Guid& iid, void** out) override;
    std::uint32_t VORLAN_COMCALL Release() override;

    // IEngine
    platform::HResult VORLAN_COMCALL LoadRom(const char16_t* path) override;
    platform::HResult VORLAN_COMCALL Reset(std::int32_t kind) override;
    platform::HResult VORLAN_COMCALL Resume() override;
    platform::HResult VORLAN_COMCALL Pause() override;
    platform::HResult VORLAN_COMCALL ReleaseRom() override;
    platform::HResult VORLAN_COMCALL IsRunning() override;
    platform::HResult VORLAN_COMCALL IsRomLoaded() override;
    platform::HResult VORLAN_COMCALL SaveState(std::int32_t slot) override;
    platform::HResult VORLAN_COMCALL RestoreState(std::int32_t n,
                                                  std::int32_t from_history) override;
    platform::HResult VORLAN_COMCALL DumpSpc() override;
    platform::HResult VORLAN_COMCALL GetRomName(char16_t* buffer,
                                                std::uint32_t size_chars) override;
    platform::HResult VORLAN_COMCALL GetBatteryFilePath(char16_t* buffer, std::uint32_t size_chars,
                                                        std::int32_t kind) override;
    platform::HResult VORLAN_COMCALL ShowText(const char16_t* text) override;
    platform::HResult VORLAN_COMCALL SaveSram() override;
    platform::HResult VORLAN_COMCALL Initialize(const engine::EngineInit* init) override;
    platform::HResult VORLAN_COMCALL IsInitialized() override;
    platform::HResult VORLAN_COMCALL SetEventSink(engine::IEngineSink* sink) override;
    platform::HResult VORLAN_COMCALL SetActive(std::int32_t active) override;
    platform::HResult VORLAN_COMCALL UpdateWindow() override;
    platform::HResult VORLAN_COMCALL TransferSettings(engine::SettingsBlock* block,
                                                      std::int32_t direction) override;
    platform::HResult VORLAN_COMCALL GetPressedKeys(output::KeyCode* codes, std::int32_t* count,
                                                    std::uint32_t kind_mask) override;
    platform::HResult VORLAN_COMCALL GetPressedKey(output::KeyCode* out) override;
    platform::HResult VORLAN_COMCALL TestKeyKind(output::KeyCode code,
                                                 std::uint32_t kind_mask) override;
    platform::HResult VORLAN_COMCALL GetKeyName(char16_t* buffer, std::uint32_t size_chars,
                                                output::KeyCode code,
                                                std::int32_t merge_left_right) override;
    platform::HResult VORLAN_COMCALL GetDisplayModes(output::DisplayMode* buffer,
                                                     std::uint32_t* count) override;
    platform::HResult VORLAN_COMCALL SwitchScreen(std::int32_t unused) override;
    platform::HResult VORLAN_COMCALL Repaint() override;
    platform::HResult VORLAN_COMCALL NotifyMachine() override;

    // IEngineMemory
    platform::HResult VORLAN_COMCALL ReadByte(std::uint8_t* out, std::uint32_t address) override;
    platform::HResult VORLAN_COMCALL ReadBlock(std::uint8_t* destination, std::uint32_t address,
                                               std::uint32_t count) override;
    platform::HResult VORLAN_COMCALL WriteByte(std::uint32_t address, std::uint8_t value) override;

    // IStageHost
    platform::HResult VORLAN_COMCALL SetVideoStage(output::IStage* stage,
                                                   std::int32_t priority) override;
    platform::HResult VORLAN_COMCALL SetInputStage(output::IStage* stage,
                                                   std::int32_t key) override;

    // IEngineControl: as the real engine, afterwards every method that needs the emulation
    // thread answers E_FAIL (still logged), a second Shutdown and Initialize included.
    platform::HResult VORLAN_COMCALL Shutdown() override;

private:
    ~RecordingEngine() override;
    void Record(std::string call) { m_log->Add(std::move(call)); }
    // Logs the call; false once the engine is shut down, when the call answers E_FAIL.
    bool Answers(std::string call) {
        Record(std::move(call));
        return !m_shut_down;
    }

    mutable std::mutex m_lock; // guards the script, the settings and the sink
    CallLog m_own_log;
    CallLog* m_log;
    EngineScript m_script;
    std::unique_ptr<engine::SettingsBlock> m_settings;
    engine::IEngineSink* m_sink = nullptr; // one reference held
    bool m_shut_down = false;
    std::atomic<bool> m_record_releases{false};
};

} // namespace vorlan::tests
