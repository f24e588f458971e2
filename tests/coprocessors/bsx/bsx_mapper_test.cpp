// The base-unit boards: the MMC apply, the layouts, the base-unit registers and time record,
// the clock's rollover, the flash status after a reset, every PSRAM location inside PSRAM,
// the boot through a base-unit image, page costs kept by re-mappings, and the state chunk.
#include "coprocessors/bsx/bsx_mapper.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "core/memory/memory_map.h"
#include "core/state/state_block.h"
#include "engine/settings/settings_block.h"
#include "tests/support/quiet_host.h"
#include "tests/support/synthetic_image.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorlan::coprocessors {
namespace {
using Buffer = std::vector<uint8_t>;
using core::MemoryMap;

// Builds the 512 KB cartridge image that Rig loads, with the header at $FFC0 for HiROM or $7FC0
// for LoROM. Its reset vector is $8000, so the boot test can tell it from the base-unit image,
// whose vector is $9ABC.
Buffer BsxImage(bool hi) {
    Buffer image = tests::PatternImage(512 * 1024, hi ? 21 : 22);
    tests::HeaderFields f;
    f.title = "Satellaview BS-X";
    f.map_mode = hi ? 0x21 : 0x20;
    f.sram_size_code = hi ? 0x21 : 0x20; // a pack header's map byte
    f.reset = 0x8000;
    tests::WriteHeader(image, hi ? 0xFFC0 : 0x7FC0, f);
    return image;
}

struct Rig {
    // Settings and the base-unit image go in before the cartridge, because the boot test looks at
    // the map and vectors straight after construction. `pack` may be null, which leaves the
    // machine without that image.
    explicit Rig(bool hi = false, bool settings_on = false, const Buffer* pack = nullptr)
        : image(BsxImage(hi)) {
        // The machine gets a pointer, so a test can still edit `settings` after the load and have
        // a reset pick the values up.
        if (settings_on)
            machine.SetSettings(&settings);
        if (pack != nullptr)
            EXPECT_TRUE(
                machine.LoadPack(pack->data(), static_cast<int32_t>(pack->size()), nullptr, 0));
        EXPECT_TRUE(
            machine.LoadCartridge(image.data(), static_cast<int32_t>(image.size()), nullptr, 0));
    }
    core::Console& console() { return *machine.GetConsole(); }
    BsxMapper& board() { return *dynamic_cast<BsxMapper*>(console().Board()); }
    void Put(uint32_t address, uint8_t v) { console().WriteIo(address, v); }
    uint8_t Get(uint32_t address) { return console().ReadIo(address); }
    // The register number is the bank of the address: register 14 is written at $0E:5000. The
    // tests set or clear a register through bit 7, and a write to 14 applies what the others hold.
    void Mmc(uint32_t reg, uint8_t v) { Put((reg << 16) | 0x5000, v); }
    // A page's pointer is biased to the start of its 64 KB bank, so the low 16 address bits are
    // added, not just the offset within the 4 KB page. Null means the page is not read through a
    // pointer.
    const uint8_t* At(uint32_t address) {
        const uint8_t* base = MemoryMap::read_base[MemoryMap::PageOf(address)];
        return base != nullptr ? base + (address & 0xFFFF) : nullptr;
    }

