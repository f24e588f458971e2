// The machine facade: pad and mouse packing, frames without a picture, reset order effects,
// and the save-RAM size clamp.
#include "core/machine/machine.h"

#include "core/cartridge/cartridge_image.h"
#include "core/cartridge/sram_size.h"
#include "core/console/console.h"
#include "core/memory/memory_map.h"
#include "engine/settings/settings_block.h"
#include "core/scheduler/scheduler.h"
#include "core/state/state_block.h"
#include "tests/support/console_rig.h"
#include "tests/support/long_dma_program.h"
#include "tests/support/synthetic_image.h"
#include "tests/support/synthetic_rom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace vorlan::core {
namespace {

// Answers the machine's video, audio and input callbacks from plain arrays the tests can edit, and
// counts what comes back. A test sets up pads, mouse or registers, calls RunFrame, then compares
// the packed pad word, the presented frame, the submitted sound or the console's memory.
// MachineTest loads a synthetic cartridge before each test, so every test in that fixture starts
// from a freshly loaded console.
class FakeHost final : public MachineHost {
public:
    void GetVideoBuffer(ppu::VideoFrame* frame) override {
        // With draw off the frame is left as the caller prepared it, which is how a host says it
        // has no picture buffer this time.
        if (!draw)
            return;
        frame->pixels = pixels.data();
        // In bytes: 512 pixels of 2 bytes each. Tests that index pixels directly must therefore
        // step 512 elements per row, even when the picture is 256 wide.
        frame->pitch = 1024;
        frame->pixel_size = 2;
    }
    void GetAudioBuffer(apu::AudioBlock* block) override {
        block->buffer = samples.data();
        block->rate = 32000;
        block->bits = 16;
        // 32000 Hz over 60 frames a second is about 533. As 16-bit stereo that takes 1066 of the
        // 1200 values in samples; a larger count must not exceed 600.
        block->frames = 533;
    }
    void GetInput(InputQuery* query) override { AnswerInput(query, pads, mouse); }
    void PresentVideo(ppu::VideoFrame* frame) override {
        ++presented;
        width = frame->width;
    }
    // Adds the count the block holds at hand-over, which may be lower than the 533 offered: it is
    // 0 after the first frame.
    void SubmitAudio(apu::AudioBlock* block) override { submitted += block->frames; }
    void Log(const char*, ...) override {}

    bool draw = true;
    std::vector<uint16_t> pixels = std::vector<uint16_t>(512 * 488);
    std::vector<int16_t> samples = std::vector<int16_t>(2 * 600);
    int32_t pads[60] = {};
    int32_t mouse[4] = {};
    int presented = 0;
    int submitted = 0;
    int32_t width = 0; // of the last frame presented
};

class MachineTest : public testing::Test {
protected:
    // The settings are attached before the cartridge is loaded. Tests that load another ROM reuse
    // this machine, host and settings.
    void SetUp() override {
        machine = Machine::Create(&host);
        ASSERT_TRUE(machine);
        machine->SetSettings(&settings);
        const std::vector<uint8_t> rom = tests::MakeRom({});
        ASSERT_TRUE(machine->LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0));
    }
    // The word packed from the host's input for the current frame, not the copy latched by the
    // automatic joypad read, which LatchedPads gives.
    uint32_t Pad1() { return machine->GetConsole()->LivePads()[0]; }

    FakeHost host;
    engine::SettingsBlock settings;
    // Declared last so that it is destroyed first: it works with pointers to host and settings.
    // Tests change settings after SetUp and expect the next frame to see it.
    std::unique_ptr<Machine> machine;
};

// A pad's twelve buttons fill bits 15 to 4, the low four bits stay 0 and the upper half is all
// ones. Pressing everything thus gives 0xFFF0 in the low half, and B with R gives 0x8000 + 0x0010
// = 0x8010.
TEST_F(MachineTest, PadButtonsPackFromBit15Down) {
    machine->RunFrame();
    EXPECT_EQ(Pad1(), 0xFFFF0000u) << "no button pressed";
    for (int32_t& b : host.pads)
        b = 1;
    machine->RunFrame();
    EXPECT_EQ(Pad1(), 0xFFFFFFF0u) << "all twelve pressed";
    for (int32_t& b : host.pads)
        b = 0;
    host.pads[PadB] = 1;
    host.pads[PadR] = 1;
    machine->RunFrame();
    EXPECT_EQ(Pad1(), 0xFFFF8010u) << "B is bit 15, R is bit 4";
    // Each pad takes twelve consecutive entries, so pad 2 starts at index 12.
    host.pads[12 + PadA] = 1;
    machine->RunFrame();
    EXPECT_EQ(machine->GetConsole()->LivePads()[1], 0xFFFF0080u) << "pad 2's A is bit 7";
}

