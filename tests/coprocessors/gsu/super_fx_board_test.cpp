// The Super FX board in a machine: the register window with the STOP interrupt on the
// scheduler's source 4, the start at the end of a scanline, both memory maps over ROMs that are
// not a power of two (every mapped byte read, so the sanitizer build sees any page past the
// image), the 1024-byte state image and the console reset.
#include "coprocessors/gsu/super_fx_mapper.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "core/memory/memory_map.h"
#include "core/scheduler/scheduler.h"
#include "core/state/state_block.h"
#include "engine/settings/settings_block.h"
#include "tests/support/quiet_host.h"
#include "tests/support/synthetic_image.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::coprocessors {
namespace {
using core::MemoryMap;
constexpr uint32_t Kib = 1024;
constexpr uint32_t Mib = 1024 * 1024;

// A LoROM Super FX image: cartridge type $13, GSU RAM code 5 (32 KB) in $FFBD; the GSU program
// (STOP, then NOP) at ROM offset 0, which the GSU sees at $00:8000.
std::vector<uint8_t> FxImage(uint32_t size) {
    std::vector<uint8_t> image = tests::PatternImage(size, size / Kib);
    tests::HeaderFields f;
    f.title = "GSU BOARD TEST";
    f.cartridge_type = 0x13;
    f.expansion_ram = 0x05;
    tests::WriteHeader(image, 0x7FC0, f);
    // Written after the header and before FixChecksum, so that the checksum counts these two
    // opcodes.
    image[0] = 0x00; // STOP
    // The byte after a STOP stays in the pipeline and runs first at the next start, so a NOP here
    // lets a test start the GSU twice without changing a register.
    image[1] = 0x01; // NOP
    tests::FixChecksum(image, 0x7FC0);
    return image;
}

// The host is declared before the machine that keeps its address, so it is built first and
// destroyed last.
struct FxMachine {
    tests::QuietHost host;
    std::unique_ptr<core::Machine> machine = std::make_unique<core::Machine>(&host);
    std::vector<uint8_t> image;

