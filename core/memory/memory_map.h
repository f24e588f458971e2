// The main CPU's 24-bit address space as 4096 pages of 4 KB: direct host pointers for RAM and
// ROM pages, a PageKind for the rest, and the access cost of each page in master clocks.
#pragma once

#include <cstdint>

namespace vorlan::core {

enum class PageKind : uint8_t {
    Io = 0,          // the I/O register dispatch
    LoRomSram = 1,   // save RAM addressed LoROM-style from bank $70
    HiRomSram = 2,   // save RAM addressed HiROM-style from bank $30
    Board = 3,       // Mapper::Read / Mapper::Write
    OpenBus = 4,     // reads answer the open-bus byte, writes are dropped
    Wram = 5,        // work RAM (such pages always have host pointers)
    BoardAlt = 6,    // a second board kind, dispatched like Board
};

constexpr uint32_t PageCount = 4096;

// One table set for the process: the core runs one machine at a time. A host base points where
// byte 0 of the page's 64 KB bank would lie, so (address & 0xFFFF) indexes it directly.
struct MemoryMap {
    static uint8_t* read_base[PageCount];
    static uint8_t* write_base[PageCount];
    static PageKind read_kind[PageCount];
    static PageKind write_kind[PageCount];
    static uint32_t cost1[PageCount]; // master clocks of one access
    static uint32_t cost2[PageCount]; // two-byte access, so the CPU needs no multiply
    static uint32_t cost3[PageCount];

    static constexpr uint32_t PageOf(uint32_t address) { return (address >> 12) & 0xFFF; }

    // Called after the costs or the bytes of mapped pages changed while the console runs (the
    // ROM speed, a board's bank register, a rebuild): the main CPU's next fetch follows the map
    // as it is now, in the page it runs in too.
    static void PagesChanged();

    // Sets one page: both bases and kinds and the one-byte cost (cost2/cost3 come later).
    static void SetPage(uint32_t index, uint8_t* write, PageKind wkind, uint8_t* read,
                        PageKind rkind, uint32_t cost) {
        write_base[index] = write;
        write_kind[index] = wkind;
        read_base[index] = read;
        read_kind[index] = rkind;
        cost1[index] = cost;
    }

    static void DeriveMultiByteCosts() {
        for (uint32_t i = 0; i < PageCount; ++i) {
            cost2[i] = 2 * cost1[i];
            cost3[i] = 3 * cost1[i];
        }
    }
};

} // namespace vorlan::core
