// Storage of the process-wide memory map tables.
#include "core/memory/memory_map.h"

namespace vorlan::core {

uint8_t* MemoryMap::read_base[PageCount];
uint8_t* MemoryMap::write_base[PageCount];
PageKind MemoryMap::read_kind[PageCount];
PageKind MemoryMap::write_kind[PageCount];
uint32_t MemoryMap::cost1[PageCount];
uint32_t MemoryMap::cost2[PageCount];
uint32_t MemoryMap::cost3[PageCount];

} // namespace vorlan::core
