// The emulated console as one object, driven only by the emulation thread: it loads a
// cartridge and builds its board, resets, runs one video frame at a time against its host, and
// saves and restores the whole console state.
#pragma once

#include "core/clock/host_clock.h"
#include "core/machine/machine_host.h"
#include "core/machine/memory_access.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vorlan::ppu {
class PpuRenderer;
}
namespace vorlan::apu {
class SpcCore;
}
namespace vorlan::engine {
struct SettingsBlock;
}

namespace vorlan::core {

class CartridgeImage;
class Console;
class MainCpu;
class Mapper;
class Scheduler;
class StateStream;

class Machine : private MemoryAccess {
public:
    // Returns null when the machine cannot be built.
    static std::unique_ptr<Machine> Create(MachineHost* host);
    explicit Machine(MachineHost* host);
    virtual ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    virtual void RunFrame();
    virtual void Reset(bool hard);
    virtual bool LoadCartridge(const uint8_t* rom, int32_t rom_size, const uint8_t* sram,
                               int32_t sram_size);
    virtual void EjectCartridge();
    virtual bool IsCartridgeLoaded() const;
    virtual void Notify() {}
    virtual void CopySram(uint8_t* destination, uint32_t size);
    virtual void SaveState(StateStream& stream);
    // Applies a whole state or nothing: a stream that does not parse to its end, or a chunk the
    // machine refuses (impossible register values, a sound chunk that cannot be unpacked, a
    // scheduler timing it could not run from), leaves the machine as it was and gives false.
    // Chunks the stream lacks (or holds at another size) leave their part alone. With the
    // scheduler's chunk the machine goes on exactly as the run that saved; a state without it (of
    // a build before it existed) goes on at this machine's own time, moved on by 84 clocks as the
    // load of such a state always did.
    virtual bool LoadState(StateStream& stream);
    // Why the last LoadState gave false: the chunk and what was wrong with it, or the part
    // that refused; empty after a load that went through.
    const std::string& LoadRefusal() const { return m_load_refusal; }
    // Whether a state may lack the chunk of this id and still be whole: the scheduler's, the
    // sound CPU's timing, the renderer's frame width and the synthesizer's, which states
    // written before they existed lack. A state file must hold every other chunk of a save
    // but the board's.
    static bool IsOptionalChunk(uint32_t id);
    // Whether the chunk of this id has a size of its own in each state (the synthesizer's
    // follows its echo line's rate and its queue); its load checks that size against its
    // contents, so a state file need not match a fresh save's.
    static bool IsSizedByContents(uint32_t id);
    virtual bool LoadPack(const uint8_t* base, int32_t base_size, const uint8_t* data,
                          int32_t data_size);
    virtual void SetSettings(const engine::SettingsBlock* settings);
    // A mapper plug-in's board; the machine never destroys it.
    virtual bool InstallMapper(Mapper* mapper);
    // Whether InstallMapper takes a board for the loaded cartridge: not for the boards whose
    // coprocessor the console itself must run.
    virtual bool CanInstallMapper() const;
    virtual void CreateMapper();
    virtual bool SetBaseBoard(uint8_t flags);
    virtual CartridgeImage* Cartridge();
    // The clock and the local calendar the cartridge clocks read; the system's by default.
    // Boards built from then on use them, so set them before loading a cartridge.
    void SetHostClock(HostClock* clock) { m_clock = clock != nullptr ? clock : &SystemClock(); }
    void SetCalendar(LocalCalendar* calendar) {
        m_calendar = calendar != nullptr ? calendar : &HostCalendar();
    }
    virtual MemoryAccess* Memory() { return this; }

    // Parts, for the hosts' dumps and the tests.
    Console* GetConsole() { return m_console.get(); }
    Scheduler* GetScheduler() { return m_scheduler.get(); }
    MainCpu* Cpu() { return m_cpu.get(); }
    apu::SpcCore* Spc() { return m_spc.get(); }
    ppu::PpuRenderer* Ppu() { return m_ppu.get(); }

private:
    uint8_t ReadByte(uint32_t address) override;
    void WriteByte(uint32_t address, uint8_t value) override;
    void ReadInput();

    std::unique_ptr<Console> m_console;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<MainCpu> m_cpu;
    std::unique_ptr<apu::SpcCore> m_spc;
    std::unique_ptr<ppu::PpuRenderer> m_ppu;
    std::unique_ptr<Mapper> m_board;
    std::unique_ptr<Mapper> m_base_board; // a plain board chosen by a mapper plug-in
    const engine::SettingsBlock* m_settings = nullptr;
    MachineHost* m_host;
    HostClock* m_clock = &SystemClock();
    LocalCalendar* m_calendar = &HostCalendar();
    std::string m_load_refusal;
};

} // namespace vorlan::core
