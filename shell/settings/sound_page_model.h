// The sound page's rules without its controls: the rate and buffer lists with their fallback,
// the volume's snapping and text, and the interpolation choice inside the synthesis flags.
#pragma once

#include "engine/settings/settings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorlan::shell {

inline constexpr std::array<std::int32_t, 4> SampleRates = {48000, 44100, 32000, 22050};
inline constexpr std::array<std::int32_t, 7> BufferLengths = {33, 50, 67, 100, 167, 200, 300};

// The volume track bar, in hundredths of a decibel: the range the settings hold the volume to.
inline constexpr std::int32_t VolumeMin = engine::SettingRange::MinSoundVolume;
inline constexpr std::int32_t VolumeMax = engine::SettingRange::MaxSoundVolume;
inline constexpr std::int32_t VolumeStep = 50; // page and line size, and the snapping grid
inline constexpr std::int32_t VolumeTickEvery = 300;

// The list entry equal to the stored value; the first entry when none is.
std::size_t SampleRateIndex(std::int32_t rate_hz);
std::size_t BufferLengthIndex(std::int32_t length_ms);

std::int32_t ClampVolume(std::int32_t volume);
// Clamped, then cut toward zero to a multiple of VolumeStep: -75 gives -50, -37 gives 0.
std::int32_t SnapVolume(std::int32_t volume);
// "+3.5 dB", "-0.5 dB", "+0.0 dB" for a snapped volume.
std::u16string VolumeText(std::int32_t volume);

// The three interpolation radio buttons as the page exchanges them: each a check state.
struct InterpolationChoice {
    bool linear = false;
    bool sinc = false;
    bool gaussian = false;

    friend bool operator==(const InterpolationChoice&, const InterpolationChoice&) = default;
};

inline constexpr std::uint32_t SincInterpolationFlag = 0x08;
inline constexpr std::uint32_t GaussianInterpolationFlag = 0x10;

InterpolationChoice InterpolationOf(std::uint32_t param);
// The flags with only the two interpolation bits replaced: the output filter and echo bits the
// page does not show stay as they were.
std::uint32_t WithInterpolation(std::uint32_t param, const InterpolationChoice& choice);

} // namespace vorlan::shell
