// The cartridge report: country and maker texts, sizes from the header codes, the raw fields
// and the map-type text.
#include "core/cartridge/cartridge_image.h"
#include "core/cartridge/cartridge_info.h"
#include "tests/support/synthetic_image.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace vorlan::core {
namespace {
using tests::HeaderFields;

// Checks the cartridge report from two sides: the free text functions are called directly, and
// InfoOf sends header values through a whole load. It writes the fields into a 256 KB pattern
// image at 0x7FC0, loads it without save RAM and returns what GetInfo filled in. The struct starts
// as 0xCC bytes, so a field that GetInfo leaves out shows up as 0xCC instead of passing as a zero.
// Country and maker rows are run both ways, which ties each function and the report to one
// expected text.
CartridgeInfo InfoOf(const HeaderFields& f) {
    std::vector<uint8_t> image = tests::PatternImage(256 * 1024, 5);
    tests::WriteHeader(image, 0x7FC0, f);
    CartridgeImage cart;
    cart.Load(image.data(), static_cast<int32_t>(image.size()), nullptr, 0);
    CartridgeInfo info;
    std::memset(&info, 0xCC, sizeof info);
    cart.GetInfo(&info);
    return info;
}

// region is 32 bits wide but is also narrowed to the header's byte, so a row above 0xFF would ask
// the function and the report for different regions.
struct CountryCase {
    uint32_t region;
    const char* text;
    const char* why;
};

TEST(CartridgeReport, CountryTextByRegion) {
    const CountryCase cases[] = {
        {0x00, "$00 : JAPAN (NTSC)", "first row"},
        {0x02, "$02 : ASIA, EUROPE and OCEANIA (PAL)", "a text with commas"},
        {0x09, "$09 : GERMANY, AUSTRIA and SWITZERLAND (PAL)", "the longest text"},
        {0x0D, "$0D : KOREA (PAL)", "last row"},
        {0x0E, "unknown", "one past the table"},
        {0xFF, "unknown", "far past the table"},
    };
    for (const CountryCase& c : cases) {
        EXPECT_STREQ(CountryText(c.region), c.text) << c.why;
        HeaderFields f;
        f.region = static_cast<uint8_t>(c.region);
        EXPECT_STREQ(InfoOf(f).country, c.text) << c.why;
    }
}

TEST(CartridgeReport, EveryMakerTextCarriesItsOwnCode) {
    for (uint32_t code = 0; code < 256; ++code) {
        char prefix[8];
        // The prefix is six characters, such as "$0A : ", so with its terminator it takes seven of
        // the eight bytes.
        std::snprintf(prefix, sizeof prefix, "$%02X : ", code);
        const std::string text = MakerTableText(static_cast<uint8_t>(code));
        EXPECT_EQ(text.substr(0, 6), prefix) << "a shifted row would show another code";
        // Anything longer than the prefix means that a name follows it.
        EXPECT_GT(text.size(), 6u) << code;
        // 63 characters and a terminator just fill a 64-byte buffer like the one the next test
        // formats into.
        EXPECT_LE(text.size(), 63u) << code;
    }
}

// code holds the two characters as the header does, without a terminator, so it is not a C string.
struct MakerCase {
    uint8_t licensee;
    char code[2];
    const char* text;
    const char* why;
};

TEST(CartridgeReport, MakerText) {
    // The two characters are read as hex digits: '1', '8' gives $18 and 'a', 'f' gives $AF. They
    // add a second maker after " / " only when the licensee byte is $33; with $A4 the same '1',
    // '8' changes nothing.
    const MakerCase cases[] = {
        {0x00, {'0', '0'}, "$00 : INVALID", "code 0"},
        {0xA4, {'1', '8'}, "$A4 : KONAMI (A4)", "the extended code counts only for $33"},
        {0xFF, {'0', '0'}, "$FF : NINTENDO & OTHERS", "last row"},
        {0x33, {'1', '8'}, "$33 : NINTENDO & OTHERS / $18 : HUDSON", "extended maker 18"},
        {0x33, {'0', '0'}, "$33 : NINTENDO & OTHERS", "extended code 00 names nobody"},
        {0x33, {' ', ' '}, "$33 : NINTENDO & OTHERS", "two blanks name nobody"},
        {0x33, {' ', '8'}, "$33 : NINTENDO & OTHERS / $08 : CAPCOM (08)", "leading blank"},
        {0x33, {'1', 'Z'}, "$33 : NINTENDO & OTHERS / $01 : NINTENDO", "stops at a non-digit"},
        {0x33, {'a', 'f'}, "$33 : NINTENDO & OTHERS / $AF : NAMCO (AF)", "lower-case digits"},
        {0x33, {'F', 'F'}, "$33 : NINTENDO & OTHERS / $FF : NINTENDO & OTHERS", "code 255"},
        {0x33,
         {'6', '1'},
         "$33 : NINTENDO & OTHERS / $61 : Virgin INTERACTIVE ENTERTAINMEN",
         "cut to 63 characters"},
    };
    for (const MakerCase& c : cases) {
        // The cut row fills this exactly: 23 characters for the $33 text, 3 for " / ", 6 for "$61
        // : " and 31 of the name make 63, plus the terminator.
        char out[64];
        FormatMakerText(c.licensee, c.code, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.why;
        HeaderFields f;
        f.licensee = c.licensee;
        f.maker_code[0] = c.code[0];
        f.maker_code[1] = c.code[1];
        EXPECT_STREQ(InfoOf(f).maker, c.text) << c.why;
    }
}

struct SizeCase {
    uint8_t rom_code;
    uint8_t sram_code;
    uint8_t expansion;
    uint32_t megabits;
    uint32_t kilobits;
    uint32_t expansion_bytes;
    const char* why;
};

TEST(CartridgeReport, SizesFromTheHeaderCodes) {
    // ROM megabits are 1 << (code - 7), so 0x0A gives 1 << 3 = 8, and 0x05 shifts by -2 modulo 32
    // = 30. Save RAM kilobits are 8 << code, so 0x03 gives 64, with codes 0 and 17 giving none.
    // The expansion size is no plain shift, because 3 gives the same 4096 bytes as 2.
    const SizeCase cases[] = {
        {0x0A, 0x03, 0x00, 8, 64, 0, "8 Mbit ROM, 64 Kbit save RAM"},
        {0x0C, 0x00, 0x01, 32, 0, 2048, "no save RAM; $FFBD 1 is 2 KB"},
        {0x0C, 0x00, 0x02, 32, 0, 4096, "$FFBD 2 is 4 KB"},
        {0x08, 0x11, 0x03, 2, 0, 4096, "code 17 is no save RAM; $FFBD 3 equals 2"},
        {0x07, 0x10, 0x07, 1, 1u << 19, 65536, "the largest code reports what it declares"},
        {0x09, 0x05, 0x0F, 4, 256, 65536, "only the low three bits of $FFBD count"},
        {0x05, 0x01, 0x04, 1u << 30, 16, 16384, "a code below 7 shifts modulo 32"},
    };
    for (const SizeCase& c : cases) {
        HeaderFields f;
        f.rom_size_code = c.rom_code;
        f.sram_size_code = c.sram_code;
        f.expansion_ram = c.expansion;
        const CartridgeInfo info = InfoOf(f);
        EXPECT_EQ(info.rom_megabits, c.megabits) << c.why;
        EXPECT_EQ(info.sram_kilobits, c.kilobits) << c.why;
        EXPECT_EQ(info.expansion_ram_bytes, c.expansion_bytes) << c.why;
    }
}

TEST(CartridgeReport, RawHeaderFields) {
    HeaderFields f;
    f.title = "REPORTED TITLE";
    f.map_mode = 0x30;
    f.cartridge_type = 0x02;
    f.rom_size_code = 0x0B;
    f.sram_size_code = 0x03;
    f.region = 0x01;
    f.version = 0x02;
    f.checksum = 0xA55A;
    f.maker_code[0] = '0';
    f.maker_code[1] = '1';
    f.game_code = 0x4A434241;
    f.expansion_ram = 0x05;
    f.special_version = 0x06;
    f.sub_type = 0x07;
    const CartridgeInfo info = InfoOf(f);
    // The first character is the low byte: '0' is 0x30 and '1' is 0x31, which gives 0x3130.
    EXPECT_EQ(info.maker_code, 0x3130u) << "the word at $FFB0";
    EXPECT_EQ(info.game_code, 0x4A434241u);
    EXPECT_EQ(info.expansion_ram_size, 0x05u);
    EXPECT_EQ(info.special_version, 0x06u);
    EXPECT_EQ(info.cartridge_sub_type, 0x07u);
    // The 14 characters are padded with seven blanks to the 21 of the header field; the explicit
    // length keeps the check independent of a terminator.
    EXPECT_EQ(std::string(info.title, 21), "REPORTED TITLE       ");
    EXPECT_EQ(info.title[21], 0) << "the title is followed by zeros";
    EXPECT_EQ(info.map_mode, 0x30u);
    EXPECT_EQ(info.cartridge_type, 0x02u);
    // This stays the declared code, 16 Mbit by the shift rule, although the image holds only 256
    // KB; rom_bytes below reports the real size.
    EXPECT_EQ(info.rom_size_code, 0x0Bu);
    EXPECT_EQ(info.sram_size_code, 0x03u);
    EXPECT_EQ(info.region, 0x01u);
    EXPECT_EQ(info.version, 0x02u);
    EXPECT_EQ(info.checksum, 0xA55Au);
    EXPECT_EQ(info.rom_bytes, 256u * 1024);
    // Equality, not a bit test, so any additional flag set for this plain header fails here.
    EXPECT_EQ(info.flags, cartridge_flag::LoRom);
    EXPECT_EQ(info.hirom, 0);
    EXPECT_EQ(info.fastrom, 1);
    EXPECT_EQ(info.interleaved, 0);
    EXPECT_EQ(info.ntsc, 1);
}

// The argument is a bit number and not a mask: 4 asks for bit 4, not for bit 2. Numbers on either
// side of the named range give a null pointer, so a caller that walks all bits must check for it.
TEST(CartridgeReport, FlagNamesCoverBits2To17) {
    EXPECT_EQ(FlagName(0), nullptr);
    EXPECT_EQ(FlagName(1), nullptr);
    EXPECT_STREQ(FlagName(2), "MODE25");
    EXPECT_STREQ(FlagName(4), "Nintendo Power");
    EXPECT_STREQ(FlagName(12), "SA-1");
    EXPECT_STREQ(FlagName(17), "SPC7110(RTC)");
    EXPECT_EQ(FlagName(18), nullptr);
}

} // namespace
} // namespace vorlan::core
