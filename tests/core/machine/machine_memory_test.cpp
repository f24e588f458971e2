// The machine's memory face, which the memory viewer reads and writes through: every memory a
// page holds as the main CPU sees it (WRAM, save RAM, the boards' RAM and its views), while
// I/O registers read 0, drop writes and keep every latch and flag they would change.
#include "coprocessors/cx4/cx4_mapper.h"
#include "coprocessors/gsu/super_fx_mapper.h"
#include "coprocessors/sa1/sa1_mapper.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "tests/support/quiet_host.h"
#include "tests/support/synthetic_image.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorlan::core {
namespace {
constexpr uint32_t Kib = 1024;
constexpr uint8_t Typed = 0xA5; // what the viewer writes at every address of a table

// One address as the viewer meets it: what it reads there, and which byte of the machine a
// write of `Typed` reaches (null for a register or open bus, where the write must vanish).
struct MemoryCase {
    const char* why;
    uint32_t address;
    const uint8_t* byte;
    uint8_t read;   // before the write
    uint8_t stored; // `byte` after the write
    uint8_t reread; // what the viewer reads after the write
};

// A RAM byte: reads what it holds, and the write replaces it.
MemoryCase Ram(const char* why, uint32_t address, const uint8_t* byte) {
    return {why, address, byte, *byte, Typed, Typed};
}

// A register or an address nothing answers: 0 both times, and nothing to store into.
MemoryCase Nothing(const char* why, uint32_t address) {
    return {why, address, nullptr, 0, 0, 0};
}

// What a viewer access could disturb besides the byte it names.
struct Disturbable {
    std::array<uint8_t, RegisterBlockBytes> regs{};
    std::array<uint8_t, LatchBlockBytes> latches{};
    std::vector<uint8_t> vram;

    explicit Disturbable(Console& console) : vram(console.Vram(), console.Vram() + VramBytes) {
        std::copy_n(console.Registers().Data(), RegisterBlockBytes, regs.begin());
        std::copy_n(console.Latches().Data(), LatchBlockBytes, latches.begin());
    }
    bool operator==(const Disturbable&) const = default;
};

class MachineMemory : public testing::Test {
protected:
    // Loads `image` and fills its save RAM (or the board's RAM on it) with a pattern.
    void Load(std::vector<uint8_t> image) {
        m_image = std::move(image);
        machine = std::make_unique<Machine>(&host);
        ASSERT_TRUE(machine->LoadCartridge(m_image.data(), static_cast<int32_t>(m_image.size()),
                                           nullptr, 0));
        CartridgeImage& cart = *machine->Cartridge();
        for (uint32_t i = 0; i < cart.SramSize(); ++i)
            cart.Sram()[i] = static_cast<uint8_t>(i * 7 + 3);
        // Pending V-blank NMI and a VRAM read position: a register read would clear or move them.
        Console& console = *machine->GetConsole();
        console.Latches()[latch::NmiFlag] = 0x80;
        console.Registers().Set16(reg::Vmadd, 0x1234);
        for (uint32_t i = 0; i < VramBytes; ++i)
            console.Vram()[i] = static_cast<uint8_t>(i ^ (i >> 8));
    }
    const uint8_t* Sram(uint32_t offset) { return machine->Cartridge()->Sram() + offset; }
    const uint8_t* Wram(uint32_t offset) { return machine->GetConsole()->Wram() + offset; }
    const uint8_t* Rom(uint32_t offset) { return machine->Cartridge()->Rom() + offset; }
    MemoryCase RomByte(const char* why, uint32_t address, uint32_t offset) {
        return {why, address, Rom(offset), *Rom(offset), *Rom(offset), *Rom(offset)};
    }

    // Reads each address, writes `Typed` there and reads it again, in table order.
    void Check(const std::vector<MemoryCase>& cases) {
        MemoryAccess* memory = machine->Memory();
        for (const MemoryCase& c : cases) {
            EXPECT_EQ(memory->ReadByte(c.address), c.read) << c.why;
            memory->WriteByte(c.address, Typed);
            if (c.byte != nullptr) {
                EXPECT_EQ(*c.byte, c.stored) << c.why;
            }
            EXPECT_EQ(memory->ReadByte(c.address), c.reread) << c.why;
        }
    }

