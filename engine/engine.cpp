// The engine's COM methods: each checks its arguments, turns the call into one emulation
// command and maps the command's result to an HRESULT.
#include "engine/engine.h"

#include "engine/emulation_thread.h"
#include "engine/engine_environment.h"
#include "engine/key_kind.h"
#include "engine/key_names.h"
#include "engine/settings/settings.h"
#include "engine/settings/settings_block.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace vorlan::engine {
namespace {

using namespace platform::result;

std::atomic<EngineEnvironment*> g_installed_environment{nullptr};

// No exception leaves a COM method.
template <class Body> HResult Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    } catch (...) {
        return Fail;
    }
}

HResult OkWhen(bool condition) {
    return condition ? Ok : Fail;
}

// A block copied in keeps what only the engine writes: the recent list and the folder of the
// last ROM (which the game files update on every load, so a copy the settings sheet took
// earlier must not move the current game back), and the program folder.
void KeepEngineFields(SettingsBlock& incoming, const SettingsBlock& current) {
    std::memcpy(incoming.program_folder, current.program_folder, sizeof incoming.program_folder);
    std::memcpy(incoming.last_dir, current.last_dir, sizeof incoming.last_dir);
    std::memcpy(incoming.load_rom, current.load_rom, sizeof incoming.load_rom);
}

} // namespace

std::atomic<std::int32_t> Engine::s_alive{0};

void InstallEngineEnvironment(EngineEnvironment* environment) {
    g_installed_environment.store(environment);
}

platform::HResult CreateEngineClassFactory(platform::ClassFactory** out) {
    if (!out)
        return Pointer;
    *out = nullptr;
    EngineClassFactory* factory = nullptr;
    const HResult created = platform::CreateComObject(&factory);
    if (platform::Failed(created))
        return created;
    const HResult hr =
        factory->QueryInterface(platform::ClassFactory::Iid, reinterpret_cast<void**>(out));
    factory->Release();
    return hr;
}

Engine::Engine() : m_environment(g_installed_environment.load()) {
    ++s_alive;
}

Engine::Engine(EngineEnvironment& environment) : m_environment(&environment) {
    ++s_alive;
}

Engine::~Engine() {
    // The thread first (its end releases the session: game files, machine, renderer), then the
    // settings, whose destructor writes "VORLAN.ini", then the sink.
    m_initialized = false;
    m_thread.reset();
    try {
        m_settings.reset();
    } catch (...) {
        // A failed write is the store's to report; the engine ends regardless.
    }
    if (m_sink)
        m_sink->Release();
    m_sink = nullptr;
    --s_alive;
}

platform::HResult Engine::FinalConstruct() {
    return m_environment ? Ok : Fail;
}

HResult VORLAN_COMCALL Engine::QueryInterface(const platform::Guid& iid, void** out) {
    if (out && iid == IEngine::SecondIid) {
        *out = static_cast<IEngine*>(this);
        AddRef();
        return Ok;
    }
    return ComObject::QueryInterface(iid, out);
}

EmulationThread* Engine::Thread() const {
    return m_initialized.load() ? m_thread.get() : nullptr;
}

std::int32_t Engine::Send(std::int32_t code, std::int32_t p0, std::int32_t p1, void* p2,
                          void* p3) {
    const CommandParams params{p0, p1, p2, p3};
    return m_thread->SendWithParams(code, &params);
}

template <class Command> auto Engine::ChangingShared(Command&& command) {
    const auto shared = [this] {
        const std::lock_guard hold(m_thread->HandlerLock());
        return SettingsCopies::SharedOf(m_settings->Block());
    };
    const SettingsCopies::Shared before = shared();
    auto result = command();
    const SettingsCopies::Shared after = shared();
    const std::lock_guard hold(m_thread->HandlerLock());
    m_copies.NoteEngineChange(before, after);
    return result;
}

