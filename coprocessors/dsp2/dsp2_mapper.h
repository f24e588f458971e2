// The DSP-2 board: a LoROM board with the DSP-2 on board pages at $8000-$BFFF of banks
// $20-$3F and $A0-$BF; any address there is the chip's one port.
#pragma once

#include "coprocessors/dsp2/dsp2_processor.h"
#include "core/board/mapper.h"

#include <memory>

namespace vorlan::coprocessors {

class Dsp2Mapper : public core::Mapper {
public:
    explicit Dsp2Mapper(core::Console* console);
    ~Dsp2Mapper() override;

    void Reset() override;
    void Write(uint32_t address, uint8_t value) override;
    uint8_t Read(uint32_t address) override;
    void BuildMemoryMap() override;
    void SaveState(core::StateStream& stream) override;
    void LoadState(core::StateStream& stream) override;

    Dsp2Processor& Processor() { return m_processor; }

private:
    std::unique_ptr<core::Mapper> m_inner;
    Dsp2Processor m_processor;
};

} // namespace vorlan::coprocessors
