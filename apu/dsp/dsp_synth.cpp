// Register decoding, key events, sample stepping and the per-frame mix of the synthesizer.
#include "apu/dsp/dsp_synth.h"

#include "apu/dsp/private/dsp_math.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vorlan::apu {

namespace {

// Register numbers; x is the voice number in the high nibble.
constexpr uint32_t VoiceVolumeLeft = 0x0;  // VOL(L)
constexpr uint32_t VoiceVolumeRight = 0x1; // VOL(R)
constexpr uint32_t VoicePitchLow = 0x2;    // P(L)
constexpr uint32_t VoicePitchHigh = 0x3;   // P(H)
constexpr uint32_t VoiceSource = 0x4;      // SRCN
constexpr uint32_t VoiceAdsr1 = 0x5;       // ADSR1
constexpr uint32_t VoiceAdsr2 = 0x6;       // ADSR2
constexpr uint32_t VoiceGain = 0x7;        // GAIN
constexpr uint32_t VoiceEnvelopeOut = 0x8; // ENVX
constexpr uint32_t VoiceSampleOut = 0x9;   // OUTX
constexpr uint32_t MainVolumeLeft = 0x0C;  // MVOL(L)
constexpr uint32_t MainVolumeRight = 0x1C; // MVOL(R)
constexpr uint32_t EchoVolumeLeft = 0x2C;  // EVOL(L)
constexpr uint32_t EchoVolumeRight = 0x3C; // EVOL(R)
constexpr uint32_t KeyOnReg = 0x4C;        // KON
constexpr uint32_t KeyOffReg = 0x5C;       // KOFF
constexpr uint32_t Flags = 0x6C;           // FLG
constexpr uint32_t EndedVoices = 0x7C;     // ENDX
constexpr uint32_t EchoFeedback = 0x0D;    // EFB
constexpr uint32_t PitchModulation = 0x2D; // PMON
constexpr uint32_t NoiseEnable = 0x3D;     // NON
constexpr uint32_t EchoEnable = 0x4D;      // EON
constexpr uint32_t Directory = 0x5D;       // DIR
constexpr uint32_t EchoDelay = 0x7D;       // EDL

// These three masks and the noise rate index in bits 0-4 (0x1F) cover the whole FLG byte. Mute,
// echo writes and noise rate are decoded at the write, while the soft reset is read back from the
// register file by ApplyKeyEvents.
constexpr uint8_t FlagSoftReset = 0x80;
constexpr uint8_t FlagMute = 0x40;
constexpr uint8_t FlagEchoWriteOff = 0x20;

// Source periods of the noise clock in 32 kHz samples, by FLG bits 0-4; index 0 counts as one
// step a second.
constexpr int32_t NoisePeriods[32] = {32000, 2048, 1536, 1280, 1024, 768, 640, 512, 384, 320, 256,
                                      192,   160,  128,  96,   80,   64,  48,  40,  32,  24,  20,
                                      16,    12,   10,   8,    6,    5,   4,   3,   2,   1};

// Added to twice the noise value, indexed by its top six bits (-32..31, offset by 32).
constexpr int8_t NoiseFeed[64] = {
    -2, -1, -1, -2, -1, -2, -2, -1, -2, -1, -1, -2, -1, -2, -2, -1, // -32 .. -17
    -1, 0,  0,  -1, 0,  -1, -1, 0,  -1, 0,  0,  -1, 0,  -1, -1, 0,  // -16 .. -1
    1,  0,  0,  1,  0,  1,  1,  0,  1,  0,  0,  1,  0,  1,  1,  0,  // 0 .. 15
    2,  1,  1,  2,  1,  2,  2,  1,  2,  1,  1,  2,  1,  2,  2,  1,  // 16 .. 31
};

constexpr int32_t DefaultOutputRate = 32000;

} // namespace