    // The console's registers a viewer might pass over: each reads 0 and ignores a write, and
    // no latch, flag, VRAM address or VRAM byte moves.
    void CheckConsoleRegistersUntouched() {
        Console& console = *machine->GetConsole();
        const Disturbable before(console);
        Check({
            Nothing("VRAM data read: would step VMADD", 0x002139),
            Nothing("H counter read: would flip its byte flip-flop", 0x00213C),
            Nothing("WRAM port: would step its address", 0x002180),
            Nothing("VRAM data write: would store and step", 0x002118),
            Nothing("NMI flag: a read would clear the pending V-blank", 0x004210),
            Nothing("timer IRQ flag: a read would acknowledge it", 0x804211),
            Nothing("NMITIMEN: a write would enable the NMI", 0x004200),
            Nothing("DMA channel 0: a write would set its mode", 0x004300),
            Nothing("general DMA start: a write would run channel 0", 0x00420B),
        });
        EXPECT_TRUE(Disturbable(console) == before);
        EXPECT_EQ(console.Latches()[latch::NmiFlag], 0x80);
        EXPECT_EQ(console.Registers().Get16(reg::Vmadd), 0x1234);
    }

    tests::QuietHost host;
    std::unique_ptr<Machine> machine;

private:
    std::vector<uint8_t> m_image;
};

std::vector<uint8_t> Image(uint32_t size, uint32_t header_at, tests::HeaderFields f) {
    std::vector<uint8_t> image = tests::PatternImage(size, size / Kib + f.cartridge_type);
    tests::WriteHeader(image, header_at, f);
    tests::FixChecksum(image, header_at);
    return image;
}

tests::HeaderFields Header(uint8_t map_mode, uint8_t cartridge_type, uint8_t sram_code) {
    tests::HeaderFields f;
    f.map_mode = map_mode;
    f.cartridge_type = cartridge_type;
    f.rom_size_code = 0x09;
    f.sram_size_code = sram_code;
    return f;
}

// 512 KB of LoROM with 8 KB of save RAM: below 2 MB the upper halves of $70-$7D show it too.
TEST_F(MachineMemory, LoRomSaveRamIsReadAndWrittenAsTheCpuSeesIt) {
    Load(Image(512 * Kib, 0x7FC0, Header(0x20, 0x02, 3)));
    ASSERT_EQ(machine->Cartridge()->SramSize(), 8 * Kib);
    Check({
        Ram("save RAM at the start of bank $70", 0x700000, Sram(0x0000)),
        Ram("last byte of the 8 KB", 0x701FFF, Sram(0x1FFF)),
        Ram("bank $71 wraps at the save-RAM size", 0x710123, Sram(0x0123)),
        Ram("upper half of $70 below 2 MB of ROM", 0x708010, Sram(0x0010)),
        Ram("high bank $F0", 0xF00456, Sram(0x0456)),
        Ram("work RAM", 0x7E0100, Wram(0x0100)),
        Ram("work RAM's low mirror", 0x800200, Wram(0x0200)),
        RomByte("ROM reads, a write is dropped", 0x008000, 0x0000),
        Nothing("open bus between I/O and ROM", 0x006000),
    });
    CheckConsoleRegistersUntouched();
}

// HiROM: 8 KB windows at $30-$3F:6000 and $B0-$BF:6000, and $70-$77 LoROM-style.
TEST_F(MachineMemory, HiRomSaveRamIsReadAndWrittenAsTheCpuSeesIt) {
    Load(Image(512 * Kib, 0xFFC0, Header(0x21, 0x02, 3)));
    ASSERT_EQ(machine->Cartridge()->SramSize(), 8 * Kib);
    Check({
        Ram("window of bank $30", 0x306000, Sram(0x0000)),
        Ram("bank $31 is the next 8 KB, wrapped", 0x317FFF, Sram(0x1FFF)),
        Ram("window of bank $B0", 0xB06010, Sram(0x0010)),
        Ram("bank $70, LoROM-style", 0x700100, Sram(0x0100)),
        Nothing("no save RAM below bank $30", 0x206000),
        RomByte("ROM", 0xC00000, 0x0000),
    });
    CheckConsoleRegistersUntouched();
}

// SA-1 with 32 KB of BW-RAM: I-RAM on the board's pages, BW-RAM through pointers and as the
// 4-bit bitmap view of banks $60-$6F; the SA-1's registers neither answer nor change.
TEST_F(MachineMemory, Sa1MemoriesAreReadAndWrittenAsTheMainCpuSeesThem) {
    Load(Image(512 * Kib, 0x7FC0, Header(0x23, 0x35, 5)));
    ASSERT_EQ(machine->Cartridge()->SramSize(), 32 * Kib);
    auto& sa1 = *static_cast<coprocessors::Sa1Mapper*>(machine->GetScheduler());
    for (uint32_t i = 0; i < coprocessors::Sa1IramBytes; ++i)
        sa1.Iram()[i] = static_cast<uint8_t>(0xC0 ^ i);
    const uint8_t bitmap_byte = *Sram(1);
    const uint8_t ccnt = sa1.RegisterByte(0x2200);
    Check({
        Ram("I-RAM at $3000", 0x003000, sa1.Iram()),
        Ram("I-RAM's last byte", 0x0037FF, sa1.Iram() + 0x7FF),
        Ram("I-RAM in a high system bank", 0x803100, sa1.Iram() + 0x100),
        Nothing("past I-RAM on its page", 0x003800),
        Ram("BW-RAM", 0x401234, Sram(0x1234)),
        Ram("BW-RAM block 0 at $6000", 0x006002, Sram(0x0002)),
        {"bitmap view: pixel 3 is the high nibble of byte 1", 0x600003, Sram(0x0001),
         static_cast<uint8_t>(bitmap_byte >> 4),
         static_cast<uint8_t>((bitmap_byte & 0x0F) | (Typed & 0x0F) << 4), Typed & 0x0F},
        Nothing("CCNT: a write would start the SA-1", 0x002200),
        Nothing("SFR", 0x002300),
    });
    EXPECT_EQ(sa1.RegisterByte(0x2200), ccnt);
    EXPECT_FALSE(sa1.Runs());
    CheckConsoleRegistersUntouched();
}

// Super FX with 32 KB of GSU RAM; the GSU's register window stays shut to the viewer.
TEST_F(MachineMemory, SuperFxRamIsReadAndWrittenAsTheMainCpuSeesIt) {
    tests::HeaderFields f = Header(0x20, 0x13, 0);
    f.expansion_ram = 0x05;
    Load(Image(512 * Kib, 0x7FC0, f));
    ASSERT_EQ(machine->Cartridge()->SramSize(), 32 * Kib);
    auto& board = *static_cast<coprocessors::SuperFxMapper*>(machine->GetConsole()->Board());
    const uint16_t sfr = board.Host().Core().Regs().sfr;
    Check({
        Ram("GSU RAM in bank $70", 0x700100, Sram(0x0100)),
        Ram("its first 8 KB at $6000", 0x006002, Sram(0x0002)),
        Nothing("SFR: a write would start the GSU", 0x003030),
    });
    EXPECT_EQ(board.Host().Core().Regs().sfr, sfr);
}

// Cx4: its 3 KB of RAM sit on I/O pages beside its registers.
TEST_F(MachineMemory, Cx4RamIsReadAndWrittenButItsRegistersAreNot) {
    Load(Image(512 * Kib, 0x7FC0, Header(0x20, 0xF3, 0)));
    auto& board = *static_cast<coprocessors::Cx4Mapper*>(machine->GetConsole()->Board());
    uint8_t* ram = board.Processor().Ram();
    for (uint32_t i = 0; i < coprocessors::Cx4RamBytes; ++i)
        ram[i] = static_cast<uint8_t>(0x3C ^ i);
    const uint8_t* const regs = board.Processor().Registers();
    const std::vector<uint8_t> registers(regs, regs + coprocessors::Cx4RegisterBytes);
    Check({
        Ram("Cx4 RAM", 0x006123, ram + 0x123),
        Ram("Cx4 RAM's last byte, high bank", 0xBF6BFF, ram + 0xBFF),
        Nothing("between RAM and registers", 0x006C00),
        Nothing("the command register: a write would run a command", 0x007F4F),
    });
    EXPECT_EQ(std::vector<uint8_t>(regs, regs + coprocessors::Cx4RegisterBytes), registers);
    CheckConsoleRegistersUntouched();
}

} // namespace
} // namespace vorlan::core
