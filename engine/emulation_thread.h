// The emulation thread: it owns the emulator session, executes the emulation commands in its
// handler and runs one frame of the console in each idle pass.
#pragma once

#include "engine/message_thread.h"
#include "engine/session_context.h"

#include <cstdint>
#include <memory>

namespace vorlan::engine {

class EmulatorSession;
class EngineEnvironment;

// The codes of the emulation commands, as the engine issues them.
namespace command {
inline constexpr std::int32_t Stop = StopCode;
inline constexpr std::int32_t LoadRom = 0;           // p3 path; 1 loaded
inline constexpr std::int32_t SaveState = 1;         // p0 slot, p1 history
inline constexpr std::int32_t RestoreState = 2;      // p0 slot, p1 history
inline constexpr std::int32_t DumpSpc = 3;
inline constexpr std::int32_t ShowText = 4;          // p3 text
inline constexpr std::int32_t GetDisplayModes = 5;   // p1 capacity, p2 buffer; the count
inline constexpr std::int32_t GetRomName = 6;        // p1 size, p3 buffer; 1 copied
inline constexpr std::int32_t GetBatteryFilePath = 7; // p0 kind, p1 size, p3 buffer
inline constexpr std::int32_t IsRomLoaded = 8;
inline constexpr std::int32_t HardReset = 9;
inline constexpr std::int32_t SoftReset = 10;
inline constexpr std::int32_t ReleaseRom = 11;
inline constexpr std::int32_t UpdateWindow = 12;     // posted
inline constexpr std::int32_t SetActive = 13;        // posted; p0 active
inline constexpr std::int32_t ApplySettings = 14;
inline constexpr std::int32_t SwitchScreen = 15;     // invoked; p0 passed on
inline constexpr std::int32_t Pause = 16;            // posted
inline constexpr std::int32_t Resume = 17;           // posted
inline constexpr std::int32_t ReadBlock = 18;        // p0 address, p1 count, p2 buffer
inline constexpr std::int32_t ReadByte = 19;         // p0 address; the byte
inline constexpr std::int32_t WriteByte = 20;        // p0 address, p1 value
inline constexpr std::int32_t GetPressedKey = 21;
inline constexpr std::int32_t GetPressedKeys = 22;   // p1 capacity, p2 buffer; n or -1
inline constexpr std::int32_t IsRunning = 23;
inline constexpr std::int32_t SetVideoStage = 24;    // p0 priority, p2 stage
inline constexpr std::int32_t SetInputStage = 25;    // p0 key, p2 stage
inline constexpr std::int32_t SaveSram = 26;         // 0 saved, -1 not
inline constexpr std::int32_t Repaint = 27;
inline constexpr std::int32_t NotifyMachine = 28;
} // namespace command

class EmulationThread final : public MessageThread {
public:
    // Builds the session on this thread and takes the worker's priority from cpu_priority;
    // Start runs the worker. A session that failed to build has reported it; the thread runs
    // all the same and never reaches the missing parts.
    EmulationThread(const SessionContext& context, EngineEnvironment& environment);
    // Stops the worker, then releases the session: game files, machine, renderer.
    ~EmulationThread() override;

    // For the tests and the engine's own checks; touch it only while the worker is held off.
    EmulatorSession& Session() { return *m_session; }
    bool SessionBuilt() const { return m_session_built; }

protected:
    std::int32_t HandleMessage(std::int32_t code, const CommandParams* params) override;
    void Wait(std::uint32_t milliseconds) override;
    bool OnIdle() override;
    void OnWorkerFailure(const char* what) override;

private:
    std::int32_t CopyText(const std::u16string& text, const CommandParams& params);
    std::int32_t CopyDisplayModes(const CommandParams& params);
    std::int32_t CopyPressedKeys(const CommandParams& params);
    void ReadBlock(const CommandParams& params);

    SessionContext m_context;
    std::unique_ptr<EmulatorSession> m_session;
    bool m_session_built = false;
};

} // namespace vorlan::engine
