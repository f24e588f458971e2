// The plain cartridge boards, which have no chips: LoROM, HiROM, MODE25 and the memory-pack
// layout. Each maps the ROM by host pointers, so the CPU and DMA reach it without the I/O
// dispatch, and maps save RAM as dispatched pages; each enters itself as the console's board
// when built. They keep no state of their own.
#pragma once

#include "core/board/mapper.h"

namespace vorlan::core {

class LoRomMapper : public Mapper {
public:
    explicit LoRomMapper(Console* console);
    void BuildMemoryMap() override;
};

class HiRomMapper : public Mapper {
public:
    explicit HiRomMapper(Console* console);
    void BuildMemoryMap() override;
};

// The extended HiROM layout: banks $80-$BF and $C0-$FF show the first 4 MB, banks $00-$7D
// the ROM from 4 MB on.
class Mode25Mapper : public Mapper {
public:
    explicit Mode25Mapper(Console* console);
    void BuildMemoryMap() override;
};

// A LoROM cartridge with a memory-pack slot, laid out in 32 KB blocks.
class BsxPackMapper : public Mapper {
public:
    explicit BsxPackMapper(Console* console);
    void BuildMemoryMap() override;
};

} // namespace vorlan::core