    tests::QuietHost host;
    core::Machine machine{&host};
    engine::SettingsBlock settings;
    Buffer image;
};

TEST(BsxMapper, IsBuiltForBothLayouts) {
    for (bool hi : {false, true}) {
        Rig rig(hi);
        EXPECT_NE(dynamic_cast<BsxMapper*>(rig.console().Board()), nullptr) << hi;
        EXPECT_EQ(rig.board().HiRomMapping(), hi);
        // Bank 0 from $8000 shows ROM offset 0 in LoROM, where a bank holds 32 KB, and offset
        // $8000 in HiROM, where the address is the offset.
        EXPECT_EQ(rig.At(0x008000), rig.board().RomCopy() + (hi ? 0x8000 : 0));
        EXPECT_EQ(rig.Get(0x218E), 0x55);
        EXPECT_EQ(rig.Get(0x218F), 0x55);
        EXPECT_EQ(rig.Get(0x2190), 0x01);
    }
}

TEST(BsxMapper, TheMmcAppliesOnlyAChangeAndRegisterTwoSwitchesTheLayout) {
    Rig rig;
    const uint8_t* before = rig.At(0x018000);
    rig.Mmc(2, 0x00); // the value it holds
    rig.Mmc(14, 0x00);
    EXPECT_EQ(rig.At(0x018000), before);
    rig.Mmc(2, 0x80);
    EXPECT_EQ(rig.At(0x018000), before) << "nothing before register 14";
    rig.Mmc(14, 0x00);
    EXPECT_TRUE(rig.board().HiRomMapping());
    // Bank 1 at $8000 tells the layouts apart: HiROM gives offset $18000, LoROM gives 1 x $8000 =
    // $8000.
    EXPECT_EQ(rig.At(0x018000), rig.board().RomCopy() + 0x18000);
    rig.Mmc(2, 0x00);
    rig.Mmc(14, 0x00);
    EXPECT_EQ(rig.At(0x018000), rig.board().RomCopy() + 0x8000);
}

TEST(BsxMapper, TheTimeRecordReadsInOrderAndWraps) {
    Rig rig; // no settings: 18:02:59
    rig.Get(0x2193);
    // Entries 10, 11 and 12 are seconds, minutes and hours. Each read of $2192 moves on by one, so
    // the nineteenth read is entry 0 again.
    const uint8_t expected[18] = {1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 59, 2, 18, 1, 1, 1, 1, 0x70};
    for (uint32_t i = 0; i < 18; ++i)
        EXPECT_EQ(rig.Get(0x2192), expected[i]) << i;
    EXPECT_EQ(rig.Get(0x2192), 1) << "entry 0 again";
}

TEST(BsxMapper, TheClockRollsOverAtMidnight) {
    Rig rig(false, true);
    rig.settings.hour = 23;
    rig.settings.min = 59;
    rig.settings.sec = 59;
    // The clock takes its start time from the settings at a reset; the load in Rig came before
    // these values were set.
    rig.machine.Reset(false);
    // 262 lines x 60 frames = 15720 steps make one second, just enough to carry 23:59:59 through
    // seconds, minutes and hours to 0:00:00.
    for (uint32_t i = 0; i < 262 * 60; ++i)
        rig.board().StepScanline();
    EXPECT_EQ(rig.board().Clock().hours, 0u);
    EXPECT_EQ(rig.board().Clock().minutes, 0u);
    EXPECT_EQ(rig.board().Clock().seconds, 0u);
}

TEST(BsxMapper, FlashStatusWorksStraightAfterAResetAndAfterAnApply) {
    Rig rig;
    // Pass 0 runs on the map as the load left it, in LoROM; pass 1 runs after an apply has rebuilt
    // it as HiROM. Each pass ends with $FF, so the next one starts with flash status off.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            rig.Mmc(2, 0x80);
            rig.Mmc(14, 0);
        }
        const uint32_t page = MemoryMap::PageOf(0xC00000);
        EXPECT_EQ(MemoryMap::write_kind[page], core::PageKind::Io) << "the command reaches us";
        rig.Put(0xC00000, 0x00);
        // While status is on, the page must have no read pointer. With one, reads would fetch ROM
        // bytes directly and never reach the board's status values.
        EXPECT_EQ(rig.At(0xC0FF00), nullptr);
        EXPECT_EQ(rig.Get(0xC0FF00), 0x4D) << pass;
        EXPECT_EQ(rig.Get(0xC0FF02), 0x50);
        EXPECT_EQ(rig.Get(0xC00000), 0x80);
        rig.Put(0xC00000, 0xFF);
        ASSERT_NE(rig.At(0xC0FF00), nullptr);
        // Command $FF brings the ROM back. $C0:FF00 is offset $FF00 in HiROM; in LoROM only the
        // low 15 bits count within a bank, giving $7F00.
        EXPECT_EQ(*rig.At(0xC0FF00), rig.board().RomCopy()[pass == 1 ? 0xFF00 : 0x7F00]);
    }
}

TEST(BsxMapper, EveryPsramLocationStaysInsidePsram) {
    for (bool hi : {false, true}) {
        for (uint8_t location = 0; location < 8; ++location) {
            // A fresh machine for each location keeps MMC values from the previous one out of the
            // map.
            Rig rig(hi);
            // The three location bits go to registers 4, 5 and 6, highest first: location 5 sets 4
            // and 6 and clears 5.
            rig.Mmc(4, (location & 4) ? 0x80 : 0);
            rig.Mmc(5, (location & 2) ? 0x80 : 0);
            rig.Mmc(6, (location & 1) ? 0x80 : 0);
            rig.Mmc(14, 0x01);
            const uintptr_t psram = reinterpret_cast<uintptr_t>(rig.board().Psram());
            const uintptr_t psram_end = psram + BsxPsramBytes;
            uint32_t mapped = 0;
            for (uint32_t page = 0; page < core::PageCount; ++page) {
                for (const uint8_t* base :
                     {MemoryMap::write_base[page], MemoryMap::read_base[page]}) {
                    if (base == nullptr)
                        continue;
                    // The bank-biased pointer needs the page's place in its bank added: page $608
                    // starts $8000 past its base.
                    const uintptr_t start =
                        reinterpret_cast<uintptr_t>(base) + (page & 0xF) * 0x1000u;
                    const uintptr_t end = start + 0x1000;
                    if (end <= psram || start >= psram_end)
                        continue; // WRAM, save RAM or a ROM copy
                    // A page that touches PSRAM lies wholly inside it: one that starts below
                    // it or runs past its end would reach another buffer.
                    ASSERT_GE(start, psram) << hi << int(location) << " page " << page;
                    ASSERT_LE(end, psram_end) << hi << int(location) << " page " << page;
                    // Reading the page's last byte lets a memory checker catch a mapping that runs
                    // off the buffer. The increment below counts the page even if that byte is 0,
                    // so the final check fails when no page reached PSRAM.
                    mapped += reinterpret_cast<const uint8_t*>(start)[0x0FFF];
                    ++mapped;
                }
            }
            EXPECT_GT(mapped, 0u) << hi << int(location);
        }
    }
}

