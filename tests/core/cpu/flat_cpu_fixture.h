// The least machine for main-CPU cases: a console (for the CPU's I/O hooks and vectors) whose
// memory map is replaced by one flat 16 MiB RAM at one cost per byte, with no scheduler.
#pragma once

#include "core/console/console.h"
#include "core/cpu/main_cpu.h"
#include "core/memory/memory_map.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vorlan::core {

struct Cell {
    uint32_t address;
    uint8_t value;
};

struct PageCost {
    uint32_t page; // (bank << 4) | (address >> 12)
    uint32_t clocks;
};

class FlatCpuFixture : public ::testing::Test {
public:
    static constexpr uint32_t MemoryBytes = 1u << 24;
    static constexpr uint32_t PageClocks = 8;

protected:
    void SetUp() override {
        m_console = std::make_unique<Console>();
        m_cpu = std::make_unique<MainCpu>(m_console.get());
        // Four spare bytes: the fetch reads a whole word at any address.
        m_memory.assign(MemoryBytes + 4, 0);
        MapFlat();
        MainCpu::TakeRunningClocks();
    }

    void TearDown() override {
        m_cpu.reset();
        m_console.reset();
    }

    void MapFlat() {
        for (uint32_t page = 0; page < PageCount; ++page) {
            uint8_t* base = m_memory.data() + ((page >> 4) << 16);
            MemoryMap::SetPage(page, base, PageKind::Wram, base, PageKind::Wram, PageClocks);
        }
        MemoryMap::DeriveMultiByteCosts();
    }

    void SetPageCost(uint32_t page, uint32_t clocks) {
        MemoryMap::cost1[page] = clocks;
        MemoryMap::cost2[page] = 2 * clocks;
        MemoryMap::cost3[page] = 3 * clocks;
    }

    void Poke(uint32_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            m_memory[address++ & 0xFFFFFF] = b;
    }
    void Poke(const std::vector<Cell>& cells) {
        for (const Cell& c : cells)
            m_memory[c.address] = c.value;
    }
    void ClearMemory() { std::fill(m_memory.begin(), m_memory.end(), 0); }

    // Runs one instruction and returns its master clocks.
    uint32_t StepClocks() {
        MainCpu::Step();
        return MainCpu::TakeRunningClocks();
    }

    uint8_t* Memory() { return m_memory.data(); }
    MainCpu& Cpu() { return *m_cpu; }
    Console& GetConsole() { return *m_console; }
    static w65c816::CpuRegisters& Regs() { return MainCpu::RegisterFile(); }

private:
    std::unique_ptr<Console> m_console;
    std::unique_ptr<MainCpu> m_cpu;
    std::vector<uint8_t> m_memory;
};

// Status bytes of the usual widths (native mode).
constexpr uint8_t Wide = 0x00;      // 16-bit A and index
constexpr uint8_t WideA = 0x10;     // 16-bit A, 8-bit index
constexpr uint8_t WideIndex = 0x20; // 8-bit A, 16-bit index
constexpr uint8_t Narrow = 0x30;    // both 8-bit

} // namespace vorlan::core
