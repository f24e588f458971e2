// Upgrades of state files written by older versions of the program to the current chunk
// layout. Every read is bounded by its chunk or by the buffer.
#pragma once

#include <cstdint>
#include <vector>

namespace vorlan::engine {

constexpr uint32_t Inst20Bytes = 68;
constexpr uint32_t Inst21Bytes = 196;
constexpr uint32_t Spc1xMinimumBytes = 0x101C0;
constexpr uint32_t Spc1xExtraAt = 0x10180;
constexpr uint32_t SpcExtraBytes = 64;

// True when converted: version is the file's version and out the 2.2 bytes. A current file, an
// unknown one and one whose conversion failed are not converted.
bool UpgradeStateFile(const std::vector<uint8_t>& bytes, uint16_t& version,
                      std::vector<uint8_t>& out);

bool ConvertState1xTo20(const std::vector<uint8_t>& in, std::vector<uint8_t>& out);
bool ConvertState20To21(const std::vector<uint8_t>& in, std::vector<uint8_t>& out);
bool ConvertState21To22(const std::vector<uint8_t>& in, std::vector<uint8_t>& out);

} // namespace vorlan::engine