TEST_F(MachineTest, MouseMotionIsScaledClampedAndMirroredIntoDirectionBits) {
    // Selects the mouse for port 1, so word 0 is packed from host.mouse instead of the buttons.
    settings.controller_type = 1;
    // Y sits in bits 31-24 and X in bits 23-16, each as a sign bit over a 7-bit magnitude, not
    // two's complement. Bits 8 to 11 flag x > 0, x < 0, y > 0 and y < 0, bits 6 and 7 are the left
    // and right buttons, and bit 0 is set in every row. For dy = 4 with both buttons: 0x02000000 +
    // 0x400 + 0xC0 + 1 = 0x020004C1.
    struct Case {
        int32_t dx, dy, left, right;
        uint32_t expected;
        const char* why;
    } cases[] = {
        {300, 0, 0, 0, 0x007F0101u, "x = 150 clamps to 127; bit 8 for x > 0"},
        {-3, 0, 0, 0, 0x00810201u, "-3 / 2 truncates to -1: sign bit 23, bit 9, magnitude 1"},
        {0, 4, 1, 1, 0x020004C1u, "y = 2 and both buttons"},
        {0, -1, 0, 0, 0x00000001u, "-1 / 2 truncates to 0: no motion at all"},
        {0x10000 + 2, 0, 0, 0, 0x00010101u, "only the low 16 bits of dx count"},
    };
    for (const Case& c : cases) {
        host.mouse[0] = c.dx;
        host.mouse[1] = c.dy;
        host.mouse[2] = c.left;
        host.mouse[3] = c.right;
        machine->RunFrame();
        EXPECT_EQ(Pad1(), c.expected) << c.why;
    }
}

// The whole mouse path: the frame packs the record into pad word 1, the automatic read latches
// it, and port 1 shifts it out bits 15 to 0, then 31 to 16.
TEST_F(MachineTest, AutoReadLatchesTheMouseWordAndPortOneShiftsItOut) {
    settings.controller_type = 1;
    Console& console = *machine->GetConsole();
    // Must be on before the frame runs, since the latch is taken during it.
    console.WriteIo(0x4200, 0x01); // automatic joypad read on
    host.mouse[0] = 20;            // x = 10
    host.mouse[1] = -6;            // y = -3
    host.mouse[2] = 1;             // left
    machine->RunFrame();
    // Y -3 is 0x83, X 10 is 0x0A, 0x09 flags x > 0 and y < 0, and 0x41 is the left button plus the
    // constant bit 0.
    const uint32_t word = 0x830A0941u;
    ASSERT_EQ(console.LatchedPads()[0], word) << "latched at the automatic read";
    console.WriteIo(0x4016, 1);
    console.WriteIo(0x4016, 0); // back to the first bit
    struct Case {
        uint32_t first_read, count, top_bit;
        const char* why;
    } cases[] = {
        {0, 16, 15, "the first sixteen reads are bits 15 down to 0"},
        {16, 16, 31, "the next sixteen are bits 31 down to 16: the motion bytes"},
        {32, 16, 15, "then it starts over at bit 15"},
    };
    // The rows share one run of 48 reads. Each read moves the port on by one bit, so rows cannot
    // be reordered or an extra read added without shifting all that follow.
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < c.count; ++i) {
            const uint32_t bit = c.top_bit - i;
            EXPECT_EQ(console.ReadIo(0x4016), (word >> bit) & 1)
                << c.why << ", read " << c.first_read + i << " (bit " << bit << ")";
        }
    }
}