// Both pointers in memory have to be usable already, because construction reads and clears the
// register file. The one scratch table serves both kernels, so the sinc phases are made from it
// before BuildGaussTable refills it.
DspSynth::DspSynth(DspMemory memory) : m_memory(memory) {
    m_default_options.param = DspParamSinc;
    KernelTable table;
    BuildSincTable(table);
    BuildPhaseTable(table, m_sinc_phases);
    BuildGaussTable(table);
    BuildPhaseTable(table, m_gauss_phases);
    // m_output_rate is still 0 here, so the rate counts as new and SetOutputRate sets up all that
    // depends on it. That path ends in ReloadRegisters, which decodes whatever bytes the borrowed
    // file holds; the Reset after it puts the power-on state back.
    SetOutputRate(DefaultOutputRate);
    Reset();
}

// The pointer is kept, not the record, so the record has to outlive its use here.
void DspSynth::SetOptions(const DspOptions* options) {
    m_options = options ? options : &m_default_options;
}

void DspSynth::SetOutputRate(int32_t rate) {
    // Clamping comes before the comparison, so a host that asks for 4000 at each hand-over gets
    // 8000 once and then returns early, instead of having its voices rebuilt every time.
    rate = std::clamp(rate, MinOutputRate, MaxOutputRate);
    if (rate == m_output_rate)
        return;
    // The new rate has to be stored before ReloadRegisters, since UpdateStep divides by it and the
    // envelope setup is given it.
    m_output_rate = rate;
    // The counters reload with rate * 4096 so that decay, sustain, GAIN and release keep their
    // times at every rate (a fixed 32 kHz reload would run them faster above 32 kHz).
    m_envelope_reload = EnvelopeReloadFor(rate);
    m_echo.SetRate(rate);
    ReloadRegisters();
}

// The output rate, the envelope reload and the chosen options stay as they are. The clearing
// reaches the caller's own register file, as the memory is borrowed.
void DspSynth::Reset() {
    for (int n = 0; n < 8; ++n) {
        m_voices[n] = DspVoice{};
        // The index finds a voice's registers (index * 16) and its bit in the masks, so it has to
        // be set again after the voice is replaced.
        m_voices[n].index = n;
    }
    std::memset(m_memory.registers, 0, 128);
    m_echo.Reset();
    m_low_pass_left.Reset();
    m_low_pass_right.Reset();
    // The main volume starts at full although its register bytes read 0.
    m_main_volume_left = 127 / 128.0f;
    m_main_volume_right = 127 / 128.0f;
    m_echo_volume_left = 0.0f;
    m_echo_volume_right = 0.0f;
    m_frame_counter = 0;
    m_quiet_voices = 0;
    m_key_event_pending = false;
    m_pending_key_on = 0;
    m_endx = 0;
    // Echo writes start off and the sound starts muted, although the cleared FLG byte would decode
    // to the opposite of both. They stay so until FLG is next written.
    m_echo_write_enabled = false;
    m_mute = true;
    m_noise_rate_index = 0;
    UpdateNoiseIncrement();
    // The page too differs from its cleared register byte, so it cannot be worked out from the
    // file and travels in the saved state.
    m_directory_page = 0x1E;
}

void DspSynth::ReloadRegisters() {
    // Reset clears the register file itself, so the bytes are set aside first.
    uint8_t saved[128];
    std::memcpy(saved, m_memory.registers, sizeof saved);
    Reset();
    for (uint32_t r = 0; r < 128; ++r)
        WriteRegister(r, saved[r]);
    WriteRegister(KeyOnReg, saved[KeyOnReg]);
    // The keys are handled only once all bytes are back, because KeyOn reads the source number,
    // the envelope bytes and the directory page. The KON write has set the pending flag, so this
    // call acts at once.
    ProcessKeyEvents();
}

void DspSynth::UpdateStep(DspVoice& voice) {
    // The pitch scaled to the output rate; pitch $1000 at 32000 Hz is one sample per frame.
    const uint64_t scaled = (uint64_t{voice.pitch} * 128000) & ~uint64_t{0x3FFF};
    // The step has 14 fraction bits, so 16384 is one sample. Pitch 4096 gives 524288000: over
    // 32000 that is 16384, over 48000 it is 10922, two thirds of a sample. The highest pitch at
    // 8000 Hz stays just under 16 samples, one block, per frame.
    voice.step = static_cast<int32_t>(scaled / static_cast<uint64_t>(m_output_rate));
}

