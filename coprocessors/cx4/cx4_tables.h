// The Cx4's constant data: the 48 bytes command 0x5C copies to RAM, and the 512-step sine,
// cosine and tangent tables of its geometry (generated source, the same bits in every build).
#pragma once

#include <array>
#include <cstdint>

namespace vorlan::coprocessors {

constexpr uint32_t Cx4TableSteps = 512;

extern const std::array<uint8_t, 48> Cx4Constants;
extern const std::array<double, Cx4TableSteps> Cx4SinTable;
extern const std::array<double, Cx4TableSteps> Cx4CosTable;
// sin / cos; near a quarter turn the entries are huge, since the cosine there is not exactly 0.
extern const std::array<double, Cx4TableSteps> Cx4TanTable;

} // namespace vorlan::coprocessors
