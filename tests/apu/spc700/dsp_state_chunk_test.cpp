// The "DSPS" chunk: a synthesizer saved in the middle of its notes and loaded into another goes
// on sample for sample, at the saved rate or carried over to another, and a chunk holding what
// no run reaches is refused whole.
#include "apu/dsp/dsp_synth.h"
#include "apu/spc700/private/dsp_state_chunk.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorlan::apu {
namespace {

namespace at = dsp_state_chunk;

// Plays a small three-voice program on one synthesizer, packs its state into chunk bytes, unpacks
// those into a second one and compares what both render next. The first two tests go through Pack
// and LoadInto, with the same saved rate and then with a changed one. The fixture after them packs
// one good state in SetUp, spoils a copy of the state or of its bytes, and expects the unpacking
// to fail without touching its output. RAM is not taken from the chunk: both synthesizers are
// built over the same starting image. The last test ties the named byte offsets to the fields they
// stand for.
constexpr uint16_t DirectoryAddress = 0x0200; // DIR = 2
constexpr uint16_t SampleAddress = 0x1000;

// A synthesizer over its own RAM and register file, playing what Program() sets up.
struct Synth {
    // The synthesizer gets raw pointers into ram and regs and the address of options, so neither
    // vector may be resized and the object may not be moved while synth is alive.
    Synth(const std::vector<uint8_t>& ram_image, uint32_t param) : ram(ram_image), regs(128, 0) {
        options.param = param;
        synth = std::make_unique<DspSynth>(DspMemory{ram.data(), regs.data()});
        synth->SetOptions(&options);
    }
    void Write(uint32_t reg, uint8_t value) { synth->WriteRegister(reg, value); }
    // Output is interleaved left and right, two samples to a frame, so frame t starts at index 2 *
    // t.
    std::vector<int16_t> Render(int frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        for (int t = 0; t < frames; ++t)
            synth->RenderFrame(out.data() + 2 * t);
        return out;
    }

