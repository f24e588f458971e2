// SPC dumps: the sound unit's "SPCF" chunk of a fresh save, written unchanged as an SPC file,
// and the numbered names ("%03d.spc") the dumps take.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorlan::core {
class Machine;
}

namespace vorlan::engine {

constexpr uint32_t SpcDumpBytes = 0x10240;
constexpr int32_t SpcDumpNumbers = 1000;

// The dump of the machine now; false unless its save holds an "SPCF" chunk of exactly
// SpcDumpBytes.
bool MakeSpcDump(core::Machine& machine, std::vector<uint8_t>& dump);

std::string SpcDumpExtension(int32_t number);

// The first number from `from` on whose name is_taken refuses; -1 when every one up to 999 is.
int32_t FirstFreeSpcNumber(const std::function<bool(int32_t)>& is_taken, int32_t from = 0);

} // namespace vorlan::engine
