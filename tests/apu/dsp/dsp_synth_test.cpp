// The whole synthesizer over a RAM image and a register file: a sample keyed on plays at the
// pitch and level its registers ask, stops when keyed off, and the register-level edge cases
// (ENDX, ENVX, OUTX, noise, mute, channel enables, echo, saturation) behave; stopped voices
// the mix passes by sound and read back as when every voice is worked out on every frame.
#include "apu/dsp/dsp_synth.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <vector>

namespace vorlan::apu {
namespace {

constexpr uint16_t DirectoryAddress = 0x0200; // DIR = 2
constexpr uint16_t SampleAddress = 0x1000;

// The least machine the synthesizer needs: its RAM and register file.
struct SynthFixture {
    explicit SynthFixture(int32_t rate = 32000, uint32_t param = 0) : ram(65536, 0), regs(128, 0) {
        options.param = param;
        synth = std::make_unique<DspSynth>(DspMemory{ram.data(), regs.data()});
        synth->SetOptions(&options);
        synth->SetOutputRate(rate);
        Write(0x5D, DirectoryAddress >> 8);
        Write(0x6C, 0x20); // unmuted, echo writes off
        Write(0x0C, 127);
        Write(0x1C, 127);
    }
    void Write(uint32_t reg, uint8_t value) { synth->WriteRegister(reg, value); }
    // Directory entry n: start and loop addresses.
    void SetSource(int n, uint16_t start, uint16_t loop) {
        const uint16_t entry = static_cast<uint16_t>(DirectoryAddress + n * 4);
        ram[entry] = static_cast<uint8_t>(start);
        ram[entry + 1] = static_cast<uint8_t>(start >> 8);
        ram[entry + 2] = static_cast<uint8_t>(loop);
        ram[entry + 3] = static_cast<uint8_t>(loop >> 8);
    }
    // Voice v plays source n at the pitch with direct GAIN $7F and the given volumes.
    void SetVoice(int v, int source, uint16_t pitch, int8_t left = 64, int8_t right = 64) {
        const uint32_t base = static_cast<uint32_t>(v) * 16;
        Write(base + 0x0, static_cast<uint8_t>(left));
        Write(base + 0x1, static_cast<uint8_t>(right));
        Write(base + 0x2, static_cast<uint8_t>(pitch));
        Write(base + 0x3, static_cast<uint8_t>(pitch >> 8));
        Write(base + 0x4, static_cast<uint8_t>(source));
        Write(base + 0x5, 0x00);
        Write(base + 0x7, 0x7F);
    }
    void KeyOn(uint8_t voices) {
        Write(0x5C, 0x00);
        Write(0x4C, voices);
    }
    // Renders frames, interleaved left and right.
    std::vector<int16_t> Render(int frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        for (int t = 0; t < frames; ++t)
            synth->RenderFrame(out.data() + 2 * t);
        return out;
    }