    // Each instance has its own copy of the image, so nothing one synthesizer writes can show up
    // in the other. The members before synth outlive it, since destruction runs in reverse order.
    std::vector<uint8_t> ram;
    std::vector<uint8_t> regs;
    DspOptions options;
    std::unique_ptr<DspSynth> synth;
};

// A looping sample of 8 blocks of varied nibbles (filter 1, so the history matters), as
// sources 0 and 1.
std::vector<uint8_t> SoundRam() {
    std::vector<uint8_t> ram(65536, 0);
    uint16_t a = SampleAddress;
    uint32_t seed = 12345;
    for (int b = 0; b < 8; ++b) {
        // The low two bits mark the end and the loop, so only the last header becomes 0xA7. With 9
        // bytes to a block the sample fills $1000 to $1047.
        ram[a++] = static_cast<uint8_t>(0xA4 | (b == 7 ? 0x03 : 0x00)); // shift 10, filter 1
        for (int i = 0; i < 8; ++i) {
            // Unsigned arithmetic wraps, so the nibbles are the same on every run. The byte comes
            // from bits 16 to 23 because the lowest bits of such a generator repeat after a few
            // steps.
            seed = seed * 1103515245u + 12345u;
            ram[a++] = static_cast<uint8_t>(seed >> 16);
        }
    }
    for (int n = 0; n < 2; ++n) {
        // An entry is four bytes, the start address and then the loop address, low byte first.
        // Both are $1000 here, so $0200 and $0204 each hold 00 10 00 10 and the sample loops as a
        // whole.
        const uint16_t entry = static_cast<uint16_t>(DirectoryAddress + n * 4);
        ram[entry] = ram[entry + 2] = static_cast<uint8_t>(SampleAddress);
        ram[entry + 1] = ram[entry + 3] = static_cast<uint8_t>(SampleAddress >> 8);
    }
    return ram;
}

// Every part of the synthesizer busy: an ADSR note, a GAIN ramp modulated by it, a noise voice,
// echo with a FIR filter and feedback, a key-off on the way.
void Program(Synth& s) {
    s.Write(0x5D, DirectoryAddress >> 8);
    s.Write(0x6C, 0x1A); // unmuted, echo writes on, noise rate 26
    s.Write(0x0C, 100);
    s.Write(0x1C, 90);
    s.Write(0x2C, 60);
    // As a signed byte this is -64, against +60 on the left, so the two echo sides differ in sign
    // and size.
    s.Write(0x3C, 0xC0);
    s.Write(0x0D, 0x50); // feedback
    s.Write(0x7D, 3);    // 48 ms delay
    // Taps are signed and stored as two's complement, -20 as 0xEC. Their registers lie 16 apart,
    // from 0x0F to 0x7F.
    const int8_t fir[8] = {80, -20, 30, 10, -5, 0, 12, 3};
    for (int k = 0; k < 8; ++k)
        s.Write(static_cast<uint32_t>(k) * 16 + 0x0F, static_cast<uint8_t>(fir[k]));
    const struct {
        uint8_t volume, pitch_low, pitch_high, source, adsr1, adsr2, gain;
    } voices[3] = {
        {70, 0x35, 0x11, 0, 0xDA, 0x2F, 0x00}, // ADSR: attack, decay to a sustain
        {50, 0x80, 0x0C, 1, 0x00, 0x00, 0xDC}, // bent increase, modulated by voice 0
        {40, 0x00, 0x10, 0, 0x8F, 0xE0, 0x00}, // noise
    };
    for (uint32_t v = 0; v < 3; ++v) {
        const uint32_t base = v * 16;
        s.Write(base + 0x0, voices[v].volume);
        // The right volume is the left one negated, 70 becoming 0xBA, so a mix-up of the channels
        // or a lost sign changes the output.
        s.Write(base + 0x1, static_cast<uint8_t>(-voices[v].volume));
        // The pitch is split over two registers and 0x1000 plays the sample at its own rate: voice
        // 0 at 0x1135 runs about 1.08 times as fast, voice 1 at 0x0C80 about 0.78 times.
        s.Write(base + 0x2, voices[v].pitch_low);
        s.Write(base + 0x3, voices[v].pitch_high);
        s.Write(base + 0x4, voices[v].source);
        s.Write(base + 0x5, voices[v].adsr1);
        s.Write(base + 0x6, voices[v].adsr2);
        s.Write(base + 0x7, voices[v].gain);
    }
    s.Write(0x2D, 0x02); // voice 1 modulated by voice 0
    s.Write(0x3D, 0x04); // voice 2 plays noise
    s.Write(0x4D, 0x07); // all three into the echo
    s.Write(0x5C, 0x00);
    s.Write(0x4C, 0x07);
}

// Fills only the synthesizer half of the chunk. The queue half keeps its defaults, so two packed
// results differ only where the synthesizers do.
std::vector<uint8_t> Pack(const DspSynth& synth) {
    DspStateChunk state;
    synth.SaveState(state.synth);
    std::vector<uint8_t> bytes;
    PackDspStateChunk(state, bytes);
    return bytes;
}

// A refused chunk returns before LoadState, which leaves the synthesizer as it was.
bool LoadInto(DspSynth& synth, const std::vector<uint8_t>& bytes) {
    DspStateChunk state;
    if (!UnpackDspStateChunk(bytes.data(), bytes.size(), state))
        return false;
    synth.LoadState(state.synth);
    return true;
}

// Takes the level over both channels together. The input must not be empty, as the mean would then
// divide by zero.
double Rms(const std::vector<int16_t>& frames) {
    double sum = 0.0;
    for (int16_t s : frames)
        sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(frames.size()));
}

// One row gives the rate and options for both synthesizers and the moment of the save. A
// saved_after above 20000 also makes the test key off voice 0 just before packing, which only the
// 20011 row does.
struct ContinuationCase {
    int32_t rate;
    uint32_t param;
    int saved_after; // frames
    const char* why;
};

constexpr ContinuationCase Continuations[] = {
    {32000, DspParamSinc | DspParamLowPass, 2400, "sinc and the low-pass, in the decay"},
    {48000, DspParamGauss | DspParamCrossFeedback, 9000, "gaussian, crossed feedback, sustain"},
    {32000, 0, 20011, "linear, after the key-off, the echo ringing on"},
    {44100, DspParamSinc, 1, "one frame in: the attack begun, key events pending"},
};

