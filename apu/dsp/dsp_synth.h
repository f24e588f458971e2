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
//  - SpcCore reset: SetOutputRate(the power-on rate), then Reset(). After a state load:
//    ReloadRegisters(). Before a state save, the KON byte becomes SoundingVoiceMask().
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