void DspSynth::DecodeVoiceVolumes(DspVoice& voice) {
    const uint8_t* regs = m_memory.registers + voice.index * 16;
    // The byte is signed: 0x7F gives 127/128, 0x80 gives -1.0, and a negative volume turns the
    // wave upside down.
    voice.volume_left = static_cast<int8_t>(regs[VoiceVolumeLeft]) / 128.0f;
    voice.volume_right = static_cast<int8_t>(regs[VoiceVolumeRight]) / 128.0f;
}

void DspSynth::DecodeVoicePitch(DspVoice& voice) {
    const uint8_t* regs = m_memory.registers + voice.index * 16;
    // The top two bits of the high byte are dropped, so the pitch stays within 0..16383. Both
    // bytes are read whichever was written, so a step between the two writes mixes the old half
    // with the new one.
    voice.pitch = (regs[VoicePitchHigh] & 0x3F) * 256u + regs[VoicePitchLow];
    UpdateStep(voice);
}

void DspSynth::SaveState(DspSynthState& out) const {
    out.output_rate = m_output_rate;
    std::memcpy(out.registers.data(), m_memory.registers, out.registers.size());
    // The voices are copied whole, derived fields included; LoadState works those out again from
    // the registers and the ring.
    out.voices = m_voices;
    out.key_event_pending = m_key_event_pending;
    out.pending_key_on = m_pending_key_on;
    out.frame_counter = m_frame_counter;
    out.mute = m_mute;
    out.directory_page = m_directory_page;
    out.endx = m_endx;
    out.main_volume_left = m_main_volume_left;
    out.main_volume_right = m_main_volume_right;
    out.echo_volume_left = m_echo_volume_left;
    out.echo_volume_right = m_echo_volume_right;
    out.echo_write_enabled = m_echo_write_enabled;
    m_echo.SaveState(out.echo);
    out.low_pass_left = m_low_pass_left.State();
    out.low_pass_right = m_low_pass_right.State();
}

// Members are set directly instead of through WriteRegister, whose side effects would spoil the
// state: a KON or FLG write raises a key event and an ENDX write clears the ended bits. The rate
// and the register file come first, as decoding the voices needs both.
void DspSynth::LoadState(const DspSynthState& in) {
    m_output_rate = in.output_rate;
    m_envelope_reload = EnvelopeReloadFor(in.output_rate);
    std::memcpy(m_memory.registers, in.registers.data(), in.registers.size());
    const uint8_t* regs = m_memory.registers;
    const uint8_t pmon = regs[PitchModulation];
    for (int n = 0; n < 8; ++n) {
        DspVoice& voice = m_voices[n];
        voice = in.voices[n];
        voice.index = n;
        DecodeVoiceVolumes(voice);
        DecodeVoicePitch(voice);
        voice.noise = (regs[NoiseEnable] >> n) & 1;
        voice.echo = (regs[EchoEnable] >> n) & 1;
        // PMON bit n bends voice n by the output of voice n - 1. Voice 0 has no voice before it
        // and voice 7 none after it, and these tests keep the n + 1 lookups in the mix inside the
        // array.
        voice.modulated = n > 0 && ((pmon >> n) & 1);
        voice.modulates_next = n < 7 && ((pmon >> (n + 1)) & 1);
        // The kernel's copy: the ring, its first taps repeated after its end.
        std::copy(voice.ring.begin(), voice.ring.end(), voice.kernel_ring.begin());
        std::copy_n(voice.ring.begin(), KernelRingSize - SampleRingSize,
                    voice.kernel_ring.begin() + SampleRingSize);
    }
    m_quiet_voices = 0;
    m_key_event_pending = in.key_event_pending;
    m_pending_key_on = in.pending_key_on;
    m_frame_counter = in.frame_counter;
    // Mute, directory page, main volumes and the echo write switch come from the state, because
    // Reset starts them at values its zeroed registers do not give. The noise rate index always
    // matches FLG, so it is read from there.
    m_mute = in.mute;
    m_noise_rate_index = regs[Flags] & 0x1F;
    UpdateNoiseIncrement();
    m_directory_page = in.directory_page;
    m_endx = in.endx;
    m_main_volume_left = in.main_volume_left;
    m_main_volume_right = in.main_volume_right;
    m_echo_volume_left = in.echo_volume_left;
    m_echo_volume_right = in.echo_volume_right;
    m_echo_write_enabled = in.echo_write_enabled;
    m_echo.Reset();
    m_echo.LoadState(in.echo);
    for (int x = 0; x < 8; ++x)
        m_echo.SetCoefficient(x, static_cast<int8_t>(regs[x * 16 + 0x0F]));
    m_echo.SetFeedback(static_cast<int8_t>(regs[EchoFeedback]));
    m_echo.SetDelayRegister(regs[EchoDelay] & 15);
    m_low_pass_left.LoadState(in.low_pass_left);
    m_low_pass_right.LoadState(in.low_pass_right);
}