TEST(DspStateChunk, ALoadedSynthesizerGoesOnSampleForSample) {
    const std::vector<uint8_t> ram = SoundRam();
    for (const ContinuationCase& c : Continuations) {
        Synth saving(ram, c.param);
        saving.synth->SetOutputRate(c.rate);
        Program(saving);
        saving.Render(c.saved_after);
        // No frame is rendered between this write and the packing, so the release itself has to
        // come out of the loaded state.
        if (c.saved_after > 20000)
            saving.Write(0x5C, 0x01);
        // Packed before the saving side renders on, so that both sides continue from the same
        // frame.
        const std::vector<uint8_t> bytes = Pack(*saving.synth);

        Synth loading(ram, c.param); // at its power-on rate, not the saved one
        ASSERT_TRUE(LoadInto(*loading.synth, bytes)) << c.why;
        EXPECT_EQ(loading.synth->OutputRate(), c.rate) << c.why;
        EXPECT_EQ(loading.regs, saving.regs) << c.why;
        // Compared before either side renders again, since a single frame would move the state on.
        EXPECT_EQ(Pack(*loading.synth), bytes) << "the loaded state saves the same: " << c.why;
        const std::vector<int16_t> want = saving.Render(c.rate / 4);
        const std::vector<int16_t> got = loading.Render(c.rate / 4);
        // Two silent outputs would also be equal, so the level is checked before the comparison
        // counts for anything.
        ASSERT_GT(Rms(want), 100.0) << "the case must sound: " << c.why;
        EXPECT_TRUE(want == got) << c.why;
        // Read through the synthesizer and not from regs, so registers answered from live voice
        // state are compared too, after the quarter second both have played.
        for (uint32_t reg = 0; reg < 128; ++reg)
            EXPECT_EQ(loading.synth->ReadRegister(reg), saving.synth->ReadRegister(reg))
                << "register " << reg << ": " << c.why;
    }
}

// Loaded at the saved rate and then handed over at another, the notes go on at their level
// where a rebuild from the registers (KON long since 0 in the program) would fall silent.
TEST(DspStateChunk, AnotherRateCarriesTheSoundOver) {
    const std::vector<uint8_t> ram = SoundRam();
    const struct { int32_t from, to; } rates[] = {{32000, 48000}, {48000, 32000}, {32000, 22050}};
    for (const auto& r : rates) {
        Synth saving(ram, DspParamGauss);
        saving.synth->SetOutputRate(r.from);
        Program(saving);
        // The key-on needs to be taken up before the register is cleared. From there on the notes
        // live only in the voice state, not in the registers.
        saving.Render(2);
        saving.Write(0x4C, 0x00);
        saving.Render(r.from / 2);
        const std::vector<uint8_t> bytes = Pack(*saving.synth);
        // Measured after the save, so it covers the same 100 ms that the loaded synthesizers play
        // below.
        const double want = Rms(saving.Render(r.from / 10));

        Synth loading(ram, DspParamGauss);
        ASSERT_TRUE(LoadInto(*loading.synth, bytes));
        // The conversion works on a state already loaded at its saved rate, so it has to follow
        // LoadInto.
        loading.synth->ConvertOutputRate(r.to);
        EXPECT_EQ(loading.synth->OutputRate(), r.to);
        // The frame count scales with the new rate to keep the span at 100 ms: 4800 frames at
        // 48000 Hz, 2205 at 22050 Hz. Samples cannot match across rates, so only the level is
        // compared, within a tenth.
        const double got = Rms(loading.Render(r.to / 10));
        EXPECT_NEAR(got, want, want * 0.1) << r.from << " Hz to " << r.to << " Hz";

        Synth rebuilt(ram, DspParamGauss);
        ASSERT_TRUE(LoadInto(*rebuilt.synth, bytes));
        rebuilt.synth->SetOutputRate(r.to); // the rebuild a live rate change does
        EXPECT_LT(Rms(rebuilt.Render(r.to / 10)), want * 0.1)
            << "the rebuild this conversion replaces falls silent";
    }
}

// A state struct changed to what no run reaches packs, and its chunk is refused.
struct BadStateCase {
    void (*spoil)(DspStateChunk&);
    const char* why;
};

