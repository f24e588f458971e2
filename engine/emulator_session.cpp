// Building the session's parts, the ROM load and release, activation and the flag rules.
#include "engine/emulator_session.h"

#include "core/machine/machine.h"
#include "engine/engine_environment.h"
#include "engine/engine_interfaces.h"
#include "engine/game_files.h"
#include "engine/settings/settings_block.h"
#include "output/renderer.h"

#include <exception>
#include <stdexcept>
#include <new>

namespace vorlan::engine {
namespace {

// Exception texts are 8-bit; the platform's are ASCII.
std::u16string Widen(const char* text) {
    std::u16string wide;
    for (const char* c = text; *c; ++c)
        wide.push_back(static_cast<unsigned char>(*c));
    return wide;
}

} // namespace

std::unique_ptr<core::Machine> EngineEnvironment::CreateMachine(core::MachineHost* host) {
    return core::Machine::Create(host);
}

EmulatorSession::EmulatorSession(EngineEnvironment& environment) : m_environment(environment) {}

EmulatorSession::~EmulatorSession() {
    ReleaseParts();
}

bool EmulatorSession::Initialize(const SessionContext& context) {
    m_window = context.window;
    m_instance = context.instance;
    m_settings = context.settings;
    m_sink = context.sink;
    try {
        BuildParts();
        return true;
    } catch (const std::bad_alloc&) {
        Report(u"Out of memory");
    } catch (const std::exception& e) {
        Report(Widen(e.what()));
    } catch (...) {
        Report(u"Unknown failure");
    }
    return false;
}

void EmulatorSession::BuildParts() {
    CreatedRenderer created = m_environment.CreateRenderer({m_window, m_instance, m_sink});
    m_renderer = std::move(created.renderer);
    m_host = created.host;
    if (!m_renderer || !m_host)
        throw std::runtime_error("The renderer could not be created.");
    m_renderer->Initialize();
    m_renderer->ApplySettings(&m_settings->renderer);
    m_renderer_ready = true;

    m_machine = m_environment.CreateMachine(m_host);
    if (!m_machine)
        throw std::runtime_error("The machine could not be created.");
    m_machine->SetSettings(m_settings);

    m_files = m_environment.CreateGameFiles(*m_machine, *m_settings, m_sink);
}

void EmulatorSession::Report(const std::u16string& text) {
    // Shown to the user, and kept in the log since the engine's start goes on regardless.
    if (m_sink)
        m_sink->Log((text + u"\n").c_str());
    m_environment.ShowFailure(text);
}

void EmulatorSession::ReleaseParts() {
    m_rom_loaded = m_running = false;
    m_files.reset();
    m_machine.reset();
    m_renderer_ready = false;
    m_renderer.reset();
    m_host = nullptr;
}

bool EmulatorSession::LoadRom(const std::u16string& path) {
    const bool ok = m_files && m_files->LoadRom(path);
    // A load that stops before the machine takes the new image (a file that cannot be opened,
    // the running game's save that cannot be written) leaves the previous cartridge in the
    // machine; the session goes on with it as it was, loaded and running or not. Only an
    // image the machine refused takes the previous cartridge out with it.
    const bool previous_stays = !ok && m_machine && m_machine->IsCartridgeLoaded();
    if (!previous_stays)
        m_rom_loaded = m_running = ok;
    RestartSound();
    ClearScreen();
    return ok;
}

void EmulatorSession::ReleaseRom() {
    // A game whose save could not be written stays in the machine, as it does when a load
    // stops for it (the user has been told which file): the next release, load or the exit
    // writes it again, so the save is never dropped. With nothing loaded nothing is written.
    const bool saved = !m_files || m_files->SaveBatteryFiles();
    if (m_machine && (saved || !m_machine->IsCartridgeLoaded()))
        m_machine->EjectCartridge();
    m_rom_loaded = m_running = false;
    RestartSound();
    ClearScreen();
}

void EmulatorSession::SetActive(bool active) {
    if (!active && !m_settings->renderer.run_background)
        m_running = false;
    else
        m_running = m_rom_loaded;
    if (!m_running)
        RestartSound();
    if (output::Renderer* renderer = ReadyRenderer())
        renderer->SetActive(active);
}

void EmulatorSession::Pause() {
    m_running = false;
    RestartSound();
}

void EmulatorSession::Resume() {
    m_running = m_rom_loaded;
    if (!m_running)
        RestartSound();
}

void EmulatorSession::ApplySettings() {
    if (output::Renderer* renderer = ReadyRenderer())
        renderer->ApplySettings(&m_settings->renderer);
}

bool EmulatorSession::SaveState(std::int32_t slot, std::int32_t history) {
    return m_rom_loaded && m_files && m_files->SaveState(slot, history);
}

bool EmulatorSession::RestoreState(std::int32_t slot, std::int32_t history) {
    return m_rom_loaded && m_files && m_files->RestoreState(slot, history);
}

bool EmulatorSession::DumpSpc() {
    return m_rom_loaded && m_files && m_files->DumpSpc();
}

// Without a loaded ROM there is no name and no battery file, even while the machine still holds
// a game whose save could not be written or a failed load left behind.
std::u16string EmulatorSession::GetRomName() {
    return m_rom_loaded && m_files ? m_files->RomName() : std::u16string();
}

std::u16string EmulatorSession::GetBatteryFilePath(std::int32_t kind) {
    return m_rom_loaded && m_files ? m_files->BatteryFilePath(kind) : std::u16string();
}

std::uint8_t EmulatorSession::ReadMemoryByte(std::uint32_t address) {
    if (!m_rom_loaded || !m_machine)
        return 0;
    return m_machine->Memory()->ReadByte(address);
}

void EmulatorSession::WriteMemoryByte(std::uint32_t address, std::uint8_t value) {
    if (m_rom_loaded && m_machine)
        m_machine->Memory()->WriteByte(address, value);
}

std::vector<output::KeyCode> EmulatorSession::GetPressedKeys() {
    std::vector<output::KeyCode> keys;
    if (output::Renderer* renderer = ReadyRenderer())
        renderer->GetPressedKeys(&keys);
    return keys;
}

bool EmulatorSession::SaveBatteryFiles() {
    return m_rom_loaded && m_files && m_files->SaveBatteryFiles();
}

void EmulatorSession::Reset(bool hard) {
    if (m_rom_loaded && m_machine)
        m_machine->Reset(hard);
}

void EmulatorSession::NotifyMachine() {
    if (m_rom_loaded && m_machine)
        m_machine->Notify();
}

void EmulatorSession::RestartSound() {
    if (output::Renderer* renderer = ReadyRenderer())
        renderer->RestartSound();
}

void EmulatorSession::ClearScreen() {
    if (output::Renderer* renderer = ReadyRenderer())
        renderer->ClearScreen();
}

} // namespace vorlan::engine