void DspSynth::ConvertOutputRate(int32_t rate) {
    rate = std::clamp(rate, MinOutputRate, MaxOutputRate);
    // The old rate is kept because envelopes and noise clocks are carried over by the ratio of the
    // two rates.
    const int32_t old_rate = m_output_rate;
    if (rate == old_rate)
        return;
    m_output_rate = rate;
    m_envelope_reload = EnvelopeReloadFor(rate);
    // A sampled voice's position counts samples, not time, so only its step changes. A noise voice
    // at -16000 with 32000 Hz, halfway to its next noise step, moves to -24000 at 48000 Hz and is
    // still halfway.
    for (DspVoice& voice : m_voices) {
        UpdateStep(voice);
        ConvertEnvelopeRate(voice.envelope, old_rate, rate);
        // A noise voice's position is its noise clock, counted in 1/rate of a step.
        if (voice.noise)
            voice.position = static_cast<int32_t>(int64_t{voice.position} * rate / old_rate);
    }
    m_echo.ConvertRate(rate, m_memory.registers[EchoDelay] & 15);
    m_quiet_voices = 0;
}

void DspSynth::UpdateNoiseIncrement() {
    // The division keeps whole steps: index 1 gives 15 a second, index 30 gives 16000 and index 31
    // gives 32000. No period exceeds 32000, so the result is at least 1.
    m_noise_steps_per_second = 32000 / NoisePeriods[m_noise_rate_index];
}

void DspSynth::SetupVoiceEnvelope(DspVoice& voice) {
    const uint8_t* regs = m_memory.registers + voice.index * 16;
    SetupEnvelope(voice.envelope, regs[VoiceAdsr1], regs[VoiceAdsr2], regs[VoiceGain],
                  m_output_rate);
}

