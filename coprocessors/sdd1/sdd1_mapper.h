// The S-DD1 board: LoROM program ROM, four bank registers choosing the megabyte each quarter of
// banks $C0-$FF shows, save RAM at $70-$77, and a decompressing general DMA: armed by $4801, a
// DMA with DMAP bit 3 set receives the unpacked bytes instead of the compressed ones.
#pragma once

#include "coprocessors/sdd1/sdd1_decompressor.h"
#include "core/board/mapper.h"
#include "core/state/state_block.h"

#include <array>
#include <cstdint>

namespace vorlan::coprocessors {

class Sdd1Mapper : public core::Mapper {
public:
    // Chunk "SDD1": the four bank registers, then the armed flag.
    static constexpr uint32_t StateDeclaredBytes = 16;

    explicit Sdd1Mapper(core::Console* console);

    // Identity banks, unarmed.
    void Reset() override;
    void Write(uint32_t address, uint8_t value) override;
    uint8_t Read(uint32_t address) override;
    void BuildMemoryMap() override;
    bool DmaSource(core::DmaSourceRequest& request) override;
    void SaveState(core::StateStream& stream) override;
    void LoadState(core::StateStream& stream) override;

    // Bank register n (0-3) = value: banks $C0 + 16n to $CF + 16n show megabyte `value`.
    void SetBank(uint32_t n, uint8_t value);
    uint8_t Bank(uint32_t n) const { return m_banks[n & 3]; }
    bool IsArmed() const { return m_armed != 0; }

private:
    void RegisterState();
    void MapSram();
    // The host buffer that holds the byte a page's pointer reaches for `address`, from there on.
    Sdd1Input SourceAt(uint32_t address);

    std::array<uint8_t, 4> m_banks{0, 1, 2, 3};
    uint8_t m_armed = 0;
    std::array<uint8_t, 65536> m_buffer{};
    Sdd1Decompressor m_decompressor;
    core::StateBlock m_state;
};

} // namespace vorlan::coprocessors
