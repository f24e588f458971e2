// The console's state outside the processors: controller words, the CPU-side register and
// latch blocks, the cartridge, the memories, the HDMA channel states and the APU port bytes,
// with non-owning pointers to the other parts. It builds the console side of the memory map
// and serves the I/O dispatch for pages without host pointers.
#pragma once

#include "core/cartridge/cartridge_image.h"
#include "core/console/console_blocks.h"
#include "core/memory/memory_map.h"
#include "core/state/state_block.h"

#include <array>
#include <cstdint>

namespace vorlan::ppu {
class PpuObserver;
class PpuRenderer;
} // namespace vorlan::ppu
namespace vorlan::apu {
class SpcCore;
} // namespace vorlan::apu
namespace vorlan::engine {
struct SettingsBlock;
} // namespace vorlan::engine

namespace vorlan::core {

class CpuCore;
class Mapper;
class Scheduler;

constexpr uint32_t WramBytes = 131072;
constexpr uint32_t VramBytes = 65536;
constexpr uint32_t CgramBytes = 512;
constexpr uint32_t OamBytes = 544;
constexpr uint32_t SpcRamBytes = 65536;
constexpr uint32_t DspRegisterBytes = 128;
constexpr uint32_t PadCount = 5;
// Host buffers behind read bases carry spare bytes: the CPU fetches four bytes at a time.
constexpr uint32_t FetchSlackBytes = 4;
// OAM as the data port addresses it: 256 words of the sprite table, 16 of the high table.
constexpr uint32_t OamWords = 272;
// What an access of the controller ports ($4016, $4017) costs beyond a plain I/O access.
constexpr int32_t ControllerPortExtraClocks = 6;
// The "controller_type" setting: what is plugged into the controller ports.
constexpr int32_t ControllerJoypads = 0;
constexpr int32_t ControllerMouse = 1;
constexpr int32_t ControllerMultitap = 2;

class Console {
public:
    Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void Reset(bool power_on);
    void BuildMemoryMap();
    void SetRomSpeed();

    // The I/O dispatch for pages without host pointers.
    uint8_t ReadIo(uint32_t address);
    void WriteIo(uint32_t address, uint8_t value);

    // The memory viewer's byte access: what the main CPU reads and writes at the address (host
    // pointers, save RAM, the board's memory through Mapper::Peek and Mapper::Poke), without a
    // register's side effect or time. I/O registers and open bus read 0 and drop writes.
    uint8_t PeekByte(uint32_t address);
    void PokeByte(uint32_t address, uint8_t value);

    // Byte helpers of the main CPU and DMA.
    void WriteByte(uint32_t address, uint8_t value);
    uint8_t ReadMapped(uint32_t address) const;
    void WriteMapped(uint32_t address, uint8_t value);
    uint16_t ReadWord(uint32_t address);
    uint32_t ReadLong(uint32_t address);
    void WriteWord(uint32_t address, uint16_t value);

    // General DMA: a write of MDMAEN runs the channels whose bits are set, channel 0 first.
    // InitHdma and RunHdmaLine are the frame-start and per-line HDMA work; an HDMA that falls
    // inside a general DMA ends the transfers of the channels it uses.
    void RunGeneralDma(uint8_t channels);
    void InitHdma();
    void RunHdmaLine();
    void ReloadHdmaChannel(uint32_t channel);
    // The A-bus read of DMA: B-bus and DMA registers answer open bus.
    uint8_t ReadDmaSource(uint32_t address) {
        address &= 0xFFFFFF;
        if (const uint8_t* base = MemoryMap::read_base[MemoryMap::PageOf(address)])
            return base[address & 0xFFFF];
        return ReadDmaSourceIo(address);
    }
    uint16_t ReadDmaWord(uint32_t address);
    void WriteDmaRegister(uint32_t address, uint8_t value);

    bool IsVBlank() const { return m_latches[latch::VblankFlag] != 0; }
    bool IsHBlank() const { return m_latches[latch::HblankFlag] != 0; }
    bool IsHdmaEnabled(uint32_t channel) const {
        return (m_regs[reg::Hdmaen] >> channel) & 1;
    }
    uint8_t OpenBus() const;

    void SetPpu(ppu::PpuRenderer* ppu);
    void SetCpu(CpuCore* cpu) { m_cpu = cpu; }
    void SetMapper(Mapper* board) { m_board = board; }
    void SetScheduler(Scheduler* scheduler) { m_scheduler = scheduler; }
    void SetSpc(apu::SpcCore* spc) { m_spc = spc; }
    void SetSettings(const engine::SettingsBlock* settings) { m_settings = settings; }

    void WritePort(int side, uint32_t index, uint8_t value);
    void ApplyPortWrites();

    void SaveStateBlocks(StateImage& image);
    // Whether every block chunk the image holds may go live (the save-RAM chunk only when it is
    // restored); touches nothing live.
    bool CanLoadStateBlocks(StateImage& image);
    void LoadStateBlocks(StateImage& image);