void DspSynth::WriteRegister(uint32_t reg, uint8_t value) {
    if (reg >= 128)
        return;
    m_memory.registers[reg] = value;
    // Any write may set a quiet voice going: a pitch or NON write can make its sample move, and a
    // PMON write needs it to run once more to put 0 into the next voice's modulation input. A
    // voice that still stands still rejoins the set at the next rendered frame.
    m_quiet_voices = 0;
    const int8_t signed_value = static_cast<int8_t>(value);
    const uint32_t low = reg & 0x0F;
    DspVoice& voice = m_voices[reg >> 4];
    if (low <= VoiceGain) {
        switch (low) {
        case VoiceVolumeLeft:
        case VoiceVolumeRight: DecodeVoiceVolumes(voice); break;
        case VoicePitchLow:
        case VoicePitchHigh: DecodeVoicePitch(voice); break;
        // The source number is looked up only at key-on and when a looping sample reaches its end.
        // A change during play therefore picks a new loop start and leaves the blocks in the ring
        // alone.
        case VoiceSource: break;
        case VoiceAdsr1:
        case VoiceAdsr2:
        case VoiceGain: SetupVoiceEnvelope(voice); break;
        }
        return;
    }
    // Registers 0x0F, 0x1F up to 0x7F hold the eight echo coefficients, numbered by the high
    // nibble.
    if (low == 0x0F) {
        m_echo.SetCoefficient(static_cast<int>(reg >> 4), signed_value);
        return;
    }
    switch (reg) {
    case MainVolumeLeft: m_main_volume_left = signed_value / 128.0f; break;
    case MainVolumeRight: m_main_volume_right = signed_value / 128.0f; break;
    case EchoVolumeLeft: m_echo_volume_left = signed_value / 128.0f; break;
    case EchoVolumeRight: m_echo_volume_right = signed_value / 128.0f; break;
    case KeyOnReg:
        // A new KON value replaces the pending one, so of two writes before the keys are next
        // handled, only the second counts.
        m_pending_key_on = value;
        m_key_event_pending = true;
        break;
    case KeyOffReg: m_key_event_pending = true; break;
    case Flags:
        m_key_event_pending = true;
        m_mute = (value & FlagMute) != 0;
        m_echo_write_enabled = (value & FlagEchoWriteOff) == 0;
        m_noise_rate_index = value & 0x1F;
        UpdateNoiseIncrement();
        break;
    // Any write clears all eight bits, whatever its value.
    case EndedVoices: m_endx = 0; break;
    case EchoFeedback: m_echo.SetFeedback(signed_value); break;
    case PitchModulation:
        for (int n = 1; n < 8; ++n) {
            const bool on = (value >> n) & 1;
            m_voices[n].modulated = on;
            m_voices[n - 1].modulates_next = on;
        }
        break;
    case NoiseEnable:
        for (int n = 0; n < 8; ++n)
            m_voices[n].noise = (value >> n) & 1;
        break;
    case EchoEnable:
        for (int n = 0; n < 8; ++n)
            m_voices[n].echo = (value >> n) & 1;
        break;
    case Directory: m_directory_page = value; break;
    case EchoDelay: m_echo.SetDelayRegister(value & 15); break;
    default: break;
    }
}

int32_t DspSynth::ReadRegister(uint32_t reg) const {
    reg &= 127;
    if (reg == EndedVoices)
        return m_endx;
    const DspVoice& voice = m_voices[reg >> 4];
    switch (reg & 0x0F) {
    // A stopped voice reads 0 although its envelope may still be moving inside StepStoppedVoice.
    case VoiceEnvelopeOut: return voice.state == 0 ? voice.envelope.level >> 8 : 0;
    // The shift keeps the sign, so the result can be negative and is not cut to a byte. An output
    // of 255 reads 0, 256 reads 1 and -1 reads -1, which SoundingVoiceMask counts as sounding.
    case VoiceSampleOut: return voice.state == 0 ? voice.output >> 8 : 0;
    default: return m_memory.registers[reg];
    }
}

uint8_t DspSynth::SoundingVoiceMask() const {
    uint8_t mask = 0;
    for (uint32_t n = 0; n < 8; ++n) {
        if (ReadRegister(n * 16 + VoiceSampleOut) != 0)
            mask |= static_cast<uint8_t>(1u << n);
    }
    return mask;
}

uint16_t DspSynth::DirectoryEntry(const DspVoice& voice, int word) const {
    const uint8_t source = m_memory.registers[voice.index * 16 + VoiceSource];
    // An entry is four bytes, word 0 the start address and word 1 the loop address, low byte
    // first. Page 0x1E, source 3, word 1 gives 0x1E0E. The casts wrap the address at 64 KiB, so
    // both reads stay inside the RAM.
    const uint16_t address = static_cast<uint16_t>(m_directory_page * 256 + source * 4 + word * 2);
    return static_cast<uint16_t>(m_memory.ram[address] |
                                 (m_memory.ram[static_cast<uint16_t>(address + 1)] << 8));
}

inline void DspSynth::ProcessKeyEvents() {
    ++m_frame_counter;
    // Key events are looked at every second frame, or at once when KON, KOFF or FLG changed.
    if ((m_frame_counter & 1) == 0 && !m_key_event_pending)
        return;
    ApplyKeyEvents();
}

