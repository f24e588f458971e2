// CPUID decoding and the process-wide feature set.
#include "shell/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace vorlan::shell {
namespace {
constexpr std::uint32_t Leaf1EdxMmx = 1u << 23;
constexpr std::uint32_t Leaf1EdxSse = 1u << 25;
constexpr std::uint32_t Leaf1EdxSse2 = 1u << 26;
constexpr std::uint32_t ExtendedEdxMmxExtensions = 1u << 22; // the AMD flag for the same ops
constexpr std::uint32_t ExtendedFeatureLeaf = 0x80000001u;
} // namespace

CpuFeatureSet DecodeCpuFeatures(const CpuidWords& words) {
    CpuFeatureSet features;
    if (!words.has_cpuid || words.max_leaf < 1)
        return features;
    features.mmx = (words.leaf1_edx & Leaf1EdxMmx) != 0;
    // SSE brings the integer additions to MMX with it.
    features.sse = (words.leaf1_edx & Leaf1EdxSse) != 0;
    features.mmx_extensions = features.sse;
    features.sse2 = features.sse && (words.leaf1_edx & Leaf1EdxSse2) != 0;
    // An extended leaf above the highest one the processor has returns unrelated words on
    // some processors, so its bit counts only when the leaf exists.
    if (words.max_extended_leaf >= ExtendedFeatureLeaf &&
        (words.extended_edx & ExtendedEdxMmxExtensions) != 0)
        features.mmx_extensions = true;
    return features;
}

CpuidWords ReadCpuidWords() {
    CpuidWords words;
#if defined(__i386__) || defined(__x86_64__)
    // On 32-bit processors this first tests whether the ID bit of EFLAGS toggles.
    const unsigned max_leaf = __get_cpuid_max(0, nullptr);
    if (max_leaf == 0)
        return words;
    words.has_cpuid = true;
    words.max_leaf = max_leaf;
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(1, a, b, c, d);
    words.leaf1_edx = d;
    words.leaf1_ecx = c;
    words.max_extended_leaf = __get_cpuid_max(0x80000000u, nullptr);
    if (words.max_extended_leaf >= ExtendedFeatureLeaf) {
        __cpuid(ExtendedFeatureLeaf, a, b, c, d);
        words.extended_edx = d;
    }
#endif
    return words;
}

const CpuFeatureSet& CpuFeatures::Detected() {
    // A function-local static is built once, and other threads wait until it is complete.
    static const CpuFeatureSet features = DecodeCpuFeatures(ReadCpuidWords());
    return features;
}

} // namespace vorlan::shell
