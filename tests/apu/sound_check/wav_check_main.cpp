// vorlan-wav-check: checks the headless host's WAV output of a test ROM against an expectation
// file (see sound_check/run_sound_check.cmake, which runs the host and then this program).
//
//   vorlan-wav-check play WAV EXPECT
//       Times are milliseconds after the onset, the first frame that is not silent.
//   vorlan-wav-check resume STRAIGHT.wav FIRST.wav RESUMED.wav EXPECT
//       FIRST.wav is the run that saved the state, RESUMED.wav the run from that state, and
//       STRAIGHT.wav one run over both; times are milliseconds after the resume point, which
//       lies in STRAIGHT.wav where FIRST.wav ends. The resumed run's host starts hearing
//       later than that point: `align` finds how much later, for the checks after it.
//
// Expectation lines ('#' starts a comment; CH is L or R):
//   frames N | frames N M        read by sound_check.cmake only
//   onset MIN MAX                 play: the onset lies MIN..MAX ms after the start of the WAV
//   tone FROM TO CH HZ TOL        play: the channel's frequency is HZ within TOL
//   phase FROM TO CH JUMP         play: no period of the channel's tone differs from the mean
//                                 period by more than JUMP frames (no block lost or repeated)
//   rms FROM TO CH MIN MAX        play: the channel's RMS level lies in MIN..MAX
//   silent FROM TO PEAK           both channels stay within +-PEAK (resume: in both runs)
//   crossings FROM TO CH MIN MAX  play: the channel changes sign MIN..MAX times a second
//   starts FROM TO MIN MAX        play: the first sounding frame in FROM..TO is at MIN..MAX
//   stops FROM TO MIN MAX         play: the last sounding frame in FROM..TO is at MIN..MAX
//   notes FROM TO CH LEVEL MIN MAX EVERY STEP TOL CLEAN
//                                 play: short notes on the channel (louder than LEVEL, quiet
//                                 between) last MIN..MAX ms and start EVERY +- TOL ms apart,
//                                 judged where the other channel's stepped tone, the clock,
//                                 steps every STEP ms unbroken (JudgeNoteTrain); at least
//                                 CLEAN notes judged, and no more than 2 fewer notes found
//                                 than the span holds
//   same_tone FROM TO CH TOL      resume: both runs' frequencies agree within TOL Hz
//   same_rms FROM TO CH TOL       resume: the RMS levels agree within the fraction TOL
//   same_stop FROM TO TOL         resume: the last sounding frames agree within TOL ms
//   align FROM TO MIN MAX DIFF    resume: the resumed run starts MIN..MAX ms after the resume
//                                 point, where no sample in FROM..TO differs from the straight
//                                 run by more than DIFF; the checks below it compare there
#include "tests/apu/sound_check/wav_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vorlan::tests::FrameSpan;
using vorlan::tests::NoFrame;
using vorlan::tests::WavSound;

