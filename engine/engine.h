// The engine: the one COM object through which the front end and extension tools drive the
// emulator. It owns the settings and the emulation thread, turns nearly every call into one
// emulation command, and forwards the emulation side's callbacks to the main window's sink.
//
// Lock rule: the emulation thread holds its handler lock for a whole frame and calls the sink
// inside it. Nobody may therefore call into the engine while holding a lock that a sink
// callback takes, such as the shell's ResourceManager lock: the call would wait for the frame
// and the frame for the lock.
#pragma once

#include "engine/engine_control.h"
#include "engine/engine_interfaces.h"
#include "engine/settings_copies.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vorlan::engine {

class EmulationThread;
class EngineEnvironment;
class Settings;

// Every method that needs Initialize answers E_FAIL before it and does nothing; a second
// Initialize answers E_FAIL. No exception leaves a method: out of memory gives E_OUTOFMEMORY,
// anything else E_FAIL.
class Engine final
    : public platform::ComObject<IEngine, IEngineMemory, IStageHost, IEngineControl> {
public:
    // Over the environment installed for the process (the class factory's way); FinalConstruct
    // fails when there is none.
    Engine();
    explicit Engine(EngineEnvironment& environment);
    ~Engine() override;

    platform::HResult FinalConstruct();
    // Engines alive in the process.
    static std::int32_t Alive() { return s_alive.load(); }

    // IUnknown: the second IEngine id answers with the IEngine face as well.
    HResult VORLAN_COMCALL QueryInterface(const platform::Guid& iid, void** out) override;

    // IEngine.
    HResult VORLAN_COMCALL LoadRom(const char16_t* path) override;
    HResult VORLAN_COMCALL Reset(std::int32_t kind) override;
    HResult VORLAN_COMCALL Resume() override;
    HResult VORLAN_COMCALL Pause() override;
    HResult VORLAN_COMCALL ReleaseRom() override;
    HResult VORLAN_COMCALL IsRunning() override;
    HResult VORLAN_COMCALL IsRomLoaded() override;
    HResult VORLAN_COMCALL SaveState(std::int32_t slot) override;
    HResult VORLAN_COMCALL RestoreState(std::int32_t n, std::int32_t from_history) override;
    HResult VORLAN_COMCALL DumpSpc() override;
    HResult VORLAN_COMCALL GetRomName(char16_t* buffer, std::uint32_t size_chars) override;
    HResult VORLAN_COMCALL GetBatteryFilePath(char16_t* buffer, std::uint32_t size_chars,
                                              std::int32_t kind) override;
    HResult VORLAN_COMCALL ShowText(const char16_t* text) override;
    HResult VORLAN_COMCALL SaveSram() override;
    // Reads the settings, builds the session on this thread and starts the emulation thread.
    // A session that failed to build has shown why; the answer is S_OK all the same, since the
    // front end has no failure path here.
    HResult VORLAN_COMCALL Initialize(const EngineInit* init) override;
    HResult VORLAN_COMCALL IsInitialized() override;
    // Swapped under the handler lock, under which the emulation side makes its sink calls.
    HResult VORLAN_COMCALL SetEventSink(IEngineSink* sink) override;
    HResult VORLAN_COMCALL SetActive(std::int32_t active) override;
    HResult VORLAN_COMCALL UpdateWindow() override;
    // direction 1: the caller's block, terminated and clamped, over the engine's, except the
    // fields only the engine writes (the recent list, last_dir, program_folder) and the
    // engine's own changes of controller_type and windowing made after the caller took that
    // block out (SettingsCopies); then the emulation thread applies it. Otherwise the engine's
    // block over the caller's.
    HResult VORLAN_COMCALL TransferSettings(SettingsBlock* block, std::int32_t direction) override;
    HResult VORLAN_COMCALL GetPressedKeys(output::KeyCode* codes, std::int32_t* count,
                                          std::uint32_t kind_mask) override;
    HResult VORLAN_COMCALL GetPressedKey(output::KeyCode* out) override;
    HResult VORLAN_COMCALL TestKeyKind(output::KeyCode code, std::uint32_t kind_mask) override;
    HResult VORLAN_COMCALL GetKeyName(char16_t* buffer, std::uint32_t size_chars,
                                      output::KeyCode code,
                                      std::int32_t merge_left_right) override;
    // With both a buffer and a count, *count on entry is the buffer's capacity in records; at
    // most that many are copied. *count returns the number of modes.
    HResult VORLAN_COMCALL GetDisplayModes(output::DisplayMode* buffer,
                                           std::uint32_t* count) override;
    HResult VORLAN_COMCALL SwitchScreen(std::int32_t unused) override;
    HResult VORLAN_COMCALL Repaint() override;
    HResult VORLAN_COMCALL NotifyMachine() override;

    // IEngineMemory.
    HResult VORLAN_COMCALL ReadByte(std::uint8_t* out, std::uint32_t address) override;
    HResult VORLAN_COMCALL ReadBlock(std::uint8_t* destination, std::uint32_t address,
                                     std::uint32_t count) override;
    HResult VORLAN_COMCALL WriteByte(std::uint32_t address, std::uint8_t value) override;

    // IStageHost.
    HResult VORLAN_COMCALL SetVideoStage(output::IStage* stage, std::int32_t priority) override;
    HResult VORLAN_COMCALL SetInputStage(output::IStage* stage, std::int32_t key) override;

    // IEngineControl.
    HResult VORLAN_COMCALL Shutdown() override;

    // The engine's face for the emulation side: forwarded to the held sink, ShowText through
    // command 4 (inline on the emulation thread).
    SessionSink& Sink() { return m_session_sink; }

private:
    // A face of its own: SessionSink::ShowText and IEngine::ShowText differ only in their result.
    class Forwarder final : public SessionSink {
    public:
        explicit Forwarder(Engine& engine) : m_engine(engine) {}
        void Log(const char16_t* line) override;
        void RunShortcut(std::int32_t row) override;
        void GetText(std::int32_t index, char16_t* buffer, std::int32_t size_chars) override;
        void ShowText(const char16_t* text) override;
        void ShowMessage(const char16_t* text) override;

    private:
        Engine& m_engine;
    };

    EmulationThread* Thread() const;
    std::int32_t Send(std::int32_t code, std::int32_t p0 = 0, std::int32_t p1 = 0,
                      void* p2 = nullptr, void* p3 = nullptr);
    std::int32_t Post(std::int32_t code, std::int32_t p0 = 0);
    // Runs a command that may change the fields the engine shares with the copies out.
    template <class Command> auto ChangingShared(Command&& command);

    static std::atomic<std::int32_t> s_alive;

    EngineEnvironment* m_environment;
    std::unique_ptr<EmulationThread> m_thread;
    std::unique_ptr<Settings> m_settings;
    std::atomic<bool> m_initialized{false};
    IEngineSink* m_sink = nullptr;
    Forwarder m_session_sink{*this};
    SettingsCopies m_copies; // under the thread's handler lock
};

using EngineClassFactory = platform::ClassFactoryObject<Engine>;

// Installs the environment that engines made by the class factory are built over; it must
// outlive them. Null removes it.
void InstallEngineEnvironment(EngineEnvironment* environment);

// A new class factory for engines into *out (IClassFactory with one reference).
platform::HResult CreateEngineClassFactory(platform::ClassFactory** out);

} // namespace vorlan::engine
