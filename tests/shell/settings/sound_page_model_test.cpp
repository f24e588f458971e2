// The sound page's volume, lists and interpolation flags, against the values the page shows
// and stores.
#include "shell/settings/sound_page_model.h"

#include <gtest/gtest.h>

namespace vorlan::shell {
namespace {

// Feeds fixed inputs to the sound page's volume, list and flag functions and compares the results,
// with no window involved. The volume and flag cases sit in tables whose last field is printed
// when a row fails. Narrow copies each UTF-16 unit into one char, which is enough for the plain
// ASCII volume texts compared here.
std::string Narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

struct VolumeCase {
    std::int32_t position;
    std::int32_t snapped;
    const char* text;
    const char* why;
};

TEST(SoundPageVolume, SnapsTowardZeroAndReadsInTenthsOfADecibel) {
    // Positions are hundredths of a decibel in steps of 50. For example, -75 holds one whole step
    // and becomes -50, and 399 holds seven and becomes 350.
    const VolumeCase cases[] = {
        {-37, 0, "+0.0 dB", "a drag short of one step snaps back to zero, shown positive"},
        {-75, -50, "-0.5 dB", "negative values cut toward zero, not down"},
        {350, 350, "+3.5 dB", "a whole step stays"},
        {399, 350, "+3.5 dB", "positive values cut down"},
        {-1800, -1800, "-18.0 dB", "the lower end"},
        {2000, 1800, "+18.0 dB", "beyond the end is clamped first"},
        {-5000, -1800, "-18.0 dB", "beyond the lower end too"},
        {1050, 1050, "+10.5 dB", "two digits before the point"},
    };
    for (const VolumeCase& c : cases) {
        EXPECT_EQ(SnapVolume(c.position), c.snapped) << c.why;
        // The text is made from the snapped value, so -75 reads -0.5 dB.
        EXPECT_EQ(Narrow(VolumeText(SnapVolume(c.position))), c.text) << c.why;
    }
    EXPECT_EQ(ClampVolume(2000), 1800) << "a stored volume beyond the range is applied as its end";
    EXPECT_EQ(ClampVolume(-1801), -1800);
}

TEST(SoundPageLists, FallBackToTheirFirstEntry) {
    // The functions return an index, and looking the value up through the list checks index and
    // list together.
    EXPECT_EQ(SampleRates[SampleRateIndex(16000)], 48000)
        << "an unlisted rate shows and stores 48000";
    EXPECT_EQ(SampleRates[SampleRateIndex(22050)], 22050) << "the last entry is found";
    EXPECT_EQ(SampleRates[SampleRateIndex(32000)], 32000);
    EXPECT_EQ(BufferLengths[BufferLengthIndex(120)], 33) << "an unlisted length shows 33 ms";
    EXPECT_EQ(BufferLengths[BufferLengthIndex(300)], 300);
    EXPECT_EQ(BufferLengths[BufferLengthIndex(67)], 67);
}

struct ParamCase {
    std::uint32_t stored;
    InterpolationChoice chosen;
    std::uint32_t applied;
    const char* why;
};

TEST(SoundPageInterpolation, ReplacesOnlyTheTwoInterpolationBits) {
    constexpr InterpolationChoice Linear{true, false, false};
    constexpr InterpolationChoice Sinc{false, true, false};
    constexpr InterpolationChoice Gaussian{false, false, true};
    EXPECT_EQ(InterpolationOf(0x32), Gaussian) << "the echo and filter bits do not hide gaussian";
    EXPECT_EQ(InterpolationOf(0x0A), Sinc);
    EXPECT_EQ(InterpolationOf(0x22), Linear);
    EXPECT_EQ(InterpolationOf(0), Linear);

    // Sinc is bit 0x08, gaussian is 0x10, and linear is neither. For 0x12 with sinc, clearing both
    // bits leaves 0x02 and setting 0x08 gives 0x0A.
    const ParamCase cases[] = {
        {0x32, Linear, 0x22, "linear keeps the echo feedback and output filter bits"},
        {0x12, Sinc, 0x0A, "sinc replaces gaussian and keeps the filter bit"},
        {0x10, Linear, 0x00, "the default flags with linear chosen"},
        {0x22, Gaussian, 0x32, "gaussian over linear keeps the rest"},
        {0xFFFFFF00, Sinc, 0xFFFFFF08, "high bits the page knows nothing of survive"},
    };
    for (const ParamCase& c : cases)
        EXPECT_EQ(WithInterpolation(c.stored, c.chosen), c.applied) << c.why;
}

} // namespace
} // namespace vorlan::shell
