// A console with a synthetic cartridge and one coprocessor board built on it: the least
// machine that shows a board's memory map, its port through the console's dispatch and its
// page costs.
#pragma once

#include "core/board/mapper.h"
#include "core/console/console.h"
#include "tests/support/synthetic_image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vorlan::tests {

// An image whose header at `header_at` ($7FC0 LoROM, $FFC0 HiROM) has the given map byte,
// cartridge type and ROM size code.
inline std::vector<uint8_t> ChipImage(uint32_t size, uint32_t header_at, uint8_t map_mode,
                                      uint8_t cartridge_type, uint8_t rom_size_code) {
    std::vector<uint8_t> image = PatternImage(size, 7);
    HeaderFields f;
    f.map_mode = map_mode;
    f.cartridge_type = cartridge_type;
    f.rom_size_code = rom_size_code;
    WriteHeader(image, header_at, f);
    FixChecksum(image, header_at);
    return image;
}

template <class Board> struct BoardBench {
    std::unique_ptr<core::Console> console = std::make_unique<core::Console>();
    std::unique_ptr<Board> board;

    explicit BoardBench(const std::vector<uint8_t>& image) {
        console->Cartridge().Load(image.data(), static_cast<int32_t>(image.size()), nullptr, 0);
        board = std::make_unique<Board>(console.get());
        console->SetMapper(board.get());
        console->BuildMemoryMap();
        board->Reset();
    }
    ~BoardBench() { console->SetMapper(nullptr); }
};

} // namespace vorlan::tests
