// The sound synthesizer: eight voices playing compressed samples from the sound CPU's RAM,
// with envelopes, noise, pitch modulation, interpolation, echo and the final stereo mix, one
// output frame per call at the host's output rate.
//
// How the sound CPU side drives it (the seam with the write queue and the core):
//  - Construct with DspMemory{apu_ram, dsp_registers}: the console's 64 KiB RAM and its
//    128-byte register file, both borrowed. The synthesizer stores every register write into
//    the file and reads KOFF, FLG and the voice bytes from it.
//  - SetOptions(&settings->sound): the settings record's "spc" section, read on every frame.
//    Null (and the state after construction) is the built-in default: all voices on, sinc.
//  - Each queued register write, at its turn: WriteRegister(reg, value).
//  - Each output frame: RenderFrame(frame), frame = two int16 (left, right); RenderFrame(nullptr)
//    for a frame that is skipped (only key-on, key-off and reset events are processed).
//  - A $F3 read: ReadRegister(reg) after the queue has been flushed.
//  - Each hand-over: SetOutputRate(block rate); the rate actually used is OutputRate().
//  - SpcCore reset: SetOutputRate(the power-on rate), then Reset(). A state save takes
//    SaveState(), and the sound file's KON byte becomes SoundingVoiceMask(); a load gives the
//    state back with LoadState() (ConvertOutputRate() at the next hand-over at another rate),
//    or, for a state without it, ReloadRegisters().
#pragma once

#include "apu/dsp/dsp_options.h"
#include "apu/dsp/private/dsp_voice.h"
#include "apu/dsp/private/echo_unit.h"
#include "apu/dsp/private/interpolation.h"
#include "apu/dsp/private/low_pass_filter.h"

#include <array>
#include <cstdint>

namespace vorlan::apu {

struct DspMemory {
    uint8_t* ram = nullptr;       // 65536 bytes
    uint8_t* registers = nullptr; // 128 bytes
};

// Output rates the synthesizer accepts; others are clamped into this range, which keeps the
// envelope counters (rate * 4096) and the buffers within their types.
constexpr int32_t MinOutputRate = 8000;
constexpr int32_t MaxOutputRate = 192000;

// What the synthesizer holds that its registers do not give back, for a state that goes on
// where it was taken. Of each voice, its volumes, pitch and step, its NON, EON and PMON bits,
// its index and the kernel's copy of its ring follow from the registers and the ring, and are
// left out; so are the echo's coefficients, feedback and delay, and the noise rate.
struct DspSynthState {
    int32_t output_rate = 0;
    std::array<uint8_t, 128> registers{};
    std::array<DspVoice, 8> voices{};
    bool key_event_pending = false;
    uint8_t pending_key_on = 0;
    uint32_t frame_counter = 0;
    bool mute = true;
    uint8_t directory_page = 0;
    uint8_t endx = 0;
    float main_volume_left = 0.0f;
    float main_volume_right = 0.0f;
    float echo_volume_left = 0.0f;
    float echo_volume_right = 0.0f;
    bool echo_write_enabled = false;
    EchoUnitState echo;
    LowPassState low_pass_left;
    LowPassState low_pass_right;
};

class DspSynth final {
public:
    explicit DspSynth(DspMemory memory);
    DspSynth(const DspSynth&) = delete;
    DspSynth& operator=(const DspSynth&) = delete;

    // Stores the byte into the register file (reg < 128; others are ignored) and decodes it.
    // The write queue is a template over the synthesizer, so these calls are direct.
    void WriteRegister(uint32_t reg, uint8_t value);
    // Register reg modulo 128: ENVX, OUTX and ENDX read live values, the rest the file.
    int32_t ReadRegister(uint32_t reg) const;
    // Key events, then (only when frame is not null) one stereo output frame.
    void RenderFrame(int16_t* frame);

    // Changes the output rate (clamped to MinOutputRate..MaxOutputRate); a new rate re-makes
    // the echo buffers and rebuilds every voice through ReloadRegisters.
    void SetOutputRate(int32_t rate);
    int32_t OutputRate() const { return m_output_rate; }
    void SetOptions(const DspOptions* options);

    // Power-on state: voices stopped, registers cleared, echo and filters emptied, muted.
    void Reset();
    // Resets, then writes every register byte back in order and keys on the voices whose KON
    // bits are set: rebuilds all derived state from the register file.
    void ReloadRegisters();

    // The whole state, and back: a loaded state goes on as the saved one would have, sample
    // for sample. The state given to LoadState holds only values a run can reach (the chunk's
    // unpack checks them).
    void SaveState(DspSynthState& out) const;
    void LoadState(const DspSynthState& in);
    // Carries the state over to another output rate (clamped as by SetOutputRate) instead of
    // rebuilding it: steps, envelope times, the noise clock and the echo line follow the rate,
    // so sounding voices go on sounding.
    void ConvertOutputRate(int32_t rate);

    // Bit n set for each voice whose OUTX reads non-zero: the voices sounding right now.
    uint8_t SoundingVoiceMask() const;

private:
    void ProcessKeyEvents();
    void ApplyKeyEvents();
    void KeyOn(DspVoice& voice);
    void DecodeNextBlock(DspVoice& voice);
    // Moves a voice on by one output frame: the noise clock, or the sample position with the
    // blocks it crosses. Its value there is VoiceSample's, worked out only when it is heard.
    void StepVoice(DspVoice& voice);
    void StepNoise(DspVoice& voice);
    void CrossBlocks(DspVoice& voice);
    // One frame of a voice that is not playing; returns whether every later frame leaves it as
    // it is until a register write or a key event.
    bool StepStoppedVoice(DspVoice& voice);
    // kernel: the phase table of the interpolation chosen, or null for linear.
    static float VoiceSample(const DspVoice& voice, const KernelPhaseTable* kernel);
    void UpdateStep(DspVoice& voice);
    // A voice's volumes, and its pitch and step, from its register bytes as its writes set them.
    void DecodeVoiceVolumes(DspVoice& voice);
    void DecodeVoicePitch(DspVoice& voice);
    void UpdateNoiseIncrement();
    void SetupVoiceEnvelope(DspVoice& voice);
    uint16_t DirectoryEntry(const DspVoice& voice, int word) const;

    DspMemory m_memory;
    DspOptions m_default_options;
    const DspOptions* m_options = &m_default_options;
    int32_t m_output_rate = 0;
    int32_t m_envelope_reload = 0;
    std::array<DspVoice, 8> m_voices;
    // Stopped voices whose frames change nothing (envelope held or ended, sample standing
    // still, output and modulation already 0): the mix passes them by until a register write
    // or a key event, which may start them again, empties the set.
    uint8_t m_quiet_voices = 0;
    bool m_key_event_pending = false;
    uint8_t m_pending_key_on = 0;
    uint32_t m_frame_counter = 0;
    bool m_mute = true;
    uint8_t m_noise_rate_index = 0;
    int32_t m_noise_steps_per_second = 0;
    uint8_t m_directory_page = 0x1E;
    uint8_t m_endx = 0;
    float m_main_volume_left = 0.0f;
    float m_main_volume_right = 0.0f;
    float m_echo_volume_left = 0.0f;
    float m_echo_volume_right = 0.0f;
    bool m_echo_write_enabled = false;
    EchoUnit m_echo;
    LowPassFilter m_low_pass_left;
    LowPassFilter m_low_pass_right;
    KernelPhaseTable m_sinc_phases;
    KernelPhaseTable m_gauss_phases;
};

} // namespace vorlan::apu
