// The command table of the emulation thread and its idle pass.
#include "engine/emulation_thread.h"

#include "core/machine/machine.h"
#include "engine/emulator_session.h"
#include "engine/engine_environment.h"
#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "output/renderer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace vorlan::engine {
namespace {

// Turns numbered commands into calls on the session and its renderer, and runs console frames
// between them. HandleMessage picks the action by code, unpacks the operands from CommandParams
// and packs the outcome into one integer; the Copy helpers and ReadBlock fill buffers the sender
// supplies. OnIdle advances the machine by one frame when the session allows it. Both work on the
// same session, so the destructor stops the worker before taking that session apart.
constexpr std::uint32_t AddressMask = 0xFFFFFF; // the main CPU's 24-bit address space

// Going through unsigned makes a negative parameter well defined: -1 becomes 0xFFFFFF.
std::uint32_t Address(std::int32_t param) {
    return static_cast<std::uint32_t>(param) & AddressMask;
}

} // namespace

EmulationThread::EmulationThread(const SessionContext& context, EngineEnvironment& environment)
    : MessageThread(environment.Threads()), m_context(context),
      m_session(std::make_unique<EmulatorSession>(environment)) {
    // A failed build is recorded, not thrown, so construction still completes. The settings
    // pointer is read on the next line either way and must not be null.
    m_session_built = m_session->Initialize(context);
    SetPriority(context.settings->cpu_priority);
}

EmulationThread::~EmulationThread() {
    // The worker calls this class's overrides, which use m_session, so it has to end before the
    // session and this object's members go.
    Stop();
    m_session->ReleaseParts();
    m_session.reset();
}

