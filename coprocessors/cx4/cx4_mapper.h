// The Cx4 board: the plain LoROM or HiROM board plus the Cx4's RAM and registers at
// $6000-$7FFF of banks $00-$3F and $80-$BF, reached through the console's I/O dispatch. The
// chip reads the console's memory through the board's bus port (host-pointer pages only).
#pragma once

#include "coprocessors/common/chip_board.h"
#include "coprocessors/cx4/cx4_processor.h"

namespace vorlan::coprocessors {

class Cx4Mapper : public ChipBoard<Cx4Processor>, private Cx4BusPort {
public:
    explicit Cx4Mapper(core::Console* console);

    void Write(uint32_t address, uint8_t value) override;
    uint8_t Read(uint32_t address) override;
    // The RAM; the registers read 0 and drop writes.
    uint8_t Peek(uint32_t address) override;
    void Poke(uint32_t address, uint8_t value) override;
    void BuildMemoryMap() override;
    // Only an A-to-B transfer that stays inside RAM reads it directly; anything else takes
    // the ordinary path through Read and Write.
    bool DmaSource(core::DmaSourceRequest& request) override;

private:
    uint8_t ReadByte(uint32_t address) override;
    void WriteByte(uint32_t address, uint8_t value) override;
};

} // namespace vorlan::coprocessors
