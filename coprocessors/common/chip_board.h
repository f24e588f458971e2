// The shape shared by the command-level chip boards: the cartridge's plain inner board, which
// maps ROM and save RAM first, and one chip processor owned by the board, reset, saved and
// loaded with it. A board adds its own port (Read, Write, BuildMemoryMap).
#pragma once

#include "core/board/mapper.h"
#include "core/memory/memory_map.h"

#include <memory>

namespace vorlan::coprocessors {

// Which plain board a chip board builds inside itself.
enum class InnerBoard {
    ByMapBit, // HiROM when flag bit 0 is set, else LoROM
    AlwaysLoRom,
};

// Builds the inner board, which enters itself as the console's board on the way.
std::unique_ptr<core::Mapper> MakeInnerBoard(core::Console* console, InnerBoard kind);
// Gives pages `first_page`..`last_page` of banks `first_bank`..`last_bank` and of the same banks
// from $80 on no host pointers, `kind` both ways and the cost, so that every access reaches
// the board.
void MapChipPages(core::Console* console, uint32_t first_bank, uint32_t last_bank,
                  uint32_t first_page, uint32_t last_page, core::PageKind kind, uint32_t cost);
// Makes `board` the console's current board.
void EnterAsBoard(core::Console* console, core::Mapper* board);

template <class Chip> class ChipBoard : public core::Mapper {
public:
    void Reset() override { m_chip.Reset(); }
    void SaveState(core::StateStream& stream) override { m_chip.SaveState(stream); }
    void LoadState(core::StateStream& stream) override { m_chip.LoadState(stream); }

    Chip& Processor() { return m_chip; }

protected:
    // Enters the board as the console's board, then builds the inner board; the board
    // factory makes the outer board the console's board again last.
    ChipBoard(core::Console* console, InnerBoard kind) : Mapper(console) {
        EnterAsBoard(console, this);
        m_inner = MakeInnerBoard(console, kind);
    }

    std::unique_ptr<core::Mapper> m_inner;
    Chip m_chip;
};

} // namespace vorlan::coprocessors
