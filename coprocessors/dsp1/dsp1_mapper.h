// The DSP-1 board: the cartridge's plain LoROM or HiROM board plus the DSP-1's data port on
// board pages, placed by the board layout and the ROM size.
#pragma once

#include "coprocessors/common/chip_board.h"
#include "coprocessors/dsp1/dsp1_processor.h"

namespace vorlan::coprocessors {

class Dsp1Mapper : public ChipBoard<Dsp1Processor> {
public:
    explicit Dsp1Mapper(core::Console* console);

    void Write(uint32_t address, uint8_t value) override;
    uint8_t Read(uint32_t address) override;
    void BuildMemoryMap() override;
};

} // namespace vorlan::coprocessors
