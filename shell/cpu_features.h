// The processor's instruction-set features that choose code paths (pixel converters, filters,
// the filter plug-in loader), read by CPUID once on the first query from any thread.
#pragma once

#include <cstdint>

namespace vorlan::shell {

struct CpuFeatureSet {
    bool mmx = false;
    bool mmx_extensions = false;
    bool sse = false;
    bool sse2 = false;

    friend bool operator==(const CpuFeatureSet&, const CpuFeatureSet&) = default;
};

// The CPUID words the features are decoded from.
struct CpuidWords {
    bool has_cpuid = false;              // the ID bit (21) of EFLAGS can be toggled
    std::uint32_t max_leaf = 0;          // leaf 0 EAX
    std::uint32_t leaf1_edx = 0;         // leaf 1 EDX
    std::uint32_t leaf1_ecx = 0;         // leaf 1 ECX
    std::uint32_t max_extended_leaf = 0; // leaf 0x80000000 EAX
    std::uint32_t extended_edx = 0;      // leaf 0x80000001 EDX
};

CpuFeatureSet DecodeCpuFeatures(const CpuidWords& words);

// Executes CPUID on this processor (all zero where there is none).
CpuidWords ReadCpuidWords();

class CpuFeatures {
public:
    static bool HasMmx() { return Detected().mmx; }
    static bool HasMmxExtensions() { return Detected().mmx_extensions; }
    static bool HasSse() { return Detected().sse; }
    static bool HasSse2() { return Detected().sse2; }
    // The whole set; complete before the first query returns, constant afterwards.
    static const CpuFeatureSet& Detected();
};

} // namespace vorlan::shell
