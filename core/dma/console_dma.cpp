// General DMA and per-line HDMA.
// Stand-in: no transfers until DMA and HDMA are built.
#include "core/console/console.h"

namespace vorlan::core {

void Console::RunDma(uint8_t) {}
void Console::InitHdma() {}
void Console::RunHdmaLine() {}

} // namespace vorlan::core