void DspSynth::ApplyKeyEvents() {
    m_key_event_pending = false;
    const uint8_t flags = m_memory.registers[Flags];
    const uint8_t key_off = m_memory.registers[KeyOffReg];
    // KOFF and the soft reset are read as levels, so while set they act again at each look,
    // whereas a KON bit is used up once.
    if ((flags & FlagSoftReset) == 0 && key_off == 0 && m_pending_key_on == 0)
        return;
    if (flags & FlagSoftReset)
        m_quiet_voices = 0;
    // For each voice the order is soft reset, key-off, key-on. A key-on therefore wins when they
    // meet in one look, and a KOFF bit left set releases the new voice at the next look.
    for (int n = 0; n < 8; ++n) {
        DspVoice& voice = m_voices[n];
        const uint8_t bit = static_cast<uint8_t>(1u << n);
        if (flags & FlagSoftReset) {
            voice.envelope.mode = EnvelopeMode::Hold;
            voice.envelope.level = 0;
        }
        if (key_off & bit) {
            voice.envelope.mode = EnvelopeMode::Release;
            // KOFF is often left set: a voice whose release has ended stays still, as its
            // envelope is no longer stepped; any other has a release to run.
            if ((voice.state & VoiceReleased) == 0)
                m_quiet_voices &= static_cast<uint8_t>(~bit);
        }
        if (m_pending_key_on & bit) {
            m_pending_key_on &= static_cast<uint8_t>(~bit);
            KeyOn(voice);
            m_quiet_voices &= static_cast<uint8_t>(~bit);
        }
    }
}

void DspSynth::KeyOn(DspVoice& voice) {
    voice.state &= static_cast<uint8_t>(~(VoiceSampleEnded | VoiceReleased));
    m_endx &= static_cast<uint8_t>(~(1u << voice.index));
    const uint8_t* regs = m_memory.registers + voice.index * 16;
    StartEnvelope(voice.envelope, regs[VoiceAdsr1], regs[VoiceAdsr2], regs[VoiceGain],
                  m_output_rate);
    voice.brr_address = DirectoryEntry(voice, 0);
    // The prediction filters work from the last two samples, so a new sample must not start from
    // those of the old one.
    voice.history = BrrHistory{};
    voice.position = 0;
    voice.ring.fill(0);
    voice.kernel_ring.fill(0.0);
    // Starting at 2, the first decode moves the current block to 3 and writes block 0; the second
    // makes block 0 current and writes block 1, which leaves playback one block behind decoding.
    voice.ring_block = 2;
    DecodeNextBlock(voice);
    // If the first block already carries the end flag, a second decode would replace that flag
    // before CrossBlocks could act on it. The voice then starts on the zeroed block 3 and meets
    // the end when it leaves it.
    if (!voice.end_flag)
        DecodeNextBlock(voice);
}

void DspSynth::DecodeNextBlock(DspVoice& voice) {
    // Decoding runs one block ahead of playback: the new block goes after the current one.
    voice.ring_block = (voice.ring_block + 1) & 3;
    // The ring holds four blocks of 16 samples. When the current block moves from 1 to 2, the new
    // samples go to 48..63.
    const int first = ((voice.ring_block + 1) & 3) * BrrBlockSamples;
    int16_t* out = voice.ring.data() + first;
    const uint8_t header = DecodeBrrBlock(m_memory.ram, voice.brr_address, voice.history, out);
    double* kernel_out = voice.kernel_ring.data() + first;
    for (int k = 0; k < BrrBlockSamples; ++k)
        kernel_out[k] = out[k];
    // The repeated samples come from the start of the ring, so only a block written there changes
    // them. This holds as long as the repeated part is no longer than one block.
    if (first == 0) {
        std::copy_n(voice.kernel_ring.begin(), KernelRingSize - SampleRingSize,
                    voice.kernel_ring.begin() + SampleRingSize);
    }
    voice.end_flag = (header & BrrEndFlag) != 0;
    voice.loop_flag = (header & BrrLoopFlag) != 0;
    voice.brr_address = static_cast<uint16_t>(voice.brr_address + BrrBlockBytes);
}

