// A whole machine around a synthetic cartridge for the coprocessor board tests: where each
// address's page points into the ROM, register access through the console's dispatch, and a
// general DMA into VRAM.
#pragma once

#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "core/memory/memory_map.h"
#include "tests/support/quiet_host.h"
#include "tests/support/synthetic_image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vorlan::tests {

class BoardRig {
public:
    // Loads `image`; false when the machine refused it.
    bool Load(std::vector<uint8_t> image, const std::vector<uint8_t>& sram = {}) {
        m_image = std::move(image);
        m_machine = std::make_unique<core::Machine>(&m_host);
        return m_machine->LoadCartridge(m_image.data(), static_cast<int32_t>(m_image.size()),
                                        sram.empty() ? nullptr : sram.data(),
                                        static_cast<int32_t>(sram.size()));
    }

    core::Machine& machine() { return *m_machine; }
    core::Console& console() { return *m_machine->GetConsole(); }
    core::CartridgeImage& cart() { return console().Cartridge(); }

    void Write(uint32_t address, uint8_t value) { console().WriteIo(address, value); }
    uint8_t Read(uint32_t address) { return console().ReadIo(address); }

    // The ROM offset `address` reads through its page pointer, or -1 when it reads elsewhere.
    int64_t RomOffsetAt(uint32_t address) {
        const uint8_t* base = core::MemoryMap::read_base[core::MemoryMap::PageOf(address)];
        if (base == nullptr)
            return -1;
        const uintptr_t p = reinterpret_cast<uintptr_t>(base) + (address & 0xFFFF);
        const uintptr_t rom = reinterpret_cast<uintptr_t>(cart().Rom());
        if (p < rom || p - rom >= cart().RomSize())
            return -1;
        return static_cast<int64_t>(p - rom);
    }

    // Checks every page with a read pointer: a whole page inside the ROM, WRAM or save RAM.
    // Returns the first bad page's index, or -1. Every byte is read too, for the sanitizer.
    int64_t FirstPageOutsideItsBuffer() {
        const uintptr_t rom = reinterpret_cast<uintptr_t>(cart().Rom());
        const uintptr_t wram = reinterpret_cast<uintptr_t>(console().Wram());
        const uintptr_t sram = reinterpret_cast<uintptr_t>(cart().Sram());
        uint32_t sum = 0;
        for (uint32_t page = 0; page < core::PageCount; ++page) {
            const uint8_t* base = core::MemoryMap::read_base[page];
            if (base == nullptr)
                continue;
            const uintptr_t start = reinterpret_cast<uintptr_t>(base) + (page & 0xF) * 0x1000u;
            const auto inside = [start](uintptr_t begin, uint32_t size) {
                return begin != 0 && start >= begin && start - begin <= size - 0x1000u &&
                       size >= 0x1000u;
            };
            if (!inside(rom, cart().RomSize()) && !inside(wram, core::WramBytes) &&
                !inside(sram, cart().SramSize()))
                return page;
            for (uint32_t i = 0; i < 0x1000; ++i)
                sum += reinterpret_cast<const uint8_t*>(start)[i];
        }
        m_checksum = sum;
        return -1;
    }

    // A general DMA on channel 0 from `source` to VRAM word 0 through $2118/$2119.
    void DmaToVram(uint32_t source, uint32_t count, uint8_t dmap) {
        Write(0x2115, 0x80);
        Write(0x2116, 0x00);
        Write(0x2117, 0x00);
        Write(0x4300, dmap);
        Write(0x4301, 0x18);
        Write(0x4302, static_cast<uint8_t>(source));
        Write(0x4303, static_cast<uint8_t>(source >> 8));
        Write(0x4304, static_cast<uint8_t>(source >> 16));
        Write(0x4305, static_cast<uint8_t>(count));
        Write(0x4306, static_cast<uint8_t>(count >> 8));
        Write(0x420B, 0x01);
    }

    std::vector<uint8_t> Vram(uint32_t count) {
        return std::vector<uint8_t>(console().Vram(), console().Vram() + count);
    }

private:
    QuietHost m_host;
    std::vector<uint8_t> m_image;
    std::unique_ptr<core::Machine> m_machine;
    uint32_t m_checksum = 0;
};

} // namespace vorlan::tests