    // Parts and memories.
    CartridgeImage& Cartridge() { return m_cartridge; }
    RegisterBlock& Registers() { return m_regs; }
    LatchBlock& Latches() { return m_latches; }
    uint8_t* Wram() { return m_wram.data(); }
    uint8_t* Vram() { return m_vram.data(); }
    uint8_t* Cgram() { return m_cgram.data(); }
    uint8_t* Oam() { return m_oam.data(); }
    uint8_t* SpcRam() { return m_spc_ram.data(); }
    uint8_t* DspRegisters() { return m_dsp_regs.data(); }
    uint8_t* HdmaStates() { return m_hdma_states.data(); }
    uint8_t* ApuPortsIn() { return m_apu_ports_in.data(); }
    uint8_t* ApuPortsOut() { return m_apu_ports_out.data(); }
    uint32_t* LivePads() { return m_live_pads.data(); }
    uint32_t* LatchedPads() { return m_latched_pads.data(); }
    ppu::PpuRenderer* Ppu() { return m_ppu; }
    CpuCore* Cpu() { return m_cpu; }
    Mapper* Board() { return m_board; }
    Scheduler* GetScheduler() { return m_scheduler; }
    apu::SpcCore* Spc() { return m_spc; }
    const engine::SettingsBlock* Settings() const { return m_settings; }

    uint16_t VCounter() const { return m_regs.Get16(reg::VCounter); }
    uint32_t VblankStartLine() const { return m_latches.Get32(latch::VblankStartLine); }

private:
    void RegisterStateBlocks();
    void RebuildSramBlock();
    bool IsLoadableChunk(uint32_t index, const StateBlock& block) const;
    uint8_t ReadRegister(uint32_t address);
    void WriteRegister(uint32_t address, uint8_t value);
    // WriteRegister for $2100-$21FF, and for the rest: the CPU's own registers at
    // $4016-$437F, other addresses to the board.
    void WriteBBusRegister(uint32_t address, uint8_t value);
    void WriteCpuRegister(uint32_t address, uint8_t value);
    uint8_t ReadDmaRegister(uint32_t address) const;
    void LatchCounters();
    uint8_t ReadOamData();
    uint8_t ReadVramData(bool high);
    uint8_t ReadCgramData();
    // A picture chip's read: the bits in `driven` come from `value`, the others from what that
    // chip last put on its bus (`bus`, a latch offset); the whole byte stays on the bus.
    uint8_t AnswerOnPpuBus(uint32_t bus, uint8_t value, uint8_t driven = 0xFF);
    uint8_t ReadControllerPort(bool second);
    void WriteOamData(uint8_t value);
    void WriteVramData(bool high, uint8_t value);
    void WriteScroll(uint32_t address, uint8_t value);
    void WriteMode7Matrix(uint32_t address, uint8_t value);
    void WriteNmitimen(uint8_t value);
    // One channel of RunGeneralDma's write, while its bit stays set.
    void RunDma(uint32_t channel);
    void FetchHdmaEntry(uint32_t channel);
    // A DMA or HDMA write to a B-bus address, with a scheduler present.
    void WriteBBus(uint32_t address, uint8_t value);
    // ReadDmaSource for a page without a host pointer.
    uint8_t ReadDmaSourceIo(uint32_t address);
    // The scheduler's catch-up before an I/O register access (private/scheduler_catch_up.h).
    void CatchUpScheduler();
    bool IsMultitap() const;
    int32_t ControllerType() const;
    uint8_t* HdmaState(uint32_t channel) { return m_hdma_states.data() + channel * HdmaStateBytes; }
    uint8_t* DmaChannel(uint32_t channel) {
        return m_regs.Data() + reg::DmaChannels + channel * reg::DmaChannelBytes;
    }
    uint8_t* SramByte(PageKind kind, uint32_t address);

    std::array<uint32_t, PadCount> m_live_pads{};
    std::array<uint32_t, PadCount> m_latched_pads{};
    RegisterBlock m_regs;
    LatchBlock m_latches;
    CartridgeImage m_cartridge;
    std::array<uint8_t, WramBytes + FetchSlackBytes> m_wram{};
    std::array<uint8_t, CgramBytes> m_cgram{};
    std::array<uint8_t, VramBytes> m_vram{};
    std::array<uint8_t, OamBytes> m_oam{};
    std::array<uint8_t, SpcRamBytes> m_spc_ram{};
    std::array<uint8_t, DspRegisterBytes> m_dsp_regs{};
    std::array<uint8_t, HdmaChannelCount * HdmaStateBytes> m_hdma_states{};
    std::array<uint8_t, 4> m_apu_ports_in{};
    std::array<uint8_t, 4> m_apu_ports_out{};
    ppu::PpuRenderer* m_ppu = nullptr;
    ppu::PpuObserver* m_observer = nullptr;
    CpuCore* m_cpu = nullptr;
    Mapper* m_board = nullptr;
    Scheduler* m_scheduler = nullptr;
    uint8_t m_general_dma_channels = 0; // of the running MDMAEN write, not yet ended
    apu::SpcCore* m_spc = nullptr;
    const engine::SettingsBlock* m_settings = nullptr;

    // "WRAM", "SRAM", "VRAM", "OAM ", "PAL ", "SREG", "INST", "HDST", "SPCP".
    std::array<StateBlock, 9> m_blocks;
};

} // namespace vorlan::core