bool ReadWav(const std::string& path, WavSound& sound) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                     std::istreambuf_iterator<char>()};
    std::string error;
    if (!vorlan::tests::ParseWav(bytes, sound, error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

std::string Text(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

enum class Mode { Play, Resume, Both };

// The checks: name, the mode they belong to, whether a channel follows FROM TO, and how many
// numbers follow it.
struct Command {
    const char* name;
    Mode mode;
    bool channel;
    int numbers;
};
constexpr Command Commands[] = {
    {"onset", Mode::Play, false, 0},     {"tone", Mode::Play, true, 2},
    {"rms", Mode::Play, true, 2},        {"silent", Mode::Both, false, 1},
    {"crossings", Mode::Play, true, 2},  {"starts", Mode::Play, false, 2},
    {"stops", Mode::Play, false, 2},     {"same_tone", Mode::Resume, true, 1},
    {"same_rms", Mode::Resume, true, 1}, {"same_stop", Mode::Resume, false, 1},
    {"align", Mode::Resume, false, 3},   {"phase", Mode::Play, true, 1},
    {"notes", Mode::Play, true, 7},
};
constexpr int MostNumbers = 7;

// One expectation line, read: FROM and TO (onset: MIN and MAX), the channel, the numbers.
struct Line {
    const Command* command = nullptr;
    double from = 0;
    double to = 0;
    int channel = 0;
    double n[MostNumbers] = {};
};

// What the lines are checked against. In play mode `resumed` is null and `origin` the onset;
// in resume mode `origin` is the resume point in the straight run, frame 0 of the resumed one.
struct Subject {
    const WavSound* sound = nullptr;
    const WavSound* resumed = nullptr;
    size_t origin = 0;
};

class Checker {
public:
    explicit Checker(Subject subject) : m_s(subject) {}

    // The result of one check, for the report.
    struct Outcome {
        bool ok;
        std::string what;
    };
    // Checks one line; `align` also sets where the resumed run lies for the lines after it.
    Outcome Check(const Line& line);

private:
    Outcome CheckNotes(const Line& line) const;
    int32_t Rate() const { return m_s.sound->rate_hz; }
    double Ms(size_t frames) const { return frames * 1000.0 / Rate(); }
    size_t FrameAt(double ms, size_t origin) const {
        const double f = static_cast<double>(origin) + ms * Rate() / 1000.0;
        return f <= 0.0 ? 0 : static_cast<size_t>(std::llround(f));
    }
    // The line's span, in the straight (or only) run and in the resumed run.
    FrameSpan Span(const Line& l) const {
        return {FrameAt(l.from, m_s.origin), FrameAt(l.to, m_s.origin)};
    }
    FrameSpan ResumedSpan(const Line& l) const {
        const double shift_ms = m_shift * 1000.0 / Rate();
        return {FrameAt(l.from - shift_ms, 0), FrameAt(l.to - shift_ms, 0)};
    }
    double AfterOrigin(size_t frame) const { return Ms(frame) - Ms(m_s.origin); }
    // A frame of the resumed run as ms after the resume point.
    double ResumedMs(size_t frame) const { return Ms(frame) + m_shift * 1000.0 / Rate(); }

    Subject m_s;
    int64_t m_shift = 0; // frames from the resume point to the resumed run's first frame
};

Checker::Outcome Checker::Check(const Line& l) {
    const WavSound& s = *m_s.sound;
    const std::string name = l.command->name;
    const char* ch = l.channel == 0 ? "L" : "R";
    if (name == "onset") {
        const double at = Ms(m_s.origin);
        return {at >= l.from && at <= l.to,
                Text("onset at %.3f ms, expected %.3f..%.3f", at, l.from, l.to)};
    }
    if (name == "tone") {
        const auto m = vorlan::tests::MeasureTone(s.Channel(l.channel), Span(l), Rate());
        return {m.periods > 0 && std::fabs(m.frequency_hz - l.n[0]) <= l.n[1],
                Text("tone %s %.0f..%.0f ms: %.4f Hz over %d periods, expected %.4f +- %.4f", ch,
                     l.from, l.to, m.frequency_hz, m.periods, l.n[0], l.n[1])};
    }
    if (name == "phase") {
        const auto m = vorlan::tests::MeasurePhaseJump(s.Channel(l.channel), Span(l));
        return {m.periods > 0 && m.largest_jump_frames <= l.n[0],
                Text("phase %s %.0f..%.0f ms: largest jump %.3f frames at %.1f ms over %d "
                     "periods of %.3f frames, allowed %.3f",
                     ch, l.from, l.to, m.largest_jump_frames,
                     AfterOrigin(static_cast<size_t>(m.at_frame)), m.periods, m.period_frames,
                     l.n[0])};
    }
    if (name == "notes")
        return CheckNotes(l);
    if (name == "rms") {
        const double rms = vorlan::tests::Rms(s.Channel(l.channel), Span(l));
        return {rms >= l.n[0] && rms <= l.n[1],
                Text("rms %s %.0f..%.0f ms: %.1f, expected %.1f..%.1f", ch, l.from, l.to, rms,
                     l.n[0], l.n[1])};
    }
    if (name == "crossings") {
        const double rate = vorlan::tests::SignChangeRate(s.Channel(l.channel), Span(l), Rate());
        return {rate >= l.n[0] && rate <= l.n[1],
                Text("crossings %s %.0f..%.0f ms: %.1f sign changes a second, expected "
                     "%.1f..%.1f",
                     ch, l.from, l.to, rate, l.n[0], l.n[1])};
    }
    if (name == "silent") {
        const FrameSpan span = Span(l);
        bool inside = span.end <= s.Frames();
        int32_t peak =
            std::max(vorlan::tests::Peak(s.left, span), vorlan::tests::Peak(s.right, span));
        if (m_s.resumed != nullptr) {
            const FrameSpan r = ResumedSpan(l);
            inside = inside && r.end <= m_s.resumed->Frames();
            peak = std::max({peak, vorlan::tests::Peak(m_s.resumed->left, r),
                             vorlan::tests::Peak(m_s.resumed->right, r)});
        }
        return {inside && peak <= l.n[0],
                Text("silent %.0f..%.0f ms: peak %d, allowed %.0f%s", l.from, l.to, peak, l.n[0],
                     inside ? "" : " (past the end of the sound)")};
    }
    if (name == "starts" || name == "stops") {
        const FrameSpan span = Span(l);
        const size_t frame = name == "starts"
                                 ? vorlan::tests::FirstSoundingFrame(s, 0, span.begin)
                                 : vorlan::tests::LastSoundingFrame(s, 0, span.begin, span.end);
        const bool found = frame != NoFrame && frame >= span.begin && frame < span.end;
        const double at = found ? AfterOrigin(frame) : -1.0;
        return {found && at >= l.n[0] && at <= l.n[1],
                Text("%s %.0f..%.0f ms: at %.3f ms, expected %.3f..%.3f", name.c_str(), l.from,
                     l.to, at, l.n[0], l.n[1])};
    }
    const WavSound& r = *m_s.resumed;
    if (name == "same_tone") {
        const auto a = vorlan::tests::MeasureTone(s.Channel(l.channel), Span(l), Rate());
        const auto b = vorlan::tests::MeasureTone(r.Channel(l.channel), ResumedSpan(l), Rate());
        return {a.periods > 0 && b.periods > 0 &&
                    std::fabs(a.frequency_hz - b.frequency_hz) <= l.n[0],
                Text("tone %s %.0f..%.0f ms: straight %.4f Hz, resumed %.4f Hz, allowed %.4f", ch,
                     l.from, l.to, a.frequency_hz, b.frequency_hz, l.n[0])};
    }
    if (name == "same_rms") {
        const double a = vorlan::tests::Rms(s.Channel(l.channel), Span(l));
        const double b = vorlan::tests::Rms(r.Channel(l.channel), ResumedSpan(l));
        return {a > 0 && std::fabs(b / a - 1.0) <= l.n[0],
                Text("rms %s %.0f..%.0f ms: straight %.1f, resumed %.1f, allowed ratio +- %.4f", ch,
                     l.from, l.to, a, b, l.n[0])};
    }
    if (name == "same_stop") {
        const FrameSpan a_span = Span(l);
        const FrameSpan b_span = ResumedSpan(l);
        const size_t a = vorlan::tests::LastSoundingFrame(s, 0, a_span.begin, a_span.end);
        const size_t b = vorlan::tests::LastSoundingFrame(r, 0, b_span.begin, b_span.end);
        const double a_ms = a == NoFrame ? -1.0 : AfterOrigin(a);
        const double b_ms = b == NoFrame ? -1.0 : ResumedMs(b);
        return {a != NoFrame && b != NoFrame && std::fabs(a_ms - b_ms) <= l.n[0],
                Text("stop %.0f..%.0f ms: straight %.3f ms, resumed %.3f ms, allowed %.3f", l.from,
                     l.to, a_ms, b_ms, l.n[0])};
    }
    // align: resumed[j] against straight[origin + shift + j], so the lag of b against a is
    // -(origin + shift).
    const auto frames_at = [&](double ms) { return std::llround(ms * Rate() / 1000.0); };
    const int64_t origin = static_cast<int64_t>(m_s.origin);
    const auto best = vorlan::tests::BestAlignment(s, r, Span(l), -(origin + frames_at(l.n[1])),
                                                   -(origin + frames_at(l.n[0])));
    m_shift = -best.lag - origin;
    return {best.max_difference <= l.n[2],
            Text("align %.0f..%.0f ms: the resumed run starts %.3f ms (%lld frames) after the "
                 "resume point, largest difference %d (allowed %.3f..%.3f ms, %.0f)",
                 l.from, l.to, m_shift * 1000.0 / Rate(), static_cast<long long>(m_shift),
                 best.max_difference, l.n[0], l.n[1], l.n[2])};
}

// A half period of the clock's tone may be this much longer or shorter than its usual one:
// the resampling of a recording moves single sign changes by up to about 2.2 frames.
constexpr double ClockJumpFrames = 5.0;

// Why notes were skipped: a short form for each note, and what it means for the summary.
struct SkipText {
    vorlan::tests::NoteSkip skip;
    const char* note;
    const char* meaning;
};
constexpr SkipText SkipTexts[] = {
    {vorlan::tests::NoteSkip::Last, "the last note", "no note after it to measure the spacing"},
    {vorlan::tests::NoteSkip::NoClock, "no clock step around it",
     "no clock step before it or after the next"},
    {vorlan::tests::NoteSkip::ToneBreak, "the clock's tone breaks",
     "the clock's tone breaks (the recording dropped out)"},
    {vorlan::tests::NoteSkip::StepOff, "a clock step off its tick",
     "a clock step off its tick (the sound CPU's writes not heard at their times)"},
};

Checker::Outcome Checker::CheckNotes(const Line& l) const {
    using vorlan::tests::JudgedNote;
    using vorlan::tests::NoteSkip;
    vorlan::tests::NoteTrainRule rule;
    rule.channel = l.channel;
    rule.level = static_cast<int32_t>(l.n[0]);
    rule.length_min_ms = l.n[1];
    rule.length_max_ms = l.n[2];
    rule.every_ms = l.n[3];
    rule.step_ms = l.n[4];
    rule.tolerance_ms = l.n[5];
    rule.allowed_jump_frames = ClockJumpFrames;
    const std::vector<JudgedNote> notes = vorlan::tests::JudgeNoteTrain(*m_s.sound, Span(l), rule);
    int skipped[std::size(SkipTexts)] = {};
    int judged = 0;
    int wrong = 0;
    std::string details;
    for (const JudgedNote& note : notes) {
        const double at = AfterOrigin(note.span.begin);
        if (note.skip != NoteSkip::None) {
            for (size_t i = 0; i < std::size(SkipTexts); ++i) {
                if (SkipTexts[i].skip != note.skip)
                    continue;
                ++skipped[i];
                details += Text("\n    skipped note at %.3f ms, %.3f ms long, %.3f ms to the "
                                "next: %s",
                                at, note.length_ms, note.spacing_ms, SkipTexts[i].note);
            }
            if (note.skip == NoteSkip::ToneBreak || note.skip == NoteSkip::StepOff)
                details +=
                    Text(" at %.1f ms", AfterOrigin(static_cast<size_t>(note.skip_at_frame)));
            continue;
        }
        ++judged;
        if (note.good)
            continue;
        ++wrong;
        // A note as long as the spacing took the next one in; a spacing of two lost the note
        // between.
        const char* what = note.length_ms >= rule.every_ms - rule.tolerance_ms ? " (merged)"
                           : note.spacing_ms >= 2 * (rule.every_ms - rule.tolerance_ms)
                               ? " (a note lost after it)"
                               : "";
        details += Text("\n    WRONG note at %.3f ms: %.3f ms long, expected %.3f..%.3f; "
                        "%.3f ms to the next, expected %.3f +- %.3f%s",
                        at, note.length_ms, rule.length_min_ms, rule.length_max_ms, note.spacing_ms,
                        rule.every_ms, rule.tolerance_ms, what);
    }
    const int wanted = static_cast<int>(l.n[6]);
    // Whatever the clock says, the span (as far as the sound goes) holds a note every EVERY
    // ms. Of the two fewer allowed, one is for where the notes fall in the span, the other for
    // time put in (dropouts, frames rendered ahead), which moves later notes out of it: a
    // spacing's worth, far more than a loaded machine was seen to put in.
    const FrameSpan span = Span(l);
    const size_t heard_end = std::min(span.end, m_s.sound->Frames());
    const double heard_ms = heard_end > span.begin ? Ms(heard_end - span.begin) : 0.0;
    const int held = static_cast<int>(heard_ms / rule.every_ms);
    const bool enough = static_cast<int>(notes.size()) + 2 >= held;
    std::string summary = Text("notes %s %.0f..%.0f ms: %zu notes", l.channel == 0 ? "L" : "R",
                               l.from, l.to, notes.size());
    if (!enough)
        summary += Text(" where the span holds %d (notes lost or merged)", held);
    summary += Text(", %d judged (at least %d wanted), %d of them wrong", judged, wanted, wrong);
    for (size_t i = 0; i < std::size(SkipTexts); ++i) {
        if (skipped[i] != 0)
            summary += Text("; %d skipped: %s", skipped[i], SkipTexts[i].meaning);
    }
    return {enough && wrong == 0 && judged >= wanted, summary + details};
}

// Reads one line; false when it is not a check. `error` is set when it is malformed.
bool ParseLine(const std::string& raw, Mode mode, Line& line, std::string& error) {
    std::istringstream in(raw.substr(0, raw.find('#')));
    std::string name;
    if (!(in >> name) || name == "frames")
        return false;
    for (const Command& c : Commands) {
        if (name == c.name)
            line.command = &c;
    }
    if (line.command == nullptr) {
        error = "unknown check `" + name + "`";
        return false;
    }
    if (line.command->mode != Mode::Both && line.command->mode != mode) {
        error = "`" + name + "` belongs to the " +
                (line.command->mode == Mode::Play ? "play" : "resume") + " mode";
        return false;
    }
    std::string channel = "L";
    bool ok = static_cast<bool>(in >> line.from >> line.to) && line.from < line.to;
    if (ok && line.command->channel)
        ok = (in >> channel) && (channel == "L" || channel == "R");
    line.channel = channel == "L" ? 0 : 1;
    for (int i = 0; ok && i < line.command->numbers; ++i)
        ok = static_cast<bool>(in >> line.n[i]);
    std::string extra;
    if (!ok || in >> extra) {
        error = "cannot read `" + name + "`: expected FROM TO" +
                (line.command->channel ? " CH" : "") + " and " +
                std::to_string(line.command->numbers) + " numbers";
        return false;
    }
    return true;
}

int RunChecks(Checker checker, Mode mode, const std::string& expect_path) {
    std::ifstream file(expect_path);
    if (!file) {
        std::fprintf(stderr, "%s: cannot be read\n", expect_path.c_str());
        return 2;
    }
    std::string text;
    int line_number = 0;
    int checks = 0;
    int failures = 0;
    while (std::getline(file, text)) {
        ++line_number;
        Line line;
        std::string error;
        if (!ParseLine(text, mode, line, error)) {
            if (error.empty())
                continue;
            std::fprintf(stderr, "%s:%d: %s\n", expect_path.c_str(), line_number, error.c_str());
            return 2;
        }
        const Checker::Outcome outcome = checker.Check(line);
        std::printf("%s:%d: %s %s\n", expect_path.c_str(), line_number,
                    outcome.ok ? "ok  " : "FAIL", outcome.what.c_str());
        ++checks;
        failures += outcome.ok ? 0 : 1;
    }
    if (checks == 0) {
        std::fprintf(stderr, "%s: nothing to check\n", expect_path.c_str());
        return 2;
    }
    std::printf("%d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "play" && argc == 4) {
        WavSound sound;
        if (!ReadWav(argv[2], sound))
            return 2;
        const size_t onset = vorlan::tests::FirstSoundingFrame(sound, 0);
        if (onset == NoFrame) {
            std::fprintf(stderr, "%s: silent from start to end (%zu frames)\n", argv[2],
                         sound.Frames());
            return 1;
        }
        return RunChecks(Checker({&sound, nullptr, onset}), Mode::Play, argv[3]);
    }
    if (mode == "resume" && argc == 6) {
        WavSound straight;
        WavSound first;
        WavSound resumed;
        if (!ReadWav(argv[2], straight) || !ReadWav(argv[3], first) || !ReadWav(argv[4], resumed))
            return 2;
        if (first.rate_hz != straight.rate_hz || resumed.rate_hz != straight.rate_hz ||
            first.Frames() > straight.Frames()) {
            std::fprintf(stderr,
                         "the three runs do not line up: rates %d, %d, %d Hz, "
                         "%zu frames before the save of %zu\n",
                         straight.rate_hz, first.rate_hz, resumed.rate_hz, first.Frames(),
                         straight.Frames());
            return 2;
        }
        return RunChecks(Checker({&straight, &resumed, first.Frames()}), Mode::Resume, argv[5]);
    }
    std::fprintf(stderr, "usage: vorlan-wav-check play WAV EXPECT\n"
                         "       vorlan-wav-check resume STRAIGHT.wav FIRST.wav RESUMED.wav "
                         "EXPECT\n");
    return 2;
}
