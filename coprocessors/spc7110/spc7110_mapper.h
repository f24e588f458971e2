// The SPC7110 board: the first megabyte of the ROM as HiROM-style program ROM, the rest as the
// data ROM behind three switchable 1 MB windows, a data port, a multiplier and divider, and the
// decompressor read at $4800 or from bank $50, and the real-time clock at $4840-$4842
// (spc7110_clock.h).
#pragma once

#include "coprocessors/spc7110/spc7110_clock.h"
#include "coprocessors/spc7110/spc7110_decompressor.h"
#include "core/board/mapper.h"
#include "core/clock/host_clock.h"

#include <array>
#include <cstdint>

namespace vorlan::coprocessors {

class Spc7110Mapper : public core::Mapper {
public:
    static constexpr uint32_t RegisterBytes = 0x50; // $4800-$484F
    // The state block as it has always been, and with the decompressor behind it.
    static constexpr uint32_t StateBlockBytes = 128;
    static constexpr uint32_t ExtendedStateBytes =
        StateBlockBytes + Spc7110Decompressor::StateBytes;

    explicit Spc7110Mapper(core::Console* console, core::HostClock* clock = &core::SystemClock());

    void Reset() override;
    void Write(uint32_t address, uint8_t value) override;
    uint8_t Read(uint32_t address) override;
    void BuildMemoryMap() override;
    void StepScanline() override;
    bool DmaSource(core::DmaSourceRequest& request) override;
    void SaveState(core::StateStream& stream) override;
    void LoadState(core::StateStream& stream) override;

    // Banks `bank` ($D0, $E0 or $F0) to bank + 15 show data-ROM megabyte `value`.
    void SetDataRomBank(uint32_t bank, uint32_t value);
    // A register's stored byte, without a read's effects.
    uint8_t PeekRegister(uint32_t address) const {
        return m_regs[(address - 0x4800) % RegisterBytes];
    }
    Spc7110Clock& Clock() { return m_clock; }

private:
    uint8_t& Reg(uint32_t address) { return m_regs[address - 0x4800]; }
    uint32_t Get16(uint32_t address) const;
    uint32_t Get24(uint32_t address) const;
    void Set16(uint32_t address, uint32_t value);
    void Set24(uint32_t address, uint32_t value);
    void StartDecompression();
    void Multiply();
    void Divide();
    void AdjustPointer();
    // The data offset as the port adds it: signed when $4818 bit 3 is set.
    uint32_t PortOffset() const;
    uint8_t ReadDataPort();
    uint8_t ReadDataPortAtOffset();
    uint8_t ReadDecompressed();
    bool HasPointer() const { return m_pointer_flags == 7; }

    std::array<uint8_t, RegisterBytes> m_regs{};
    uint8_t m_pointer_flags = 0;
    uint8_t m_offset_flags = 0;
    Spc7110Clock m_clock;
    Spc7110DataRom m_data_rom;
    Spc7110Decompressor m_decompressor;
    std::array<uint8_t, 65536> m_dma_buffer{};
};

} // namespace vorlan::coprocessors
