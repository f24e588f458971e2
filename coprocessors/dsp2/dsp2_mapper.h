// The DSP-2 board: a LoROM board with the DSP-2 on board pages at $8000-$BFFF of banks
// $20-$3F and $A0-$BF; any address there is the chip's one port.
#pragma once

#include "coprocessors/common/chip_board.h"
#include "coprocessors/dsp2/dsp2_processor.h"

namespace vorlan::coprocessors {

class Dsp2Mapper : public ChipBoard<Dsp2Processor> {
public:
    explicit Dsp2Mapper(core::Console* console);

    void Write(uint32_t address, uint8_t value) override;
    uint8_t Read(uint32_t address) override;
    void BuildMemoryMap() override;
};

} // namespace vorlan::coprocessors