// The sensitivity chosen by reading port 2 with the latch high scales the next frame's motion
// and shows in bits 5-4 of the word.
TEST_F(MachineTest, MouseSensitivityFromPortTwoScalesTheNextFrame) {
    settings.controller_type = 1;
    Console& console = *machine->GetConsole();
    host.mouse[0] = 10;
    host.mouse[1] = -40;
    // Sensitivity carries over from row to row, so presses add up: 0, 1, 2, then 3 wraps to 0, and
    // three more return to 0. At sensitivity 2, x is 10 * 3 / 2 = 15 (0x0F) and y is -60, stored
    // as 0x80 + 0x3C = 0xBC.
    struct Case {
        int presses; // $4017 reads with the latch high before the frame
        uint32_t expected;
        const char* why;
    } cases[] = {
        {0, 0x94050901u, "sensitivity 0: half the motion, x 5, y -20"},
        {1, 0xA80A0911u, "sensitivity 1: the motion as it is, x 10, y -40"},
        {1, 0xBC0F0921u, "sensitivity 2: one and a half, x 15, y -60"},
        {1, 0x94050901u, "a third step wraps back to 0"},
        {3, 0x94050901u, "three steps come round to the same sensitivity"},
    };
    for (const Case& c : cases) {
        console.WriteIo(0x4016, 1);
        for (int i = 0; i < c.presses; ++i)
            EXPECT_EQ(console.ReadIo(0x4017), 0) << c.why;
        // The latch is lowered before the frame, so only the counted reads above step the
        // sensitivity.
        console.WriteIo(0x4016, 0);
        machine->RunFrame();
        EXPECT_EQ(Pad1(), c.expected) << c.why;
    }
}

TEST_F(MachineTest, FrameWithoutPixelsIsRunButNotPresentedAndStillSounds) {
    host.draw = false;
    machine->RunFrame();
    EXPECT_EQ(host.presented, 0);
    EXPECT_EQ(host.submitted, 0) << "the first hand-over finds no frames buffered yet";
    machine->RunFrame();
    EXPECT_EQ(host.presented, 0);
    // The counter is a running total, so 533 also shows that the first frame added nothing. Sound
    // is handed over one frame behind its rendering.
    EXPECT_EQ(host.submitted, 533) << "frames rendered during the second frame are handed over";
    host.draw = true;
    machine->RunFrame();
    EXPECT_EQ(host.presented, 1);
}

TEST_F(MachineTest, SoftResetKeepsWramAndHardResetFillsIt) {
    // The pointer is used again after both resets, so a reset has to refill this buffer in place.
    uint8_t* wram = machine->GetConsole()->Wram();
    wram[0x1234] = 0xA5;
    machine->GetConsole()->Vram()[10] = 0x33;
    machine->Reset(false);
    EXPECT_EQ(wram[0x1234], 0xA5);
    EXPECT_EQ(machine->GetConsole()->Vram()[10], 0) << "VRAM is cleared by every reset";
    machine->Reset(true);
    EXPECT_EQ(wram[0x1234], 0x55);
    EXPECT_EQ(wram[WramBytes - 1], 0x55);
}

TEST_F(MachineTest, MemoryFaceLeavesRegistersAlone) {
    MemoryAccess* memory = machine->Memory();
    memory->WriteByte(0x7E0010, 0x42);
    EXPECT_EQ(memory->ReadByte(0x000010), 0x42) << "low WRAM mirror";
    EXPECT_EQ(memory->ReadByte(0x002100), 0) << "I/O pages read 0";
    memory->WriteByte(0x002100, 0x0F);
    // Loading leaves 0x8F here. Had the write to $2100 reached the register, it would read 0x0F.
    EXPECT_EQ(machine->GetConsole()->Registers()[0], 0x8F) << "no register side effect";
    EXPECT_EQ(memory->ReadByte(0x008000), 0xEA) << "ROM through the map";
}

