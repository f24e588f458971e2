// The time-stamped S-DSP register-write queue and the frame buffer between the sound CPU and
// the host. Writes carry the SPC700 clock at which they happened; rendering advances a sound
// clock one output frame at a time and applies each write just before the first frame whose
// end has passed it. A template on the synthesizer it drives (WriteRegister, RenderFrame).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vorlan::apu {

constexpr uint32_t MasterClockHz = 21442080;
// The sound side's rate from power-on until the host's first hand-over gives its own.
constexpr int32_t DefaultOutputRateHz = 48000;
constexpr uint32_t DspQueueEntries = 4096;
constexpr int32_t DspBufferFrames = 16000;

// A register write waiting in the queue: the SPC700 clock it happened at, the register ($F2,
// 0-255) and the byte.
struct DspQueueEntry {
    uint32_t time = 0;
    uint32_t reg = 0;
    uint32_t value = 0;
};

// What the queue holds beyond its clocks for a state that goes on: the writes not yet applied,
// oldest first, the frames rendered but not yet handed over (two samples each) and what the
// next hand-over reckons with.
struct DspQueueState {
    std::vector<DspQueueEntry> pending;
    std::vector<int16_t> buffered;
    uint32_t shortfalls = 0;
    int32_t limit = 0;
};

template <class Synth> class DspQueue {
public:
    // The queue counts its frames at the synthesizer's output rate (OutputRate) until a
    // hand-over gives both the host's.
    explicit DspQueue(Synth* synth) : m_synth(synth), m_rate(synth->OutputRate()) {}

    // Empties the ring and the buffer and takes the synthesizer's rate again: the frames
    // before the host's next hand-over are counted at the rate the synthesizer renders them
    // at, so a synthesizer reset to its power-on rate starts the sound clock as a new one.
    void Reset() {
        m_rate = m_synth->OutputRate();
        m_write = m_read = m_count = 0;
        m_rendered_to = 0;
        m_fraction = 0;
        m_mark = 0;
        m_shortfalls = 0;
        m_buffered = 0;
        m_limit = 0;
        m_buffer.fill(0);
        m_sample_clock = MasterClockHz;
    }

    // A full ring applies its oldest write at once, so nothing is lost.
    void Push(uint32_t reg, uint32_t value, uint32_t time) {
        if (m_count == DspQueueEntries)
            ApplyOldest();
        m_ring[m_write] = Entry{time, reg, value};
        m_write = (m_write + 1) % DspQueueEntries;
        ++m_count;
    }

    void Flush() {
        while (m_count != 0)
            ApplyOldest();
    }

    // Forgets the queued writes without applying them.
    void DropPending() { m_write = m_read = m_count = 0; }

    // Renders `frames` output frames from the rendered-to time on. With no output the
    // synthesizer only takes its key events: voices stand still for those frames.
    void Render(int32_t frames, int16_t* out) {
        uint32_t t = m_rendered_to;
        for (int32_t i = 0; i < frames; ++i) {
            // Each frame lasts one more than the whole part of (fraction + clock) / rate, and
            // the remainder carries over, so frames average sample clock / rate master clocks.
            const int64_t acc = static_cast<int64_t>(m_fraction) + m_sample_clock;
            const int64_t q = acc / m_rate + 1;
            m_fraction = static_cast<int32_t>(acc - q * m_rate);
            t += static_cast<uint32_t>(q);
            while (m_count != 0 && static_cast<int32_t>(m_ring[m_read].time - t) < 0)
                ApplyOldest();
            m_synth->RenderFrame(out != nullptr ? out + 2 * i : nullptr);
        }
        m_rendered_to = t;
    }

    // Catches the sound up to an SPC700 clock; frames go into the buffer while it has room
    // below the limit, otherwise they are rendered with no output.
    void RenderTo(uint32_t time) {
        const int32_t elapsed = static_cast<int32_t>(time - m_rendered_to);
        if (elapsed <= 0 || m_sample_clock == 0)
            return;
        const double due = static_cast<double>(m_rate) * elapsed / m_sample_clock + 0.5;
        if (due >= DspBufferFrames) {
            // More than the buffer holds is more than any hand-over asks for, so none of it
            // could be heard: a buffer's worth takes the key events, and the sound clock skips
            // the rest. Rendering it all would hold the frame (and the engine) for as long as
            // a sound clock far behind asks, and catching up over later frames would leave it
            // behind for good where every frame asks that much (the slowest speed profiles).
            Render(DspBufferFrames, nullptr);
            m_rendered_to = time;
            return;
        }
        const int32_t frames = static_cast<int32_t>(due);
        if (frames <= 0)
            return;
        if (m_buffered + frames < m_limit) {
            Render(frames, m_buffer.data() + 2 * m_buffered);
            m_buffered += frames;
            return;
        }
        Render(frames, nullptr);
    }

    // Hands `wanted` frames to the host. The first shortfall in a row delivers nothing and
    // keeps the buffer; from the second on, the missing frames are rendered ahead.
    int32_t Pull(int16_t* out, int32_t wanted) {
        if (wanted < 0)
            wanted = 0;
        m_limit = std::min(std::min(m_rate / 20, wanted) + wanted + 100, DspBufferFrames);
        if (m_buffered < wanted) {
            if (++m_shortfalls == 1)
                return 0;
        } else {
            m_shortfalls = 0;
        }
        if (m_buffered > wanted) {
            std::memcpy(out, m_buffer.data(), FrameBytes(wanted));
            std::memmove(m_buffer.data(), m_buffer.data() + 2 * wanted,
                         FrameBytes(m_buffered - wanted));
            m_buffered -= wanted;
            return wanted;
        }
        std::memcpy(out, m_buffer.data(), FrameBytes(m_buffered));
        const int32_t rest = wanted - m_buffered;
        int16_t* tail = out + 2 * m_buffered;
        m_buffered = 0;
        Render(rest, tail);
        return wanted;
    }

    // The sound clock runs on across hand-overs: the part of a frame that rendering has not
    // reached yet (the rounding of the frame count, or instructions the SPC700 ran after the
    // frame's render) is rendered with the next frame. Putting the sound clock back at the
    // SPC700 clock here would drop that time at every hand-over, and with it a frame a second
    // or more, until the buffer ran dry and the host got nothing for a whole frame. A clock
    // that went back applies every pending write at once and restarts the sound clock there.
    //
    // Frames rendered ahead for a shortfall move the sound clock on only as far as the SPC700
    // has come; the rest were filler, and the sound clock comes back to the SPC700 clock. Left
    // ahead, it would stay ahead while the host takes blocks as fast as the SPC700 fills them
    // (each render finds no time left, so the buffer is short again at the next hand-over):
    // every write would wait for a hand-over and land in one frame with the others, and a
    // key-on keyed off a few milliseconds later would not sound at all. A sound clock less
    // than a frame ahead is the frame count's rounding, which the next render takes back.
    void MarkHandOver(uint32_t clock) {
        if (static_cast<int32_t>(m_mark - clock) > 0) {
            Flush();
            m_rendered_to = clock;
        } else if (IsAFrameAhead(clock)) {
            m_rendered_to = clock;
        }
        m_mark = clock;
    }

    // Restarts the sound clock at an SPC700 clock that does not follow on from the last one
    // (a state load), however far from it that clock lies.
    void RestartAt(uint32_t clock) {
        m_rendered_to = clock;
        m_mark = clock;
        m_fraction = 0;
    }

    // Puts the sound clock back where a saved queue had it, against the sound CPU clock the
    // load restores (a state load that goes on from the saved timeline).
    void ResumeAt(uint32_t clock, uint32_t rendered_to, int32_t fraction) {
        m_rendered_to = rendered_to;
        m_mark = clock;
        m_fraction = fraction;
    }

    void SaveState(DspQueueState& out) const {
        out.pending.clear();
        for (uint32_t i = 0; i < m_count; ++i)
            out.pending.push_back(m_ring[(m_read + i) % DspQueueEntries]);
        out.buffered.assign(m_buffer.begin(), m_buffer.begin() + 2 * m_buffered);
        out.shortfalls = m_shortfalls;
        out.limit = m_limit;
    }
    // Takes a state of at most DspQueueEntries writes and DspBufferFrames frames.
    void LoadState(const DspQueueState& in) {
        m_read = 0;
        m_count = static_cast<uint32_t>(in.pending.size());
        m_write = m_count % DspQueueEntries;
        std::copy(in.pending.begin(), in.pending.end(), m_ring.begin());
        m_buffered = static_cast<int32_t>(in.buffered.size() / 2);
        std::copy(in.buffered.begin(), in.buffered.end(), m_buffer.begin());
        m_shortfalls = in.shortfalls;
        m_limit = in.limit;
    }

    // Goes on at another output rate: the remainder keeps its share of a frame, and the frames
    // waiting for the host are stretched to the new rate (rounded up: they stand for the time
    // rendered so far), each taking the nearest old one. The hand-over that follows delivers
    // in full even when they fall short of it, so the host never meets the rate change with
    // silence.
    void ConvertRate(int32_t rate_hz) {
        if (rate_hz <= 0 || rate_hz == m_rate)
            return;
        m_fraction = static_cast<int32_t>(int64_t{m_fraction} * rate_hz / m_rate);
        const std::vector<int16_t> old(m_buffer.begin(), m_buffer.begin() + 2 * m_buffered);
        const int32_t frames = static_cast<int32_t>(std::min<int64_t>(
            (int64_t{m_buffered} * rate_hz + m_rate - 1) / m_rate, DspBufferFrames));
        for (int32_t i = 0; i < frames; ++i) {
            const size_t from = static_cast<size_t>(int64_t{i} * m_rate / rate_hz);
            m_buffer[2 * i] = old[2 * from];
            m_buffer[2 * i + 1] = old[2 * from + 1];
        }
        m_buffered = frames;
        m_rate = rate_hz;
        m_shortfalls = std::max<uint32_t>(m_shortfalls, 1);
    }

    // A new output rate keeps the remainder's share of a frame, so it stays between minus the
    // rate and 0 as rendering leaves it (and as a saved state must hold it).
    void SetRate(int32_t rate_hz) {
        if (rate_hz > 0 && m_rate > 0 && rate_hz != m_rate)
            m_fraction = static_cast<int32_t>(int64_t{m_fraction} * rate_hz / m_rate);
        m_rate = rate_hz;
    }
    void SetSampleClock(uint32_t clocks_per_second) { m_sample_clock = clocks_per_second; }

    int32_t Rate() const { return m_rate; }
    uint32_t SampleClock() const { return m_sample_clock; }
    uint32_t RenderedTo() const { return m_rendered_to; }
    int32_t Fraction() const { return m_fraction; }
    int32_t Buffered() const { return m_buffered; }
    int32_t Limit() const { return m_limit; }
    uint32_t Count() const { return m_count; }

private:
    using Entry = DspQueueEntry;

    static size_t FrameBytes(int32_t frames) { return static_cast<size_t>(frames) * 4; }

    // Whether the sound clock lies a whole frame (sample clock / rate) or more past `clock`.
    bool IsAFrameAhead(uint32_t clock) const {
        const int32_t ahead = static_cast<int32_t>(m_rendered_to - clock);
        return ahead > 0 && static_cast<int64_t>(ahead) * m_rate >= m_sample_clock;
    }

    void ApplyOldest() {
        const Entry& e = m_ring[m_read];
        m_synth->WriteRegister(e.reg, e.value);
        m_read = (m_read + 1) % DspQueueEntries;
        --m_count;
    }

    Synth* m_synth;
    int32_t m_rate;
    std::array<Entry, DspQueueEntries> m_ring{};
    uint32_t m_write = 0;
    uint32_t m_read = 0;
    uint32_t m_count = 0;
    uint32_t m_rendered_to = 0;
    int32_t m_fraction = 0;
    uint32_t m_mark = 0;
    uint32_t m_sample_clock = 0;
    uint32_t m_shortfalls = 0;
    int32_t m_buffered = 0;
    std::array<int16_t, 2 * DspBufferFrames> m_buffer{};
    int32_t m_limit = 0;
};

} // namespace vorlan::apu
