// Decoding the processor's CPUID words into the features that choose code paths.
#include "shell/cpu_features.h"

#include <gtest/gtest.h>

namespace vorlan::shell {
namespace {

// Gives hand-made CPUID words to DecodeCpuFeatures, then checks that the CpuFeatures queries agree
// with a decode of the running processor's own words. These three masks are EDX bits of leaf 1.
constexpr std::uint32_t Mmx = 1u << 23, Sse = 1u << 25, Sse2 = 1u << 26;
// An EDX bit of extended leaf 0x80000001, which counts only if the highest extended leaf reaches
// that number; 0x80000000 is one short.
constexpr std::uint32_t AmdMmxExt = 1u << 22;

// The words run: CPUID present, highest leaf, leaf 1 EDX and ECX, highest extended leaf, its EDX.
// The expected flags run: MMX, MMX extensions, SSE, SSE2.
struct DecodeCase {
    CpuidWords words;
    CpuFeatureSet expected;
    const char* why;
};

TEST(CpuFeatures, DecodesCpuidWords) {
    const DecodeCase cases[] = {
        {{false, 5, Mmx | Sse | Sse2, 0, 0x80000008u, AmdMmxExt}, {}, "no CPUID: nothing"},
        {{true, 0, Mmx | Sse | Sse2, 0, 0, 0}, {}, "leaf 1 missing: nothing"},
        {{true, 1, Mmx, 0, 0, 0}, {true, false, false, false}, "MMX only"},
        {{true, 1, Mmx | Sse, 0, 0, 0}, {true, true, true, false}, "SSE brings MMX extensions"},
        {{true, 1, Mmx | Sse | Sse2, 0, 0, 0}, {true, true, true, true}, "all four"},
        {{true, 1, Mmx | Sse2, 0, 0, 0}, {true, false, false, false}, "SSE2 never without SSE"},
        {{true, 1, Mmx, 0, 0x80000001u, AmdMmxExt},
         {true, true, false, false},
         "the extended leaf's flag alone sets MMX extensions"},
        {{true, 1, Mmx, 0, 0x80000000u, AmdMmxExt},
         {true, false, false, false},
         "an extended leaf the processor lacks is not believed"},
        {{true, 0xD, 0, 0xFFFFFFFFu, 0, 0}, {}, "ECX flags set nothing of these four"},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(DecodeCpuFeatures(c.words), c.expected) << c.why;
}

TEST(CpuFeatures, QueriesAgreeWithTheDecodedWordsOfThisProcessor) {
    // Both sides read the same processor, so the test expects no particular feature.
    const CpuFeatureSet expected = DecodeCpuFeatures(ReadCpuidWords());
    EXPECT_EQ(CpuFeatures::HasMmx(), expected.mmx);
    EXPECT_EQ(CpuFeatures::HasMmxExtensions(), expected.mmx_extensions);
    EXPECT_EQ(CpuFeatures::HasSse(), expected.sse);
    EXPECT_EQ(CpuFeatures::HasSse2(), expected.sse2);
#if defined(__x86_64__) || defined(__SSE2__)
    EXPECT_TRUE(CpuFeatures::HasSse2()) << "this build itself runs SSE2 code";
#endif
}

} // namespace
} // namespace vorlan::shell
