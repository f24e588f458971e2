// Storage of the process-wide memory map tables, and the hook of their changes.
#include "core/memory/memory_map.h"

#include "core/cpu/main_cpu.h"

namespace vorlan::core {

uint8_t* MemoryMap::read_base[PageCount];
uint8_t* MemoryMap::write_base[PageCount];
PageKind MemoryMap::read_kind[PageCount];
PageKind MemoryMap::write_kind[PageCount];
uint32_t MemoryMap::cost1[PageCount];
uint32_t MemoryMap::cost2[PageCount];
uint32_t MemoryMap::cost3[PageCount];

void MemoryMap::PagesChanged() {
    MainCpu::FollowMapChange();
}

} // namespace vorlan::core