std::int32_t Engine::Post(std::int32_t code, std::int32_t p0) {
    const CommandParams params{p0, 0, nullptr, nullptr};
    return m_thread->PostWithParams(code, &params);
}

HResult VORLAN_COMCALL Engine::LoadRom(const char16_t* path) {
    if (!Thread())
        return Fail;
    if (!path)
        return Pointer;
    return Guarded([&] {
        std::u16string copy(path); // the caller's text may change while the command waits
        // The load returns the controller to the joypad when reset_controller_type is set.
        return OkWhen(ChangingShared(
                          [&] { return Send(command::LoadRom, 0, 0, nullptr, copy.data()); }) == 1);
    });
}

HResult VORLAN_COMCALL Engine::Reset(std::int32_t kind) {
    if (!Thread())
        return Fail;
    return Guarded([&] {
        Send(kind == 1 ? command::HardReset : command::SoftReset);
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::Resume() {
    if (!Thread())
        return Fail;
    return Guarded([&] {
        Post(command::Resume);
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::Pause() {
    if (!Thread())
        return Fail;
    return Guarded([&] {
        Post(command::Pause);
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::ReleaseRom() {
    if (!Thread())
        return Fail;
    return Guarded([&] {
        Send(command::ReleaseRom);
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::IsRunning() {
    if (!Thread())
        return Fail;
    return Guarded([&] { return OkWhen(Send(command::IsRunning) == 1); });
}

HResult VORLAN_COMCALL Engine::IsRomLoaded() {
    if (!Thread())
        return Fail;
    return Guarded([&] { return OkWhen(Send(command::IsRomLoaded) == 1); });
}

HResult VORLAN_COMCALL Engine::SaveState(std::int32_t slot) {
    if (!Thread())
        return Fail;
    return Guarded([&] { return OkWhen(Send(command::SaveState, slot, 0) == 1); });
}

HResult VORLAN_COMCALL Engine::RestoreState(std::int32_t n, std::int32_t from_history) {
    if (!Thread())
        return Fail;
    return Guarded([&] { return OkWhen(Send(command::RestoreState, n, from_history) == 1); });
}

HResult VORLAN_COMCALL Engine::DumpSpc() {
    if (!Thread())
        return Fail;
    return Guarded([&] { return OkWhen(Send(command::DumpSpc) == 1); });
}

HResult VORLAN_COMCALL Engine::GetRomName(char16_t* buffer, std::uint32_t size_chars) {
    if (!Thread())
        return Fail;
    return Guarded([&] {
        return OkWhen(Send(command::GetRomName, 0, static_cast<std::int32_t>(size_chars), nullptr,
                           buffer) == 1);
    });
}

HResult VORLAN_COMCALL Engine::GetBatteryFilePath(char16_t* buffer, std::uint32_t size_chars,
                                                  std::int32_t kind) {
    if (!Thread())
        return Fail;
    const std::int32_t file_kind = kind == 1 || kind == 2 ? kind : 0;
    return Guarded([&] {
        return OkWhen(Send(command::GetBatteryFilePath, file_kind,
                           static_cast<std::int32_t>(size_chars), nullptr, buffer) == 1);
    });
}

HResult VORLAN_COMCALL Engine::ShowText(const char16_t* text) {
    if (!Thread())
        return Fail;
    if (!text)
        return Pointer;
    return Guarded([&] {
        std::u16string copy(text);
        Send(command::ShowText, 0, 0, nullptr, copy.data());
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::SaveSram() {
    if (!Thread())
        return Fail;
    return Guarded([&] { return OkWhen(Send(command::SaveSram) == 0); });
}

HResult VORLAN_COMCALL Engine::Initialize(const EngineInit* init) {
    if (m_initialized.load() || m_settings)
        return Fail; // a second Initialize, or one after Shutdown
    return Guarded([&] {
        m_settings = std::make_unique<Settings>(m_environment->Profiles(),
                                                m_environment->Folders(),
                                                m_environment->ProgramFolder());
        // Written at the end, while the sink is still held: a file not written is logged.
        m_settings->SetFailureLog(
            [this](const std::u16string& line) { m_session_sink.Log(line.c_str()); });
        const SessionContext context{init ? init->main_window : nullptr,
                                     init ? init->instance : nullptr, &m_settings->Block(),
                                     &m_session_sink};
        m_thread = std::make_unique<EmulationThread>(context, *m_environment);
        if (!m_thread->Start())
            m_session_sink.Log(u"The emulation thread could not be started.\n");
        m_initialized = true;
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::IsInitialized() {
    return OkWhen(m_initialized.load());
}

HResult VORLAN_COMCALL Engine::SetEventSink(IEngineSink* sink) {
    IEngineSink* previous = nullptr;
    const HResult hr = Guarded([&] {
        if (m_thread) {
            const std::lock_guard hold(m_thread->HandlerLock());
            previous = std::exchange(m_sink, sink);
        } else {
            previous = std::exchange(m_sink, sink);
        }
        if (sink)
            sink->AddRef();
        return Ok;
    });
    if (previous)
        previous->Release(); // outside the lock: its last release may reach anything
    return hr;
}

HResult VORLAN_COMCALL Engine::SetActive(std::int32_t active) {
    if (!Thread())
        return Fail;
    return Guarded([&] {
        Post(command::SetActive, active != 0 ? 1 : 0);
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::UpdateWindow() {
    if (!Thread())
        return Fail;
    return Guarded([&] {
        Post(command::UpdateWindow);
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::TransferSettings(SettingsBlock* block, std::int32_t direction) {
    EmulationThread* thread = Thread();
    if (!thread)
        return Fail;
    if (!block)
        return Pointer;
    return Guarded([&] {
        SettingsBlock& engine_block = m_settings->Block();
        if (direction != 1) {
            const std::lock_guard hold(thread->HandlerLock());
            std::memcpy(static_cast<void*>(block), &engine_block, sizeof engine_block);
            m_copies.NoteTakenOut(block);
            return Ok;
        }
        // The block comes from outside (extension tools hold IEngine): its texts are ended and
        // its values held to their ranges as the file's are.
        auto incoming = std::make_unique<SettingsBlock>();
        std::memcpy(static_cast<void*>(incoming.get()), block, sizeof *incoming);
        TerminateSettingsTexts(*incoming);
        ClampLoadedSettings(*incoming);
        {
            const std::lock_guard hold(thread->HandlerLock());
            KeepEngineFields(*incoming, engine_block);
            m_copies.KeepEngineChanges(*incoming, engine_block, block);
            std::memcpy(static_cast<void*>(&engine_block), incoming.get(), sizeof engine_block);
        }
        Send(command::ApplySettings);
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::GetPressedKeys(output::KeyCode* codes, std::int32_t* count,
                                              std::uint32_t kind_mask) {
    if (!Thread())
        return Fail;
    if (!count)
        return Pointer;
    return Guarded([&] {
        const std::int32_t held = Send(command::GetPressedKeys, 0, *count, codes);
        if (held < 0) {
            *count = -1;
            return OutOfMemory;
        }
        *count = CompactAcceptedKeys(codes, held, kind_mask);
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::GetPressedKey(output::KeyCode* out) {
    if (!Thread() || !out)
        return Fail;
    return Guarded([&] {
        *out = static_cast<output::KeyCode>(Send(command::GetPressedKey));
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::TestKeyKind(output::KeyCode code, std::uint32_t kind_mask) {
    return KeyKindAccepted(kind_mask, code) ? Ok : False;
}

HResult VORLAN_COMCALL Engine::GetKeyName(char16_t* buffer, std::uint32_t size_chars,
                                          output::KeyCode code, std::int32_t merge_left_right) {
    if (!buffer)
        return Pointer;
    return Guarded([&] {
        const std::u16string name = KeyName(code, merge_left_right != 0);
        if (name.size() >= size_chars)
            return Fail;
        std::copy(name.begin(), name.end(), buffer);
        buffer[name.size()] = u'\0';
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::GetDisplayModes(output::DisplayMode* buffer, std::uint32_t* count) {
    if (!Thread())
        return Fail;
    return Guarded([&] {
        if (!buffer) {
            const std::int32_t modes = Send(command::GetDisplayModes);
            if (count)
                *count = static_cast<std::uint32_t>(modes);
            return Ok;
        }
        // Without a count the buffer's size is unknown, so nothing is copied into it.
        const std::uint32_t capacity = count ? *count : 0;
        const std::int32_t modes = Send(command::GetDisplayModes, 0,
                                        static_cast<std::int32_t>(std::min<std::uint32_t>(
                                            capacity, 0x7FFFFFFF)),
                                        buffer);
        if (count)
            *count = static_cast<std::uint32_t>(modes);
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::SwitchScreen(std::int32_t) {
    EmulationThread* thread = Thread();
    if (!thread)
        return Fail;
    return Guarded([&] {
        ChangingShared([&] { return thread->Invoke(command::SwitchScreen); });
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::Repaint() {
    if (!Thread())
        return Fail;
    return Guarded([&] {
        Send(command::Repaint);
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::NotifyMachine() {
    if (!Thread())
        return Fail;
    return Guarded([&] {
        Send(command::NotifyMachine);
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::ReadByte(std::uint8_t* out, std::uint32_t address) {
    if (!Thread())
        return Fail;
    if (!out)
        return Pointer;
    return Guarded([&] {
        *out = static_cast<std::uint8_t>(Send(command::ReadByte, static_cast<std::int32_t>(address)));
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::ReadBlock(std::uint8_t* destination, std::uint32_t address,
                                         std::uint32_t count) {
    if (!Thread())
        return Fail;
    if (!destination && count > 0)
        return Pointer;
    return Guarded([&] {
        Send(command::ReadBlock, static_cast<std::int32_t>(address),
             static_cast<std::int32_t>(count), destination);
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::WriteByte(std::uint32_t address, std::uint8_t value) {
    if (!Thread())
        return Fail;
    return Guarded([&] {
        Send(command::WriteByte, static_cast<std::int32_t>(address), value);
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::SetVideoStage(output::IStage* stage, std::int32_t priority) {
    if (!Thread())
        return Fail;
    return Guarded([&] {
        Send(command::SetVideoStage, priority, 0, stage);
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::SetInputStage(output::IStage* stage, std::int32_t key) {
    if (!Thread())
        return Fail;
    return Guarded([&] {
        Send(command::SetInputStage, key, 0, stage);
        return Ok;
    });
}

HResult VORLAN_COMCALL Engine::Shutdown() {
    if (!m_initialized.load())
        return Fail;
    return Guarded([&] {
        m_initialized = false;
        m_thread.reset();
        return Ok;
    });
}

void Engine::Forwarder::Log(const char16_t* line) {
    if (m_engine.m_sink)
        m_engine.m_sink->Log(line);
}

void Engine::Forwarder::RunShortcut(std::int32_t row) {
    if (m_engine.m_sink)
        m_engine.m_sink->RunShortcut(row);
}

void Engine::Forwarder::GetText(std::int32_t index, char16_t* buffer, std::int32_t size_chars) {
    if (m_engine.m_sink)
        m_engine.m_sink->GetText(index, buffer, size_chars);
}

void Engine::Forwarder::ShowText(const char16_t* text) {
    m_engine.ShowText(text);
}

void Engine::Forwarder::ShowMessage(const char16_t* text) {
    if (m_engine.m_sink)
        m_engine.m_sink->ShowMessage(text);
}

} // namespace vorlan::engine