// The noise clock counts in 1/rate of a step, so every rate keeps the clock exact (index 0, one
// step a second, included).
void DspSynth::StepNoise(DspVoice& voice) {
    // At 32000 Hz with 16000 steps a second, the position runs 16000, back to -16000 with one
    // noise step, then 0 without one: a step every second frame. A fast clock at a low output rate
    // takes several steps in one frame, hence the loop.
    voice.position += m_noise_steps_per_second;
    while (voice.position > 0) {
        voice.position -= m_output_rate;
        // The noise value lives in the history field the block decoder predicts from, so noise
        // starts from the last decoded sample. A value of 0 takes entry 32 of the table, which is
        // 1, and so does not stick at 0.
        const int16_t noise = static_cast<int16_t>(voice.history.p1);
        voice.history.p1 =
            static_cast<int16_t>(static_cast<uint16_t>(2 * noise + NoiseFeed[(noise >> 10) + 32]));
    }
}

// The position has reached the next block or beyond.
void DspSynth::CrossBlocks(DspVoice& voice) {
    int32_t k = voice.position >> 14;
    // The flags tested belong to the block decoded last, one ahead of the block being left.
    while (k >= BrrBlockSamples) {
        k -= BrrBlockSamples;
        // ENDX is set at a looping end as well as at a final one. For a final end, k is brought
        // back within the block so that the position stays valid. A loop only changes the address:
        // the decoder history runs on across the jump.
        if (voice.end_flag) {
            m_endx |= static_cast<uint8_t>(1u << voice.index);
            if (!voice.loop_flag) {
                voice.state |= VoiceSampleEnded;
                k &= 15;
                break;
            }
            voice.brr_address = DirectoryEntry(voice, 1);
        }
        DecodeNextBlock(voice);
    }
    voice.position = (voice.position & 0x3FFF) | (k << 14);
}

inline void DspSynth::StepVoice(DspVoice& voice) {
    if (voice.noise) {
        StepNoise(voice);
        return;
    }
    // The modulation input works as a signed fraction of the step: 16384 raises it by half, -16384
    // halves it. The 64-bit product keeps the multiplication from overflowing.
    int32_t step = voice.step;
    if (voice.modulated)
        step += static_cast<int32_t>(int64_t{voice.modulation_input} * voice.step / 32768);
    voice.position += step;
    // Within the block (a negative position too) the sample index already stands above the
    // fraction.
    if (voice.position >= (BrrBlockSamples << 14))
        CrossBlocks(voice);
}

inline float DspSynth::VoiceSample(const DspVoice& voice, const KernelPhaseTable* kernel) {
    if (voice.noise)
        return static_cast<float>(voice.history.p1);
    // StepVoice leaves the sample index (0-15) above the 14-bit fraction.
    const int i = voice.ring_block * BrrBlockSamples + (voice.position >> 14);
    const int fraction = voice.position & 0x3FFF;
    // The row of samples starts four before the current one. With i = 2 it starts at 62 and runs
    // on into the samples repeated after the ring's end, so the kernel needs no wrapping. The
    // fraction is cut to 10 bits, 1024 phases: 0x2000 picks phase 512.
    if (kernel != nullptr) {
        return InterpolateTapRow(voice.kernel_ring.data() + ((i - 4) & 63),
                                 (*kernel)[fraction >> 4].data());
    }
    return InterpolateLinear(voice.ring.data(), i, fraction);
}

