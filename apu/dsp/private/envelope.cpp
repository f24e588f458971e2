// Envelope set-up (all divisions happen here) and the per-frame envelope step in every mode.
#include "apu/dsp/private/envelope.h"

#include <algorithm>

namespace vorlan::apu {

namespace {

// Milliseconds of each rate field. The attack table gives full-scale rise times, decay the
// time to one eighth, sustain and exponential decrease the time to one tenth, and the GAIN
// linear table the time to cross the whole range.
constexpr int32_t AttackMs[16] = {4100, 2600, 1500, 1000, 640, 380, 260, 160,
                                  96,   64,   40,   24,   16,  10,  6,   0};
constexpr int32_t DecayMs[8] = {1200, 740, 440, 290, 180, 110, 74, 37};
constexpr int32_t ExponentialMs[32] = {0,    38000, 28000, 24000, 19000, 14000, 12000, 9400,
                                       7100, 5900,  4700,  3500,  2900,  2400,  1800,  1500,
                                       1200, 880,   740,   590,   440,   370,   290,   220,
                                       180,  150,   110,   92,    74,    55,    37,    28};
constexpr int32_t LinearMs[32] = {0,   4100, 3100, 2600, 2000, 1500, 1300, 1000, 770, 640, 510,
                                  380, 320,  260,  190,  160,  130,  96,   80,   64,  48,  40,
                                  32,  24,   20,   16,   12,   10,   8,    6,    4,   2};

bool IsReleasing(EnvelopeMode mode) {
    return mode == EnvelopeMode::Release || mode == EnvelopeMode::Released;
}

// About one 256th of the level, at least 1.
void StepDown(Envelope& env) {
    env.level -= ((env.level - 1) >> 8) + 1;
}

// Rate 15 (listed as 0 ms) rises in one millisecond.
int32_t AttackIncrement(uint8_t ar, int32_t output_rate) {
    const int64_t attack_ms = AttackMs[ar & 15] == 0 ? 1 : AttackMs[ar & 15];
    return static_cast<int32_t>((int64_t{EnvelopeMaxLevel} << AttackFractionBits) * 1000 /
                                (attack_ms * output_rate));
}

} // namespace

void ConvertEnvelopeRate(Envelope& env, int32_t old_rate, int32_t new_rate) {
    if (env.adsr_mode)
        env.attack_increment = AttackIncrement(env.ar, new_rate);
    // The attack counts the level itself; every other mode counts time in reload units.
    if (env.mode != EnvelopeMode::Attack && env.mode != EnvelopeMode::AttackStart)
        env.counter = static_cast<int32_t>(int64_t{env.counter} * new_rate / old_rate);
}

void SetupEnvelope(Envelope& env, uint8_t adsr1, uint8_t adsr2, uint8_t gain, int32_t output_rate) {
    env.ar = adsr1 & 0x0F;
    env.dr = (adsr1 >> 4) & 0x07;
    env.sr = adsr2 & 0x1F;
    env.sl = adsr2 >> 5;
    if (adsr1 & 0x80) {
        env.adsr_mode = true;
        env.attack_increment = AttackIncrement(env.ar, output_rate);
        env.sustain_level = (((env.sl + 1) * 255) / 8) << 7;
        env.decay_decrement = static_cast<int32_t>(StepsToEighth * 4096 / DecayMs[env.dr]);
        env.sustain_decrement =
            env.sr == 0 ? 0 : static_cast<int32_t>(StepsToTenth * 4096 / ExponentialMs[env.sr]);
        env.release_decrement = ReleaseDecrement;
        return;
    }
    env.adsr_mode = false;
    env.release_decrement = ReleaseDecrement;
    // Key-off wins over GAIN: a note being released is not revived by a later GAIN write.
    if (IsReleasing(env.mode))
        return;
    const int rate = gain & 0x1F;
    if ((gain & 0x80) == 0) {
        env.level = (gain & 0x7F) * 256;
        env.mode = EnvelopeMode::Hold;
        return;
    }
    // A ramp counts down from where the counter stands; whatever used it before (the attack's
    // level accumulator, a state from elsewhere) it starts within one step's time.
    env.counter = std::clamp(env.counter, 0, EnvelopeReloadFor(output_rate));
    switch ((gain >> 5) & 3) {
    case 2:
    case 3:
        env.attack_increment = rate == 0 ? 0 : 1048576000 / LinearMs[rate];
        env.mode = (gain & 0x20) ? EnvelopeMode::BentIncrease : EnvelopeMode::LinearIncrease;
        break;
    case 0:
        env.decay_decrement = rate == 0 ? 0 : 1048576000 / LinearMs[rate];
        env.mode = EnvelopeMode::LinearDecrease;
        break;
    case 1:
        env.decay_decrement =
            rate == 0 ? 0 : static_cast<int32_t>(StepsToTenth * 4096 / ExponentialMs[rate]);
        env.mode = EnvelopeMode::ExponentialDecrease;
        break;
    }
}

void StartEnvelope(Envelope& env, uint8_t adsr1, uint8_t adsr2, uint8_t gain, int32_t output_rate) {
    env.level = 0;
    if (env.adsr_mode) {
        env.mode = EnvelopeMode::AttackStart;
        return;
    }
    if ((gain & 0x80) == 0) {
        env.level = (gain & 0x7F) * 256;
        env.mode = EnvelopeMode::Hold;
        return;
    }
    env.mode = EnvelopeMode::Hold; // leaves any release behind before the set-up
    SetupEnvelope(env, adsr1, adsr2, gain, output_rate);
}

bool StepEnvelopeMachine(Envelope& env, int32_t reload) {
    switch (env.mode) {
    case EnvelopeMode::AttackStart:
        env.counter = env.level << AttackFractionBits;
        env.mode = EnvelopeMode::Attack;
        break;
    case EnvelopeMode::Attack:
        env.counter += env.attack_increment;
        env.level = env.counter >> AttackFractionBits;
        if (env.level > EnvelopeMaxLevel) {
            env.level = EnvelopeMaxLevel;
            env.mode = EnvelopeMode::Decay;
            env.counter = reload;
        }
        break;
    case EnvelopeMode::Decay:
        if (env.sl == 7) {
            env.mode = EnvelopeMode::Sustain;
            env.level = EnvelopeMaxLevel;
            env.counter = reload;
            break;
        }
        env.counter -= env.decay_decrement;
        while (env.counter < 0) {
            StepDown(env);
            env.counter += reload;
        }
        if (env.level <= env.sustain_level) {
            env.level = env.sustain_level;
            env.mode = EnvelopeMode::Sustain;
            env.counter = reload;
        }
        break;
    case EnvelopeMode::Sustain:
        env.counter -= env.sustain_decrement;
        if (env.counter < 0) {
            while (env.counter < 0) {
                StepDown(env);
                env.counter += reload;
            }
            if (env.level < 3264)
                env.mode = EnvelopeMode::Release;
        }
        break;
    // At the end of a range the steps still due are counted but move the level no further,
    // so the counter is left within range for the next mode or key-on.
    case EnvelopeMode::Release:
        env.counter -= env.release_decrement;
        while (env.counter < 0) {
            env.counter += reload;
            if (env.mode == EnvelopeMode::Released)
                continue;
            env.level -= 128;
            if (env.level <= 128) {
                env.level = 0;
                env.mode = EnvelopeMode::Released;
            }
        }
        break;
    case EnvelopeMode::LinearIncrease:
    case EnvelopeMode::BentIncrease:
        env.counter -= env.attack_increment;
        while (env.counter < 0) {
            env.counter += reload;
            if (env.level > EnvelopeMaxLevel)
                continue;
            const bool bent = env.mode == EnvelopeMode::BentIncrease && env.level >= 24480;
            env.level += bent ? 32 : 128;
        }
        if (env.level > EnvelopeMaxLevel) {
            env.level = EnvelopeMaxLevel;
            env.mode = EnvelopeMode::Hold;
        }
        break;
    case EnvelopeMode::LinearDecrease:
        env.counter -= env.decay_decrement;
        while (env.counter < 0) {
            env.counter += reload;
            if (env.level >= 0)
                env.level -= 128;
        }
        if (env.level <= 0) {
            env.level = 0;
            env.mode = EnvelopeMode::Hold;
        }
        break;
    case EnvelopeMode::ExponentialDecrease:
        env.counter -= env.decay_decrement;
        while (env.counter < 0) {
            StepDown(env);
            env.counter += reload;
        }
        if (env.level < 128) {
            env.level = 0;
            env.mode = EnvelopeMode::Hold;
        }
        break;
    case EnvelopeMode::Hold: break;
    case EnvelopeMode::Released: env.level = 0; return true;
    }
    return false;
}

bool IsEnvelopeStill(const Envelope& env) {
    switch (env.mode) {
    case EnvelopeMode::Hold: return true;
    case EnvelopeMode::Attack:
        return env.attack_increment == 0 && env.level == env.counter >> AttackFractionBits &&
               env.level <= EnvelopeMaxLevel;
    case EnvelopeMode::Sustain: return env.sustain_decrement == 0 && env.counter >= 0;
    case EnvelopeMode::LinearIncrease:
    case EnvelopeMode::BentIncrease:
        return env.attack_increment == 0 && env.counter >= 0 && env.level <= EnvelopeMaxLevel;
    case EnvelopeMode::LinearDecrease:
        return env.decay_decrement == 0 && env.counter >= 0 && env.level > 0;
    case EnvelopeMode::ExponentialDecrease:
        return env.decay_decrement == 0 && env.counter >= 0 && env.level >= 128;
    case EnvelopeMode::AttackStart:
    case EnvelopeMode::Decay:
    case EnvelopeMode::Release:
    case EnvelopeMode::Released: return false;
    }
    return false;
}

} // namespace vorlan::apu
