// The "DSPS" chunk's one walk over the synthesizer's and the queue's state, for packing and
// unpacking alike, and the checks of an unpacked chunk.
#include "apu/spc700/private/dsp_state_chunk.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace vorlan::apu {
namespace {

class ChunkWriter {
public:
    explicit ChunkWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void U8(uint8_t& v) { m_out.push_back(v); }
    void Flag(bool& v) { m_out.push_back(v ? 1 : 0); }
    void U16(uint16_t& v) { Put(v, 2); }
    void I16(int16_t& v) { Put(static_cast<uint16_t>(v), 2); }
    void U32(uint32_t& v) { Put(v, 4); }
    void I32(int32_t& v) { Put(static_cast<uint32_t>(v), 4); }
    void F32(float& v) { Put(std::bit_cast<uint32_t>(v), 4); }
    void Count(uint32_t& n, uint32_t) { U32(n); }

private:
    void Put(uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            m_out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t>& m_out;
};

class ChunkReader {
public:
    ChunkReader(const uint8_t* data, size_t size) : m_data(data), m_left(size) {}
    void U8(uint8_t& v) { v = static_cast<uint8_t>(Take(1)); }
    void Flag(bool& v) {
        const uint32_t byte = Take(1);
        m_ok = m_ok && byte <= 1;
        v = byte == 1;
    }
    void U16(uint16_t& v) { v = static_cast<uint16_t>(Take(2)); }
    void I16(int16_t& v) { v = static_cast<int16_t>(Take(2)); }
    void U32(uint32_t& v) { v = Take(4); }
    void I32(int32_t& v) { v = static_cast<int32_t>(Take(4)); }
    void F32(float& v) { v = std::bit_cast<float>(Take(4)); }
    // A count from the chunk above what the buffer holds stops the walk.
    void Count(uint32_t& n, uint32_t max) {
        n = Take(4);
        if (n > max) {
            m_ok = false;
            n = 0;
        }
    }
    bool IsWhole() const { return m_ok && m_left == 0; }

private:
    uint32_t Take(size_t bytes) {
        if (!m_ok || m_left < bytes) {
            m_ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (size_t i = 0; i < bytes; ++i)
            v |= uint32_t{m_data[i]} << (8 * i);
        m_data += bytes;
        m_left -= bytes;
        return v;
    }
    const uint8_t* m_data;
    size_t m_left;
    bool m_ok = true;
};

template <class Stream> void WalkEnvelope(Stream& s, Envelope& e) {
    s.Flag(e.adsr_mode);
    s.U8(e.ar);
    s.U8(e.dr);
    s.U8(e.sr);
    s.U8(e.sl);
    s.I32(e.attack_increment);
    s.I32(e.decay_decrement);
    s.I32(e.sustain_decrement);
    s.I32(e.sustain_level);
    s.I32(e.release_decrement);
    s.I32(e.counter);
    uint8_t mode = static_cast<uint8_t>(e.mode);
    s.U8(mode);
    e.mode = static_cast<EnvelopeMode>(mode);
    s.I32(e.level);
}

template <class Stream> void WalkVoice(Stream& s, DspVoice& v) {
    WalkEnvelope(s, v.envelope);
    s.I32(v.position);
    s.I32(v.output);
    s.I32(v.modulation_input);
    s.U8(v.state);
    s.Flag(v.end_flag);
    s.Flag(v.loop_flag);
    s.U16(v.brr_address);
    s.I32(v.history.p1);
    s.I32(v.history.p2);
    for (int16_t& sample : v.ring)
        s.I16(sample);
    s.U8(v.ring_block);
}

template <class Stream> void WalkFloats(Stream& s, std::vector<float>& v, uint32_t max) {
    uint32_t n = static_cast<uint32_t>(v.size());
    s.Count(n, max);
    v.resize(n);
    for (float& f : v)
        s.F32(f);
}

template <class Stream> void WalkLowPass(Stream& s, LowPassState& f) {
    s.I32(f.rate);
    s.F32(f.x1);
    s.F32(f.x2);
    s.F32(f.y1);
    s.F32(f.y2);
}

template <class Stream> void WalkQueue(Stream& s, DspQueueState& q) {
    uint32_t n = static_cast<uint32_t>(q.pending.size());
    s.Count(n, DspQueueEntries);
    q.pending.resize(n);
    for (DspQueueEntry& e : q.pending) {
        s.U32(e.time);
        // Registers and bytes are what $F2 and $F3 hold.
        uint8_t reg = static_cast<uint8_t>(e.reg);
        uint8_t value = static_cast<uint8_t>(e.value);
        s.U8(reg);
        s.U8(value);
        e.reg = reg;
        e.value = value;
    }
    uint32_t frames = static_cast<uint32_t>(q.buffered.size() / 2);
    s.Count(frames, DspBufferFrames);
    q.buffered.resize(2 * size_t{frames});
    for (int16_t& sample : q.buffered)
        s.I16(sample);
    s.U32(q.shortfalls);
    s.I32(q.limit);
}

// The chunk in field order.
template <class Stream> void WalkChunk(Stream& s, DspStateChunk& c) {
    DspSynthState& d = c.synth;
    s.I32(d.output_rate);
    for (uint8_t& reg : d.registers)
        s.U8(reg);
    for (DspVoice& voice : d.voices)
        WalkVoice(s, voice);
    s.Flag(d.key_event_pending);
    s.U8(d.pending_key_on);
    s.U32(d.frame_counter);
    s.Flag(d.mute);
    s.U8(d.directory_page);
    s.U8(d.endx);
    s.F32(d.main_volume_left);
    s.F32(d.main_volume_right);
    s.F32(d.echo_volume_left);
    s.F32(d.echo_volume_right);
    s.Flag(d.echo_write_enabled);
    EchoUnitState& e = d.echo;
    s.I32(e.rate);
    const uint32_t longest_line = EchoLineFrames(MaxOutputRate);
    WalkFloats(s, e.left, longest_line);
    WalkFloats(s, e.right, longest_line);
    s.I32(e.position);
    for (float& f : e.history_left)
        s.F32(f);
    for (float& f : e.history_right)
        s.F32(f);
    s.I32(e.history_index);
    WalkLowPass(s, d.low_pass_left);
    WalkLowPass(s, d.low_pass_right);
    WalkQueue(s, c.queue);
}

bool IsWithin(int64_t v, int64_t low, int64_t high) {
    return v >= low && v <= high;
}

bool IsFloatWithin(float v, float limit) {
    return std::isfinite(v) && v >= -limit && v <= limit;
}

// The envelope's counter is either the attack's level accumulator (the level with its fraction
// bits, kept through a key-off or a reset in the middle of an attack) or a countdown in reload
// units below the reload; increments are the set-up's, at most a GAIN ramp's fastest.
constexpr int64_t MaxEnvelopeCounter = int64_t{EnvelopeMaxLevel + 1} << AttackFractionBits;
constexpr int64_t MaxEnvelopeIncrement = int64_t{1} << 29;

bool IsEnvelopeReachable(const Envelope& e) {
    if (e.ar > 15 || e.dr > 7 || e.sr > 31 || e.sl > 7 ||
        static_cast<uint8_t>(e.mode) > static_cast<uint8_t>(EnvelopeMode::Released))
        return false;
    if (!IsWithin(e.level, 0, EnvelopeMaxLevel) ||
        !IsWithin(e.sustain_level, 0, EnvelopeMaxLevel) ||
        !IsWithin(e.counter, 0, MaxEnvelopeCounter))
        return false;
    for (int32_t increment :
         {e.attack_increment, e.decay_decrement, e.sustain_decrement, e.release_decrement}) {
        if (!IsWithin(increment, 0, MaxEnvelopeIncrement))
            return false;
    }
    // The attack adds to its accumulator and reads the level back from it.
    return e.mode != EnvelopeMode::Attack || e.counter >> AttackFractionBits == e.level;
}

// A voice's position stands within its block once stepped; pitch modulation by a deeply
// negative neighbour can take it back below the block, never so far that a step overflows.
constexpr int32_t MinVoicePosition = -(1 << 30);
constexpr int32_t BlockEndPosition = BrrBlockSamples << 14;
// Outputs are samples at twice the chip's scale, shaped by the envelope and the kernel's
// overshoot: well within 18 bits.
constexpr int32_t MaxVoiceOutput = 1 << 18;

bool IsVoiceReachable(const DspVoice& v) {
    return IsEnvelopeReachable(v.envelope) &&
           IsWithin(v.position, MinVoicePosition, BlockEndPosition - 1) &&
           IsWithin(v.output, -MaxVoiceOutput, MaxVoiceOutput) &&
           IsWithin(v.modulation_input, -MaxVoiceOutput, MaxVoiceOutput) &&
           (v.state & ~(VoiceSampleEnded | VoiceReleased)) == 0 && v.ring_block <= 3 &&
           IsWithin(v.history.p1, INT16_MIN, INT16_MAX) &&
           IsWithin(v.history.p2, INT16_MIN, INT16_MAX);
}

// What the filter is fed: the main mix of eight voices, each at most a voice output at full
// volume, and the echo's FIR over eight clamped samples at full coefficients, each scaled by a
// volume of at most 1. The mix is not clamped before the filter.
constexpr double MaxMixMagnitude = 8.0 * MaxVoiceOutput + 8.0 * 32768.0;

// The history holds inputs (x) and outputs (y). An output is at most the input's reach times
// the sum of the impulse response's magnitudes, which the coefficients of the state's rate give
// (at most about 2.2). The margin of 4 covers a change of rate, whose first outputs run the
// new coefficients over the old design's history, and float rounding. Far beyond it, as with
// ±3.4e38, the filter's feedback saturates and holds the sound silent.
bool IsLowPassReachable(const LowPassState& f, int32_t output_rate) {
    if (f.rate != 0 && !IsWithin(f.rate, MinOutputRate, MaxOutputRate))
        return false;
    const int32_t design_rate = f.rate != 0 ? f.rate : output_rate;
    const float limit =
        static_cast<float>(4.0 * LowPassFilter::ImpulseGain(design_rate) * MaxMixMagnitude);
    return IsFloatWithin(f.x1, limit) && IsFloatWithin(f.x2, limit) && IsFloatWithin(f.y1, limit) &&
           IsFloatWithin(f.y2, limit);
}

bool IsEchoReachable(const EchoUnitState& e, int32_t output_rate) {
    const size_t frames = static_cast<size_t>(EchoLineFrames(output_rate));
    if (e.rate != output_rate || e.left.size() != frames || e.right.size() != frames ||
        !IsWithin(e.position, 0, static_cast<int64_t>(frames) - 1) ||
        !IsWithin(e.history_index, 0, 7))
        return false;
    // The line and the history hold clamped samples.
    constexpr float SampleLimit = 32768.0f;
    for (size_t i = 0; i < frames; ++i) {
        if (!IsFloatWithin(e.left[i], SampleLimit) || !IsFloatWithin(e.right[i], SampleLimit))
            return false;
    }
    for (int k = 0; k < 8; ++k) {
        if (!IsFloatWithin(e.history_left[k], SampleLimit) ||
            !IsFloatWithin(e.history_right[k], SampleLimit))
            return false;
    }
    return true;
}

// Null when every value is one a run reaches; otherwise what is wrong.
const char* UnreachableValue(const DspStateChunk& c) {
    const DspSynthState& d = c.synth;
    if (!IsWithin(d.output_rate, MinOutputRate, MaxOutputRate))
        return "the output rate is one no host asks for";
    for (const DspVoice& voice : d.voices) {
        if (!IsVoiceReachable(voice))
            return "a voice holds a value no run reaches";
    }
    // Volumes are signed register bytes over 128.
    for (float volume :
         {d.main_volume_left, d.main_volume_right, d.echo_volume_left, d.echo_volume_right}) {
        if (!IsFloatWithin(volume, 1.0f))
            return "a main or echo volume is outside -1..1";
    }
    if (!IsEchoReachable(d.echo, d.output_rate))
        return "the echo line does not fit the output rate or holds a value past a sample";
    if (!IsLowPassReachable(d.low_pass_left, d.output_rate) ||
        !IsLowPassReachable(d.low_pass_right, d.output_rate))
        return "a low-pass filter's history is beyond what the filter makes of the mix";
    if (!IsWithin(c.queue.limit, 0, DspBufferFrames))
        return "the queue's limit is past its buffer";
    return nullptr;
}

} // namespace

void PackDspStateChunk(DspStateChunk& state, std::vector<uint8_t>& out) {
    out.clear();
    ChunkWriter writer(out);
    WalkChunk(writer, state);
}

bool UnpackDspStateChunk(const uint8_t* data, size_t size, DspStateChunk& out, const char** why) {
    DspStateChunk scratch;
    ChunkReader reader(data, size);
    WalkChunk(reader, scratch);
    const char* refusal =
        reader.IsWhole() ? UnreachableValue(scratch) : "its bytes do not walk to its end exactly";
    if (refusal != nullptr) {
        if (why != nullptr)
            *why = refusal;
        return false;
    }
    out = std::move(scratch);
    return true;
}

const char* MisplacedQueuedWrite(const DspQueueState& queue, uint32_t clock) {
    // Each write's place against the clock, 0 or before it; oldest first means no place is
    // before the one of the write queued ahead of it.
    int64_t previous = INT64_MIN;
    for (const DspQueueEntry& e : queue.pending) {
        const int64_t at = static_cast<int32_t>(e.time - clock);
        if (at > 0)
            return "a queued write is dated after the sound CPU's clock";
        if (at < previous)
            return "the queued writes are out of order";
        previous = at;
    }
    return nullptr;
}

} // namespace vorlan::apu