TEST(BsxMapper, BootsThroughTheBaseUnitOnlyWithTheSettingAndAnImage) {
    Buffer pack = tests::PatternImage(1024 * 1024, 33);
    tests::HeaderFields f;
    f.title = "Satellaview BS-X";
    f.reset = 0x9ABC;
    f.native_nmi = 0x8123;
    f.native_irq = 0x8456;
    tests::WriteHeader(pack, 0x7FC0, f);
    {
        // With both the setting and the image, bank 0 and the vectors come from the base-unit
        // image. The two cases after this take away one condition each and expect the cartridge's
        // own ROM.
        Rig rig(false, true, &pack);
        EXPECT_EQ(rig.At(0x008000), rig.board().PackCopy());
        EXPECT_EQ(rig.machine.Cartridge()->Vectors().reset, 0x9ABC);
        EXPECT_EQ(rig.machine.Cartridge()->Vectors().native_nmi, 0x8123);
        EXPECT_EQ(rig.board().Mmc()[7], 0x80);
    }
    {
        Rig rig(false, false, &pack); // no settings
        EXPECT_EQ(rig.At(0x008000), rig.board().RomCopy());
    }
    {
        Rig rig(false, true); // no image
        EXPECT_EQ(rig.At(0x008000), rig.board().RomCopy());
    }
}

TEST(BsxMapper, AnApplyKeepsThePageCosts) {
    Rig rig;
    const uint32_t page = MemoryMap::PageOf(0x808000);
    // The cost is set directly, then the layout change re-maps this page. An apply that also
    // rewrote costs would lose the 6.
    MemoryMap::cost1[page] = 6; // as the fast ROM setting leaves it
    rig.Mmc(2, 0x80);
    rig.Mmc(14, 0);
    EXPECT_EQ(MemoryMap::cost1[page], 6u);
}

TEST(BsxMapper, AStateBringsBackPsramTheMapAndTheRegisters) {
    Rig rig;
    rig.Mmc(2, 0x80);
    rig.Mmc(14, 0);
    uint8_t* psram_byte = MemoryMap::write_base[MemoryMap::PageOf(0x608000)];
    ASSERT_NE(psram_byte, nullptr);
    // The offset is within the bank, as the pointer is biased: $60:8123 in this layout is PSRAM
    // byte $8123, which is checked after the load.
    psram_byte[0x8123] = 0x5A;
    rig.Put(0xC00000, 0x00); // flash status on
    rig.Get(0x2193);
    rig.Get(0x2192);
    core::StateSerializer saved;
    rig.board().SaveState(saved);
    ASSERT_EQ(saved.Size(), BsxStateBytes);
    const uint8_t* mapped = rig.At(0x018000);

    // Layout and flash mode are moved away from the saved state, so the checks below pass only if
    // the load restores them.
    rig.Mmc(2, 0x00);
    rig.Mmc(14, 0);
    psram_byte = MemoryMap::write_base[MemoryMap::PageOf(0x608000)];
    rig.Put(0xC00000, 0xFF);
    rig.board().LoadState(saved);
    EXPECT_TRUE(rig.board().HiRomMapping());
    EXPECT_EQ(rig.At(0x018000), mapped);
    EXPECT_EQ(rig.board().Psram()[0x8123 + 0 * 0x10000], 0x5A);
    EXPECT_EQ(rig.Get(0xC0FF00), 0x4D) << "the flash mode";
    EXPECT_EQ(rig.Get(0x2192), 1) << "entry 1 next";
    // The index names the entry last read: one read before the save gave entry 0, and the one just
    // above gave entry 1.
    EXPECT_EQ(rig.board().Clock().record_index, 1);
}

} // namespace
} // namespace vorlan::coprocessors
