/*
 * Converts between stored sound settings and what the controls show: list positions, a volume text
 * and radio button states. The functions keep no state and touch no window, so each result depends
 * on the arguments and the constants alone.
 */
#include "shell/settings/sound_page_model.h"

#include "engine/settings/settings_paths.h"

#include <algorithm>
#include <cstdlib>
#include <span>

namespace vorlan::shell {
namespace {

// A stored value missing from the list selects the first entry: a rate of 96000 gives index 0,
// which is 48000.
std::size_t IndexOr0(std::span<const std::int32_t> list, std::int32_t value) {
    const auto found = std::find(list.begin(), list.end(), value);
    return found == list.end() ? 0 : static_cast<std::size_t>(found - list.begin());
}

} // namespace

std::size_t SampleRateIndex(std::int32_t rate_hz) {
    return IndexOr0(SampleRates, rate_hz);
}

std::size_t BufferLengthIndex(std::int32_t length_ms) {
    return IndexOr0(BufferLengths, length_ms);
}

std::int32_t ClampVolume(std::int32_t volume) {
    return std::clamp(volume, VolumeMin, VolumeMax);
}

std::int32_t SnapVolume(std::int32_t volume) {
    return ClampVolume(volume) / VolumeStep * VolumeStep; // division cuts toward zero
}

std::u16string VolumeText(std::int32_t volume) {
    // The sign is written apart from the digits, because -50 / 100 is 0 and would lose its minus.
    // For 350 the digits are 350 / 100 = 3 and 350 / 10 % 10 = 5.
    const std::int32_t magnitude = std::abs(ClampVolume(volume));
    const std::string text = (volume < 0 ? "-" : "+") + std::to_string(magnitude / 100) + "." +
                             std::to_string(magnitude / 10 % 10) + " dB";
    return engine::WidenAscii(text);
}

InterpolationChoice InterpolationOf(std::uint32_t param) {
    InterpolationChoice choice;
    choice.sinc = (param & SincInterpolationFlag) != 0;
    choice.gaussian = (param & GaussianInterpolationFlag) != 0;
    // Linear has no bit of its own; it is the state with both others clear.
    choice.linear = !choice.sinc && !choice.gaussian;
    return choice;
}

std::uint32_t WithInterpolation(std::uint32_t param, const InterpolationChoice& choice) {
    // Both bits are cleared first so that the old choice can't linger, and linear needs nothing
    // more. With gaussian chosen, 0x2B becomes 0x23 and then 0x33.
    param &= ~(SincInterpolationFlag | GaussianInterpolationFlag);
    if (choice.sinc)
        param |= SincInterpolationFlag;
    if (choice.gaussian)
        param |= GaussianInterpolationFlag;
    return param;
}

} // namespace vorlan::shell
