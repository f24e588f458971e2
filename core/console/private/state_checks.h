// Checks on the console's register and latch chunks of a loaded state, before they replace the
// live blocks. A state is outside input; these values index buffers, size the host's frame or
// feed arithmetic that must not overflow, and the console never produces other values.
#pragma once

#include <cstdint>

namespace vorlan::core {

// The 236 data bytes of a "SREG" chunk.
bool IsLoadableRegisterChunk(const uint8_t* data);
// The 196 data bytes of an "INST" chunk.
bool IsLoadableLatchChunk(const uint8_t* data);

} // namespace vorlan::core