void EmulationThread::Wait(std::uint32_t milliseconds) {
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool EmulationThread::OnIdle() {
    output::Renderer* renderer = m_session->ReadyRenderer();
    // The renderer's frame is opened and closed even while no machine frame runs, for instance
    // when paused.
    if (renderer)
        renderer->BeginFrame();
    // RunsFrames also checks that the machine exists, which makes the dereference below valid.
    if (m_session->RunsFrames())
        m_session->Machine()->RunFrame();
    if (renderer)
        renderer->EndFrame();
    return m_session->IsRunning();
}

void EmulationThread::OnWorkerFailure(const char* what) {
    if (!m_context.sink)
        return;
    std::u16string line = u"Emulation thread: ";
    // Going through unsigned char keeps bytes above 0x7F from being sign-extended where char is
    // signed: 0xE9 becomes 0x00E9, not 0xFFE9.
    for (const char* c = what; *c; ++c)
        line.push_back(static_cast<unsigned char>(*c));
    line += u"\n";
    try {
        m_context.sink->Log(line.c_str());
    } catch (...) {
        // The report itself failed; the worker goes on regardless.
    }
}

std::int32_t EmulationThread::HandleMessage(std::int32_t code, const CommandParams* params) {
    // The parameters are dereferenced for every code, so even a command without operands needs a
    // valid pointer.
    const CommandParams& p = *params;
    EmulatorSession& session = *m_session;
    output::Renderer* renderer = session.ReadyRenderer();
    switch (code) {
    case command::Stop:
        return 0;
    case command::LoadRom: {
        if (renderer)
            renderer->RestartSound();
        const auto* path = static_cast<const char16_t*>(p.p3);
        // A null path becomes an empty one, and the session decides the outcome.
        return session.LoadRom(path ? std::u16string(path) : std::u16string()) ? 1 : 0;
    }
    case command::SaveState:
        return session.SaveState(p.p0, p.p1) ? 1 : 0;
    case command::RestoreState:
        return session.RestoreState(p.p0, p.p1) ? 1 : 0;
    case command::DumpSpc:
        return session.DumpSpc() ? 1 : 0;
    case command::ShowText:
        if (renderer && p.p3)
            renderer->ShowText(static_cast<const char16_t*>(p.p3));
        return 0;
    case command::GetDisplayModes:
        return CopyDisplayModes(p);
    case command::GetRomName:
        return CopyText(session.GetRomName(), p);
    case command::GetBatteryFilePath:
        return CopyText(session.GetBatteryFilePath(p.p0), p);
    case command::IsRomLoaded:
        return session.IsRomLoaded() ? 1 : 0;
    case command::HardReset:
    case command::SoftReset:
        // Both codes share this call, and the comparison yields true for the hard reset alone.
        session.Reset(code == command::HardReset);
        return 0;
    case command::ReleaseRom:
        session.ReleaseRom();
        return 0;
    case command::UpdateWindow:
        if (renderer)
            renderer->UpdateWindow();
        return 0;
    case command::SetActive:
        session.SetActive(p.p0 != 0);
        return 0;
    case command::ApplySettings:
        session.ApplySettings();
        // The session passes the settings to the renderer only, so the worker's own priority is
        // refreshed here.
        SetPriority(m_context.settings->cpu_priority);
        return 0;
    case command::SwitchScreen:
        if (renderer) {
            renderer->RestartSound();
            renderer->SwitchScreen(p.p0);
        }
        return 0;
    case command::Pause:
        session.Pause();
        return 0;
    case command::Resume:
        session.Resume();
        return 0;
    case command::ReadBlock:
        ReadBlock(p);
        return 0;
    case command::ReadByte:
        // The reply is 0 to 255; a 0 may also mean that no ROM is loaded.
        return session.ReadMemoryByte(Address(p.p0));
    case command::WriteByte:
        // Only the low byte of the value is written: 0x1FF stores 0xFF.
        session.WriteMemoryByte(Address(p.p0), static_cast<std::uint8_t>(p.p1));
        return 0;
    case command::GetPressedKey:
        return renderer ? static_cast<std::int32_t>(renderer->GetPressedKey()) : 0;
    case command::GetPressedKeys:
        return CopyPressedKeys(p);
    case command::IsRunning:
        return session.IsRunning() ? 1 : 0;
    case command::SetVideoStage:
        // The cast back from void* is right only if the sender stored an output::IStage pointer,
        // not a pointer to a derived type.
        if (renderer)
            renderer->SetVideoStage(static_cast<output::IStage*>(p.p2), p.p0);
        return 0;
    case command::SetInputStage:
        if (renderer)
            renderer->SetInputStage(static_cast<output::IStage*>(p.p2), p.p0);
        return 0;
    case command::SaveSram:
        // Unlike the other saving commands, success is 0 here; -1 covers a failed write and also
        // no loaded ROM.
        return session.SaveBatteryFiles() ? 0 : -1;
    case command::Repaint:
        if (renderer)
            renderer->Repaint();
        return 0;
    case command::NotifyMachine:
        session.NotifyMachine();
        return 0;
    default:
        return 0;
    }
}

std::int32_t EmulationThread::CopyText(const std::u16string& text, const CommandParams& params) {
    // The size is in characters, the terminator included: only a text shorter than it fits.
    auto* buffer = static_cast<char16_t*>(params.p3);
    const auto size = static_cast<std::uint32_t>(params.p1);
    // A five-character text needs a size of at least 6. With 5 the result is 0 and the buffer
    // stays untouched, while an empty text still counts as copied.
    if (!buffer || text.size() >= size)
        return 0;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return 1;
}

std::int32_t EmulationThread::CopyDisplayModes(const CommandParams& params) {
    output::Renderer* renderer = m_session->ReadyRenderer();
    if (!renderer)
        return 0;
    const std::vector<output::DisplayMode>& modes = renderer->GetDisplayModes();
    // p1 carries the buffer's capacity in records, so a list that grew since the caller
    // counted it cannot run past the buffer.
    if (auto* buffer = static_cast<output::DisplayMode*>(params.p2)) {
        const size_t capacity = params.p1 > 0 ? static_cast<size_t>(params.p1) : 0;
        std::copy_n(modes.begin(), std::min(modes.size(), capacity), buffer);
    }
    // The full count is returned even when fewer records were copied: 40 modes with a capacity of
    // 32 copy 32 and return 40. A null buffer just asks for the count.
    return static_cast<std::int32_t>(modes.size());
}

std::int32_t EmulationThread::CopyPressedKeys(const CommandParams& params) {
    const std::vector<output::KeyCode> keys = m_session->GetPressedKeys();
    auto* buffer = static_cast<output::KeyCode*>(params.p2);
    const auto count = static_cast<std::int64_t>(keys.size());
    // The list must be shorter than the capacity, so four keys with a capacity of 4 give -1 and
    // write nothing. The signed 64-bit count makes a negative capacity refuse as well.
    if (!buffer || count >= params.p1)
        return -1;
    std::copy(keys.begin(), keys.end(), buffer);
    return static_cast<std::int32_t>(count);
}

void EmulationThread::ReadBlock(const CommandParams& params) {
    auto* buffer = static_cast<std::uint8_t*>(params.p2);
    const auto start = static_cast<std::uint32_t>(params.p0);
    // Each address is masked after the addition, so a block wraps at the top of the address space:
    // four bytes from 0xFFFFFE end with those at 0 and 1. A count of zero or less reads nothing;
    // otherwise the buffer must hold that many bytes.
    for (std::int32_t i = 0; i < params.p1; ++i)
        buffer[i] = m_session->ReadMemoryByte((start + static_cast<std::uint32_t>(i)) & AddressMask);
}

} // namespace vorlan::engine