    explicit FxMachine(uint32_t size = 256 * Kib) : image(FxImage(size)) {
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor. A failed load is reported, yet the test goes on.
        EXPECT_TRUE(
            machine->LoadCartridge(image.data(), static_cast<int32_t>(image.size()), nullptr, 0));
    }
    // The cast is unchecked and holds only while the loaded cartridge gets a Super FX board;
    // IsBuiltForAnFxCartridge checks that with a dynamic_cast.
    SuperFxMapper& board() { return *static_cast<SuperFxMapper*>(machine->GetConsole()->Board()); }
    GsuCore& core() { return board().Host().Core(); }
    core::CartridgeImage& cart() { return machine->GetConsole()->Cartridge(); }
    // Gives 4 while the board's interrupt source is raised and 0 once it is lowered.
    uint32_t Source4() { return machine->GetScheduler()->IrqSources(4); }
    // The main CPU starts the GSU at $00:8000.
    void Start() {
        // The low byte of R15 goes first, because the write of the high byte at $301F sets GO and
        // the address must be complete by then.
        board().Write(0x00301E, 0x00);
        board().Write(0x00301F, 0x80);
    }
};

TEST(SuperFxBoard, IsBuiltForAnFxCartridge) {
    FxMachine fx;
    ASSERT_NE(fx.cart().Flags() & core::cartridge_flag::SuperFx, 0u);
    EXPECT_NE(dynamic_cast<SuperFxMapper*>(fx.machine->GetConsole()->Board()), nullptr);
    // The size code is a power of two in KB: 5 gives 1 KB << 5 = 32 KB.
    EXPECT_EQ(fx.cart().SramSize(), 32 * Kib) << "the GSU RAM size from $FFBD";
}

TEST(SuperFxBoard, RegisterWindow) {
    struct WindowCase {
        uint32_t address;
        uint8_t value;
        uint8_t read; // after the write
        const char* why;
    };
    // The rows run in order on one machine, so their writes add up: the first two build R0 =
    // $3412. The SFR value $16 has bit 5 clear and no row writes $301F, so GO stays off.
    const WindowCase cases[] = {
        {0x003000, 0x12, 0x12, "R0 low byte"},
        {0x803001, 0x34, 0x34, "R0 high byte, in the high system banks too"},
        {0x00301C, 0x56, 0x56, "R14 low byte"},
        {0x003030, 0x16, 0x16, "SFR low: CY and OV stored, Z through the zero result"},
        {0x003031, 0x10, 0x10, "SFR high: B"},
        {0x003033, 0x01, 0x00, "BRAMR reads 0"},
        {0x003034, 0xFF, 0x7F, "PBR keeps 7 bits"},
        {0x003036, 0x12, 0x00, "ROMBR is read-only"},
        {0x003037, 0x80, 0x00, "CFGR reads 0"},
        {0x003038, 0x05, 0x00, "SCBR reads 0"},
        {0x003039, 0x01, 0x00, "CLSR reads 0"},
        {0x00303A, 0x21, 0x00, "SCMR reads 0"},
        {0x00303B, 0x55, 0x00, "VCR is always 0"},
        {0x00303C, 0x03, 0x00, "RAMBR is read-only"},
        {0x00303E, 0x44, 0x00, "CBR low byte is read-only"},
        {0x003100, 0x9A, 0x9A, "cache RAM, first byte"},
        {0x0032FF, 0xBC, 0xBC, "cache RAM, last byte"},
        {0x003300, 0x77, 0x00, "past the cache: reads 0"},
        {0x003020, 0x77, 0x00, "between R15 and SFR: reads 0"},
        {0x003032, 0x77, 0x00, "unassigned: reads 0"},
        {0x003FFF, 0x77, 0x00, "unassigned: reads 0"},
        {0x002200, 0x77, 0x00, "another unserved I/O address reads 0"},
    };
    FxMachine fx;
    for (const WindowCase& c : cases) {
        fx.board().Write(c.address, c.value);
        EXPECT_EQ(fx.board().Read(c.address), c.read) << c.why;
    }
    // Several registers read 0 through the window although the write was kept, so the stored
    // values are checked in the core itself.
    const GsuRegisters& r = fx.core().Regs();
    EXPECT_EQ(r.r[0], 0x3412);
    EXPECT_EQ(r.r[14], 0x0056);
    EXPECT_EQ(r.pbr, 0x7F);
    EXPECT_EQ(r.cfgr, 0x80);
    EXPECT_EQ(r.scbr, 0x05);
    EXPECT_EQ(r.clsr, 0x01);
    EXPECT_EQ(r.scmr, 0x21);
    EXPECT_EQ(r.bramr, 0x01);
    EXPECT_EQ(r.vcr, 0);
    EXPECT_EQ(r.rombr, 0) << "a write of ROMBR is ignored";
    EXPECT_EQ(r.go, 0) << "nothing above set GO";
}

// The main CPU's access time follows the console's decoding of the address, whatever answers.
TEST(SuperFxBoard, MainCpuPagesCostWhatTheConsoleDecodes) {
    const struct {
        uint32_t address;
        uint32_t clocks;
        const char* why;
    } cases[] = {
        {0x003030, 6, "the register window lies in the console's $2000-$3FFF"},
        {0x803100, 6, "the cache RAM, in the high system banks"},
        {0x006000, 8, "the GSU RAM's window"},
        {0x700000, 8, "the GSU RAM's bank"},
        {0x408000, 8, "ROM in bank $40"},
    };
    // The loop does not name this object, but loading its cartridge is what fills the static cost
    // tables read below.
    FxMachine fx;
    for (const auto& c : cases) {
        const uint32_t page = MemoryMap::PageOf(c.address);
        // cost1 is the price of a one-byte access and cost2 that of two bytes, hence the doubling.
        EXPECT_EQ(MemoryMap::cost1[page], c.clocks) << c.why;
        EXPECT_EQ(MemoryMap::cost2[page], 2 * c.clocks) << c.why;
    }
}

TEST(SuperFxBoard, StopRaisesSourceFourUntilTheMainCpuReadsTheFlag) {
    FxMachine fx;
    fx.Start();
    EXPECT_EQ(fx.board().Read(0x003030) & gsu_sfr::Go, gsu_sfr::Go) << "GO is set by $301F";
    EXPECT_EQ(fx.core().Regs().r[15], 0x8000) << "nothing ran before the end of the line";
    // The GSU's work happens in this call, not in the write that sets GO. A test that skips it
    // sees R15 still at the start address.
    fx.board().StepScanline();
    EXPECT_EQ(fx.core().Regs().go, 0) << "the STOP at $00:8000 ran";
    EXPECT_EQ(fx.Source4(), 4u);
    // The first read has three effects checked in order: it returns the flag as set, lowers source
    // 4, and clears the flag for the second read.
    EXPECT_EQ(fx.board().Read(0x003031) & 0x80, 0x80) << "the flag as it was";
    EXPECT_EQ(fx.Source4(), 0u) << "lowered by the first read";
    EXPECT_EQ(fx.board().Read(0x003031) & 0x80, 0x00) << "and cleared";

    fx.board().Write(0x003037, GsuIrqMasked);
    // This second start first runs the NOP left in the pipeline, then reaches the STOP at $00:8000
    // again.
    fx.Start();
    fx.board().StepScanline();
    EXPECT_EQ(fx.core().Regs().go, 0);
    EXPECT_EQ(fx.Source4(), 0u) << "CFGR bit 7 masks the interrupt";
    EXPECT_EQ(fx.board().Read(0x003031) & 0x80, 0x00);
}

TEST(SuperFxBoard, WritingTheSfrHighByteChangesTheFlagButNotTheLine) {
    FxMachine fx;
    fx.Start();
    fx.board().StepScanline();
    ASSERT_EQ(fx.Source4(), 4u);
    // The flag and the interrupt line are separate state: writing 0 clears bit 7 of the high byte,
    // while source 4 stays raised because no read of $3031 has lowered it.
    fx.board().Write(0x003031, 0x00);
    EXPECT_EQ(fx.Source4(), 4u);
    EXPECT_EQ(fx.core().Regs().sfr & gsu_sfr::Irq, 0);
}

// The SFR reads 0 after power-on and after a console reset: no Z from a result that was never
// computed, and nothing of what ran before.
TEST(SuperFxBoard, TheSfrReadsZeroAfterPowerOnAndAfterAReset) {
    FxMachine fx;
    EXPECT_EQ(fx.board().Read(0x003030), 0x00) << "power-on: Z and S clear";
    EXPECT_EQ(fx.board().Read(0x003031), 0x00);

    // CY, S, OV and GO in the low byte; ALT1, B and IRQ in the high byte; a zero result (Z).
    fx.board().Write(0x003030, 0x3C);
    fx.board().Write(0x003031, 0x91);
    // Z is not stored as a bit but follows from the last result being zero, so a reset must also
    // leave a nonzero result here or the SFR would read $02.
    fx.core().Regs().zero_result = 0;
    fx.core().Regs().r[3] = 0x1234;
    ASSERT_NE(fx.core().PackSfr(), 0);
    fx.machine->Reset(true);
    EXPECT_EQ(fx.core().Regs().go, 0) << "a running GSU stops";
    EXPECT_EQ(fx.board().Read(0x003030), 0x00);
    EXPECT_EQ(fx.board().Read(0x003031), 0x00);
    EXPECT_EQ(fx.core().Regs().r[3], 0x1234) << "the registers stay";
}

// Both maps over ROMs of 1.5 MB, 40 KB and 1 MB + 8 KB: the main CPU's pages are mirrored one
// by one, the GSU's windows by the plain remainder; every mapped byte is read.
TEST(SuperFxBoard, MapsEveryByteInsideTheImage) {
    for (const uint32_t size : {3 * Mib / 2, 40 * Kib, Mib + 8 * Kib}) {
        FxMachine fx(size);
        const uint8_t* rom = fx.cart().Rom();
        ASSERT_EQ(fx.cart().RomSize(), size);
        const std::string name = std::to_string(size / Kib) + " KB";
        uint32_t wrong = 0;
        // A page is 4 KB, 16 to a bank: page $308 is bank $30 at $8000.
        for (uint32_t page = 0; page < core::PageCount; ++page) {
            const uint32_t bank = page >> 4;
            const uint32_t in_bank = (page & 15) << 12;
            // The upper halves of the system banks and the whole of $40-$6F, $74-$7D and $C0-$FF
            // hold ROM. Banks $70-$73 are left to the GSU RAM and $7E-$7F to WRAM.
            const bool rom_page = ((bank & 0x7F) < 0x40 && in_bank >= 0x8000) ||
                                  (bank >= 0x40 && bank <= 0x6F) ||
                                  (bank >= 0x74 && bank <= 0x7D) || bank >= 0xC0;
            if (!rom_page)
                continue;
            const uint8_t* base = MemoryMap::read_base[page];
            ASSERT_NE(base, nullptr) << name << " page " << page;
            // Flattens the address to a ROM offset before mirroring. System banks add 32 KB each,
            // so $30:8000 becomes 0x180000; the others add 64 KB each, so $41:3000 becomes
            // 0x13000.
            const uint32_t window = (bank & 0x7F) < 0x40
                                        ? (bank & 0x3F) * 0x8000 + in_bank - 0x8000
                                        : ((bank & 0x7F) - 0x40) * 0x10000 + in_bank;
            const uint32_t offset = core::MirrorRomOffset(window, size);
            // The base pointer is biased to take the full offset within the bank, so the index
            // starts at in_bank and not at 0.
            for (uint32_t a = in_bank; a < in_bank + 0x1000; ++a)
                wrong += base[a] != rom[offset + (a - in_bank)];
        }
        EXPECT_EQ(wrong, 0u) << name << ": main CPU map";

        wrong = 0;
        for (uint32_t address = 0; address < 0x700000; ++address) {
            const uint32_t bank = address >> 16;
            // Below bank $40 bit 15 of the address is dropped, so both halves of a bank show the
            // same 32 KB. With 40 KB of ROM, $01:7FFF gives 0x8000 + 0x7FFF = 0xFFFF, which the
            // second remainder brings to 0x5FFF.
            const uint32_t offset = bank < 0x40
                                        ? (bank * 0x8000) % size + (address & 0x7FFF)
                                        : ((bank - 0x40) * 0x10000) % size + (address & 0xFFFF);
            wrong += *fx.core().RomAt(address) != rom[offset % size];
        }
        // A fetch at the last byte of a bank also takes the three bytes behind it, which must be
        // readable. The XOR of four bytes is at most 0xFF, so the comparison adds nothing to the
        // count; it is there to make all four reads happen.
        for (uint32_t bank = 0; bank < 0x70; ++bank) {
            const uint8_t* fetch = fx.core().RomAt(bank << 16 | 0xFFFF);
            wrong += (fetch[0] ^ fetch[1] ^ fetch[2] ^ fetch[3]) == 0x1FF; // read all four
        }
        EXPECT_EQ(wrong, 0u) << name << ": GSU map";
    }
}

TEST(SuperFxBoard, MapExamplesOfAOneAndAHalfMegabyteRom) {
    FxMachine fx(3 * Mib / 2);
    const uint8_t* rom = fx.cart().Rom();
    // The distance is taken on integers, since subtracting pointers that might not lie in the same
    // array is undefined. The signed result shows a pointer below the ROM as negative.
    auto main_offset = [&](uint32_t address) {
        const uint8_t* at = MemoryMap::read_base[MemoryMap::PageOf(address)] + (address & 0xFFFF);
        return static_cast<intptr_t>(reinterpret_cast<uintptr_t>(at) -
                                     reinterpret_cast<uintptr_t>(rom));
    };
    // The ROM ends at 0x180000, just where the flat offset of $30:8000 falls. The main CPU's
    // mirroring repeats the last 512 KB from 0x100000, whereas the GSU's remainder returns to 0.
    EXPECT_EQ(main_offset(0x308000), 0x100000) << "the main CPU's $30:8000 is mirrored";
    EXPECT_EQ(main_offset(0x388000), 0x140000);
    EXPECT_EQ(main_offset(0xB08000), 0x100000) << "banks $80-$BF as $00-$3F";
    for (uint32_t i = 0; i < 0x8000; i += 0x111) {
        ASSERT_EQ(*fx.core().RomAt(0x300000 + i), rom[i]) << "the GSU's bank $30 is the remainder";
        ASSERT_EQ(*fx.core().RomAt(0x308000 + i), rom[i]) << "both halves the same";
        ASSERT_EQ(*fx.core().RomAt(0x380000 + i), rom[0x40000 + i]);
    }
}

TEST(SuperFxBoard, MapsTheGsuRamForTheMainCpu) {
    FxMachine fx;
    uint8_t* ram = fx.cart().Sram();
    auto byte = [](uint32_t address) {
        return MemoryMap::read_base[MemoryMap::PageOf(address)] + (address & 0xFFFF);
    };
    EXPECT_EQ(byte(0x700000), ram);
    EXPECT_EQ(byte(0x710000), ram) << "32 KB of RAM: bank $71 folds onto $70";
    // Only pointers are compared here and nothing is read: with 32 KB of RAM, offset 0x8000 is
    // already past its last byte.
    EXPECT_EQ(byte(0x708000), ram + 0x8000) << "offsets within a bank are not folded";
    EXPECT_EQ(byte(0x736000), ram + 0x6000);
    EXPECT_EQ(byte(0x006000), ram) << "the first 8 KB at $6000 of the system banks";
    // The window opens at $6000, so its last byte is $7FFF - $6000 = $1FFF into the RAM.
    EXPECT_EQ(byte(0xBF7FFF), ram + 0x1FFF);
    EXPECT_EQ(MemoryMap::write_base[MemoryMap::PageOf(0x716000)] + 0x6000, ram + 0x6000);
    // The register window has no base pointer and is marked as I/O, so its accesses cannot be
    // served straight from memory.
    EXPECT_EQ(MemoryMap::read_base[MemoryMap::PageOf(0x003000)], nullptr);
    EXPECT_EQ(MemoryMap::read_kind[MemoryMap::PageOf(0x803000)], core::PageKind::Io);
    EXPECT_EQ(MemoryMap::write_base[MemoryMap::PageOf(0x008000)], nullptr) << "ROM is read-only";
    EXPECT_EQ(*byte(0x7E0000), fx.machine->GetConsole()->Wram()[0]) << "WRAM stays";
}

// Each test gets a fresh machine. Save and Load pass the board's own image through a new stream,
// without the rest of the machine's state.
class SuperFxState : public testing::Test {
protected:
    FxMachine fx;
    std::vector<uint8_t> Save() {
        core::StateSerializer stream;
        fx.board().SaveState(stream);
        return stream.Bytes();
    }
    void Load(const std::vector<uint8_t>& bytes) {
        core::StateSerializer stream;
        stream.WriteAll(bytes.data(), static_cast<uint32_t>(bytes.size()));
        fx.board().LoadState(stream);
    }
};

TEST_F(SuperFxState, EveryFieldComesBackWithTheCacheRam) {
    GsuCore& core = fx.core();
    GsuRegisters& r = core.Regs();
    for (uint32_t n = 0; n < 16; ++n)
        core.SetReg(n, 0x1111 * n + 3);
    r.sfr = gsu_sfr::Carry | gsu_sfr::Overflow | gsu_sfr::Prefix | 0x0040;
    r.alt = 0x200;
    r.go = gsu_sfr::Go;
    // Z and S come from two separate fields, so this pair sets both at once, which no single
    // result could do.
    r.zero_result = 0;
    r.sign_result = 0x8000;
    r.bramr = 1;
    core.SetPbr(0x12);
    core.SetRombr(0x23);
    r.cfgr = 0x80;
    r.scbr = 0x34;
    r.clsr = 1;
    r.scmr = 0x25;
    r.rambr = 0x02;
    r.cbr = 0x5670;
    r.colr = 0x1AB;
    r.por = 0x1F;
    r.pipeline = 0xDEADBEEF;
    r.to = 7;
    r.from = 9;
    r.last_ram_address = 0x4321;
    r.rom_buffer = 0x5A;
    for (uint32_t i = 0; i < GsuCacheBytes; ++i)
        core.Cache()[i] = static_cast<uint8_t>(i * 3 + 1);
    const std::vector<uint8_t> bytes = Save();
    ASSERT_EQ(bytes.size(), GsuStateBytes);
    // The bits kept in fields of their own are merged into the stored $1054: ALT $0200, GO $0020,
    // Z $0002 and S $0008, giving $127E, low byte first.
    EXPECT_EQ(bytes[0x30] | bytes[0x31] << 8, 0x1054 | 0x0200 | 0x0020 | 0x0002 | 0x0008)
        << "the SFR is packed: Z and S derived";
    // A copy is needed because r refers to the live registers, which the next statement wipes.
    const GsuRegisters saved = r;

    // With the registers and the cache cleared, whatever matches below must have come from the
    // loaded image.
    r = GsuRegisters{};
    for (uint32_t i = 0; i < GsuCacheBytes; ++i)
        core.Cache()[i] = 0;
    Load(bytes);
    for (uint32_t n = 0; n < 16; ++n)
        EXPECT_EQ(r.r[n], saved.r[n]) << "R" << n;
    EXPECT_EQ(r.written, 0xFFFF) << "every register counts as written";
    // saved.sfr still lacks the bits held in other fields, so they are added before comparing with
    // the packed value.
    EXPECT_EQ(core.PackSfr(), saved.sfr | 0x0200 | 0x0020 | 0x0002 | 0x0008);
    EXPECT_EQ(r.alt, 0x200);
    EXPECT_EQ(r.go, gsu_sfr::Go);
    EXPECT_EQ(r.bramr, 1);
    EXPECT_EQ(r.pbr, 0x12);
    // The bank shifted left by 16 must agree with pbr after a load, or fetches would use a
    // different bank from the one the register shows.
    EXPECT_EQ(r.pbr_shifted, 0x120000u);
    EXPECT_EQ(r.rombr, 0x23);
    EXPECT_EQ(r.rombr_shifted, 0x230000u);
    EXPECT_EQ(r.cfgr, 0x80);
    EXPECT_EQ(r.scbr, 0x34);
    EXPECT_EQ(r.clsr, 1);
    EXPECT_EQ(r.scmr, 0x25);
    EXPECT_EQ(r.rambr, 0x02);
    EXPECT_EQ(r.cbr, 0x5670);
    EXPECT_EQ(r.colr, 0x1AB);
    EXPECT_EQ(r.por, 0x1F);
    EXPECT_EQ(r.pipeline, 0xDEADBEEFu);
    EXPECT_EQ(r.to, 7);
    EXPECT_EQ(r.from, 9);
    EXPECT_EQ(r.last_ram_address, 0x4321);
    EXPECT_EQ(r.rom_buffer, 0x5A);
    for (uint32_t i = 0; i < GsuCacheBytes; ++i)
        ASSERT_EQ(core.Cache()[i], static_cast<uint8_t>(i * 3 + 1)) << "cache byte " << i;
    EXPECT_EQ(core.Owner(), &fx.board().Host()) << "the pointer tables stay";
}

TEST_F(SuperFxState, BanksAndRegisterNumbersFromAStateAreMasked) {
    // The registers sit in the image at their window offsets, so PBR at $3034 is byte 0x34.
    std::vector<uint8_t> bytes = Save();
    bytes[0x34] = 0xFF;  // PBR
    bytes[0x36] = 0x81;  // ROMBR
    bytes[0x3C] = 0xFE;  // RAMBR
    bytes[0x308] = 0x13; // TO
    bytes[0x30A] = 0xFF; // FROM
    bytes[0x30B] = 0xFF;
    Load(bytes);
    const GsuRegisters& r = fx.core().Regs();
    // Banks are cut to 7 bits and register numbers to 4: $81 becomes 1, $13 becomes 3 and $FFFF
    // becomes 15, which keeps them inside the 128 banks and 16 registers.
    EXPECT_EQ(r.pbr, 0x7F);
    EXPECT_EQ(r.rombr, 0x01);
    EXPECT_EQ(r.rambr, 0x7E);
    EXPECT_EQ(r.to, 3);
    EXPECT_EQ(r.from, 15);
}

TEST_F(SuperFxState, AnImageOfAnotherSizeChangesNothing) {
    fx.core().SetReg(3, 0x1234);
    std::vector<uint8_t> bytes = Save();
    // This is R3's low byte. If a wrongly sized image were taken in, R3 would no longer read
    // $1234.
    bytes[6] = 0x99;
    // Empty, one byte short and one byte too long; resize cuts the image or pads it with a zero.
    for (const size_t size : {size_t{0}, size_t{1023}, size_t{1025}}) {
        std::vector<uint8_t> other = bytes;
        other.resize(size);
        Load(other);
        EXPECT_EQ(fx.core().Regs().r[3], 0x1234) << size << " bytes";
    }
}

TEST_F(SuperFxState, SourceFourFollowsTheLoadedIrqFlag) {
    fx.Start();
    fx.board().StepScanline();
    ASSERT_EQ(fx.Source4(), 4u);
    const std::vector<uint8_t> pending = Save();
    // This read acknowledges the interrupt, so the two saved images differ in the IRQ flag.
    fx.board().Read(0x003031);
    const std::vector<uint8_t> quiet = Save();
    ASSERT_EQ(fx.Source4(), 0u);
    // The line is low at this point, so the load itself has to raise it from the flag in the
    // image.
    Load(pending);
    EXPECT_EQ(fx.Source4(), 4u) << "a state saved with the interrupt pending delivers it";
    Load(quiet);
    EXPECT_EQ(fx.Source4(), 0u) << "and one saved without it raises none";
}

TEST_F(SuperFxState, TheMachineRestoresTheGsuRamWithRestoreSramOff) {
    engine::SettingsBlock settings;
    settings.restore_sram = 0;
    fx.machine->SetSettings(&settings);
    fx.cart().Sram()[0x100] = 0x11;
    fx.core().SetReg(5, 0x5555);
    core::StateSerializer stream;
    fx.machine->SaveState(stream);
    // Both values are changed after the save, so the old ones can return only through LoadState.
    fx.cart().Sram()[0x100] = 0x22;
    fx.core().SetReg(5, 0);
    fx.machine->LoadState(stream);
    EXPECT_EQ(fx.cart().Sram()[0x100], 0x11);
    EXPECT_EQ(fx.core().Regs().r[5], 0x5555) << "the board's chunk came back too";
    // The settings are local to this test while the machine belongs to the fixture and outlives
    // them, so the pointer is withdrawn before they go.
    fx.machine->SetSettings(nullptr);
}

} // namespace
} // namespace vorlan::coprocessors
