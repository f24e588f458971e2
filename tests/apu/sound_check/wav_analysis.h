// Measurements on the headless host's WAV output, for the sound checks of the test ROMs: the
// frequency of a tone, its level, silence, and where the sound starts and stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlan::tests {

// 16-bit stereo PCM, split into its channels.
struct WavSound {
    int32_t rate_hz = 0;
    std::vector<int16_t> left;
    std::vector<int16_t> right;

    size_t Frames() const { return left.size(); }
    const std::vector<int16_t>& Channel(int index) const { return index == 0 ? left : right; }
};

// Reads a RIFF/WAVE file of 16-bit stereo PCM; any other layout, or a chunk size that runs past
// the end of the file, is refused with a one-line reason.
bool ParseWav(const std::vector<uint8_t>& bytes, WavSound& out, std::string& error);

// A half-open range of frames [begin, end), clamped to the sound by the callers below.
struct FrameSpan {
    size_t begin = 0;
    size_t end = 0;
};

double Rms(const std::vector<int16_t>& samples, FrameSpan span);
// The largest magnitude in the span (0 for an empty span).
int32_t Peak(const std::vector<int16_t>& samples, FrameSpan span);

// The frequency from the upward zero crossings in the span, each placed between its two frames
// by linear interpolation: (crossings - 1) periods over the time from the first to the last.
// A crossing counts only after the signal went below -peak/4 since the previous one, so small
// ripple round zero does not add crossings. Fails (periods 0) with fewer than two crossings.
struct ToneMeasure {
    double frequency_hz = 0.0;
    int32_t periods = 0;
};
ToneMeasure MeasureTone(const std::vector<int16_t>& samples, FrameSpan span, int32_t rate_hz);

// Whether a steady tone runs on without a break of phase: the upward zero crossings as above,
// and the largest difference of one crossing-to-crossing interval from the mean period, in
// frames. A block of sound dropped or played twice moves every later crossing by the part of
// a period the block does not fill, so one interval jumps by that much. Fails (periods 0)
// with fewer than three crossings.
struct PhaseMeasure {
    double period_frames = 0.0;
    double largest_jump_frames = 0.0;
    double at_frame = 0.0; // where the largest jump ends
    int32_t periods = 0;
};
PhaseMeasure MeasurePhaseJump(const std::vector<int16_t>& samples, FrameSpan span);

// How often a second the signal changes sign (negative against zero or above) in the span: for
// a tone twice its frequency, for noise held at random levels about half its clock. 0 for a
// span under two frames.
double SignChangeRate(const std::vector<int16_t>& samples, FrameSpan span, int32_t rate_hz);

constexpr size_t NoFrame = static_cast<size_t>(-1);
// The first frame at or after `from` where either channel's magnitude exceeds the threshold,
// or NoFrame.
size_t FirstSoundingFrame(const WavSound& sound, int32_t threshold, size_t from = 0);
// The last frame before `end` where either channel's magnitude exceeds the threshold, at or
// after `from`; NoFrame when there is none.
size_t LastSoundingFrame(const WavSound& sound, int32_t threshold, size_t from, size_t end);

// The shift of `b` against `a` (b[i + lag] against a[i], lag in first_lag..last_lag) over the
// span of `a` that gives the smallest largest difference on both channels; the first such lag
// wins a tie. A frame whose partner lies outside `b` counts as a difference of 65536.
struct Alignment {
    int64_t lag = 0;
    int32_t max_difference = 0;
};
Alignment BestAlignment(const WavSound& a, const WavSound& b, FrameSpan span_of_a,
                        int64_t first_lag, int64_t last_lag);

} // namespace vorlan::tests
