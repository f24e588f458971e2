// The plain cartridge boards, which have no chips: LoROM, HiROM, MODE25 and the memory-pack
// layout. Each enters itself as the console's board when built.
// Stand-in: only the main LoROM and HiROM windows are mapped; no mirroring yet.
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

class Mode25Mapper : public HiRomMapper {
public:
    using HiRomMapper::HiRomMapper;
};

class BsxPackMapper : public LoRomMapper {
public:
    using LoRomMapper::LoRomMapper;
};

} // namespace vorlan::core
