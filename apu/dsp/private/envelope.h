// The voice envelopes: ADSR and the GAIN modes, with their rates held as times and turned
// into integer countdowns at the output rate, so every envelope lasts as long at any rate.
#pragma once

#include <cstdint>

namespace vorlan::apu {

enum class EnvelopeMode : uint8_t {
    AttackStart,
    Attack,
    Decay,
    Sustain,
    Release,
    LinearIncrease,
    BentIncrease,
    LinearDecrease,
    ExponentialDecrease,
    Hold,
    Released,
};

constexpr int32_t EnvelopeMaxLevel = 32640;
// The attack counts the level with this many fraction bits, enough that even the slowest
// attack truncates its per-frame increment by under 0.1% at any output rate.
constexpr int AttackFractionBits = 15;
// Release steps 128 per 1/31875 s: full level to silence in about 8 ms.
constexpr int32_t ReleaseDecrement = 130560000;
// Exponential steps (times 1000) that bring full level to one eighth and to one tenth:
// trunc(1000 ln(1/8) / ln(255/256)) and trunc(1000 ln(0.1) / ln(255/256)).
constexpr int64_t StepsToEighth = 531296;
constexpr int64_t StepsToTenth = 588309;

// The envelope counters reload with this many units per output frame's worth of time; a
// countdown that subtracts d per frame steps rate * d / reload times a second.
constexpr int32_t EnvelopeReloadFor(int32_t output_rate) {
    return output_rate * 4096;
}

struct Envelope {
    bool adsr_mode = false;
    uint8_t ar = 0;
    uint8_t dr = 0;
    uint8_t sr = 0;
    uint8_t sl = 0;
    int32_t attack_increment =
        0; // ADSR: level << AttackFractionBits per frame; GAIN increase: countdown
    int32_t decay_decrement = 0; // also the GAIN decrease decrement
    int32_t sustain_decrement = 0;
    int32_t sustain_level = 0;
    int32_t release_decrement = ReleaseDecrement;
    int32_t counter = 0;
    EnvelopeMode mode = EnvelopeMode::AttackStart;
    int32_t level = 0;
};

// Recomputes the increments from the voice's ADSR1, ADSR2 and GAIN bytes; called on writes
// to them. A voice being released keeps its release whatever GAIN says.
void SetupEnvelope(Envelope& env, uint8_t adsr1, uint8_t adsr2, uint8_t gain, int32_t output_rate);

// Carries an envelope over to another output rate: the same time into its step and the same
// attack time.
void ConvertEnvelopeRate(Envelope& env, int32_t old_rate, int32_t new_rate);

// Starts the envelope at key-on, from silence.
void StartEnvelope(Envelope& env, uint8_t adsr1, uint8_t adsr2, uint8_t gain, int32_t output_rate);

// One output frame of the envelope machine, every mode.
bool StepEnvelopeMachine(Envelope& env, int32_t reload);

// One output frame of the envelope machine. Returns true when the envelope has ended
// (mode released): the voice then stops mixing until its next key-on.
inline bool StepEnvelope(Envelope& env, int32_t reload) {
    // Most frames of a held note count the sustain down without reaching a step.
    if (env.mode == EnvelopeMode::Sustain && env.counter >= env.sustain_decrement) {
        env.counter -= env.sustain_decrement;
        return false;
    }
    return StepEnvelopeMachine(env, reload);
}

// Whether StepEnvelope would leave every field as it is and return false: held, or a ramp
// whose rate is 0 (an attack, sustain or GAIN ramp that never moves). Such an envelope stays
// so until something outside the step changes it.
bool IsEnvelopeStill(const Envelope& env);

} // namespace vorlan::apu