bool DspSynth::StepStoppedVoice(DspVoice& voice) {
    const uint32_t bit = 1u << voice.index;
    // A stopped voice keeps its envelope and its sample moving until released or ended, but
    // sounds nothing.
    if ((voice.state & VoiceReleased) == 0 && StepEnvelope(voice.envelope, m_envelope_reload))
        voice.state |= VoiceReleased;
    // Without a pitch a sample stands still (a modulated step is a share of the pitch, and the
    // position always holds a sample within its block).
    const bool moving = (m_endx & bit) == 0 && (voice.noise || voice.step != 0);
    if (moving)
        StepVoice(voice);
    // The next voice must get a 0 here, or it would go on being bent by the last output this voice
    // had while playing.
    if (voice.modulates_next)
        m_voices[voice.index + 1].modulation_input = 0;
    voice.output = 0;
    // The movement was judged before the step, so a voice whose sample ends in this frame is
    // reported as still one frame later at the earliest.
    return !moving && ((voice.state & VoiceReleased) != 0 || IsEnvelopeStill(voice.envelope));
}

void DspSynth::RenderFrame(int16_t* frame) {
    ProcessKeyEvents();
    // A skipped frame still advances the frame counter and handles keys, but voices, envelopes,
    // noise and echo stand still.
    if (!frame)
        return;
    const DspOptions& options = *m_options;
    const KernelPhaseTable* kernel = nullptr;
    if (options.param & DspParamSinc)
        kernel = &m_sinc_phases;
    else if (options.param & DspParamGauss)
        kernel = &m_gauss_phases;
    const bool echo_writes = m_echo_write_enabled;
    StereoSample main;
    StereoSample echo_in;
    // Voices run from lowest to highest, since each hands its output to the next as modulation for
    // the same frame. live & (live - 1) drops the lowest set bit; marking a voice quiet inside the
    // loop affects later frames only.
    for (uint32_t live = ~m_quiet_voices & 0xFFu; live != 0; live &= live - 1) {
        const int n = std::countr_zero(live);
        DspVoice& voice = m_voices[n];
        if (voice.state != 0) {
            if (StepStoppedVoice(voice))
                m_quiet_voices |= static_cast<uint8_t>(1u << n);
            continue;
        }
        StepVoice(voice);
        // The envelope is stepped before its level is used, and a voice whose release ends here
        // still passes through the rest of this frame; it is treated as stopped from the next one.
        if (StepEnvelope(voice.envelope, m_envelope_reload))
            voice.state |= VoiceReleased;
        // A silent envelope makes the sample's value irrelevant: the product is zero either
        // way, and a zero adds nothing to the sums below.
        const int32_t level = voice.envelope.level;
        const float v = level == 0 ? 0.0f : (level / 32768.0f) * VoiceSample(voice, kernel);
        voice.output = RoundToInt(v);
        if (voice.modulates_next)
            m_voices[n + 1].modulation_input = voice.output;
        // This test comes after the output and modulation are stored, so a muted or switched-off
        // voice still bends the next one and still shows in OUTX.
        if (m_mute || !options.ch_enabled[n])
            continue;
        const float left = voice.volume_left * v;
        const float right = voice.volume_right * v;
        main.left += left;
        main.right += right;
        if (voice.echo && echo_writes) {
            echo_in.left += left;
            echo_in.right += right;
        }
    }
    // The echo is stepped even when muted or with nothing fed in, so what is already in its line
    // goes on sounding.
    const StereoSample echo = m_echo.Step(echo_in, (options.param & DspParamCrossFeedback) != 0);
    // The main volume scales the direct voices and the echo volume the echo; neither acts on the
    // other.
    float out_left = main.left * m_main_volume_left + echo.left * m_echo_volume_left;
    float out_right = main.right * m_main_volume_right + echo.right * m_echo_volume_right;
    if (options.param & DspParamLowPass) {
        out_left = m_low_pass_left.Process(out_left, m_output_rate);
        out_right = m_low_pass_right.Process(out_right, m_output_rate);
    }
    // Eight voices and the echo can add up beyond 16 bits, so the value is clamped before it is
    // rounded and narrowed; a bare cast would wrap a loud peak to the opposite sign.
    frame[0] = static_cast<int16_t>(RoundToInt(ClampToSample(out_left)));
    frame[1] = static_cast<int16_t>(RoundToInt(ClampToSample(out_right)));
}

} // namespace vorlan::apu
