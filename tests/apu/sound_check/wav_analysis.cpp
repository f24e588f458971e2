// WAV parsing and the tone, level, silence and note measures of the ROM sound checks.
#include "tests/apu/sound_check/wav_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vorlan::tests {

namespace {

// Turns the bytes of a WAV file into two channels of 16-bit samples and measures them: level,
// pitch, phase jumps, alignment of two recordings, and the timing of notes. Spans are half-open
// frame ranges, cut to the recording before use, and positions count from the start of the
// recording, not of the span. JudgeNoteTrain brings the parts together: FindNotes locates notes on
// one channel, ReadSteppedTone reads the other channel as a clock whose loudness steps at a steady
// tick, and CheckClock decides whether that clock can vouch for each spacing. No state is kept
// between calls.
uint32_t ReadLe(const std::vector<uint8_t>& bytes, size_t at, int count) {
    uint32_t value = 0;
    // Goes from the highest byte down, so the bytes 44 AC 00 00 give 0xAC44, which is 44100. There
    // is no bounds check: the caller must have made sure that all the bytes exist.
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[at + static_cast<size_t>(i)];
    return value;
}

bool HasTag(const std::vector<uint8_t>& bytes, size_t at, const char* tag) {
    return std::equal(tag, tag + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// The end is cut first and the begin then held to it, so begin never exceeds end and their
// difference cannot wrap. With 100 frames, {50, 200} becomes {50, 100} and {150, 200} becomes the
// empty {100, 100}.
FrameSpan Clamp(FrameSpan span, size_t frames) {
    span.end = std::min(span.end, frames);
    span.begin = std::min(span.begin, span.end);
    return span;
}

} // namespace

// Walks the chunks until the first sound data, passing over those it does not know. On failure the
// error is set, but the rate in the output may already have been changed; on success the error is
// left as it was.
bool ParseWav(const std::vector<uint8_t>& bytes, WavSound& out, std::string& error) {
    constexpr size_t ChunkHeaderBytes = 8;
    if (bytes.size() < 12 || !HasTag(bytes, 0, "RIFF") || !HasTag(bytes, 8, "WAVE")) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    bool have_format = false;
    size_t at = 12;
    // The position never passes the end of the file, so this unsigned subtraction cannot wrap. The
    // size check above ensures it at the start, and the padding check below for each later step.
    while (bytes.size() - at >= ChunkHeaderBytes) {
        const uint32_t body_bytes = ReadLe(bytes, at + 4, 4);
        const size_t body = at + ChunkHeaderBytes;
        // Compares with what is left instead of adding the size to the position, so a huge size in
        // the file cannot overflow.
        if (body_bytes > bytes.size() - body) {
            error = "a chunk runs past the end of the file";
            return false;
        }
        if (HasTag(bytes, at, "fmt ")) {
            if (body_bytes < 16) {
                error = "the format chunk is too short";
                return false;
            }
            const uint32_t format = ReadLe(bytes, body, 2);
            const uint32_t channels = ReadLe(bytes, body + 2, 2);
            const uint32_t rate = ReadLe(bytes, body + 4, 4);
            const uint32_t bits = ReadLe(bytes, body + 14, 2);
            // The bound on the rate also keeps the cast to int32_t in range, and refusing 0 spares
            // later code a division by zero.
            if (format != 1 || channels != 2 || bits != 16 || rate == 0 || rate > 1000000) {
                error = "not 16-bit stereo PCM";
                return false;
            }
            out.rate_hz = static_cast<int32_t>(rate);
            have_format = true;
        } else if (HasTag(bytes, at, "data")) {
            if (!have_format) {
                error = "sound data before the format chunk";
                return false;
            }
            // A frame is two samples of two bytes. Leftover bytes are dropped: 10 bytes give 2
            // frames.
            const size_t frames = body_bytes / 4;
            out.left.resize(frames);
            out.right.resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                out.left[i] = static_cast<int16_t>(ReadLe(bytes, body + i * 4, 2));
                out.right[i] = static_cast<int16_t>(ReadLe(bytes, body + i * 4 + 2, 2));
            }
            return true;
        }
        // Chunks are padded to an even size.
        const size_t padded = body_bytes + (body_bytes & 1u);
        // The pad byte may be absent after the last chunk. The walk then ends here, as stepping
        // over it would move past the end of the file.
        if (padded > bytes.size() - body)
            break;
        at = body + padded;
    }
    error = have_format ? "no sound data chunk" : "no format chunk";
    return false;
}

double Rms(const std::vector<int16_t>& samples, FrameSpan span) {
    span = Clamp(span, samples.size());
    if (span.begin == span.end)
        return 0.0;
    double sum = 0.0;
    for (size_t i = span.begin; i < span.end; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(span.end - span.begin));
}

// Samples are widened before the sign is dropped, so -32768 gives 32768. An empty span gives 0.
int32_t Peak(const std::vector<int16_t>& samples, FrameSpan span) {
    span = Clamp(span, samples.size());
    int32_t peak = 0;
    for (size_t i = span.begin; i < span.end; ++i)
        peak = std::max(peak, std::abs(static_cast<int32_t>(samples[i])));
    return peak;
}

// Finds where the signal rises through zero, counting a crossing only if the signal has been below
// a quarter of the span's peak, negated, since the last one. With a peak of 1000 it must go under
// -250 first, so small wobbles around zero add no crossings.
static std::vector<double> UpwardCrossings(const std::vector<int16_t>& samples, FrameSpan span) {
    span = Clamp(span, samples.size());
    const int32_t arm_below = -std::max(1, Peak(samples, span) / 4);
    bool armed = false;
    std::vector<double> crossings;
    for (size_t i = span.begin + 1; i < span.end; ++i) {
        const int32_t before = samples[i - 1];
        const int32_t now = samples[i];
        if (before < arm_below)
            armed = true;
        // A frame at exactly zero ends the crossing here and cannot start another, since the value
        // before must be negative. This also keeps the divisor below positive: -300 followed by
        // 100 places the crossing 0.75 of a frame after the first.
        if (!armed || before >= 0 || now < 0)
            continue;
        // The signal passes zero between frames i-1 and i.
        crossings.push_back(static_cast<double>(i - 1) +
                            static_cast<double>(-before) / (now - before));
        armed = false;
    }
    return crossings;
}

// Divides the whole periods by the distance between the first and last crossing, so a cut period
// at either end of the span does no harm. 101 crossings over 10000 frames at 48000 Hz give 480 Hz.
// With fewer than two crossings the measure keeps its defaults.
ToneMeasure MeasureTone(const std::vector<int16_t>& samples, FrameSpan span, int32_t rate_hz) {
    const std::vector<double> crossings = UpwardCrossings(samples, span);
    ToneMeasure measure;
    if (crossings.size() < 2 || crossings.back() <= crossings.front())
        return measure;
    measure.periods = static_cast<int32_t>(crossings.size()) - 1;
    measure.frequency_hz =
        measure.periods * static_cast<double>(rate_hz) / (crossings.back() - crossings.front());
    return measure;
}

// Compares each period with the mean one and reports the largest deviation, at the crossing that
// ends that period. Crossings at 0, 100, 200, 330 and 430 have a mean of 107.5, so the jump is
// 22.5 at frame 330. Two crossings would not do: their only period is the mean itself.
PhaseMeasure MeasurePhaseJump(const std::vector<int16_t>& samples, FrameSpan span) {
    const std::vector<double> crossings = UpwardCrossings(samples, span);
    PhaseMeasure measure;
    if (crossings.size() < 3 || crossings.back() <= crossings.front())
        return measure;
    measure.periods = static_cast<int32_t>(crossings.size()) - 1;
    measure.period_frames = (crossings.back() - crossings.front()) / measure.periods;
    for (size_t i = 1; i < crossings.size(); ++i) {
        const double jump = std::fabs(crossings[i] - crossings[i - 1] - measure.period_frames);
        if (jump > measure.largest_jump_frames) {
            measure.largest_jump_frames = jump;
            measure.at_frame = crossings[i];
        }
    }
    return measure;
}

// Counts changes in both directions, with zero taken as positive, so a clean 1000 Hz tone gives
// about 2000. No minimum level applies, so faint noise counts as well.
double SignChangeRate(const std::vector<int16_t>& samples, FrameSpan span, int32_t rate_hz) {
    span = Clamp(span, samples.size());
    if (span.end - span.begin < 2)
        return 0.0;
    int32_t changes = 0;
    for (size_t i = span.begin + 1; i < span.end; ++i)
        changes += (samples[i - 1] < 0) != (samples[i] < 0) ? 1 : 0;
    return changes * static_cast<double>(rate_hz) / static_cast<double>(span.end - span.begin);
}

size_t FirstSoundingFrame(const WavSound& sound, int32_t threshold, size_t from) {
    for (size_t i = from; i < sound.Frames(); ++i) {
        if (std::abs(int32_t{sound.left[i]}) > threshold ||
            std::abs(int32_t{sound.right[i]}) > threshold)
            return i;
    }
    return NoFrame;
}

size_t LastSoundingFrame(const WavSound& sound, int32_t threshold, size_t from, size_t end) {
    end = std::min(end, sound.Frames());
    // The index stays one above the frame being tested, so the unsigned count can go down to frame
    // 0 without wrapping.
    for (size_t i = end; i > from; --i) {
        if (std::abs(int32_t{sound.left[i - 1]}) > threshold ||
            std::abs(int32_t{sound.right[i - 1]}) > threshold)
            return i - 1;
    }
    return NoFrame;
}

// Tries each lag, comparing frame i of the first sound with frame i + lag of the second, and keeps
// the lag whose worst difference is smallest. On a tie the earliest lag wins. An empty span gives
// the first lag with a difference of 0, so callers should make sure that there is something to
// compare.
Alignment BestAlignment(const WavSound& a, const WavSound& b, FrameSpan span_of_a,
                        int64_t first_lag, int64_t last_lag) {
    // Two 16-bit samples differ by at most 65535, so a frame missing from the second sound counts
    // as worse than a real mismatch.
    constexpr int32_t Outside = 65536;
    span_of_a = Clamp(span_of_a, a.Frames());
    Alignment best{first_lag, Outside + 1};
    for (int64_t lag = first_lag; lag <= last_lag; ++lag) {
        int32_t worst = 0;
        // Stops as soon as this lag can no longer beat the best one, which spares most of the work
        // for poor lags.
        for (size_t i = span_of_a.begin; i < span_of_a.end && worst < best.max_difference; ++i) {
            const int64_t j = static_cast<int64_t>(i) + lag;
            const bool inside = j >= 0 && static_cast<uint64_t>(j) < b.Frames();
            for (int c = 0; c < 2; ++c) {
                const int32_t x = a.Channel(c)[i];
                worst = std::max(worst, inside ? std::abs(x - b.Channel(c)[j]) : Outside);
            }
        }
        if (worst < best.max_difference)
            best = {lag, worst};
    }
    return best;
}

// Gathers frames louder than the level into notes, bridging quiet stretches shorter than the gap
// so that a tone's own zero crossings do not split it. With a gap of 10, loud frames 100 and 105
// have four quiet ones between them and form one note, [100, 106).
std::vector<FrameSpan> FindNotes(const std::vector<int16_t>& samples, FrameSpan span, int32_t level,
                                 size_t gap_frames) {
    span = Clamp(span, samples.size());
    std::vector<FrameSpan> notes;
    for (size_t i = span.begin; i < span.end; ++i) {
        if (std::abs(int32_t{samples[i]}) <= level)
            continue;
        if (!notes.empty() && i - notes.back().end < gap_frames)
            notes.back().end = i + 1;
        else
            notes.push_back({i, i + 1});
    }
    return notes;
}

namespace {

// Where the signal changes sign (negative against zero or above), each placed between its two
// frames by linear interpolation.
std::vector<double> SignChanges(const std::vector<int16_t>& samples, FrameSpan span) {
    std::vector<double> changes;
    for (size_t i = span.begin + 1; i < span.end; ++i) {
        const int32_t before = samples[i - 1];
        const int32_t now = samples[i];
        // Opposite signs keep the divisor away from zero: 100 followed by -300 places the change a
        // quarter of the way. Both directions count and no minimum swing is asked for, unlike in
        // UpwardCrossings.
        if ((before < 0) != (now < 0))
            changes.push_back(static_cast<double>(i - 1) +
                              static_cast<double>(before) / (before - now));
    }
    return changes;
}

// Takes a copy because the search reorders the values. They must not be empty; for an even count
// the upper of the two middle values is returned.
double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Adds [begin, end) to the breaks, joined to the last one where they touch.
void AddBreak(std::vector<FrameSpan>& breaks, size_t begin, size_t end) {
    // Joining looks only at the last break, so breaks must be added in order of their start.
    if (!breaks.empty() && begin <= breaks.back().end)
        breaks.back().end = std::max(breaks.back().end, end);
    else
        breaks.push_back({begin, end});
}

} // namespace

// Cuts the tone into half periods at its sign changes and sorts each one into break, loud or quiet
// by its length and peak. A step is reported where loud and quiet meet. With fewer than three sign
// changes there is no tone to read, and a span that is not empty becomes one break.
SteppedTone ReadSteppedTone(const std::vector<int16_t>& samples, FrameSpan span,
                            double allowed_jump_frames) {
    span = Clamp(span, samples.size());
    SteppedTone tone;
    const std::vector<double> changes = SignChanges(samples, span);
    if (changes.size() < 3) {
        if (span.begin != span.end)
            tone.breaks.push_back(span);
        return tone;
    }
    const size_t halves = changes.size() - 1;
    std::vector<double> lengths(halves);
    std::vector<double> peaks(halves);
    for (size_t k = 0; k < halves; ++k) {
        lengths[k] = changes[k + 1] - changes[k];
        // The frames after the change that starts the half period, up to the one before the
        // change that ends it.
        peaks[k] = Peak(samples, {static_cast<size_t>(changes[k]) + 1,
                                  static_cast<size_t>(changes[k + 1]) + 1});
    }
    // The median is hardly moved by a few broken half periods, where a mean would shift and make
    // sound ones look wrong.
    tone.half_period_frames = Median(lengths);
    std::vector<double> sorted_peaks = peaks;
    std::sort(sorted_peaks.begin(), sorted_peaks.end());
    const double loud = sorted_peaks[halves * 9 / 10]; // the louder level, past a few outliers

    const auto is_off = [&](double length) {
        return std::fabs(length - tone.half_period_frames) > allowed_jump_frames;
    };
    // Silence at either end of the span: no sign change where one was due.
    if (changes.front() - static_cast<double>(span.begin) > tone.half_period_frames &&
        is_off(changes.front() - static_cast<double>(span.begin)))
        AddBreak(tone.breaks, span.begin, static_cast<size_t>(changes.front()) + 1);
    // Cleared at the start and after each break, so the first good half period only sets the
    // level. A change of loudness across a break is not reported as a step.
    bool have_level = false;
    bool was_loud = false;
    for (size_t k = 0; k < halves; ++k) {
        if (is_off(lengths[k]) || peaks[k] < loud / 4) {
            // Ends are exclusive, and the change falls between two frames, so adding 2 takes in
            // the frame after it. Changes at 100.4 and 150.6 give [100, 152), and bad half periods
            // in a row overlap and join.
            AddBreak(tone.breaks, static_cast<size_t>(changes[k]),
                     static_cast<size_t>(changes[k + 1]) + 2);
            have_level = false;
            continue;
        }
        // With a loud level of 8000, a peak above 6000 is loud, one from 2000 to 6000 is quiet,
        // and anything lower was already taken as a break.
        const bool is_loud = peaks[k] > loud * 3 / 4;
        if (have_level && is_loud != was_loud)
            tone.steps.push_back(changes[k]);
        have_level = true;
        was_loud = is_loud;
    }
    if (static_cast<double>(span.end) - changes.back() > tone.half_period_frames &&
        is_off(static_cast<double>(span.end) - changes.back()))
        AddBreak(tone.breaks, static_cast<size_t>(changes.back()), span.end);
    return tone;
}

namespace {

// Why the clock cannot vouch for the time from `from` to `to` (frames), and where: a break of
// its tone or a step off the tick between the last step at or before `from` and the first at
// or after `to`.
NoteSkip CheckClock(const SteppedTone& clock, double from, double to, double tick_frames,
                    double tolerance_frames, double& at_frame) {
    // Both searches rely on the steps being in ascending order, as ReadSteppedTone adds them. If
    // no step lies on one side of the stretch, the clock cannot frame it and the answer is
    // NoClock.
    const auto first_after = std::lower_bound(clock.steps.begin(), clock.steps.end(), to);
    const auto after_from = std::upper_bound(clock.steps.begin(), clock.steps.end(), from);
    if (first_after == clock.steps.end() || after_from == clock.steps.begin())
        return NoteSkip::NoClock;
    const auto last_before = after_from - 1;
    for (const FrameSpan& b : clock.breaks) {
        if (static_cast<double>(b.end) > *last_before &&
            static_cast<double>(b.begin) < *first_after) {
            at_frame = static_cast<double>(b.begin);
            return NoteSkip::ToneBreak;
        }
    }
    // Checks every tick from the step before the stretch to the step after it, not just their
    // total, so that one long and one short tick cannot cancel out.
    for (auto step = last_before + 1; step <= first_after; ++step) {
        if (std::fabs(*step - *(step - 1) - tick_frames) > tolerance_frames) {
            at_frame = *step;
            return NoteSkip::StepOff;
        }
    }
    return NoteSkip::None;
}

} // namespace

std::vector<JudgedNote> JudgeNoteTrain(const WavSound& sound, FrameSpan span,
                                       const NoteTrainRule& rule) {
    span = Clamp(span, sound.Frames());
    const double frames_per_ms = sound.rate_hz / 1000.0;
    // Between two notes lies at least the spacing less the longest note: half that joins no
    // two notes and splits none, whatever the notes' pitch.
    const auto gap_frames = static_cast<size_t>(
        std::max(1.0, (rule.every_ms - rule.length_max_ms) / 2 * frames_per_ms));
    std::vector<FrameSpan> spans =
        FindNotes(sound.Channel(rule.channel), span, rule.level, gap_frames);
    // A note touching the edge of the span may have been cut by it, so its length and start are
    // unknown. The same goes for the end below.
    if (!spans.empty() && spans.front().begin == span.begin)
        spans.erase(spans.begin());
    if (!spans.empty() && spans.back().end == span.end)
        spans.pop_back();
    // The clock is on the channel the notes are not on, so the rule's channel has to be 0 or 1.
    const SteppedTone clock =
        ReadSteppedTone(sound.Channel(1 - rule.channel), span, rule.allowed_jump_frames);
    // A step is known only to the nearest sign change of the clock, so one half period is held
    // back for each end of a tick. At 48 frames a millisecond, 5 ms of tolerance and a half period
    // of 24 frames leave 192. If the clock is so low that this turns negative, every step counts
    // as off.
    const double step_tolerance_frames =
        rule.tolerance_ms * frames_per_ms - 2 * clock.half_period_frames;

    std::vector<JudgedNote> notes;
    for (size_t i = 0; i < spans.size(); ++i) {
        JudgedNote note;
        note.span = spans[i];
        // Measured from the first loud frame to the last, so a note of a single frame has length
        // 0.
        note.length_ms = static_cast<double>(spans[i].end - 1 - spans[i].begin) / frames_per_ms;
        // The last note has no next one to give a spacing, so it is marked as skipped and can
        // never be good.
        if (i + 1 == spans.size()) {
            note.skip = NoteSkip::Last;
        } else {
            note.spacing_ms =
                static_cast<double>(spans[i + 1].begin - spans[i].begin) / frames_per_ms;
            note.skip = CheckClock(
                clock, static_cast<double>(spans[i].begin), static_cast<double>(spans[i + 1].begin),
                rule.step_ms * frames_per_ms, step_tolerance_frames, note.skip_at_frame);
        }
        // A skipped note is returned with good left false, so a caller must look at the skip
        // reason before counting it as a bad note.
        note.good = note.skip == NoteSkip::None && note.length_ms >= rule.length_min_ms &&
                    note.length_ms <= rule.length_max_ms &&
                    std::fabs(note.spacing_ms - rule.every_ms) <= rule.tolerance_ms;
        notes.push_back(note);
    }
    return notes;
}

} // namespace vorlan::tests
