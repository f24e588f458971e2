// The sound state in SPC-file layout: where each field lands, the round trip, the refusals,
// and that a synthesizer rebuilt from a saved state plays exactly as any other rebuilt from it.
#include "apu/dsp/dsp_synth.h"
#include "apu/dsp/sound_state.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorlan::apu {
namespace {

// A state whose every field holds a value of its own.
std::unique_ptr<SoundState> DistinctState() {
    auto s = std::make_unique<SoundState>();
    // The two bytes differ, so a swapped byte order shows up in the placement table.
    s->pc = 0x1234;
    s->a = 0xA1;
    s->x = 0xB2;
    s->y = 0xC3;
    s->psw = 0xD4;
    s->sp = 0xE5;
    for (size_t i = 0; i < s->title.size(); ++i)
        s->title[i] = static_cast<uint8_t>('A' + i);
    s->ipl_on = 1;
    s->dsp_address = 0x6C;
    s->timer_period_clocks = {0x11223344, 0x55667788, 0x0099AABB};
    // Timer 2's base fits in one byte on purpose: the chunk keeps only its low byte, and a larger
    // value could not survive the round trip.
    s->timer_base_clocks = {0xCAFEBABE, 0xDEADBEEF, 0x000000F0};
    s->timer_enabled = {1, 0, 1};
    s->timer_target = {0x10, 0x20, 0x30};
    s->cpu_to_apu_ports = {0x44, 0x55, 0x66, 0x77};
    // The product alone repeats every 256 bytes, so the page number is added to tell pages apart.
    // At 0x1234 the product's low byte is 0x6C, and adding 0x12 gives 0x7E.
    for (size_t i = 0; i < s->ram.size(); ++i)
        s->ram[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    for (size_t i = 0; i < s->dsp_registers.size(); ++i)
        s->dsp_registers[i] = static_cast<uint8_t>(0x80 + i);
    // Counts down from 0xF0 to 0xB1 over the 64 bytes, the opposite direction to the register
    // pattern above, so the two areas cannot be mistaken for each other.
    for (size_t i = 0; i < s->ram_under_boot.size(); ++i)
        s->ram_under_boot[i] = static_cast<uint8_t>(0xF0 - i);
    return s;
}

// Packs into a buffer of exactly SoundStateBytes, filled with zeros beforehand. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> Pack(const SoundState& s) {
    std::vector<uint8_t> chunk(SoundStateBytes);
    EXPECT_TRUE(PackSoundState(s, chunk));
    return chunk;
}

struct PlacementCase {
    size_t offset;
    uint8_t value;
    const char* why;
};

// Rows marked as not written expect the zero that Pack's buffer started with, so they catch a
// stray value. The RAM image starts at 0x100, and some of its bytes are replaced by fields of the
// state: the RAM pattern would give 0x9E at $F2, but the table expects the dsp address 0x6C.
constexpr PlacementCase PlacementCases[] = {
    {0x00, 'S', "signature text starts the file"},
    {0x20, '0', "last signature character"},
    {0x21, 0x1A, "marker bytes"},
    {0x23, 0x1A, "marker bytes"},
    {0x24, 30, "version"},
    {0x25, 0x34, "PC low byte first"},
    {0x26, 0x12, "PC high byte"},
    {0x27, 0xA1, "A"},
    {0x28, 0xB2, "X"},
    {0x29, 0xC3, "Y"},
    {0x2A, 0xD4, "PSW"},
    {0x2B, 0xE5, "SP"},
    {0x2C, 0x00, "not written"},
    {0x30, 'A', "title"},
    {0x3E, 'O', "fifteenth title byte"},
    {0x3F, 0x00, "text area after the title is not written"},
    {0xDC, 1, "boot area switch"},
    {0xDD, 0x00, "not written"},
    {0xDE, 0x6C, "dsp address"},
    {0xE0, 0x44, "timer 0 period, little-endian"},
    {0xE3, 0x11, "timer 0 period, top byte"},
    {0xE4, 0x88, "timer 1 period"},
    {0xEB, 0x00, "timer 2 period, top byte"},
    {0xEC, 0xBE, "timer 0 base"},
    {0xF3, 0xDE, "timer 1 base, top byte"},
    {0xF4, 0xF0, "timer 2 base, low byte only"},
    {0xF5, 1, "timer 0 enabled, over timer 2 base's second byte"},
    {0xF6, 0, "timer 1 enabled"},
    {0xF7, 1, "timer 2 enabled"},
    {0xF8, 0x00, "not written"},
    {0x100, 0x00, "RAM $0000"},
    {0x101, 0x07, "RAM $0001"},
    {0x100 + 0x1234, static_cast<uint8_t>(0x1234 * 7 + 0x12), "RAM $1234"},
    {0x1F2, 0x6C, "RAM $F2 holds the dsp address"},
    {0x1F4, 0x44, "RAM $F4 holds the port byte the sound CPU reads"},
    {0x1F7, 0x77, "RAM $F7"},
    {0x1FA, 0x10, "RAM $FA holds timer 0's target"},
    {0x1FC, 0x30, "RAM $FC holds timer 2's target"},
    {0x100FF, static_cast<uint8_t>(0xFFFF * 7 + 0xFF), "RAM $FFFF"},
    {0x10100, 0x80, "register file"},
    {0x1017F, 0xFF, "last register"},
    {0x10180, 0x00, "not written"},
    {0x10200, 0xF0, "RAM under the boot image"},
    {0x1023F, 0xF0 - 63, "its last byte ends the chunk"},
};

TEST(SoundState, FieldsLandWhereAnSpcFileKeepsThem) {
    const std::vector<uint8_t> chunk = Pack(*DistinctState());
    // The size has to hold before the table is walked, because its last row reads offset 0x1023F
    // without a bounds check.
    ASSERT_EQ(chunk.size(), 0x10240u);
    EXPECT_EQ(std::memcmp(chunk.data(), "SNES-SPC700 Sound File Data v0.30", 33), 0);
    for (const PlacementCase& c : PlacementCases)
        EXPECT_EQ(chunk[c.offset], c.value) << c.why << " at 0x" << std::hex << c.offset;
}

TEST(SoundState, RoundTripsEveryField) {
    const std::unique_ptr<SoundState> saved = DistinctState();
    const std::vector<uint8_t> chunk = Pack(*saved);
    auto loaded = std::make_unique<SoundState>();
    std::string reason;
    ASSERT_TRUE(UnpackSoundState(chunk, *loaded, &reason)) << reason;
    EXPECT_EQ(loaded->pc, saved->pc);
    EXPECT_EQ(loaded->a, saved->a);
    EXPECT_EQ(loaded->x, saved->x);
    EXPECT_EQ(loaded->y, saved->y);
    EXPECT_EQ(loaded->psw, saved->psw);
    EXPECT_EQ(loaded->sp, saved->sp);
    EXPECT_EQ(loaded->title, saved->title);
    EXPECT_EQ(loaded->ipl_on, saved->ipl_on);
    EXPECT_EQ(loaded->dsp_address, saved->dsp_address);
    EXPECT_EQ(loaded->timer_period_clocks, saved->timer_period_clocks);
    EXPECT_EQ(loaded->timer_base_clocks, saved->timer_base_clocks)
        << "timer 2's base comes back as its low byte, not mixed with the enables";
    EXPECT_EQ(loaded->timer_enabled, saved->timer_enabled);
    EXPECT_EQ(loaded->timer_target, saved->timer_target);
    EXPECT_EQ(loaded->cpu_to_apu_ports, saved->cpu_to_apu_ports);
    EXPECT_EQ(loaded->dsp_registers, saved->dsp_registers);
    EXPECT_EQ(loaded->ram_under_boot, saved->ram_under_boot);
    // The RAM image carries the I/O bytes at their places; every other byte is the RAM's.
    for (size_t i = 0; i < saved->ram.size(); ++i) {
        // Packing puts the dsp address, the ports and the timer targets over these RAM bytes, so
        // the loaded RAM holds those values and not the pattern that was saved.
        if (i == 0xF2 || (i >= 0xF4 && i <= 0xF7) || (i >= 0xFA && i <= 0xFC))
            continue;
        ASSERT_EQ(loaded->ram[i], saved->ram[i]) << i;
    }
    // Comparing whole chunks also covers the RAM bytes skipped in the loop above.
    EXPECT_EQ(Pack(*loaded), chunk) << "saving what was loaded gives the same chunk";
}

TEST(SoundState, TimerTwoBaseKeepsOnlyItsLowByte) {
    // The enables share bytes 0xF5-0xF7 with timer 2's base: on load they stay enables.
    std::vector<uint8_t> chunk = Pack(*DistinctState());
    // Read as one little-endian 32-bit number, these four bytes would give 0x0100015A. The load
    // must take 0x5A as the base and leave the other three to the enables.
    chunk[0xF4] = 0x5A;
    chunk[0xF5] = 1;
    chunk[0xF6] = 0;
    chunk[0xF7] = 1;
    auto loaded = std::make_unique<SoundState>();
    ASSERT_TRUE(UnpackSoundState(chunk, *loaded));
    EXPECT_EQ(loaded->timer_base_clocks[2], 0x5Au);
    EXPECT_EQ(loaded->timer_enabled, (std::array<uint8_t, 3>{1, 0, 1}));
}

struct RefusalCase {
    size_t size;
    const char* why;
};

constexpr RefusalCase RefusalCases[] = {
    {SoundStateBytes - 1, "one byte short"},
    {SoundStateBytes + 1, "one byte long"},
    {0, "empty"},
    {0x10200, "a bare SPC file without the appended boot RAM"},
};

TEST(SoundState, RefusesChunksOfTheWrongSize) {
    for (const RefusalCase& c : RefusalCases) {
        std::vector<uint8_t> chunk = Pack(*DistinctState());
        // Growing appends zeros and shrinking cuts the end, so the signature at the front stays
        // intact in each case but the empty one. It is the size that has to cause the refusal.
        chunk.resize(c.size, 0);
        auto out = std::make_unique<SoundState>();
        // A marker value that DistinctState does not use for the program counter, so even a
        // partial load before the refusal would show.
        out->pc = 0xBEEF;
        std::string reason;
        EXPECT_FALSE(UnpackSoundState(chunk, *out, &reason)) << c.why;
        EXPECT_FALSE(reason.empty()) << c.why;
        EXPECT_EQ(out->pc, 0xBEEF) << c.why << ": a refused chunk leaves the target alone";
    }
    // Packing has to refuse a buffer of the wrong size as well, here one of 100 bytes.
    std::vector<uint8_t> small(100);
    EXPECT_FALSE(PackSoundState(*DistinctState(), small));
}

// The load works the timer periods out again, so a period of 0 (a state from elsewhere) is
// no reason to refuse the chunk.
TEST(SoundState, AcceptsATimerPeriodOfZero) {
    for (size_t timer = 0; timer < 3; ++timer) {
        std::vector<uint8_t> chunk = Pack(*DistinctState());
        // The periods are four bytes each from 0xE0, so timer 2's starts at 0xE8.
        std::memset(chunk.data() + 0xE0 + 4 * timer, 0, 4);
        auto out = std::make_unique<SoundState>();
        std::string reason;
        ASSERT_TRUE(UnpackSoundState(chunk, *out, &reason)) << timer << ": " << reason;
        EXPECT_EQ(out->timer_period_clocks[timer], 0u);
        // The zero period must not cut the load short: the other fields still arrive.
        EXPECT_EQ(out->pc, DistinctState()->pc);
    }
}

// A small scene: two voices, one with echo, FIR and feedback, the low-pass filter on.
struct Scene {
    // The synthesizer is given the addresses of the vectors' data and of the options. The vectors
    // must therefore be filled in place and never resized, and a copied Scene would still point
    // into the first one.
    Scene() : ram(65536, 0), regs(128, 0) {
        options.param = DspParamGauss | DspParamLowPass;
        synth = std::make_unique<DspSynth>(DspMemory{ram.data(), regs.data()});
        synth->SetOptions(&options);
        synth->SetOutputRate(44100);
        // Source 0 at $1000: a looping two-block ramp.
        ram[0x0200] = 0x00;
        // The entry holds the start address and then the loop address, low byte first. Both are
        // $1000, so the sound repeats from its first block.
        ram[0x0201] = 0x10;
        ram[0x0202] = 0x00;
        ram[0x0203] = 0x10;
        for (int b = 0; b < 2; ++b) {
            // Each block is a header byte and eight data bytes. The low bits 0x03 on the second
            // block mark the end and the loop; without them decoding would run on into the RAM
            // that follows.
            ram[0x1000 + 9 * b] = static_cast<uint8_t>(0xB0 | (b == 1 ? 0x03 : 0x00));
            for (int i = 1; i < 9; ++i)
                ram[0x1000 + 9 * b + i] = static_cast<uint8_t>(((i + b * 8) * 0x13) & 0x77);
        }
        // The order matters at the end: 0x4C starts both voices, so it comes after their volume,
        // pitch and envelope settings and after the directory page in 0x5D.
        const uint8_t writes[][2] = {
            {0x5D, 0x02}, {0x6C, 0x00}, {0x0C, 100},  {0x1C, 90},   {0x2C, 60},
            {0x3C, 50},   {0x0D, 80},   {0x7D, 0x02}, {0x0F, 60},   {0x1F, 30},
            {0x2F, 20},   {0x3F, 10},   {0x4D, 0x01}, {0x00, 100},  {0x01, 80},
            {0x02, 0x00}, {0x03, 0x10}, {0x05, 0xCA}, {0x06, 0x45}, {0x10, 70},
            {0x11, 70},   {0x12, 0x00}, {0x13, 0x08}, {0x17, 0x7F}, {0x4C, 0x03},
        };
        for (const auto& w : writes)
            synth->WriteRegister(w[0], w[1]);
    }
    // Returns interleaved stereo, two samples a frame, so frame t is written at index 2 * t. The
    // synthesizer carries its state on from one call to the next.
    std::vector<int16_t> Render(int frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        for (int t = 0; t < frames; ++t)
            synth->RenderFrame(out.data() + 2 * t);
        return out;
    }
    // What the sound CPU's save does with the synthesizer's part: the KON byte becomes the
    // voices sounding now, then RAM and registers go into the chunk.
    std::vector<uint8_t> Save() {
        // The mask says what is sounding at the moment of the save, not what was last started.
        // Voices started with 0x03 but released since are saved as 0x00.
        regs[0x4C] = synth->SoundingVoiceMask();
        auto s = std::make_unique<SoundState>();
        s->timer_period_clocks = {1, 1, 1};
        std::copy(ram.begin(), ram.end(), s->ram.begin());
        std::copy(regs.begin(), regs.end(), s->dsp_registers.begin());
        std::vector<uint8_t> chunk(SoundStateBytes);
        PackSoundState(*s, chunk);
        return chunk;
    }
    // Overwrites RAM and registers in place, because the synthesizer keeps using the same memory.
    // A failed ASSERT leaves only this function: the calling test goes on with the old contents.
    void Load(const std::vector<uint8_t>& chunk) {
        auto s = std::make_unique<SoundState>();
        ASSERT_TRUE(UnpackSoundState(chunk, *s));
        std::copy(s->ram.begin(), s->ram.end(), ram.begin());
        std::copy(s->dsp_registers.begin(), s->dsp_registers.end(), regs.begin());
        // Has to follow both copies, or the synthesizer would be rebuilt from the old registers
        // and RAM.
        synth->ReloadRegisters();
    }

