// The public single-instruction 65C816 vectors: where their folder is and how a case's state
// reads, for every core that runs them.
#pragma once

#include "core/cpu/main_cpu.h"

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace vorlan::core {

// The folder is VORLAN_CPU_VECTORS when set, so that larger sets of the same format can be run;
// otherwise the copy in tests/data/vectors/, which the build unpacks.
inline std::string VectorFolder() {
    if (const char* env = std::getenv("VORLAN_CPU_VECTORS"); env != nullptr && *env != '\0')
        return env;
    return VORLAN_VECTOR_DIR "/cpu65816";
}

struct VectorState {
    CpuRegisterValues regs;
    std::vector<std::pair<uint32_t, uint8_t>> ram;
};

inline VectorState ParseState(const nlohmann::json& j) {
    VectorState s;
    s.regs.pc = j.at("pc").get<uint16_t>();
    s.regs.s = j.at("s").get<uint16_t>();
    s.regs.p = j.at("p").get<uint8_t>();
    s.regs.a = j.at("a").get<uint16_t>();
    s.regs.x = j.at("x").get<uint16_t>();
    s.regs.y = j.at("y").get<uint16_t>();
    s.regs.dbr = j.at("dbr").get<uint8_t>();
    s.regs.d = j.at("d").get<uint16_t>();
    s.regs.pbr = j.at("pbr").get<uint8_t>();
    s.regs.e = j.at("e").get<uint8_t>();
    for (const nlohmann::json& cell : j.at("ram"))
        s.ram.emplace_back(cell.at(0).get<uint32_t>() & 0xFFFFFF, cell.at(1).get<uint8_t>());
    return s;
}

} // namespace vorlan::core
