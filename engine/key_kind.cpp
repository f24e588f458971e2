// The kind filter of the pressed-keys queries.
#include "engine/key_kind.h"

namespace vorlan::engine {
namespace {

constexpr bool IsModifierScanCode(std::uint32_t index) {
    return index == 0x1D || index == 0x2A || index == 0x36 || index == 0x38 || index == 0x9D ||
           index == 0xB8;
}

} // namespace

bool KeyKindAccepted(std::uint32_t kind_mask, output::KeyCode code) {
    const output::KeyEntry key = output::UnpackKey(code);
    if (key.kind == 0) {
        if (IsModifierScanCode(static_cast<std::uint32_t>(key.index)))
            return (kind_mask & 1u) != 0;
        // Either bit is enough for an ordinary key. The joystick and mouse kinds below start at
        // bit 3 for kind 1 and end at bit 13 for kind 11.
        return (kind_mask & 6u) != 0;
    }
    if (key.kind <= 11)
        return (kind_mask & (1u << (key.kind + 2))) != 0;
    return false;
}

std::int32_t CompactAcceptedKeys(output::KeyCode* codes, std::int32_t count,
                                 std::uint32_t kind_mask) {
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (KeyKindAccepted(kind_mask, codes[i]))
            codes[kept++] = codes[i];
    }
    return kept;
}

} // namespace vorlan::engine
