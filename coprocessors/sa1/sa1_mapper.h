// The SA-1 board: one object that is both the console's scheduler (its frame loop interleaves
// the main CPU, the SPC700 and the SA-1 by clock debts) and the cartridge's board (the SA-1
// registers at $2200-$23FF, I-RAM, BW-RAM and its bitmap views, both memory maps, the SA-1's
// DMA, character conversion, arithmetic and variable-length reader, interrupts both ways and
// the state chunks "SA1S" and "SA1R").
#pragma once

#include "coprocessors/sa1/sa1_cpu.h"
#include "core/board/mapper.h"
#include "core/scheduler/scheduler.h"
#include "core/state/state_block.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vorlan::coprocessors {

// Interrupt sources: 0x04 and 0x08 towards the main CPU, 0x10, 0x20 and 0x40 towards the SA-1.
constexpr uint32_t Sa1IrqToMainSource = 0x04;
constexpr uint32_t Sa1ConversionSource = 0x08;
constexpr uint32_t Sa1IrqFromMainSource = 0x10;
constexpr uint32_t Sa1DmaEndSource = 0x20;
constexpr uint32_t Sa1TimerSource = 0x40;
constexpr uint32_t Sa1SideSources = 0x70;

constexpr uint32_t Sa1IramBytes = 0x800;
constexpr uint32_t Sa1RegisterBytes = 0x400;
constexpr uint32_t Sa1StateBytes = 4096;

// Packed bitmaps: pixel i of a row-major bitmap at 2, 4 or 8 bits per pixel, the first pixel
// of a byte in its lowest bits. Other widths store nothing and read 0.
void WriteBitmapPixel(uint32_t bits, uint32_t index, uint8_t* base, uint8_t value);
uint8_t ReadBitmapPixel(uint32_t index, const uint8_t* base, uint32_t bits);
// One 8 x 8 character of a packed bitmap (rows `stride` bytes apart) as a bitplane tile of
// 8 x bits bytes, byte k at buffer[(offset + k) & mask]: the tile wraps inside its buffer.
void ConvertTileToPlanar(uint32_t bits, const uint8_t* source, uint32_t stride, uint8_t* buffer,
                         uint32_t offset, uint32_t mask);

class Sa1Mapper final : public core::Scheduler {
public:
    Sa1Mapper(core::CpuCore* cpu, apu::SpcCore* spc, ppu::PpuRenderer* ppu,
              core::Console* console);
    ~Sa1Mapper() override;
    Sa1Mapper(const Sa1Mapper&) = delete;
    Sa1Mapper& operator=(const Sa1Mapper&) = delete;

    // The board face the console holds.
    core::Mapper* Face() { return &m_face; }

    // Scheduler.
    void AddClocks(int32_t clocks, bool sync) override;
    void RunFrame() override;
    void SetInterruptSource(uint32_t bits, bool asserted) override;
    uint32_t IrqSources(uint32_t mask) const override;
    void RecheckIrq(int line) override;

    // Board.
    void Reset();
    void Write(uint32_t address, uint8_t value);
    uint8_t Read(uint32_t address);
    // The memory viewer's view of the board's pages: I-RAM and the bitmap views of BW-RAM as
    // Read and Write reach them; the registers and the open-bus rest read 0 and drop writes.
    uint8_t Peek(uint32_t address);
    void Poke(uint32_t address, uint8_t value);
    void BuildMemoryMap();
    bool DmaSource(core::DmaSourceRequest& request);
    void SaveState(core::StateStream& stream);
    void LoadState(core::StateStream& stream);

    void SetRomBlock(uint32_t n, uint8_t value);
    void SetBwRamBlock(uint8_t value, bool sa1_side);
    void UpdateCpuVectors();
    void RunDma();
    void FetchVariableLength(bool advance);

    // One SA-1 instruction, and an IRQ that it asked for (by clearing I while the line is up)
    // taken after it with its clocks added to the instruction's; returns those clocks.
    int32_t RunSa1Instruction() {
        Sa1Cpu::Step();
        if (m_irq_after_step) [[unlikely]]
            TakeIrqAfterStep();
        return static_cast<int32_t>(Sa1Cpu::TakeRunningClocks());
    }