// Limits are hit at the first value outside them where possible. A position counts 16 samples with
// 14 fraction bits, so 16 << 14 = 262144 is one past the last valid 262143, and an echo position
// equal to the line length is one past its last index. The echo rows lean on the 48000 Hz that
// SetUp chose: 32000 is a usable rate in itself and fails only by disagreeing with it.
constexpr BadStateCase BadStates[] = {
    {[](DspStateChunk& c) { c.synth.output_rate = MinOutputRate - 1; }, "a rate below the range"},
    {[](DspStateChunk& c) { c.synth.output_rate = MaxOutputRate + 1; }, "a rate above the range"},
    {[](DspStateChunk& c) { c.synth.voices[3].ring_block = 4; }, "a ring block past the ring"},
    {[](DspStateChunk& c) { c.synth.voices[0].position = 16 << 14; }, "a position past its block"},
    {[](DspStateChunk& c) { c.synth.voices[0].position = INT32_MIN; }, "a step would overflow"},
    {[](DspStateChunk& c) { c.synth.voices[1].state = 4; }, "a voice state bit no flag uses"},
    {[](DspStateChunk& c) { c.synth.voices[7].history.p1 = 40000; }, "a history past 16 bits"},
    {[](DspStateChunk& c) { c.synth.voices[2].output = 1 << 20; }, "an output modulation trips on"},
    {[](DspStateChunk& c) { c.synth.voices[0].envelope.ar = 16; }, "an attack past its table"},
    {[](DspStateChunk& c) { c.synth.voices[0].envelope.sr = 32; }, "a sustain past its table"},
    {[](DspStateChunk& c) { c.synth.voices[0].envelope.mode = static_cast<EnvelopeMode>(11); },
     "an envelope mode past the last"},
    {[](DspStateChunk& c) { c.synth.voices[0].envelope.level = 32641; }, "a level past the top"},
    {[](DspStateChunk& c) { c.synth.voices[0].envelope.counter = -1; }, "a counter below 0"},
    {[](DspStateChunk& c) { c.synth.voices[0].envelope.counter = INT32_MAX; }, "counter overflow"},
    {[](DspStateChunk& c) {
         // Each value is within its own range. In the attack the level follows from the counter,
         // so a counter of 1 << 30 beside a level of 0 contradicts itself.
         c.synth.voices[0].envelope.mode = EnvelopeMode::Attack;
         c.synth.voices[0].envelope.counter = 1 << 30;
         c.synth.voices[0].envelope.level = 0;
     },
     "an attack whose level is not its accumulator's"},
    {[](DspStateChunk& c) { c.synth.voices[0].envelope.decay_decrement = -1; }, "a rising decay"},
    {[](DspStateChunk& c) { c.synth.main_volume_left = NAN; }, "a volume that is not a number"},
    {[](DspStateChunk& c) { c.synth.echo_volume_right = 2.0f; }, "a volume past a byte's"},
    {[](DspStateChunk& c) { c.synth.echo.rate = 32000; }, "an echo line of another rate"},
    {[](DspStateChunk& c) { c.synth.echo.left.pop_back(); }, "an echo line one frame short"},
    {[](DspStateChunk& c) { c.synth.echo.position = EchoLineFrames(48000); }, "past the line"},
    {[](DspStateChunk& c) { c.synth.echo.history_index = 8; }, "a FIR index past its history"},
    {[](DspStateChunk& c) { c.synth.echo.right[5] = INFINITY; }, "an echo sample not finite"},
    {[](DspStateChunk& c) { c.synth.echo.left[9] = 40000.0f; }, "an echo sample past the clamp"},
    {[](DspStateChunk& c) { c.synth.low_pass_left.rate = 7; }, "a filter designed for 7 Hz"},
    {[](DspStateChunk& c) { c.synth.low_pass_right.y1 = NAN; }, "a filter history not finite"},
    {[](DspStateChunk& c) { c.queue.limit = DspBufferFrames + 1; }, "a limit past the buffer"},
};

class DspStateChunkRefusal : public testing::Test {
protected:
    // Builds a state from a real run and then fills the queue by hand with two pending writes, 300
    // stereo frames and a limit, so the parts of variable length are not empty in the good chunk.
    void SetUp() override {
        Synth s(SoundRam(), DspParamSinc);
        s.synth->SetOutputRate(48000);
        Program(s);
        s.Render(3000);
        s.synth->SaveState(good.synth);
        good.queue.pending = {{5, 0x4C, 0x01}, {9, 0x5C, 0x01}};
        good.queue.buffered.assign(2 * 300, 7);
        good.queue.limit = 1700;
        PackDspStateChunk(good, good_bytes);
    }
    // Unpacks into an output that must stay as it is when refused.
    bool Unpacks(const std::vector<uint8_t>& bytes) {
        DspStateChunk out;
        // A marker that tells whether a refused unpacking wrote into its output before finding the
        // fault.
        out.synth.frame_counter = 0xC0FFEE;
        const bool loaded = UnpackDspStateChunk(bytes.data(), bytes.size(), out);
        if (!loaded) {
            EXPECT_EQ(out.synth.frame_counter, 0xC0FFEEu) << "a refused chunk leaves out alone";
        }
        return loaded;
    }
    // Returns a copy of the good bytes with width bytes at offset replaced, lowest byte first. The
    // width may be 1 to 4, and the patch must lie inside the chunk, as nothing here checks it.
    std::vector<uint8_t> WithWord(uint32_t offset, uint32_t value, uint32_t width) {
        std::vector<uint8_t> bytes = good_bytes;
        for (uint32_t i = 0; i < width; ++i)
            bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        return bytes;
    }

