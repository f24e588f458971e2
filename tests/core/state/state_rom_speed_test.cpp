// The ROM speed a loaded state brings, as the main CPU feels it: a loop running in bank $80
// must go at the speed of the loaded MEMSEL from the first frame after the load.
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "core/state/state_block.h"
#include "engine/settings/settings_block.h"
#include "tests/support/quiet_host.h"
#include "tests/support/synthetic_image.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorlan::core {
namespace {

// Counts round a loop in bank $80, where MEMSEL decides the ROM's speed: INC $10 (16 bits)
// and BRA cost 76 clocks a turn from slow ROM and 68 from fast ROM, so a frame holds about
// 4560 turns at one speed and 5100 at the other. The program sets MEMSEL before it jumps to
// the loop, or (in_loop_page) after the jump, in the loop's own page, as start-up code does:
// the new speed holds from the next fetch either way.
std::vector<uint8_t> LoopRom(uint8_t memsel, bool in_loop_page = false) {
    std::vector<uint8_t> image(128 * 1024, 0xEA);
    const uint8_t native[] = {
        0x78,       // SEI
        0x18, 0xFB, // CLC; XCE: native mode
    };
    const uint8_t speed[] = {
        0xA9, memsel,     // LDA #memsel
        0x8D, 0x0D, 0x42, // STA $420D
        0xC2, 0x20,       // REP #$20: 16-bit accumulator and memory
    };
    const uint8_t jump[] = {0x5C, 0x00, 0x81, 0x80}; // JML $808100: the loop page, in bank $80
    uint8_t* at = std::copy(std::begin(native), std::end(native), image.data());
    if (!in_loop_page)
        at = std::copy(std::begin(speed), std::end(speed), at);
    std::copy(std::begin(jump), std::end(jump), at);
    at = image.data() + 0x0100;
    if (in_loop_page)
        at = std::copy(std::begin(speed), std::end(speed), at);
    const uint8_t loop[] = {
        0xE6, 0x10, // INC $10
        0x80, 0xFC, // BRA back to the INC
    };
    std::copy(std::begin(loop), std::end(loop), at);
    tests::HeaderFields f;
    f.title = "ROM SPEED";
    f.reset = 0x8000;
    tests::WriteHeader(image, 0x7FC0, f);
    tests::FixChecksum(image, 0x7FC0);
    return image;
}

class StateRomSpeed : public testing::Test {
protected:
    // One machine at a time: the main CPU's registers and the memory map are process-wide.
    void Boot(uint8_t memsel, bool in_loop_page = false) {
        machine.reset();
        machine = std::make_unique<Machine>(&host);
        machine->SetSettings(&settings);
        const std::vector<uint8_t> rom = LoopRom(memsel, in_loop_page);
        ASSERT_TRUE(
            machine->LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0));
        machine->RunFrame(); // into the loop
    }
    // Turns of the loop in the next frame.
    int32_t TurnsInAFrame() {
        const uint16_t before = Counter();
        machine->RunFrame();
        return static_cast<uint16_t>(Counter() - before);
    }
    uint16_t Counter() {
        const uint8_t* wram = machine->GetConsole()->Wram();
        return static_cast<uint16_t>(wram[0x10] | (wram[0x11] << 8));
    }
    std::vector<uint8_t> Save() {
        StateSerializer stream;
        machine->SaveState(stream);
        return stream.Bytes();
    }
    void Load(const std::vector<uint8_t>& bytes) {
        StateSerializer stream;
        stream.WriteAll(bytes.data(), static_cast<uint32_t>(bytes.size()));
        machine->LoadState(stream);
    }

    tests::QuietHost host;
    engine::SettingsBlock settings;
    std::unique_ptr<Machine> machine;
};

TEST_F(StateRomSpeed, LoadedMemselSetsTheLoopSpeedAtOnce) {
    Boot(1);
    const int32_t fast = TurnsInAFrame();
    const std::vector<uint8_t> fast_state = Save();
    Boot(0);
    const int32_t slow = TurnsInAFrame();
    const std::vector<uint8_t> slow_state = Save();
    // Guards the cases: the two speeds must be told apart by far more than a frame's jitter.
    ASSERT_GT(fast - slow, 400) << "slow " << slow << ", fast " << fast;

    Load(fast_state); // into the slow machine, whose CPU runs the loop at the slow cost
    EXPECT_NEAR(TurnsInAFrame(), fast, 2) << "fast ROM saved, loaded into a slow machine";
    Load(slow_state); // into what is now a fast machine
    EXPECT_NEAR(TurnsInAFrame(), slow, 2) << "slow ROM saved, loaded into a fast machine";
}

// Fast ROM switched on in the page that then loops: fast from the first turn, and a state saved
// in the loop goes on frame for frame as the run it was saved from.
TEST_F(StateRomSpeed, FastRomSwitchedOnInTheLoopsPageGoesOnAlikeAfterALoad) {
    Boot(1, true);
    const std::vector<uint8_t> saved = Save();
    const int32_t run_on = TurnsInAFrame();
    const int32_t next = TurnsInAFrame();
    EXPECT_GT(run_on, 5000) << "the loop in the page that wrote MEMSEL runs from fast ROM";
    Load(saved);
    EXPECT_EQ(TurnsInAFrame(), run_on) << "the frame after the save, from the loaded state";
    EXPECT_EQ(TurnsInAFrame(), next);
}

} // namespace
} // namespace vorlan::core
