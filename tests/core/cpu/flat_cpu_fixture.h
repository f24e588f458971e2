// The least machine for main-CPU cases: a console (for the CPU's I/O hooks and vectors) whose
// memory map is replaced by one flat 16 MiB RAM at one cost per byte, with no scheduler.
#pragma once

#include "core/console/console.h"
#include "core/cpu/main_cpu.h"
#include "core/memory/memory_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vorlan::core {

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

    uint8_t* Memory() { return m_memory.data(); }
    MainCpu& Cpu() { return *m_cpu; }
    Console& GetConsole() { return *m_console; }

private:
    std::unique_ptr<Console> m_console;
    std::unique_ptr<MainCpu> m_cpu;
    std::vector<uint8_t> m_memory;
};

} // namespace vorlan::core