    DspStateChunk good;
    std::vector<uint8_t> good_bytes;
};

TEST_F(DspStateChunkRefusal, WhatNoRunReachesIsRefused) {
    // If the unspoiled chunk were refused, every refusal below would pass for the wrong reason.
    ASSERT_TRUE(Unpacks(good_bytes));
    for (const BadStateCase& c : BadStates) {
        // A fresh copy for each row, so that one fault cannot cover for the next.
        DspStateChunk bad = good;
        c.spoil(bad);
        std::vector<uint8_t> bytes;
        PackDspStateChunk(bad, bytes);
        EXPECT_FALSE(Unpacks(bytes)) << c.why;
    }
}

TEST_F(DspStateChunkRefusal, BytesThatDoNotWalkToTheirEndAreRefused) {
    const uint32_t voice0 = at::FirstVoice;
    // Two things share a name here: at::EchoLineFrames is the byte offset of the stored count,
    // while EchoLineFrames(rate) computes how many frames a line has at that rate.
    const struct {
        std::vector<uint8_t> bytes;
        const char* why;
    } cases[] = {
        {std::vector<uint8_t>(good_bytes.begin(), good_bytes.end() - 1), "one byte short"},
        {{}, "empty"},
        {WithWord(voice0 + at::EnvelopeAdsrMode, 2, 1), "a flag byte of 2"},
        {WithWord(at::EchoLineFrames, EchoLineFrames(MaxOutputRate) + 1, 4),
         "an echo line longer than the longest"},
        {WithWord(at::EchoLineFrames, 0xFFFFFFFF, 4), "a count that would wrap a size"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Unpacks(c.bytes)) << c.why;
    std::vector<uint8_t> longer = good_bytes;
    longer.push_back(0);
    EXPECT_FALSE(Unpacks(longer)) << "a byte after the last field";
}

// The fields the machine-level tests change sit where the offsets say.
TEST_F(DspStateChunkRefusal, TheNamedOffsetsHoldTheirFields) {
    // Voice 1 is used because its offsets are right only if VoiceBytes is the true distance
    // between voices, which voice 0 would not show.
    const uint32_t voice1 = at::FirstVoice + at::VoiceBytes;
    // Joins four bytes, lowest first. The top one is widened to unsigned before its shift, since a
    // value of 0x80 or more would otherwise reach the sign bit of an int.
    const auto word = [&](uint32_t offset) {
        return good_bytes[offset] | good_bytes[offset + 1] << 8 | good_bytes[offset + 2] << 16 |
               static_cast<uint32_t>(good_bytes[offset + 3]) << 24;
    };
    const Envelope& e = good.synth.voices[1].envelope;
    EXPECT_EQ(word(at::OutputRate), 48000u);
    EXPECT_EQ(good_bytes[at::Registers + 0x5D], DirectoryAddress >> 8);
    EXPECT_EQ(word(voice1 + at::EnvelopeCounter), static_cast<uint32_t>(e.counter));
    EXPECT_EQ(good_bytes[voice1 + at::EnvelopeMode], static_cast<uint8_t>(e.mode));
    EXPECT_EQ(word(voice1 + at::EnvelopeLevel), static_cast<uint32_t>(e.level));
    EXPECT_EQ(word(voice1 + at::Position), static_cast<uint32_t>(good.synth.voices[1].position));
    EXPECT_EQ(good_bytes[voice1 + at::RingBlock], good.synth.voices[1].ring_block);
    // The float is compared by its bit pattern, which is what the chunk stores, so no rounding
    // enters.
    EXPECT_EQ(word(at::MainVolumeLeft), std::bit_cast<uint32_t>(good.synth.main_volume_left));
    EXPECT_EQ(word(at::EchoRate), 48000u);
    EXPECT_EQ(word(at::EchoLineFrames), static_cast<uint32_t>(EchoLineFrames(48000)));
}

} // namespace
} // namespace vorlan::apu
