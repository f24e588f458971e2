// Measurements on the headless host's WAV output and on recordings of the renderer host, for
// the sound checks of the test ROMs: the frequency of a tone, its level, silence, where the
// sound starts and stops, and the length and spacing of short notes.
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

// The notes on a channel: each run of frames whose magnitude exceeds `level`, from the first
// such frame to one past the last, with no gap of `gap_frames` or more inside it.
std::vector<FrameSpan> FindNotes(const std::vector<int16_t>& samples, FrameSpan span, int32_t level,
                                 size_t gap_frames);

// A steady tone whose level the sound CPU switches between two, one twice the other, at every
// tick: a clock for a recording. Between two sign changes lies a half period; its peak says
// the level (the louder one above 3/4 of the usual loud peak). A step lies at the sign change
// that starts the first half period at the new level, so within a half period of the write.
// A half period more than `allowed_jump_frames` longer or shorter than the tone's usual one,
// or quieter than half the lower level, is a break: the recording dropped out (silence, which
// has no sign changes), or a block was lost or played twice (a jump of phase). No step is
// taken across a break.
struct SteppedTone {
    std::vector<double> steps; // frames, in order
    std::vector<FrameSpan> breaks;
    double half_period_frames = 0.0;
};
SteppedTone ReadSteppedTone(const std::vector<int16_t>& samples, FrameSpan span,
                            double allowed_jump_frames);

// A train of short notes on one channel, one every `every_ms`, with the stepped tone on the
// other channel as its clock. A recording keeps the sound CPU's time only where the clock's
// steps come a tick apart: where the host put in time it did not run (frames rendered ahead
// of it while it fell behind) or left some out, or the recording dropped out, the notes
// around it cannot be judged.
struct NoteTrainRule {
    int channel = 0;            // the notes' channel; the other one holds the stepped tone
    int32_t level = 0;          // a note is louder than this, the silence between notes is not
    double length_min_ms = 0.0; // from a note's first frame above the level to its last
    double length_max_ms = 0.0;
    double every_ms = 0.0; // from one note's first frame to the next one's
    double step_ms = 0.0;  // the clock's tick
    // How far a spacing may lie off `every_ms`. Two steps may lie this much less a period of
    // the clock's tone (each step lies within a half period of its write) off the tick, so
    // time put in or left out that the steps do not show moves a note's spacing and length
    // by this much at most.
    double tolerance_ms = 0.0;
    double allowed_jump_frames = 0.0; // of the clock's tone (ReadSteppedTone)
};
enum class NoteSkip {
    None,
    Last,      // no note follows it to measure the spacing to
    NoClock,   // no step of the clock before it or after the next note starts
    ToneBreak, // the clock's tone breaks between it and the next note
    StepOff,   // a step of the clock comes off the tick between it and the next note
};
struct JudgedNote {
    FrameSpan span;
    double length_ms = 0.0;  // its first frame above the level to its last
    double spacing_ms = 0.0; // to the next note's first frame; 0 for the last
    NoteSkip skip = NoteSkip::None;
    double skip_at_frame = 0.0; // the break or the step off the tick that skipped it
    bool good = false;          // judged, and its length and spacing are as the rule says
};
// The notes in the span, less one cut off by either end of it, each judged or skipped.
std::vector<JudgedNote> JudgeNoteTrain(const WavSound& sound, FrameSpan span,
                                       const NoteTrainRule& rule);

} // namespace vorlan::tests