    std::vector<uint8_t> ram;
    std::vector<uint8_t> regs;
    DspOptions options;
    std::unique_ptr<DspSynth> synth;
};

// Writes nibble blocks (filter 0) at address from 4-bit values; the last block carries the
// end flag, with the loop flag when loop is set. Returns the address after the sample.
uint16_t WriteBrr(std::vector<uint8_t>& ram, uint16_t address, int shift,
                  const std::vector<int>& nibbles, bool loop) {
    const size_t blocks = nibbles.size() / 16;
    for (size_t b = 0; b < blocks; ++b) {
        uint8_t header = static_cast<uint8_t>(shift << 4);
        if (b + 1 == blocks)
            header |= 0x01 | (loop ? 0x02 : 0x00);
        ram[address++] = header;
        for (int i = 0; i < 16; i += 2) {
            const int hi = nibbles[b * 16 + i] & 15;
            const int lo = nibbles[b * 16 + i + 1] & 15;
            ram[address++] = static_cast<uint8_t>((hi << 4) | lo);
        }
    }
    return address;
}

// One period of a sine in 32 samples, amplitude 7 nibble steps, sampled between the zero
// crossings so that no sample is zero.
std::vector<int> SineNibbles() {
    std::vector<int> n;
    for (int k = 0; k < 32; ++k)
        n.push_back(static_cast<int>(
            std::lround(7.0 * std::sin(2.0 * 3.14159265358979 * (k + 0.5) / 32.0))));
    return n;
}

// A looping sine as source 0: 32 samples a period, so pitch $1000 (32000 samples a second)
// sounds at 1000 Hz.
void LoadSine(SynthFixture& f) {
    WriteBrr(f.ram, SampleAddress, 11, SineNibbles(), true);
    f.SetSource(0, SampleAddress, SampleAddress);
}

// Upward zero crossings of one channel over the frames.
int UpwardCrossings(const std::vector<int16_t>& frames, int channel) {
    int count = 0;
    int previous = 0;
    for (size_t t = channel; t < frames.size(); t += 2) {
        const int s = frames[t];
        if (s == 0)
            continue;
        if (previous < 0 && s > 0)
            ++count;
        previous = s;
    }
    return count;
}

int Peak(const std::vector<int16_t>& frames, int channel) {
    int peak = 0;
    for (size_t t = channel; t < frames.size(); t += 2)
        peak = std::max(peak, std::abs(int{frames[t]}));
    return peak;
}

bool IsSilent(const std::vector<int16_t>& frames) {
    for (int16_t s : frames) {
        if (s != 0)
            return false;
    }
    return true;
}

struct PitchCase {
    uint16_t pitch;
    int32_t rate;
    uint32_t param;
    double expected_hz;
    const char* why;
};

constexpr PitchCase PitchCases[] = {
    {0x1000, 32000, 0, 1000.0, "pitch $1000 at the chip's own rate, linear"},
    {0x1000, 48000, DspParamGauss, 1000.0, "the pitch is converted to the output rate"},
    {0x1000, 44100, DspParamSinc, 1000.0, "44100 Hz with the windowed sinc"},
    {0x0800, 48000, DspParamSinc, 500.0, "half the pitch, an octave down"},
    {0x2000, 22050, DspParamGauss, 2000.0, "double the pitch at a low rate"},
    {0x1234, 32000, DspParamSinc | DspParamGauss, 4660.0 / 4096.0 * 1000.0,
     "a pitch that is no power of two; both bits: sinc"},
};

TEST(DspSynth, KeyedVoicePlaysAtThePitchItsRegistersAsk) {
    for (const PitchCase& c : PitchCases) {
        SynthFixture f(c.rate, c.param);
        LoadSine(f);
        f.SetVoice(0, 0, c.pitch);
        f.KeyOn(0x01);
        const std::vector<int16_t> second = f.Render(c.rate);
        EXPECT_NEAR(UpwardCrossings(second, 0), c.expected_hz, 2.0) << c.why;
        EXPECT_NEAR(UpwardCrossings(second, 1), c.expected_hz, 2.0) << c.why;
    }
}

TEST(DspSynth, LevelFollowsEnvelopeVoiceAndMainVolumes) {
    // At pitch $1000 and 32000 Hz with linear interpolation every stored sample is output as
    // it is, so the peak is the largest decoded sample (7 << 11) through the gain chain.
    SynthFixture f(32000, 0);
    LoadSine(f);
    f.SetVoice(0, 0, 0x1000, 64, -32);
    f.KeyOn(0x01);
    const std::vector<int16_t> out = f.Render(32000);
    const double envelope = 32512.0 / 32768.0; // GAIN $7F
    const double main = 127.0 / 128.0;
    EXPECT_NEAR(Peak(out, 0), 14336 * envelope * (64 / 128.0) * main, 1.0);
    EXPECT_NEAR(Peak(out, 1), 14336 * envelope * (32 / 128.0) * main, 1.0);
    // VOL(R) is negative: the right channel is the left one inverted, at half its level.
    for (size_t t = 1000; t < 1064; ++t)
        EXPECT_NEAR(out[2 * t + 1], -out[2 * t] / 2.0, 1.0) << t;
}

TEST(DspSynth, KeyOffSilencesTheVoiceAfterItsRelease) {
    SynthFixture f(48000, DspParamGauss);
    LoadSine(f);
    f.SetVoice(0, 0, 0x1000);
    f.KeyOn(0x01);
    const std::vector<int16_t> playing = f.Render(48000);
    EXPECT_GT(Peak(playing, 0), 5000);
    EXPECT_GT(f.synth->ReadRegister(0x08), 0) << "ENVX of a playing voice";
    f.Write(0x5C, 0x01);
    const std::vector<int16_t> release = f.Render(48000 * 10 / 1000); // the 8 ms release
    EXPECT_GT(Peak(release, 0), 0);
    EXPECT_TRUE(IsSilent(f.Render(48000)));
    EXPECT_EQ(f.synth->ReadRegister(0x08), 0) << "ENVX of a released voice";
    EXPECT_EQ(f.synth->ReadRegister(0x09), 0) << "OUTX of a released voice";
}

TEST(DspSynth, DecayLastsAsLongAtEveryOutputRate) {
    for (int32_t rate : {32000, 44100, 48000}) {
        SynthFixture f(rate, DspParamGauss);
        LoadSine(f);
        f.SetVoice(0, 0, 0x1000);
        f.Write(0x05, 0x8F); // ADSR: fastest attack, slowest decay (1200 ms to an eighth)
        f.Write(0x06, 0x00);
        f.KeyOn(0x01);
        int frames = 0;
        while (f.synth->ReadRegister(0x08) < 127 && frames < rate) { // the 1 ms attack
            f.Render(1);
            ++frames;
        }
        frames = 0;
        while (f.synth->ReadRegister(0x08) > 127 / 8 && frames < rate * 3) {
            f.Render(1);
            ++frames;
        }
        EXPECT_NEAR(frames * 1000.0 / rate, 1200.0, 30.0) << rate << " Hz";
    }
}

TEST(DspSynth, OneBlockSampleWithEndFlag) {
    // Key-on decodes only the one block, so playback starts in the cleared block before it.
    for (bool loop : {false, true}) {
        SynthFixture f(32000, 0);
        std::vector<int> nibbles(16, 7);
        WriteBrr(f.ram, SampleAddress, 11, nibbles, loop);
        f.SetSource(0, SampleAddress, SampleAddress);
        f.SetVoice(0, 0, 0x1000);
        f.KeyOn(0x01);
        // Each frame advances before it reads, so the cleared block's samples 1-15 come first.
        const std::vector<int16_t> silence = f.Render(15);
        EXPECT_TRUE(IsSilent(silence)) << "loop " << loop << ": the cleared block";
        const std::vector<int16_t> after = f.Render(64);
        EXPECT_EQ(f.synth->ReadRegister(0x7C) & 1, 1) << "loop " << loop << ": ENDX";
        if (loop) {
            EXPECT_GT(Peak(after, 0), 6000) << "the looping block sounds";
            EXPECT_GT(f.synth->ReadRegister(0x09), 0) << "OUTX while it plays";
        } else {
            EXPECT_TRUE(IsSilent(after)) << "the voice ends before the block sounds";
            EXPECT_EQ(f.synth->ReadRegister(0x09), 0);
        }
    }
}

TEST(DspSynth, WritingEndxClearsIt) {
    SynthFixture f;
    WriteBrr(f.ram, SampleAddress, 11, std::vector<int>(16, 3), false);
    f.SetSource(0, SampleAddress, SampleAddress);
    f.SetVoice(0, 0, 0x1000);
    f.KeyOn(0x01);
    // Long past the end: the voice has stood stopped and silent for many frames.
    f.Render(2000);
    ASSERT_EQ(f.synth->ReadRegister(0x7C), 0x01);
    f.Write(0x7C, 0xFF);
    EXPECT_EQ(f.synth->ReadRegister(0x7C), 0x00) << "any value written clears every bit";
    // The ended sample still moves on while the voice is stopped, and crossing the end block
    // again sets the bit once more.
    EXPECT_TRUE(IsSilent(f.Render(20)));
    EXPECT_EQ(f.synth->ReadRegister(0x7C), 0x01) << "within one block of 16 samples";
}

TEST(DspSynth, KeyOnWhileKeyOffIsSetReleasesAtTheNextPass) {
    SynthFixture f(32000, 0);
    LoadSine(f);
    f.SetVoice(0, 0, 0x1000);
    f.Write(0x5C, 0x01);
    f.Write(0x4C, 0x01);
    f.Render(1);
    EXPECT_EQ(f.synth->ReadRegister(0x08), 0x7F) << "the key-on happened";
    f.Render(32000 / 100); // 10 ms: longer than the release
    EXPECT_TRUE(IsSilent(f.Render(100)));
}

TEST(DspSynth, DirectGainReadsBackAsEnvx) {
    SynthFixture f;
    LoadSine(f);
    f.SetVoice(0, 0, 0x1000);
    f.KeyOn(0x01);
    f.Render(4);
    EXPECT_EQ(f.synth->ReadRegister(0x08), 0x7F);
    EXPECT_EQ(f.synth->ReadRegister(0x88), 0x7F) << "register numbers wrap at 128";
    EXPECT_EQ(f.synth->ReadRegister(0x18), 0) << "a voice never keyed on";
}

TEST(DspSynth, OutxReadsTheSignedOutputHighByte) {
    SynthFixture f(32000, 0);
    WriteBrr(f.ram, SampleAddress, 12, std::vector<int>(16, -8), true);
    f.SetSource(0, SampleAddress, SampleAddress);
    f.SetVoice(0, 0, 0x1000);
    f.KeyOn(0x01);
    f.Render(40);
    // -32768 at GAIN $7F: round(-32768 * 32512 / 32768) = -32512, >> 8 = -127.
    EXPECT_EQ(f.synth->ReadRegister(0x09), -127);
}

TEST(DspSynth, RegistersPastTheFileAreIgnored) {
    SynthFixture f;
    f.Write(0x80, 0x55);
    f.Write(0xFF, 0x55);
    for (int r = 0; r < 128; ++r) {
        if (r != 0x5D && r != 0x6C && r != 0x0C && r != 0x1C) {
            EXPECT_EQ(f.regs[r], 0) << r;
        }
    }
}

TEST(DspSynth, NoiseAtRateZeroChangesOnceASecond) {
    SynthFixture f(44100, 0);
    f.SetVoice(0, 0, 0x1000, 127, 127);
    f.Write(0x3D, 0x01); // NON
    f.Write(0x6C, 0x20); // noise rate index 0
    f.KeyOn(0x01);
    const std::vector<int16_t> out = f.Render(44100 * 5 / 2);
    int changes = 0;
    for (size_t t = 2; t < out.size(); t += 2) {
        if (out[t] != out[t - 2])
            ++changes;
    }
    // Steps at 0 s, 1 s and 2 s; the first one is the key-on frame's own.
    EXPECT_EQ(changes, 2);
}

TEST(DspSynth, NoiseFollowsItsRateIndex) {
    for (int32_t rate : {32000, 48000}) {
        SynthFixture f(rate, 0);
        f.SetVoice(0, 0, 0x1000, 127, 127);
        f.Write(0x3D, 0x01);
        f.Write(0x6C, 0x20 | 0x10); // index 16: 32000 / 64 = 500 steps a second
        f.KeyOn(0x01);
        const std::vector<int16_t> out = f.Render(rate);
        int changes = 0;
        for (size_t t = 2; t < out.size(); t += 2) {
            if (out[t] != out[t - 2])
                ++changes;
        }
        EXPECT_NEAR(changes, 500, 5) << rate << " Hz";
    }
}

TEST(DspSynth, MuteSilencesVoicesButLetsTheEchoTailPlay) {
    SynthFixture f(32000, 0);
    LoadSine(f);
    f.SetVoice(0, 0, 0x1000);
    f.Write(0x4D, 0x01); // EON
    f.Write(0x7D, 0x02); // 32 ms
    f.Write(0x0F, 127);  // FIR off
    f.Write(0x2C, 127);  // EVOL
    f.Write(0x3C, 127);
    f.Write(0x6C, 0x00); // echo writes on
    f.KeyOn(0x01);
    f.Render(32000 / 10);
    f.Write(0x6C, 0x40 | 0x20); // mute, echo writes off
    const std::vector<int16_t> tail = f.Render(32000 * 30 / 1000);
    EXPECT_GT(Peak(tail, 0), 3000) << "the echo keeps playing its tail";
    f.Render(32000 * 3 / 1000);
    EXPECT_TRUE(IsSilent(f.Render(1000))) << "the tail has been played";
}

TEST(DspSynth, ResetLeavesTheVoicesMuted) {
    SynthFixture f(32000, 0);
    LoadSine(f);
    f.SetVoice(0, 0, 0x1000);
    f.Write(0x6C, 0x40); // as after reset: FLG mute bit set
    f.KeyOn(0x01);
    EXPECT_TRUE(IsSilent(f.Render(1000)));
    EXPECT_NE(f.synth->ReadRegister(0x09), 0) << "the voice runs, only the mix is muted";
}

TEST(DspSynth, DisabledChannelStillModulatesTheNextVoice) {
    // Voice 0 plays a constant near full scale and modulates voice 1; with voice 0's channel
    // disabled, only voice 1 is heard, at 1 + 28448 / 32768 times its pitch.
    SynthFixture f(32000, DspParamSinc);
    LoadSine(f);
    WriteBrr(f.ram, 0x2000, 12, std::vector<int>(16, 7), true);
    f.SetSource(1, 0x2000, 0x2000);
    f.SetVoice(0, 1, 0x1000);
    f.SetVoice(1, 0, 0x1000);
    f.Write(0x2D, 0x02); // PMON: voice 1 follows voice 0
    f.options.ch_enabled[0] = false;
    f.KeyOn(0x03);
    const std::vector<int16_t> out = f.Render(32000);
    EXPECT_NEAR(UpwardCrossings(out, 0), 1000.0 * (1.0 + 28448.0 / 32768.0), 4.0);
    EXPECT_NE(f.synth->ReadRegister(0x09), 0) << "OUTX of the disabled voice";
    f.options.ch_enabled[0] = true;
    f.options.ch_enabled[1] = false;
    EXPECT_LT(UpwardCrossings(f.Render(32000), 0), 5) << "only voice 0's constant is left";
}

TEST(DspSynth, EchoRepeatsTheVoiceAfterItsDelay) {
    // A one-block click heard only through the echo: it comes back EDL * 16 ms later, then
    // again at the feedback's level.
    for (int32_t rate : {32000, 48000}) {
        SynthFixture f(rate, 0);
        std::vector<int> click(32, 0);
        click[0] = 7;
        WriteBrr(f.ram, SampleAddress, 12, click, false);
        f.SetSource(0, SampleAddress, SampleAddress);
        f.SetVoice(0, 0, 0x1000, 127, 127);
        f.Write(0x0C, 0); // main volume off: only the echo is heard
        f.Write(0x1C, 0);
        f.Write(0x4D, 0x01); // EON
        f.Write(0x7D, 0x03); // EDL 3: 48 ms
        f.Write(0x0F, 127);
        f.Write(0x0D, 64); // EFB one half
        f.Write(0x2C, 127);
        f.Write(0x3C, 127);
        f.Write(0x6C, 0x00);
        SynthFixture direct(rate, 0); // the same click, heard directly
        WriteBrr(direct.ram, SampleAddress, 12, click, false);
        direct.SetSource(0, SampleAddress, SampleAddress);
        direct.SetVoice(0, 0, 0x1000, 127, 127);
        direct.KeyOn(0x01);
        f.KeyOn(0x01);
        const std::vector<int16_t> heard = direct.Render(rate / 4);
        const std::vector<int16_t> echo = f.Render(rate / 4);
        size_t first = 0;
        while (first < heard.size() && heard[first] == 0)
            ++first;
        ASSERT_LT(first, heard.size());
        const size_t delay = static_cast<size_t>(rate * 48 / 1000) * 2;
        for (size_t t = 0; t < first + delay; ++t)
            ASSERT_EQ(echo[t], 0) << rate << " Hz, nothing before the delay, sample " << t;
        // Through EVOL 127 the echo is as loud as the voice through MVOL 127.
        EXPECT_NEAR(echo[first + delay], heard[first], 1.0)
            << rate << " Hz, the first echo at the delay";
        EXPECT_NEAR(echo[first + 2 * delay], echo[first + delay] / 2.0, 2.0)
            << rate << " Hz, the second at half level";
    }
}

TEST(DspSynth, MixSaturatesInsteadOfWrapping) {
    for (int8_t volume : {int8_t{127}, int8_t{-128}}) {
        SynthFixture f(32000, 0);
        WriteBrr(f.ram, SampleAddress, 12, std::vector<int>(16, 7), true);
        f.SetSource(0, SampleAddress, SampleAddress);
        for (int v = 0; v < 4; ++v)
            f.SetVoice(v, 0, 0x1000, volume, volume);
        f.KeyOn(0x0F);
        const std::vector<int16_t> out = f.Render(200);
        const int16_t expected = volume > 0 ? 32767 : -32768;
        EXPECT_EQ(out[2 * 100], expected) << int{volume};
        EXPECT_EQ(out[2 * 100 + 1], expected) << int{volume};
    }
}

TEST(DspSynth, WithoutSettingsEveryVoiceIsMixedWithTheSinc) {
    SynthFixture with_sinc(44100, DspParamSinc);
    SynthFixture without(44100, DspParamGauss);
    without.synth->SetOptions(nullptr);
    std::fill(std::begin(without.options.ch_enabled), std::end(without.options.ch_enabled),
              false); // no longer read
    for (SynthFixture* f : {&with_sinc, &without}) {
        LoadSine(*f);
        f->SetVoice(3, 0, 0x0C00);
        f->KeyOn(0x08);
    }
    const std::vector<int16_t> expected = with_sinc.Render(4410);
    EXPECT_GT(Peak(expected, 0), 5000);
    EXPECT_EQ(without.Render(4410), expected);
}

TEST(DspSynth, SkippedFramesStillProcessKeyEvents) {
    SynthFixture f(32000, 0);
    LoadSine(f);
    f.SetVoice(0, 0, 0x1000);
    f.KeyOn(0x01);
    f.synth->RenderFrame(nullptr);
    EXPECT_EQ(f.synth->ReadRegister(0x08), 0x7F) << "the key-on was processed";
    EXPECT_EQ(f.synth->ReadRegister(0x09), 0) << "but nothing was synthesised";
}

TEST(DspSynth, OutputRateIsClampedToTheSupportedRange) {
    SynthFixture f;
    f.synth->SetOutputRate(0);
    EXPECT_EQ(f.synth->OutputRate(), MinOutputRate);
    f.synth->SetOutputRate(-5);
    EXPECT_EQ(f.synth->OutputRate(), MinOutputRate);
    f.synth->SetOutputRate(1 << 30);
    EXPECT_EQ(f.synth->OutputRate(), MaxOutputRate);
}

TEST(DspSynth, RateChangeKeepsTheToneAndItsPitch) {
    SynthFixture f(32000, DspParamSinc);
    LoadSine(f);
    f.SetVoice(0, 0, 0x1000);
    f.KeyOn(0x01);
    f.Render(3200);
    f.synth->SetOutputRate(48000);
    const std::vector<int16_t> out = f.Render(48000);
    EXPECT_NEAR(UpwardCrossings(out, 0), 1000.0, 2.0);
}

// A register write at a frame of a scene.
struct SceneWrite {
    int frame;
    uint8_t reg;
    uint8_t value;
};

struct QuietCase {
    std::vector<SceneWrite> writes;
    int frames;
    const char* why;
};

constexpr uint16_t OneShotAddress = 0x2000; // source 1: two blocks of the sine, no loop
constexpr uint16_t LevelAddress = 0x3000;   // source 2: a looping constant near full scale

// Voice v (0-7) register r.
constexpr uint8_t V(int v, int r) {
    return static_cast<uint8_t>(v * 16 + r);
}

std::vector<QuietCase> QuietCases() {
    return {
        {{{0, V(0, 4), 0},
          {0, V(0, 5), 0x8F},
          {0, V(0, 6), 0xE0},
          {0, V(0, 3), 0x10},
          {0, V(1, 4), 0},
          {0, V(1, 5), 0x8F},
          {0, V(1, 6), 0xE0},
          {0, V(1, 3), 0x08},
          {0, 0x4C, 0x03},
          {800, 0x5C, 0x01},
          {801, 0x5C, 0x00}},
         3000,
         "a voice keyed off falls still after its release while another plays on"},
        {{{0, V(2, 4), 1},
          {0, V(2, 5), 0x8A},
          {0, V(2, 6), 0xE0},
          {0, V(2, 3), 0x04},
          {0, 0x4C, 0x04},
          {2500, 0x7C, 0x00},
          {3000, 0x4C, 0x04}},
         4000,
         "a one-shot sample ends while its envelope still climbs, ENDX is cleared (the "
         "ended sample moves on and sets it again) and the voice is keyed on again"},
        {{{0, V(0, 4), 2},
          {0, V(0, 7), 0x7F},
          {0, V(0, 3), 0x10},
          {0, V(1, 4), 0},
          {0, V(1, 7), 0x7F},
          {0, V(1, 3), 0x10},
          {0, 0x2D, 0x02},
          {0, 0x4C, 0x03},
          {600, 0x5C, 0x01},
          {601, 0x5C, 0x00},
          {1500, V(0, 4), 1},
          {1500, 0x4C, 0x01}},
         3000,
         "a modulating voice stops, starts again on a one-shot and ends"},
        {{{0, 0x3D, 0x01},
          {0, 0x6C, 0x3A},
          {0, V(0, 7), 0x7F},
          {0, 0x4C, 0x01},
          {500, 0x5C, 0x01},
          {501, 0x5C, 0x00},
          {900, 0x3D, 0x00}},
         1500,
         "a noise voice keyed off keeps its noise clock running, then is no noise"},
        {{{0, 0x6C, 0x00},
          {0, 0x4D, 0x03},
          {0, 0x7D, 0x02},
          {0, 0x0D, 0x50},
          {0, 0x0F, 0x60},
          {0, 0x1F, 0x20},
          {0, 0x2C, 0x50},
          {0, 0x3C, 0xB0},
          {0, V(0, 4), 1},
          {0, V(0, 7), 0x7F},
          {0, V(0, 3), 0x10},
          {0, V(1, 4), 1},
          {0, V(1, 5), 0xFF},
          {0, V(1, 6), 0x3F},
          {0, V(1, 3), 0x0C},
          {0, 0x4C, 0x03}},
         6000,
         "echo with feedback rings on after every voice has ended"},
        {{{0, V(3, 4), 0},
          {0, V(3, 5), 0x8F},
          {0, V(3, 6), 0xF0},
          {0, V(3, 3), 0x10},
          {0, 0x4C, 0x08},
          {300, 0x5C, 0x08},
          {304, 0x5C, 0x00},
          {305, 0x4C, 0x08},
          {1200, 0x5C, 0x08},
          {1201, 0x5C, 0x00}},
         2000,
         "a key-on during the release"},
        {{{0, V(4, 4), 1},
          {0, V(4, 7), 0xC0},
          {0, V(4, 3), 0x10},
          {0, 0x4C, 0x10},
          {700, V(4, 7), 0xE0},
          {900, V(4, 7), 0xDF},
          {900, 0x4C, 0x10},
          {1400, V(4, 7), 0x00},
          {1600, V(4, 7), 0x9F},
          {1601, 0x4C, 0x10}},
         2500,
         "GAIN ramps at rate 0 on an ended sample, then ramps that run"},
        {{{0, V(5, 4), 0},
          {0, V(5, 7), 0x7F},
          {0, V(5, 2), 0x00},
          {0, 0x4C, 0x20},
          {200, V(5, 3), 0x00},
          {400, V(5, 3), 0x10},
          {600, 0x7C, 0x00},
          {700, 0x6C, 0xA0},
          {800, 0x6C, 0x20},
          {801, 0x4C, 0x20}},
         1200,
         "pitch 0, ENDX cleared, a soft reset and a key-on after it"},
        {{{0, V(6, 4), 1},
          {0, V(6, 7), 0x7F},
          {0, V(6, 3), 0x10},
          {0, V(7, 4), 0},
          {0, V(7, 7), 0x7F},
          {0, V(7, 3), 0x08},
          {0, 0x4C, 0xC0},
          {300, 0x5C, 0x40},
          {800, V(6, 7), 0xDF},
          {900, 0x5C, 0x00},
          {900, 0x4C, 0x40},
          {1300, 0x5C, 0xC0},
          {1700, 0x4C, 0x80}},
         2400,
         "KOFF left set on an ended voice, whose release still runs and leaves its counter to "
         "the GAIN ramp keyed on next, and on voices keyed on again while it stays set"},
    };
}

struct QuietSetting {
    int32_t rate;
    uint32_t param;
};

constexpr QuietSetting QuietSettings[] = {
    {32000, 0},
    {32000, DspParamSinc},
    {48000, DspParamGauss},
    {44100, DspParamSinc | DspParamLowPass | DspParamCrossFeedback},
};

// A write to a register the chip does not use changes no sound, and it makes the synthesizer
// look at every voice again. So a scene played with such a write before every frame works out
// every voice on every frame, and the same scene without them lets the mix pass stopped voices
// by: both must give the same frames and read back the same ENVX, OUTX and ENDX.
TEST(DspSynth, StoppedVoicesPassedByAgreeWithEveryVoiceWorkedOut) {
    constexpr uint8_t UnusedRegister = 0x0A;
    for (const QuietCase& c : QuietCases()) {
        for (const QuietSetting& setting : QuietSettings) {
            SynthFixture passed(setting.rate, setting.param);
            SynthFixture worked(setting.rate, setting.param);
            for (SynthFixture* f : {&passed, &worked}) {
                LoadSine(*f);
                const std::vector<int> sine = SineNibbles();
                WriteBrr(f->ram, OneShotAddress, 11, sine, false);
                f->SetSource(1, OneShotAddress, OneShotAddress);
                WriteBrr(f->ram, LevelAddress, 12, std::vector<int>(16, 6), true);
                f->SetSource(2, LevelAddress, LevelAddress);
                for (int v = 0; v < 8; ++v) {
                    f->Write(V(v, 0), 0x50);
                    f->Write(V(v, 1), static_cast<uint8_t>(0x18 + v * 12));
                }
            }
            size_t next = 0;
            int differences = 0;
            bool heard = false;
            for (int t = 0; t < c.frames && differences == 0; ++t) {
                for (; next < c.writes.size() && c.writes[next].frame == t; ++next) {
                    passed.Write(c.writes[next].reg, c.writes[next].value);
                    worked.Write(c.writes[next].reg, c.writes[next].value);
                }
                worked.Write(UnusedRegister, 0);
                int16_t a[2];
                int16_t b[2];
                // Every third frame is skipped, as the host skips frames it has no room for.
                passed.synth->RenderFrame(t % 3 == 2 ? nullptr : a);
                worked.synth->RenderFrame(t % 3 == 2 ? nullptr : b);
                heard = heard || (t % 3 != 2 && (a[0] != 0 || a[1] != 0));
                if (t % 3 != 2 && (a[0] != b[0] || a[1] != b[1])) {
                    ADD_FAILURE() << c.why << ", " << setting.rate << " Hz, param " << setting.param
                                  << ": frame " << t << " " << a[0] << "," << a[1] << " against "
                                  << b[0] << "," << b[1];
                    ++differences;
                }
                for (uint32_t reg = 0; reg < 128 && differences == 0; ++reg) {
                    if (reg == UnusedRegister)
                        continue;
                    if (passed.synth->ReadRegister(reg) != worked.synth->ReadRegister(reg)) {
                        ADD_FAILURE() << c.why << ", " << setting.rate << " Hz, param "
                                      << setting.param << ": register " << reg << " at frame " << t;
                        ++differences;
                    }
                }
            }
            EXPECT_TRUE(heard) << c.why << ", " << setting.rate << " Hz: the scene sounds";
        }
    }
}

} // namespace
} // namespace vorlan::apu