    // For tests and tools.
    Sa1Cpu& Cpu() { return *m_cpu; }
    bool Runs() const { return m_runs; }
    int32_t Debt() const { return m_sa1_debt; }
    uint32_t Pending() const { return m_sa1_pending; }
    const uint8_t* Iram() const { return m_iram.data(); }
    uint8_t* Iram() { return m_iram.data(); }
    const uint8_t* ConversionBuffer() const { return m_conversion.data(); }
    uint8_t RegisterByte(uint32_t address) const { return m_regs[(address - 0x2200) & 0x3FF]; }
    int64_t Result() const { return m_result; }
    uint32_t BitPosition() const { return m_bit_position; }
    bool MainWindowIsBitmap() const { return m_main_window_bitmap; }
    bool Sa1WindowIsBitmap() const { return m_sa1_window_bitmap; }

private:
    class BoardFace final : public core::Mapper {
    public:
        BoardFace(core::Console* console, Sa1Mapper* owner) : Mapper(console), m_owner(owner) {}
        void Reset() override { m_owner->Reset(); }
        void Write(uint32_t address, uint8_t value) override { m_owner->Write(address, value); }
        uint8_t Read(uint32_t address) override { return m_owner->Read(address); }
        uint8_t Peek(uint32_t address) override { return m_owner->Peek(address); }
        void Poke(uint32_t address, uint8_t value) override { m_owner->Poke(address, value); }
        void BuildMemoryMap() override { m_owner->BuildMemoryMap(); }
        bool DmaSource(core::DmaSourceRequest& request) override {
            return m_owner->DmaSource(request);
        }
        void SaveState(core::StateStream& stream) override { m_owner->SaveState(stream); }
        void LoadState(core::StateStream& stream) override { m_owner->LoadState(stream); }

    private:
        Sa1Mapper* m_owner;
    };

    void WriteRegister(uint32_t low, uint8_t value, uint8_t previous, bool replay);
    uint8_t ReadRegister(uint32_t low);
    bool IsMemoryAddress(uint32_t address) const;
    uint8_t* BitmapByte(uint32_t byte_offset);
    void WriteBitmap(uint32_t pixel_base, uint32_t index, uint8_t value);
    uint8_t ReadBitmap(uint32_t pixel_base, uint32_t index);
    uint32_t WindowPixelBase() const;
    void MapWindow(bool sa1_side, uint32_t block);
    // Both CPUs' fetch pages after a re-mapping.
    static void FollowMapChange();
    void RunArithmetic();
    void WriteBrf(uint32_t k, uint8_t value);
    void RaiseSa1Nmi();
    void TakeIrqAfterStep();
    void SetMainSource(uint32_t source, bool asserted);
    uint8_t Sa1MapByte(uint32_t address) const;
    void InstallHooks();
    void RestoreExtension();
    void PackExtension();

    BoardFace m_face;
    std::unique_ptr<Sa1Cpu> m_cpu;
    Sa1Vectors m_vectors;
    bool m_runs = false;
    bool m_irq_after_step = false;
    int32_t m_sa1_debt = 0;
    uint32_t m_sie = 0;
    uint32_t m_cie = 0;
    uint32_t m_sa1_pending = 0;
    // Requests to the SA-1 and to the main CPU.
    bool m_irq_from_main = false;
    bool m_dma_end = false;
    bool m_timer_request = false;
    bool m_nmi_from_main = false;
    bool m_irq_to_main = false;
    bool m_conversion_irq = false;
    // Arithmetic.
    uint8_t m_math_mode = 0;
    uint16_t m_ma = 0;
    uint16_t m_mb = 0;
    int64_t m_result = 0;
    bool m_overflow = false;
    bool m_snv_select = false;
    bool m_siv_select = false;
    uint8_t m_bmap_block = 0;
    bool m_main_window_bitmap = false;
    bool m_sa1_window_bitmap = false;
    // DMA and conversion.
    uint8_t m_dcnt = 0;
    uint32_t m_sda = 0;
    uint32_t m_dda = 0;
    uint16_t m_dtc = 0;
    uint8_t m_cdma = 0;
    uint32_t m_conversion_bits = 8;
    bool m_conversion_active = false;
    std::array<uint8_t, 0x10000> m_conversion{};
    std::array<uint8_t, 128> m_brf{};
    uint32_t m_brf_index = 0;
    uint32_t m_bitmap_bits = 4;
    // Variable-length reader.
    uint32_t m_vda = 0;
    uint32_t m_bit_count = 0;
    uint32_t m_bit_position = 0;
    uint32_t m_vdp = 0;
    bool m_auto_increment = false;

    std::array<uint8_t, Sa1RegisterBytes> m_regs{};
    std::array<uint8_t, Sa1IramBytes> m_iram{};
    uint8_t* m_bwram = nullptr;
    uint32_t m_bwram_size = 0;
    core::StateBlock m_state;
    std::array<uint8_t, Sa1StateBytes - Sa1IramBytes - 256> m_extension{};
};

} // namespace vorlan::coprocessors
