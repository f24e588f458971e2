// The DSP-1 board: the cartridge's plain LoROM or HiROM board plus the DSP-1's data port on
// board pages, placed by the board layout and the ROM size.
#pragma once

#include "coprocessors/dsp1/dsp1_processor.h"
#include "core/board/mapper.h"

#include <memory>

namespace vorlan::coprocessors {

class Dsp1Mapper : public core::Mapper {
public:
    explicit Dsp1Mapper(core::Console* console);
    ~Dsp1Mapper() override;

    void Reset() override;
    void Write(uint32_t address, uint8_t value) override;
    uint8_t Read(uint32_t address) override;
    void BuildMemoryMap() override;
    void SaveState(core::StateStream& stream) override;
    void LoadState(core::StateStream& stream) override;

    Dsp1Processor& Processor() { return m_processor; }

private:
    std::unique_ptr<core::Mapper> m_inner;
    Dsp1Processor m_processor;
};

} // namespace vorlan::coprocessors