    std::vector<uint8_t> ram;
    std::vector<uint8_t> regs;
    DspOptions options;
    std::unique_ptr<DspSynth> synth;
};

TEST(SoundState, LoadedStatePlaysTheSameWhateverRanBefore) {
    Scene running;
    running.Render(44100 / 2); // echo, FIR history and the output filter are all busy
    const std::vector<uint8_t> chunk = running.Save();
    EXPECT_EQ(chunk[0x10100 + 0x4C], 0x03) << "both voices were sounding";

    Scene fresh;
    fresh.Render(1234); // a different past
    fresh.Load(chunk);
    // The running scene loads its own chunk too. The test compares two rebuilt synthesizers, not a
    // rebuilt one with one that simply played on.
    running.Load(chunk);
    const std::vector<int16_t> a = running.Render(44100 / 2);
    const std::vector<int16_t> b = fresh.Render(44100 / 2);
    // Two silent renders would also be equal, so the loudest sample has to prove that something
    // was played.
    int loud = 0;
    for (int16_t s : a)
        loud = std::max(loud, std::abs(int{s}));
    EXPECT_GT(loud, 1000) << "the voices sound again after the load";
    ASSERT_EQ(a.size(), b.size());
    // The index counts interleaved samples, so the frame is half of it. The ASSERT stops at the
    // first difference instead of reporting thousands.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << "sample " << i << ": nothing of the earlier run may leak through";
}

TEST(SoundState, StateSavedInSilenceLoadsSilent) {
    Scene scene;
    // Releases both voices; the second rendered next gives the release and the echo time to run
    // out before the save.
    scene.synth->WriteRegister(0x5C, 0x03);
    scene.Render(44100); // released, echo played out
    const std::vector<uint8_t> chunk = scene.Save();
    EXPECT_EQ(chunk[0x10100 + 0x4C], 0x00);
    scene.synth->WriteRegister(0x5C, 0x00);
    scene.Load(chunk);
    // Each sample must be exactly zero over these 100 ms, so no remainder of the echo or the
    // filter may be heard either.
    for (int16_t s : scene.Render(4410))
        ASSERT_EQ(s, 0);
}

} // namespace
} // namespace vorlan::apu