// The size is 1024 << code, except that code 0 means none: code 3 gives 8192 and code 9 gives
// 524288. Codes 10 to 16 would exceed the buffer and are cut to it, while anything above 16 counts
// as no save RAM.
TEST(SramSize, DeclaredSizeIsClampedToTheBuffer) {
    struct Case {
        uint32_t code;
        uint32_t expected;
        const char* why;
    } cases[] = {
        {0, 0, "no save RAM"},         {1, 2048, "smallest"},
        {3, 8192, "common 8 KiB"},     {9, 512 * 1024, "exactly the buffer"},
        {10, 512 * 1024, "clamped"},   {16, 512 * 1024, "largest code clamped"},
        {17, 0, "beyond the codes"},   {255, 0, "garbage"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SramSizeFromCode(c.code), c.expected) << c.why;
}

TEST_F(MachineTest, OversizedSaveRamDeclarationNeverLeavesTheBuffer) {
    const std::vector<uint8_t> rom = tests::MakeRom({.sram_code = 16});
    ASSERT_TRUE(machine->LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0));
    Console* console = machine->GetConsole();
    // The accesses below prove something only if the declared size really fills the whole buffer.
    ASSERT_EQ(console->Cartridge().SramSize(), SramBufferBytes);
    // Touch the far end of every save-RAM bank through the I/O dispatch: banks $70-$7D stay
    // within 512 KB on their own, $F0-$FF would not without the clamp (and the sanitizer build
    // would see it).
    for (uint32_t first : {0x70u, 0xF0u}) {
        for (uint32_t bank = first; bank <= first + 0x0F; ++bank) {
            // The values are never compared: the loop exists for the accesses themselves, at the
            // first and last byte of each 32 KB window.
            console->WriteIo((bank << 16) | 0x7FFF, static_cast<uint8_t>(bank));
            console->WriteIo((bank << 16) | 0x0000, static_cast<uint8_t>(bank));
            console->ReadIo((bank << 16) | 0x7FFF);
        }
    }
    // The request is 1024 bytes longer than the save RAM, so CopySram has to stop by its own
    // limit. The 0xCC filler just past that limit shows whether it did.
    std::vector<uint8_t> copy(SramBufferBytes + 1024, 0xCC);
    machine->CopySram(copy.data(), static_cast<uint32_t>(copy.size()));
    EXPECT_EQ(copy[SramBufferBytes], 0xCC) << "no more than the save RAM is copied";
}

// A reset clears the console's registers and OAM; the renderer's own copies follow, or a sprite
// of the program before is drawn after it and a state saved at once holds the old SETINI.
TEST_F(MachineTest, ResetLeavesNoRegisterOrSpriteOfTheProgramBefore) {
    Console* console = machine->GetConsole();
    auto show_sprite_zero = [&] {
        console->WriteIo(0x2101, 0x00); // 8x8 sprites, characters at word 0
        console->WriteIo(0x2115, 0x80); // VMADD steps after the high byte
        // A 4-bit character is 16 words, so character 1 starts at word 16. Its first eight words
        // hold planes 0 and 1 and the last eight planes 2 and 3; setting only the low bytes of the
        // first eight gives colour 1 everywhere.
        for (uint32_t word = 16; word < 32; ++word) { // character 1, every pixel colour 1
            console->WriteIo(0x2116, static_cast<uint8_t>(word));
            console->WriteIo(0x2117, 0);
            console->WriteIo(0x2118, (word & 8) == 0 ? 0xFF : 0x00);
            console->WriteIo(0x2119, 0x00);
        }
        // Sprite palettes start at colour 128, so colour 1 of the first is 129. Its two bytes go
        // in low first and make 0x7FFF, white.
        console->WriteIo(0x2121, 129);
        console->WriteIo(0x2122, 0xFF);
        console->WriteIo(0x2122, 0x7F);
        console->WriteIo(0x212C, 0x10);
        // Ends forced blank at full brightness. It comes last because the SNES takes VRAM writes
        // while the screen is blanked.
        console->WriteIo(0x2100, 0x0F);
    };
    auto sprite_pixel = [&] { return host.pixels[50 * 512 + 100]; };
    show_sprite_zero();
    console->WriteIo(0x2102, 0);
    console->WriteIo(0x2103, 0);
    // X, Y, character and attributes of sprite 0; 0x30 is the highest priority with palette 0 and
    // no flip.
    for (uint8_t byte : {100, 50, 1, 0x30})
        console->WriteIo(0x2104, byte);
    machine->RunFrame();
    ASSERT_EQ(sprite_pixel(), 0x7FFF) << "sprite 0 is drawn at (100, 50)";

    machine->Reset(true);
    // Without this the pixel would be dark for lack of graphics, and the check would pass even
    // with a stale sprite. Zeroed OAM puts 8x8 sprites at (0, 0), far from (100, 50).
    show_sprite_zero(); // everything again but OAM, which the reset cleared
    machine->RunFrame();
    EXPECT_NE(sprite_pixel(), 0x7FFF) << "no ghost of sprite 0";

    console->WriteIo(0x2133, 0x08); // pseudo-hires
    machine->RunFrame();
    // Confirms that the renderer took up the hires setting, so the reset has something to undo.
    ASSERT_EQ(host.width, 512);
    machine->Reset(true);
    StateSerializer saved;
    // No frame may run between the reset and this save, or it could refresh the renderer's copies
    // and hide a stale one.
    machine->SaveState(saved);
    const std::vector<uint8_t> bytes = saved.Bytes();

    // A second machine has never seen the hires setting, so a 512-pixel frame from it could come
    // only from the loaded state.
    FakeHost fresh_host;
    std::unique_ptr<Machine> fresh = Machine::Create(&fresh_host);
    fresh->SetSettings(&settings);
    const std::vector<uint8_t> rom = tests::MakeRom({});
    ASSERT_TRUE(fresh->LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0));
    StateSerializer stream;
    stream.WriteAll(bytes.data(), static_cast<uint32_t>(bytes.size()));
    fresh->LoadState(stream);
    fresh->GetConsole()->WriteIo(0x2100, 0x0F);
    fresh->RunFrame();
    EXPECT_EQ(fresh_host.width, 256) << "the state saved after the reset has SETINI 0";
}

