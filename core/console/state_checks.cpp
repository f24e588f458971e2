// What a loaded register or latch chunk may hold. A chunk with a value outside these ranges is
// refused whole, leaving the live block as it was, like a chunk of the wrong size.
#include "core/console/private/state_checks.h"

#include "core/console/console_blocks.h"
#include "core/memory/little_endian.h"

namespace vorlan::core {
namespace {
constexpr uint32_t LastLine = 261;
constexpr uint32_t NineBits = 0x1FF;
constexpr uint32_t SeventeenBits = 0x1FFFF;
constexpr uint32_t LastMouseSensitivity = 2;

uint16_t Le16(const uint8_t* data, uint32_t at) {
    return LoadLe16(data + at);
}

uint32_t Le32(const uint8_t* data, uint32_t at) {
    return LoadLe32(data + at);
}
} // namespace

bool IsLoadableRegisterChunk(const uint8_t* data) {
    return Le16(data, reg::VCounter) <= LastLine && Le16(data, reg::OamAddress) <= NineBits &&
           Le32(data, reg::Wmadd) <= SeventeenBits && Le16(data, reg::Htime) <= NineBits &&
           Le16(data, reg::Vtime) <= NineBits;
}

bool IsLoadableLatchChunk(const uint8_t* data) {
    // The V-blank start line sizes the frame the host is handed.
    const uint32_t vblank_start = Le32(data, latch::VblankStartLine);
    if (vblank_start != 225 && vblank_start != 240)
        return false;
    if (Le32(data, latch::FirstRenderedLine) != 0)
        return false;
    if (Le32(data, latch::WramPortAddress) > SeventeenBits)
        return false;
    // The mouse scaling multiplies by the sensitivity plus one.
    if (Le32(data, latch::MouseSensitivity) > LastMouseSensitivity)
        return false;
    // HTIME * 4 + 4 for a 9-bit HTIME.
    return Le32(data, latch::HirqPosition) <= NineBits * 4 + 4;
}

} // namespace vorlan::core