// A frame's end inside a long DMA ends the frame once that instruction completes, even when the
// next instruction starts another transfer: one call never runs into a second frame.
TEST_F(MachineTest, AFrameEndInsideADmaEndsTheFrameAfterTheTransfer) {
    std::vector<uint8_t> rom = tests::MakeRom({});
    std::vector<uint8_t> program = tests::LongDmaProgramStart();
    // STZ $4305, STX $4306 and STA $420B set the length and start the channel again. They rely on
    // A and X still holding what the program's start left there.
    const uint8_t next[] = {
        0x9C, 0x05, 0x43, 0x8E, 0x06, 0x43, 0x8D, 0x0B, 0x42, // the same transfer again
        0x80, 0xFE,                                           // then stay
    };
    program.insert(program.end(), std::begin(next), std::end(next));
    std::copy(program.begin(), program.end(), rom.begin());
    // The program overwrote ROM bytes, so the checksum in the header at 0x7FC0 has to be computed
    // again.
    tests::FixChecksum(rom, 0x7FC0);
    ASSERT_TRUE(machine->LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0));
    machine->RunFrame();
    const uint16_t v = machine->GetConsole()->VCounter();
    EXPECT_GT(v, 100) << "the first transfer began at V-blank and ran past the frame's end";
    EXPECT_LT(v, 225) << "the call ended after it, before the second one";
    EXPECT_EQ(host.presented, 1);
    machine->RunFrame();
    EXPECT_LT(machine->GetConsole()->VCounter(), 100) << "the second holds the next frame's end";
    EXPECT_EQ(host.presented, 2);
    machine->RunFrame();
    EXPECT_EQ(machine->GetConsole()->VCounter(), 0) << "then frames run to their ends again";
    EXPECT_EQ(host.presented, 3);
}

TEST_F(MachineTest, FramesAdvanceTheLineCounterThroughWholeFrames) {
    for (int i = 0; i < 3; ++i)
        machine->RunFrame();
    // Each frame ends at the end of line 261 and starts line 0 again.
    EXPECT_EQ(machine->GetConsole()->VCounter(), 0);
}

} // namespace
} // namespace vorlan::core

namespace vorlan::core {
namespace {

TEST(MachineFrames, EventsBetweenFramesAreHandledOnTime) {
    tests::ConsoleRig rig;
    rig.machine().RunFrame();
    ASSERT_TRUE(rig.console().IsHBlank()) << "a frame ends inside H-blank";
    // The clock passes the H-blank end by 10, so the flag clears only if the event left pending at
    // the frame's end is still handled.
    rig.RunToClock(HblankEndClock + 10);
    EXPECT_FALSE(rig.console().IsHBlank()) << "H-blank end after the frame is not skipped";
}

} // namespace
} // namespace vorlan::core
