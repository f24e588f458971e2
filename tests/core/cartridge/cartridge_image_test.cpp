// Header analysis of small synthetic images: where the header is found, the layout and board
// flags chosen, deinterleaving, the checksum, save RAM, the pack and the clock block.
#include "core/cartridge/cartridge_image.h"
#include "core/cartridge/sram_size.h"
#include "tests/support/synthetic_image.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::core {
namespace {
using tests::FixChecksum;
using tests::HeaderFields;
using tests::Interleave;
using tests::PatternImage;
using tests::WriteHeader;
namespace flag = cartridge_flag;

constexpr uint32_t Kib = 1024;
constexpr uint32_t Mib = 1024 * 1024;

// Stamps the header over the pattern, so the fill has to come first. `at` is the file offset where
// the title begins: 0x7FC0 puts the checksum word at 0x7FDE and the reset vector at 0x7FFC. The
// image must be long enough to hold the header there.
std::vector<uint8_t> WithHeaderAt(uint32_t size, uint32_t at, HeaderFields f) {
    std::vector<uint8_t> image = PatternImage(size, at);
    WriteHeader(image, at, f);
    return image;
}

// Fields not named here keep the defaults of HeaderFields, so a test changes just the bytes its
// case depends on. Map mode $20 is LoROM and $21 HiROM; adding $10 marks FastROM. The default type
// $00 names no chip.
HeaderFields Fields(const char* title, uint8_t map_mode, uint8_t type = 0x00) {
    HeaderFields f;
    f.title = title;
    f.map_mode = map_mode;
    f.cartridge_type = type;
    return f;
}

// Load's result is dropped, so a test that could meet a refused image has to check IsLoaded
// itself. Callers often pass a temporary that is gone before they read the cartridge, so these
// tests depend on Load keeping no pointer into `image`.
std::unique_ptr<CartridgeImage> LoadImage(const std::vector<uint8_t>& image) {
    auto cart = std::make_unique<CartridgeImage>();
    cart->Load(image.data(), static_cast<int32_t>(image.size()), nullptr, 0);
    return cart;
}

// Reads the title as a C string, so it ends at the first zero byte, and then drops the padding
// spaces. A title that fills its 21 bytes, such as "YUYU NO QUIZ DE GO!GO", needs a terminator
// after them. An all-zero title gives an empty string.
std::string TitleOf(const CartridgeImage& cart) {
    std::string title(reinterpret_cast<const char*>(cart.Title()));
    while (!title.empty() && title.back() == ' ')
        title.pop_back();
    return title;
}

// A header with the marks of a memory pack: a zero as the title's last byte, licensee $33 and
// the pack's LoROM map byte where a cartridge keeps its save-RAM size.
std::vector<uint8_t> PaddedLikeAPack(uint32_t size, HeaderFields f) {
    f.title_last = 0x00;
    f.licensee = 0x33;
    f.sram_size_code = 0x20;
    return WithHeaderAt(size, 0x7FC0, f);
}

// A 512-byte copier header of `fill` bytes in front of `body`.
std::vector<uint8_t> WithCopierHeader(const std::vector<uint8_t>& body, uint8_t fill = 0x00) {
    // The result is 512 bytes over a whole number of kilobytes when `body` is whole kilobytes, and
    // the search can go by that: 32 KB + 512 is 33280 bytes, which leaves 512 when divided by
    // 1024.
    std::vector<uint8_t> image(512 + body.size(), fill);
    std::copy(body.begin(), body.end(), image.begin() + 512);
    return image;
}

// Eight bytes of reset code at `at`: `code` then NOPs.
void PutResetCode(std::vector<uint8_t>& image, uint32_t at, std::vector<uint8_t> code) {
    // Pads short code with NOP ($EA) and would cut code longer than eight bytes. The caller must
    // leave eight bytes free at `at`, as nothing here checks the image's length.
    code.resize(8, 0xEA);
    std::memcpy(image.data() + at, code.data(), 8);
}

struct HeaderCase {
    const char* why;
    // A plain function pointer, so the lambdas in the table can capture nothing. The table holds
    // no image data; a test builds the image when it reaches the case.
    std::vector<uint8_t> (*build)();
    // Compared for equality with the whole flag word, so a stray chip bit fails a case just as a
    // missing one does.
    uint32_t flags;
    bool interleaved;
    const char* title; // tells which header was read
    const char* memory_map;
    // The size after a copier header is taken off and the rest is rounded down to 8 KB, not the
    // size of the file.
    uint32_t rom_size;
};

// The expected title shows which location was read, which matters when an image carries two
// headers. The half location is the middle of the file plus 0x7FC0: for 1 MB that is 16 * 0x8000 +
// 0x7FC0 = 0x87FC0.
const HeaderCase HeaderCases[] = {
    {"LoROM header at 0x7FC0 counts twice and its map mode keeps LoROM",
     [] { return WithHeaderAt(256 * Kib, 0x7FC0, Fields("LOROM CART", 0x20)); }, flag::LoRom, false,
     "LOROM CART", "LoRom", 256 * Kib},
    {"HiROM header at 0xFFC0 alone makes a HiROM image",
     [] { return WithHeaderAt(256 * Kib, 0xFFC0, Fields("HIROM CART", 0x21)); }, flag::HiRom, false,
     "HIROM CART", "HiRom", 256 * Kib},
    {"a 512-byte copier header is skipped when no header passes in place",
     [] { return WithCopierHeader(WithHeaderAt(256 * Kib, 0x7FC0, Fields("COPIED CART", 0x20))); },
     flag::LoRom, false, "COPIED CART", "LoRom", 256 * Kib},
    {"a good header at 0x7FC0 with map mode $21 is an interleaved HiROM image",
     [] { return Interleave(WithHeaderAt(256 * Kib, 0xFFC0, Fields("SWAPPED HIROM", 0x21))); },
     flag::HiRom, true, "SWAPPED HIROM", "HiRom", 256 * Kib},
    {"both headers good, checksums differ, 0xFFFF at 0xFFDE: the 0x7FC0 header is read",
     [] {
         auto image = WithHeaderAt(256 * Kib, 0x7FC0, Fields("LOW HEADER", 0x20));
         HeaderFields high = Fields("HIGH HEADER", 0x21);
         // With 0x0000 as its complement this checksum still adds up to 0xFFFF, so the high header
         // passes the test as well as the low one. The checksum value itself has to settle which
         // is read.
         high.checksum = 0xFFFF;
         WriteHeader(image, 0xFFC0, high);
         return image;
     },
     flag::LoRom, false, "LOW HEADER", "LoRom", 256 * Kib},
    {"both headers good, checksums differ, 0x0000 at 0x7FDE: the 0xFFC0 header is read",
     [] {
         HeaderFields low = Fields("LOW HEADER", 0x20);
         // The mirror image of the case above: 0x0000 with complement 0xFFFF passes too, but
         // counts against the low header. It must be set before WithHeaderAt writes the fields
         // into the image.
         low.checksum = 0x0000;
         auto image = WithHeaderAt(256 * Kib, 0x7FC0, low);
         WriteHeader(image, 0xFFC0, Fields("HIGH HEADER", 0x21));
         return image;
     },
     flag::HiRom, false, "HIGH HEADER", "HiRom", 256 * Kib},
    {"a 32 KB image is too short for the header test: LoROM from offset 0",
     [] { return WithHeaderAt(32 * Kib, 0x7FC0, Fields("SMALL TEST ROM", 0x20)); }, flag::LoRom,
     false, "SMALL TEST ROM", "LoRom", 32 * Kib},
    {"a 32 KB image behind a copier header: the skip is taken by its size",
     [] {
         // The start-up code goes to file offset 0, where LoROM shows bank 0's $8000. It has to be
         // placed before the copier header is added, since that moves the whole body up by 512
         // bytes.
         auto body = WithHeaderAt(32 * Kib, 0x7FC0, Fields("SMALL COPIED ROM", 0x20));
         PutResetCode(body, 0x0000, {0x78, 0x18, 0xFB});
         return WithCopierHeader(body);
     },
     flag::LoRom, false, "SMALL COPIED ROM", "LoRom", 32 * Kib},
    {"an image size that is no multiple of 8 KB is rounded down",
     [] { return WithHeaderAt(256 * Kib + 5000, 0x7FC0, Fields("ODD SIZE", 0x20)); }, flag::LoRom,
     false, "ODD SIZE", "LoRom", 256 * Kib},
    {"a header passing only at the half location is read there and deinterleaved",
     [] { return WithHeaderAt(1 * Mib, 16 * 0x8000 + 0x7FC0, Fields("HALF HEADER", 0x20)); },
     flag::LoRom, true, "HALF HEADER", "LoRom", 1 * Mib},
    {"a header at 0x40FFC0 beside one at 0xFFC0 is an extended HiROM image",
     [] {
         // 0x410000 is 4 MB plus 64 KB, so 0x40FFC0 is the 0xFFC0 position of the bank just past 4
         // MB. Both headers are written with the same map mode, and the title proves that the
         // upper one is read.
         auto image = WithHeaderAt(0x410000, 0x40FFC0, Fields("EXTENDED", 0x25));
         WriteHeader(image, 0xFFC0, Fields("BANK ZERO", 0x25));
         return image;
     },
     flag::HiRom | flag::Mode25, false, "EXTENDED", "HiRom/MODE25", 0x410000},
    {"map mode $25 is the MODE25 board",
     [] { return WithHeaderAt(512 * Kib, 0xFFC0, Fields("MODE25 CART", 0x25)); },
     flag::HiRom | flag::Mode25, false, "MODE25 CART", "HiRom/MODE25", 512 * Kib},
    {"map mode $35 is MODE25 too: the FastROM bit is masked",
     [] { return WithHeaderAt(512 * Kib, 0xFFC0, Fields("MODE35 CART", 0x35)); },
     flag::HiRom | flag::Mode25, false, "MODE35 CART", "HiRom/MODE25", 512 * Kib},
    {"the clock title on MODE25 adds S-RTC, and S-RTC is the flag the map text shows",
     [] { return WithHeaderAt(512 * Kib, 0xFFC0, Fields("DAIKAIJYUMONOGATARI2", 0x35)); },
     flag::HiRom | flag::Mode25 | flag::Srtc, false, "DAIKAIJYUMONOGATARI2", "HiRom/S-RTC",
     512 * Kib},
    {"this title is LoROM whatever its map mode says",
     [] { return WithHeaderAt(256 * Kib, 0x7FC0, Fields("YUYU NO QUIZ DE GO!GO", 0x21)); },
     flag::LoRom, false, "YUYU NO QUIZ DE GO!GO", "LoRom", 256 * Kib},
    {"SA-1 in a LoROM layout stays as loaded",
     [] { return WithHeaderAt(512 * Kib, 0x7FC0, Fields("SA1 CART", 0x23, 0x34)); },
     flag::LoRom | flag::Sa1, false, "SA1 CART", "LoRom/SA-1", 512 * Kib},
    {"SA-1 whose header passes only at 0xFFC0 is deinterleaved into LoROM",
     [] { return WithHeaderAt(512 * Kib, 0xFFC0, Fields("SA1 SWAPPED", 0x23, 0x35)); },
     flag::LoRom | flag::Sa1, true, "SA1 SWAPPED", "LoRom/SA-1", 512 * Kib},
    {"type $3x on map mode other than $23 is no SA-1",
     [] { return WithHeaderAt(512 * Kib, 0x7FC0, Fields("NOT SA1", 0x20, 0x35)); }, flag::LoRom,
     false, "NOT SA1", "LoRom", 512 * Kib},
    {"type $43 is S-DD1",
     [] { return WithHeaderAt(512 * Kib, 0x7FC0, Fields("SDD1 CART", 0x32, 0x43)); },
     flag::LoRom | flag::Sdd1, false, "SDD1 CART", "LoRom/SDD1", 512 * Kib},
    {"type $42 is below the S-DD1 types",
     [] { return WithHeaderAt(512 * Kib, 0x7FC0, Fields("PLAIN 42", 0x32, 0x42)); }, flag::LoRom,
     false, "PLAIN 42", "LoRom", 512 * Kib},
    {"type $03 is a DSP cartridge",
     [] { return WithHeaderAt(512 * Kib, 0x7FC0, Fields("DSP1 CART", 0x20, 0x03)); },
     flag::LoRom | flag::Dsp1, false, "DSP1 CART", "LoRom/DSP1", 512 * Kib},
    {"type $05 on map mode $20 is the DSP-2",
     [] { return WithHeaderAt(512 * Kib, 0x7FC0, Fields("DSP2 CART", 0x20, 0x05)); },
     flag::LoRom | flag::Dsp2, false, "DSP2 CART", "LoRom/DSP2", 512 * Kib},
    {"type $05 on HiROM is the DSP-1",
     [] { return WithHeaderAt(512 * Kib, 0xFFC0, Fields("DSP1 HIROM", 0x21, 0x05)); },
     flag::HiRom | flag::Dsp1, false, "DSP1 HIROM", "HiRom/DSP1", 512 * Kib},
    {"type $02 has no chip",
     [] { return WithHeaderAt(512 * Kib, 0x7FC0, Fields("ROM RAM BATTERY", 0x20, 0x02)); },
     flag::LoRom, false, "ROM RAM BATTERY", "LoRom", 512 * Kib},
    {"type $F3 on map mode $20 is the Cx4",
     [] { return WithHeaderAt(512 * Kib, 0x7FC0, Fields("CX4 CART", 0x20, 0xF3)); },
     flag::LoRom | flag::Cx4, false, "CX4 CART", "LoRom/CX4", 512 * Kib},
    {"type $F5 on map mode $3A is the SPC7110",
     [] { return WithHeaderAt(1 * Mib, 0xFFC0, Fields("SPC7110 CART", 0x3A, 0xF5)); },
     flag::HiRom | flag::Spc7110, false, "SPC7110 CART", "HiRom/SPC7110", 1 * Mib},
    {"type $F9 on map mode $3A is the SPC7110 with its clock",
     [] { return WithHeaderAt(1 * Mib, 0xFFC0, Fields("SPC7110 RTC", 0x3A, 0xF9)); },
     flag::HiRom | flag::Spc7110Rtc, false, "SPC7110 RTC", "HiRom/SPC7110(RTC)", 1 * Mib},
    {"type $1x is the Super FX",
     [] { return WithHeaderAt(1 * Mib, 0x7FC0, Fields("FX CART", 0x20, 0x1A)); },
     flag::LoRom | flag::SuperFx, false, "FX CART", "LoRom/FX", 1 * Mib},
    {"this title has a memory-pack slot",
     [] { return WithHeaderAt(1 * Mib, 0x7FC0, Fields("DERBY STALLION 96", 0x20, 0x02)); },
     flag::LoRom | flag::BsxPack, false, "DERBY STALLION 96", "LoRom/BSX-PACK", 1 * Mib},
    {"a pack header with map byte $20 is a LoROM satellite pack",
     [] {
         // Type $00 names no chip and the image is exactly 1 MB, the largest size these cases
         // accept as a pack, so the three marks below decide.
         HeaderFields f = Fields("PACK GAME", 0x20);
         f.title_last = 0x00;
         f.licensee = 0x33;
         f.sram_size_code = 0x20;
         return WithHeaderAt(1 * Mib, 0x7FC0, f);
     },
     flag::LoRom | flag::BsxLo, false, "PACK GAME", "LoRom/BSX-LO", 1 * Mib},
    {"a pack header with another map byte is a HiROM satellite pack",
     [] {
         HeaderFields f = Fields("PACK GAME HI", 0x21);
         f.title_last = 0x00;
         // $FF is accepted as a pack's licensee as well as the $33 of the other cases.
         f.licensee = 0xFF;
         f.sram_size_code = 0x21;
         return WithHeaderAt(1 * Mib, 0xFFC0, f);
     },
     flag::HiRom | flag::BsxHi, false, "PACK GAME HI", "HiRom/BSX-HI", 1 * Mib},
    {"a pack flag that disagrees with the layout is settled by deinterleaving",
     [] {
         HeaderFields f = Fields("PACK ON HIROM", 0x21);
         f.title_last = 0x00;
         f.licensee = 0x33;
         // Map byte $30 gives the LoROM pack flag, while the header at 0xFFC0 speaks for HiROM.
         // The pack flag wins and the result is LoROM, yet IsInterleaved stays false although the
         // data was rearranged.
         f.sram_size_code = 0x30;
         return WithHeaderAt(1 * Mib, 0xFFC0, f);
     },
     flag::LoRom | flag::BsxLo, false, "PACK ON HIROM", "LoRom/BSX-LO", 1 * Mib},
    {"the base unit's title makes a pack and drops the S-DD1, Cx4 and Super FX flags",
     [] {
         // Type $13 alone would make this a Super FX board. Neither the licensee nor the title's
         // last byte is set here, so it is the title that turns the image into a pack; the $20
         // below then picks the LoROM kind.
         HeaderFields f = Fields("Satellaview BS-X", 0x20, 0x13);
         f.sram_size_code = 0x20;
         return WithHeaderAt(1 * Mib, 0x7FC0, f);
     },
     flag::LoRom | flag::BsxLo, false, "Satellaview BS-X", "LoRom/BSX-LO", 1 * Mib},
    // Zero-padded titles with licensee $33 are common outside packs: a header that names a
    // chip board is that board.
    {"a zero-padded Cx4 header with licensee $33 is a Cx4 cartridge, no pack",
     [] { return PaddedLikeAPack(512 * Kib, Fields("CX4 ZERO PAD", 0x20, 0xF3)); },
     flag::LoRom | flag::Cx4, false, "CX4 ZERO PAD", "LoRom/CX4", 512 * Kib},
    {"a zero-padded Super FX header with licensee $33 is a Super FX cartridge, no pack",
     [] { return PaddedLikeAPack(1 * Mib, Fields("FX ZERO PAD", 0x20, 0x13)); },
     flag::LoRom | flag::SuperFx, false, "FX ZERO PAD", "LoRom/FX", 1 * Mib},
    {"a zero-padded S-DD1 header with licensee $33 is an S-DD1 cartridge, no pack",
     [] { return PaddedLikeAPack(1 * Mib, Fields("SDD1 ZERO PAD", 0x32, 0x43)); },
     flag::LoRom | flag::Sdd1, false, "SDD1 ZERO PAD", "LoRom/SDD1", 1 * Mib},
    {"a zero-padded header whose type names no chip is still a pack",
     [] { return PaddedLikeAPack(1 * Mib, Fields("ROM RAM ZERO PAD", 0x20, 0x02)); },
     flag::LoRom | flag::BsxLo, false, "ROM RAM ZERO PAD", "LoRom/BSX-LO", 1 * Mib},
    {"a pack header above 1 MB is an ordinary cartridge",
     [] {
         HeaderFields f = Fields("BIG PACK GAME", 0x20);
         f.title_last = 0x00;
         f.licensee = 0x33;
         f.sram_size_code = 0x20;
         // The header is the same as that of "PACK GAME"; doubling the image to 2 MB is what takes
         // the pack flag away.
         return WithHeaderAt(2 * Mib, 0x7FC0, f);
     },
     flag::LoRom, false, "BIG PACK GAME", "LoRom", 2 * Mib},
    {"a zero-filled image: no header passes, LoROM from offset 0",
     [] { return std::vector<uint8_t>(256 * Kib, 0x00); }, flag::LoRom, false, "", "LoRom",
     256 * Kib},
};

TEST(CartridgeHeader, AnalysesSyntheticImages) {
    for (const HeaderCase& c : HeaderCases) {
        const auto cart = LoadImage(c.build());
        // Stops the test at once, because the checks below read a title, a ROM and a report that a
        // refused image does not have.
        ASSERT_TRUE(cart->IsLoaded()) << c.why;
        EXPECT_EQ(cart->Flags(), c.flags) << c.why;
        EXPECT_EQ(cart->IsHiRom(), (c.flags & flag::HiRom) != 0) << c.why;
        EXPECT_EQ(cart->IsInterleaved(), c.interleaved) << c.why;
        EXPECT_EQ(TitleOf(*cart), c.title) << c.why;
        // Info() repeats what the accessors say in the form of a report, with text and 0 or 1 in
        // place of flags. Both are checked so that the two cannot drift apart.
        EXPECT_STREQ(cart->Info().memory_map, c.memory_map) << c.why;
        EXPECT_EQ(cart->RomSize(), c.rom_size) << c.why;
        EXPECT_EQ(cart->Info().rom_bytes, c.rom_size) << c.why;
        EXPECT_EQ(cart->Info().interleaved, c.interleaved ? 1 : 0) << c.why;
    }
}

TEST(CartridgeHeader, ExactlyOneLayoutBitIsSet) {
    for (const HeaderCase& c : HeaderCases) {
        const auto cart = LoadImage(c.build());
        // Masking first lets chip bits vary freely. Comparing the rest with each single bit
        // rejects both an image without a layout and one that claims two.
        const uint32_t layout = cart->Flags() & (flag::HiRom | flag::LoRom);
        EXPECT_TRUE(layout == flag::HiRom || layout == flag::LoRom) << c.why;
    }
}

TEST(CartridgeImage, CopierHeaderIsDroppedFromTheRom) {
    auto body = WithHeaderAt(256 * Kib, 0x7FC0, Fields("COPIED CART", 0x20));
    // Behind the 512 bytes the header sits at file offset 0x81C0, not 0x7FC0. The 0xAA fill makes
    // leftover copier bytes stand out from the ROM in the comparison.
    const auto cart = LoadImage(WithCopierHeader(body, 0xAA));
    EXPECT_EQ(std::memcmp(cart->Rom(), body.data(), body.size()), 0);
}

// What one header location looks like on an image whose checksum settles nothing.
struct Looks {
    uint8_t map_mode;
    // The size is 1 KB shifted left by this code: 7 declares 128 KB, which matches the images
    // built below, and 8 declares 256 KB.
    uint8_t rom_size_code;
    // Counts as pointing into ROM from $8000 up; below that there is no opcode to look at and
    // `first_opcode` is not written.
    uint16_t reset;
    uint8_t first_opcode; // at the reset entry, when the vector points into ROM
};
constexpr uint8_t Sei = 0x78, Nop = 0xEA, Brk = 0x00;
// A location with nothing in its favour. PutFailingHeader still writes a title there, so a wrong
// choice shows up by name.
constexpr Looks NoHeader{0x00, 0x00, 0x0000, Brk};

// A blank image of `size` with a header that fails the checksum test at `at`, its reset entry
// being `code_8000` + (reset - $8000) in the file.
void PutFailingHeader(std::vector<uint8_t>& image, uint32_t at, uint32_t code_8000,
                      const char* title, const Looks& looks) {
    HeaderFields f = Fields(title, looks.map_mode);
    f.rom_size_code = looks.rom_size_code;
    f.reset = looks.reset;
    // Makes WriteHeader store a checksum pair that does not pass, so the analysis has to fall back
    // on how plausible the location looks.
    f.valid = false;
    WriteHeader(image, at, f);
    // For reset $8000 the opcode lands exactly at `code_8000`. A vector of $7000 with `code_8000`
    // 0 would wrap around to 0xFFFFF000, far outside the image, so vectors below $8000 must be
    // kept out.
    if (looks.reset >= 0x8000)
        image[code_8000 + looks.reset - 0x8000] = looks.first_opcode;
}

// 128 KB of zeros, as an assembler pads a homebrew image, with a header at each location.
std::vector<uint8_t> TwoLocations(const Looks& lo, const Looks& hi) {
    std::vector<uint8_t> image(128 * Kib, 0x00);
    // The two locations show $8000 from different file offsets: LoROM from 0x0000, HiROM from
    // 0x8000. The low header ends at 0x7FFF, just before the HiROM code, so writing one does not
    // disturb the other.
    PutFailingHeader(image, 0x7FC0, 0x0000, "LOW HEADER", lo);
    PutFailingHeader(image, 0xFFC0, 0x8000, "HIGH HEADER", hi);
    return image;
}

// A 128 KB image of one board: its header, reset at $8000 and start-up code there; the other
// location is all zeros.
std::vector<uint8_t> OneBoard(bool hirom, uint8_t map_mode, bool valid_checksum) {
    std::vector<uint8_t> image(128 * Kib, 0x00);
    HeaderFields f = Fields(hirom ? "HIROM BOARD" : "LOROM BOARD", map_mode);
    // Code 7 declares 128 KB, the true size of the image, so the size counts for the header when
    // the checksum does not pass.
    f.rom_size_code = 0x07;
    f.checksum = 0x0000; // placeholder bytes when not valid: complement and checksum both 0
    f.valid = valid_checksum;
    WriteHeader(image, hirom ? 0xFFC0 : 0x7FC0, f);
    // SEI, CLC, XCE: the usual start of a 65816 program, which masks interrupts and leaves
    // emulation mode. It goes where the board in question shows $8000.
    PutResetCode(image, hirom ? 0x8000 : 0x0000, {0x78, 0x18, 0xFB});
    return image;
}

// On the whole ROM's copy: its first bytes came from `skipped` bytes into the file.
struct SearchCase {
    const char* why;
    std::vector<uint8_t> (*build)();
    bool hirom;
    // Zero or 512. The ROM must be the file's size less this, and for images in console order its
    // bytes must match the file from here on.
    uint32_t skipped; // a copier header taken off the front
    bool interleaved;
    const char* title; // tells which header was read
};

// The cases built by TwoLocations start from a tie, which LoROM wins, and then change one
// property. Where HiROM is expected, the win can come only from that property, since without it
// the low header would have been read.
const SearchCase SearchCases[] = {
    {"LoROM with a valid checksum", [] { return OneBoard(false, 0x20, true); }, false, 0, false,
     "LOROM BOARD"},
    {"LoROM with a valid checksum behind a copier header",
     [] { return WithCopierHeader(OneBoard(false, 0x20, true), 0xAA); }, false, 512, false,
     "LOROM BOARD"},
    {"HiROM with a valid checksum", [] { return OneBoard(true, 0x21, true); }, true, 0, false,
     "HIROM BOARD"},
    {"HiROM with a valid checksum behind a copier header",
     [] { return WithCopierHeader(OneBoard(true, 0x21, true), 0xAA); }, true, 512, false,
     "HIROM BOARD"},
    {"LoROM without a valid checksum", [] { return OneBoard(false, 0x20, false); }, false, 0, false,
     "LOROM BOARD"},
    {"LoROM without a valid checksum behind a copier header",
     [] { return WithCopierHeader(OneBoard(false, 0x20, false), 0xAA); }, false, 512, false,
     "LOROM BOARD"},
    {"HiROM without a valid checksum: 128 KB is whole kilobytes, so no copier header is skipped",
     [] { return OneBoard(true, 0x21, false); }, true, 0, false, "HIROM BOARD"},
    {"HiROM without a valid checksum, FastROM map byte $31",
     [] { return OneBoard(true, 0x31, false); }, true, 0, false, "HIROM BOARD"},
    {"HiROM without a valid checksum behind a copier header",
     [] { return WithCopierHeader(OneBoard(true, 0x21, false), 0xAA); }, true, 512, false,
     "HIROM BOARD"},
    {"an interleaved HiROM image with a valid header",
     [] { return Interleave(OneBoard(true, 0x21, true)); }, true, 0, true, "HIROM BOARD"},
    {"nothing scores anywhere: LoROM, read from the start",
     [] { return std::vector<uint8_t>(128 * Kib, 0x00); }, false, 0, false, ""},
    {"nothing scores, 512 bytes over whole kilobytes: LoROM behind the copier header",
     [] { return WithCopierHeader(std::vector<uint8_t>(128 * Kib, 0x00), 0xAA); }, false, 512,
     false, ""},
    {"a tie goes to LoROM",
     [] {
         return TwoLocations({0x20, 0x07, 0x8000, Sei}, {0x21, 0x07, 0x8000, Sei});
     },
     false, 0, false, "LOW HEADER"},
    {"only the map byte differs: it names the board",
     [] {
         // The low header claims HiROM at the LoROM location, so its map byte contradicts where it
         // stands; the high header's map byte agrees.
         return TwoLocations({0x21, 0x07, 0x8000, Sei}, {0x21, 0x07, 0x8000, Sei});
     },
     true, 0, false, "HIGH HEADER"},
    {"only the ROM-size byte differs: the one that fits 128 KB wins",
     [] {
         // Code 8 declares 256 KB for a 128 KB file, while code 7 fits it exactly.
         return TwoLocations({0x20, 0x08, 0x8000, Sei}, {0x21, 0x07, 0x8000, Sei});
     },
     true, 0, false, "HIGH HEADER"},
    {"a LoROM reset vector below $8000 points at no ROM and earns nothing",
     [] {
         // $7000 is below the ROM area, so the NOP given for the low header is not even written.
         // The high header has the plain NOP too, which leaves the vector as the difference.
         return TwoLocations({0x20, 0x07, 0x7000, Nop}, {0x21, 0x07, 0x8000, Nop});
     },
     true, 0, false, "HIGH HEADER"},
    {"only the first instruction differs: SEI beats NOP",
     [] {
         return TwoLocations({0x20, 0x07, 0x8000, Nop}, {0x21, 0x07, 0x8000, Sei});
     },
     true, 0, false, "HIGH HEADER"},
    {"only the first instruction differs: BRK loses to NOP",
     [] {
         // BRK is $00, the same as the padding, so this also stands for a vector that points into
         // blank space rather than code.
         return TwoLocations({0x20, 0x07, 0x8000, Brk}, {0x21, 0x07, 0x8000, Nop});
     },
     true, 0, false, "HIGH HEADER"},
    {"the LoROM location alone looks like a header",
     [] {
         // Map byte $30 is LoROM with the FastROM bit, which must not keep it from matching its
         // location.
         return TwoLocations({0x30, 0x07, 0x8000, Sei}, NoHeader);
     },
     false, 0, false, "LOW HEADER"},
};

TEST(CartridgeHeader, ChoosesTheBoardWithAndWithoutAValidChecksum) {
    for (const SearchCase& c : SearchCases) {
        const std::vector<uint8_t> image = c.build();
        const auto cart = LoadImage(image);
        EXPECT_EQ(cart->IsHiRom(), c.hirom) << c.why;
        EXPECT_EQ(cart->IsInterleaved(), c.interleaved) << c.why;
        EXPECT_EQ(TitleOf(*cart), c.title) << c.why;
        EXPECT_EQ(cart->RomSize(), image.size() - c.skipped) << c.why;
        // A deinterleaved ROM is in a different order from its file, so a direct comparison would
        // fail. InterleavedHiRomIsRestoredToConsoleOrder compares that order with the image before
        // interleaving.
        if (!c.interleaved) {
            EXPECT_EQ(std::memcmp(cart->Rom(), image.data() + c.skipped, cart->RomSize()), 0)
                << c.why;
        }
    }
}

TEST(CartridgeHeader, ScoresTheExtendedHiRomLocationOfLargeImages) {
    std::vector<uint8_t> image(0x410000, 0x00);
    // The code offset is 4 MB + 0x8000 and the header 4 MB + 0xFFC0, both in the last 64 KB. Size
    // code $0D declares 8 MB, the first power of two that holds this image. Map byte $35 becomes
    // MODE25 once the FastROM bit is masked. The usual two locations are blank.
    PutFailingHeader(image, 0x40FFC0, 0x408000, "EXTENDED", {0x35, 0x0D, 0x8000, Sei});
    const auto cart = LoadImage(image);
    EXPECT_EQ(TitleOf(*cart), "EXTENDED");
    EXPECT_EQ(cart->Flags(), flag::HiRom | flag::Mode25);
}

TEST(CartridgeImage, InterleavedHiRomIsRestoredToConsoleOrder) {
    const auto console_order = WithHeaderAt(256 * Kib, 0xFFC0, Fields("SWAPPED HIROM", 0x21));
    // Interleave undoes the console order and Load has to restore it, so the whole ROM is
    // compared, not just the header's block.
    const auto cart = LoadImage(Interleave(console_order));
    EXPECT_EQ(std::memcmp(cart->Rom(), console_order.data(), console_order.size()), 0);
}

TEST(CartridgeImage, Sa1HiRomLayoutIsDeinterleaved) {
    // The file is not passed through Interleave: for SA-1, a header that passes only at 0xFFC0 is
    // reason enough to rearrange it.
    const auto file = WithHeaderAt(512 * Kib, 0xFFC0, Fields("SA1 SWAPPED", 0x23, 0x35));
    const auto cart = LoadImage(file);
    // Console bank 0's upper half comes from the start of the file.
    EXPECT_EQ(std::memcmp(cart->Rom() + 0x8000, file.data(), 0x8000), 0);
    // The lower half comes from the middle of the file. 512 KB is sixteen blocks of 32 KB, and
    // block 8 starts at 8 * 0x8000 = 0x40000, which is 256 KB.
    EXPECT_EQ(std::memcmp(cart->Rom(), file.data() + 256 * Kib, 0x8000), 0);
}

TEST(CartridgeImage, ClockTitleRearrangesFiveMegabytesWhenTheHeaderIsHigh) {
    auto file = WithHeaderAt(5 * Mib, 0xFFC0, Fields("DAIKAIJYUMONOGATARI2", 0x35));
    const auto cart = LoadImage(file);
    EXPECT_EQ(cart->Flags(), flag::HiRom | flag::Mode25 | flag::Srtc);
    // The file's first megabyte moves behind the other four. The header at file offset 0xFFC0 thus
    // ends up at 0x400000 + 0xFFC0 = 0x40FFC0 in the ROM, the extended HiROM location.
    EXPECT_EQ(std::memcmp(cart->Rom(), file.data() + 1 * Mib, 4 * Mib), 0);
    EXPECT_EQ(std::memcmp(cart->Rom() + 4 * Mib, file.data(), 1 * Mib), 0);
}

TEST(CartridgeImage, ClockTitleWithLowHeaderIsNotRearranged) {
    auto file = WithHeaderAt(5 * Mib, 0x7FC0, Fields("DAIKAIJYUMONOGATARI2", 0x35));
    const auto cart = LoadImage(file);
    // The flags equal those of the rearranged image, HiROM included, although the header stands at
    // the LoROM location. The header's place decides only whether the megabytes move.
    EXPECT_EQ(cart->Flags(), flag::HiRom | flag::Mode25 | flag::Srtc);
    EXPECT_EQ(std::memcmp(cart->Rom(), file.data(), file.size()), 0);
}

TEST(CartridgeImage, ChecksumCountsTheRemainderOfA12MegabitImageTwice) {
    auto image = WithHeaderAt(1536 * Kib, 0x7FC0, Fields("TWELVE MEGABIT", 0x20));
    // Runs after the image is complete, since a byte changed later would make the stored sum
    // wrong. 12 megabits are 1 MB plus 512 KB, and the smaller part is repeated to fill 2 MB.
    FixChecksum(image, 0x7FC0);
    const auto cart = LoadImage(image);
    EXPECT_TRUE(cart->IsChecksumOk());
    EXPECT_EQ(cart->ComputeChecksum(cart->RomSize()), tests::Get16(image, 0x7FDE));
    // A 32-bit sum cannot overflow here: 1572864 bytes of at most 255 add up to about 401 million.
    // The cast below keeps the low 16 bits, as a header checksum does.
    uint32_t once = 0;
    for (uint8_t b : image)
        once += b;
    // Without this check the test could pass with a helper and a ComputeChecksum that both counted
    // the last 512 KB once.
    EXPECT_NE(cart->ComputeChecksum(cart->RomSize()), static_cast<uint16_t>(once))
        << "the last 512 KB must count twice, not once";
}

TEST(CartridgeImage, WrongChecksumIsReported) {
    auto image = WithHeaderAt(256 * Kib, 0x7FC0, Fields("BAD SUM", 0x20));
    FixChecksum(image, 0x7FC0);
    // Flipped after the checksum was stored, and well away from the header. One changed bit of
    // value 1 moves the sum by exactly 1, so it cannot cancel out.
    image[0x100] ^= 0x01;
    const auto cart = LoadImage(image);
    EXPECT_FALSE(cart->IsChecksumOk());
    EXPECT_EQ(cart->Info().checksum_ok, 0);
}

TEST(CartridgeImage, SatellitePackChecksumLeavesOutItsHeader) {
    HeaderFields f = Fields("PACK GAME", 0x20);
    f.title_last = 0x00;
    f.licensee = 0x33;
    f.sram_size_code = 0x20;
    auto image = WithHeaderAt(1 * Mib, 0x7FC0, f);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < image.size(); ++i) {
        // Leaves out the 48 bytes from 0x7FB0 to 0x7FDF, which take in the title and the checksum
        // words. The vectors from 0x7FE0 on are counted. 1 MB is a power of two, so no part is
        // doubled.
        if (i < 0x7FB0 || i >= 0x7FE0)
            sum += image[i];
    }
    const auto cart = LoadImage(image);
    // The header is left out for packs alone; if the image were taken for an ordinary cartridge,
    // the sum below would be the wrong thing to compare.
    ASSERT_EQ(cart->Flags() & flag::BsxLo, flag::BsxLo);
    EXPECT_EQ(cart->ComputeChecksum(cart->RomSize()), static_cast<uint16_t>(sum));
}

struct VectorCase {
    VectorKind kind;
    uint16_t expected;
    const char* why;
};

TEST(CartridgeImage, VectorsComeFromTheirHeaderWords) {
    // Five different values, so that two vectors read from each other's words cannot go unnoticed.
    HeaderFields f = Fields("VECTORS", 0x20);
    f.native_nmi = 0x1111;
    f.native_irq = 0x2222;
    f.emulation_nmi = 0x3333;
    f.emulation_irq = 0x4444;
    f.reset = 0x5555;
    const auto cart = LoadImage(WithHeaderAt(256 * Kib, 0x7FC0, f));
    // The kinds are not numbered in address order: kind 0 is at $FFEE and kind 2 at $FFEA. Sorting
    // the enumerators by address would hand out the wrong vectors.
    const VectorCase cases[] = {
        {VectorKind::NativeIrq, 0x2222, "kind 0 is $FFEE"},
        {VectorKind::EmulationIrq, 0x4444, "kind 1 is $FFFE"},
        {VectorKind::NativeNmi, 0x1111, "kind 2 is $FFEA"},
        {VectorKind::EmulationNmi, 0x3333, "kind 3 is $FFFA"},
        {VectorKind::Reset, 0x5555, "kind 4 is $FFFC"},
    };
    for (const VectorCase& c : cases)
        EXPECT_EQ(cart->Vector(c.kind), c.expected) << c.why;
    EXPECT_EQ(cart->Vectors().reset, 0x5555);
    // SetVector and Vectors must work on the same storage; a vector changed in a separate copy
    // would not reach a reader of the field.
    cart->SetVector(VectorKind::NativeNmi, 0xBEEF);
    EXPECT_EQ(cart->Vectors().native_nmi, 0xBEEF) << "boards rewrite the field the CPU reads";
}

TEST(CartridgeImage, InterleavedImageTakesVectorsFromTheFileHeader) {
    HeaderFields f = Fields("SWAPPED HIROM", 0x21);
    f.reset = 0xC123;
    const auto cart = LoadImage(Interleave(WithHeaderAt(256 * Kib, 0xFFC0, f)));
    EXPECT_EQ(cart->Vectors().reset, 0xC123);
    // The word is stored low byte first: $23 at 0xFFFC and $C1 at 0xFFFD give $C123.
    EXPECT_EQ(cart->Rom()[0xFFFC] | (cart->Rom()[0xFFFD] << 8), 0xC123)
        << "after deinterleaving the vector sits at $00:FFFC in console order";
}

TEST(CartridgeImage, FastRomIsMapModeBit4) {
    // $30 is $20 with bit 4 ($10) added. The layout is LoROM in both images, so the speed bit is
    // the one difference in the map mode.
    EXPECT_TRUE(LoadImage(WithHeaderAt(256 * Kib, 0x7FC0, Fields("FAST", 0x30)))->IsFastRom());
    EXPECT_FALSE(LoadImage(WithHeaderAt(256 * Kib, 0x7FC0, Fields("SLOW", 0x20)))->IsFastRom());
}

struct SramCase {
    uint8_t type;
    // The raw save-RAM byte of the header, which Info() reports even when the chip's own rule
    // replaces it.
    uint8_t sram_code;
    // The byte at $FFBD, which the Super FX cases use in place of the usual size byte.
    uint8_t expansion;
    uint32_t expected_code;
    uint32_t expected_bytes;
    const char* why;
};

TEST(CartridgeImage, SaveRamSizeFollowsTheCodeAndTheChipReplacements) {
    // The size is 1 KB shifted left by the code: code 3 gives 8 KB and code 9 gives 512 KB, the
    // whole buffer. Codes 10 to 16 would ask for more and are clamped. For the Super FX, $0E & 7 =
    // 6 gives 64 KB, even though the usual byte says 3.
    const SramCase cases[] = {
        {0x02, 0x00, 0x00, 0, 0, "code 0: no save RAM"},
        {0x02, 0x03, 0x00, 3, 8 * Kib, "code 3: 8 KB"},
        {0x02, 0x09, 0x00, 9, 512 * Kib, "code 9 fills the buffer exactly"},
        {0x02, 0x0C, 0x00, 12, 512 * Kib, "a declared 4 MB is clamped to the 512 KB buffer"},
        {0x02, 0x10, 0x00, 16, 512 * Kib, "the largest code is clamped too"},
        {0x02, 0x11, 0x00, 17, 0, "a code above 16 means none"},
        {0x02, 0xFF, 0x00, 255, 0, "a garbage code means none"},
        {0x13, 0x00, 0x00, 5, 32 * Kib, "Super FX without a size byte gets code 5"},
        {0x15, 0x00, 0x06, 6, 64 * Kib, "Super FX takes the code from $FFBD"},
        {0x15, 0x03, 0x0E, 6, 64 * Kib, "Super FX uses only the low three bits of $FFBD"},
    };
    for (const SramCase& c : cases) {
        HeaderFields f = Fields("SRAM SIZE", 0x20, c.type);
        f.sram_size_code = c.sram_code;
        f.expansion_ram = c.expansion;
        const auto cart = LoadImage(WithHeaderAt(1 * Mib, 0x7FC0, f));
        EXPECT_EQ(cart->SramSizeCode(), c.expected_code) << c.why;
        EXPECT_EQ(cart->SramSize(), c.expected_bytes) << c.why;
        EXPECT_EQ(cart->Info().sram_size_code, c.sram_code) << "the report keeps the raw byte";
    }
}

TEST(SramSize, NoCodeLeavesTheBuffer) {
    // Covers the full range of a header byte, so garbage codes are checked along with real ones.
    for (uint32_t code = 0; code < 256; ++code) {
        const uint32_t bytes = SramSizeFromCode(code);
        EXPECT_LE(bytes, SramBufferBytes) << code;
        // A power of two shares no bit with the number below it: 0x2000 & 0x1FFF is 0. Such a size
        // lets an address be wrapped with a simple mask.
        EXPECT_TRUE(bytes == 0 || (bytes & (bytes - 1)) == 0) << "power of two: " << code;
    }
}

TEST(CartridgeImage, SaveRamStartsBlankOrFromTheGivenBytes) {
    const auto plain = WithHeaderAt(256 * Kib, 0x7FC0, Fields("PLAIN", 0x20));
    // One object takes all four loads in turn, so each also proves that nothing of the previous
    // save RAM is left over.
    CartridgeImage cart;
    cart.Load(plain.data(), static_cast<int32_t>(plain.size()), nullptr, 0);
    EXPECT_EQ(cart.Sram()[0], 0xFF) << "a cartridge's blank save RAM reads 0xFF";
    EXPECT_EQ(cart.Sram()[SramBufferBytes - 1], 0xFF);

    HeaderFields f = Fields("PACK GAME", 0x20);
    f.title_last = 0x00;
    f.licensee = 0x33;
    f.sram_size_code = 0x20;
    const auto pack = WithHeaderAt(1 * Mib, 0x7FC0, f);
    // The buffer held 0xFF from the load before, so the zero comes from this load.
    cart.Load(pack.data(), static_cast<int32_t>(pack.size()), nullptr, 0);
    EXPECT_EQ(cart.Sram()[0], 0x00) << "a satellite pack's blank save RAM reads 0x00";

    const std::vector<uint8_t> saved(1000, 0x5A);
    // Bytes 0 to 999 come from the save. Byte 1000 was 0x00 after the pack, so reading 0xFF there
    // shows that the buffer is blanked before the save is copied in.
    cart.Load(plain.data(), static_cast<int32_t>(plain.size()), saved.data(), 1000);
    EXPECT_EQ(cart.Sram()[999], 0x5A);
    EXPECT_EQ(cart.Sram()[1000], 0xFF) << "past the given bytes the blank value stays";

    // 4096 bytes more than the buffer holds; copying them all would write past its end.
    const std::vector<uint8_t> oversized(SramBufferBytes + 4096, 0x77);
    cart.Load(plain.data(), static_cast<int32_t>(plain.size()), oversized.data(),
              static_cast<int32_t>(oversized.size()));
    EXPECT_EQ(cart.Sram()[SramBufferBytes - 1], 0x77) << "at most the buffer is copied";
}

TEST(CartridgeImage, RefusesImagesWithoutAnyRom) {
    CartridgeImage cart;
    EXPECT_FALSE(cart.Load(nullptr, 65536, nullptr, 0));
    EXPECT_FALSE(cart.IsLoaded());
    const std::vector<uint8_t> tiny(8191, 0x00);
    EXPECT_FALSE(cart.Load(tiny.data(), static_cast<int32_t>(tiny.size()), nullptr, 0))
        << "less than 8 KB rounds down to no ROM at all";
    EXPECT_FALSE(cart.IsLoaded());
    // Pointers are null and the size is zero while nothing is loaded, so a caller must look at
    // IsLoaded before reading ROM or save RAM.
    EXPECT_EQ(cart.Rom(), nullptr);
    EXPECT_EQ(cart.Sram(), nullptr);
    EXPECT_EQ(cart.SramSize(), 0u);
    // The size is signed and can arrive negative; it must be refused before it is used as an
    // unsigned length.
    EXPECT_FALSE(cart.Load(tiny.data(), -5, nullptr, 0));
    EXPECT_FALSE(cart.IsLoaded());
}

TEST(CartridgeImage, RefusedLoadKeepsThePreviousCartridge) {
    const auto image = WithHeaderAt(256 * Kib, 0x7FC0, Fields("FIRST", 0x20));
    CartridgeImage cart;
    ASSERT_TRUE(cart.Load(image.data(), static_cast<int32_t>(image.size()), nullptr, 0));
    // Mapped pages hold raw pointers into the ROM. Load therefore has to judge the image before it
    // frees or overwrites anything, or a refused file would leave those pages dangling.
    const uint8_t* const rom = cart.Rom();
    const uint8_t* const sram = cart.Sram();
    const uint32_t flags = cart.Flags();
    const std::vector<uint8_t> tiny(100, 0x00);
    EXPECT_FALSE(cart.Load(tiny.data(), 100, nullptr, 0));
    EXPECT_FALSE(cart.Load(nullptr, 100, nullptr, 0));
    EXPECT_TRUE(cart.IsLoaded());
    EXPECT_EQ(cart.Rom(), rom) << "the same buffers: the memory map stays valid";
    EXPECT_EQ(cart.Sram(), sram);
    EXPECT_EQ(cart.Flags(), flags);
    // Compares five bytes only, because the title is padded behind its text.
    EXPECT_EQ(std::memcmp(cart.Title(), "FIRST", 5), 0);
}

// The block outlives an unload and a refused image, but a loaded cartridge starts without the
// previous game's clock: its own "rtc" file arrives after the load.
TEST(CartridgeImage, ClockBlockNeedsTwentyBytesAndIsClearedByALoad) {
    CartridgeImage cart;
    const std::vector<uint8_t> short_block(19, 0x42);
    cart.SetRtcBlock(short_block.data(), 19);
    EXPECT_EQ(cart.RtcBlock()[0], 0x00) << "19 bytes change nothing";
    std::vector<uint8_t> block(20);
    for (uint32_t i = 0; i < 20; ++i)
        block[i] = static_cast<uint8_t>(i + 1);
    cart.SetRtcBlock(block.data(), 20);
    EXPECT_EQ(std::memcmp(cart.RtcBlock(), block.data(), 20), 0);
    const auto image = WithHeaderAt(256 * Kib, 0x7FC0, Fields("CLOCK", 0x20));
    ASSERT_TRUE(cart.Load(image.data(), static_cast<int32_t>(image.size()), nullptr, 0));
    const std::vector<uint8_t> zero(20, 0);
    EXPECT_EQ(std::memcmp(cart.RtcBlock(), zero.data(), 20), 0) << "a load clears the block";
    // Set again because the load above cleared it; the refused image and the unload below need a
    // block that can be lost.
    cart.SetRtcBlock(block.data(), 20);
    const std::vector<uint8_t> tiny(100, 0x00);
    EXPECT_FALSE(cart.Load(tiny.data(), 100, nullptr, 0));
    EXPECT_EQ(std::memcmp(cart.RtcBlock(), block.data(), 20), 0) << "a refused image keeps it";
    cart.Unload();
    EXPECT_EQ(std::memcmp(cart.RtcBlock(), block.data(), 20), 0) << "an unload keeps it";
}

// LoadPack knows the base unit by this title: an image with an equally good header and another
// title is refused.
std::vector<uint8_t> BaseUnitImage(uint32_t size, uint32_t at) {
    return WithHeaderAt(size, at, Fields("Satellaview BS-X", 0x20));
}

TEST(CartridgePack, LoadsTheBaseUnitAndReplacesTheStartOfSaveRam) {
    const auto game = WithHeaderAt(1 * Mib, 0x7FC0, Fields("DERBY STALLION 96", 0x20, 0x02));
    CartridgeImage cart;
    // The cartridge goes in first, since LoadPack writes the pack's data into the save RAM that
    // this load sets up.
    cart.Load(game.data(), static_cast<int32_t>(game.size()), nullptr, 0);
    const auto base = BaseUnitImage(256 * Kib, 0x7FC0);
    // More than the 16 KB that are taken: bytes 0 to 16383 are replaced, and the remaining 3616
    // must not reach the save RAM.
    const std::vector<uint8_t> data(20000, 0x3C);
    ASSERT_TRUE(cart.LoadPack(base.data(), static_cast<int32_t>(base.size()), data.data(),
                              static_cast<int32_t>(data.size())));
    ASSERT_NE(cart.Pack(), nullptr);
    // The image is just 256 KB, so the size reported is that of the buffer, not of the file.
    EXPECT_GE(cart.PackSize(), 1 * Mib) << "the pack buffer holds at least 1 MB";
    EXPECT_EQ(std::memcmp(cart.Pack(), base.data(), base.size()), 0);
    EXPECT_EQ(cart.Sram()[16383], 0x3C);
    EXPECT_EQ(cart.Sram()[16384], 0xFF) << "only the base unit's 16 KB are replaced";

    cart.Load(game.data(), static_cast<int32_t>(game.size()), nullptr, 0);
    EXPECT_NE(cart.Pack(), nullptr) << "a cartridge load keeps the pack";
}

TEST(CartridgePack, ShortDataLeavesSaveRamAlone) {
    const auto game = WithHeaderAt(1 * Mib, 0x7FC0, Fields("DERBY STALLION 96", 0x20, 0x02));
    CartridgeImage cart;
    cart.Load(game.data(), static_cast<int32_t>(game.size()), nullptr, 0);
    const auto base = BaseUnitImage(256 * Kib, 0x7FC0);
    // One byte short of 16 KB. Short data is ignored as a whole, not copied as far as it goes,
    // while the pack itself still loads.
    const std::vector<uint8_t> data(16383, 0x3C);
    ASSERT_TRUE(cart.LoadPack(base.data(), static_cast<int32_t>(base.size()), data.data(),
                              static_cast<int32_t>(data.size())));
    EXPECT_EQ(cart.Sram()[0], 0xFF);
}

TEST(CartridgePack, FindsInterleavedAndCopierHeaderedBaseUnits) {
    CartridgeImage cart;
    // No cartridge is loaded here, so LoadPack must work without one. The title sits at 0x80000 +
    // 0x7FC0, in the first block of the file's second half, and the file's first 32 KB belong at
    // 0x8000.
    const auto at_half = BaseUnitImage(1 * Mib, 16 * 0x8000 + 0x7FC0);
    ASSERT_TRUE(cart.LoadPack(at_half.data(), static_cast<int32_t>(at_half.size()), nullptr, 0));
    EXPECT_EQ(std::memcmp(cart.Pack() + 0x8000, at_half.data(), 0x8000), 0)
        << "a header at the half location means an interleaved image";

    const auto base = BaseUnitImage(256 * Kib, 0x7FC0);
    const auto copier = WithCopierHeader(base);
    ASSERT_TRUE(cart.LoadPack(copier.data(), static_cast<int32_t>(copier.size()), nullptr, 0));
    EXPECT_EQ(std::memcmp(cart.Pack(), base.data(), base.size()), 0);
}

TEST(CartridgePack, RefusesOtherImagesAndHoldsNoPackAfterwards) {
    CartridgeImage cart;
    const auto base = BaseUnitImage(256 * Kib, 0x7FC0);
    // A good pack is loaded first, so that the null pointer below shows the old one being dropped.
    // This is the opposite of Load, which keeps the previous cartridge when it refuses an image.
    ASSERT_TRUE(cart.LoadPack(base.data(), static_cast<int32_t>(base.size()), nullptr, 0));
    const auto game = WithHeaderAt(256 * Kib, 0x7FC0, Fields("NOT THE BASE UNIT", 0x20));
    EXPECT_FALSE(cart.LoadPack(game.data(), static_cast<int32_t>(game.size()), nullptr, 0));
    EXPECT_EQ(cart.Pack(), nullptr) << "a failed pack load leaves no old buffer behind";
    // Has no header at all, whereas the image before it has a good one with the wrong title. The
    // null image and the 600 bytes after it cover input without any usable ROM.
    const auto headerless = PatternImage(256 * Kib, 3);
    EXPECT_FALSE(
        cart.LoadPack(headerless.data(), static_cast<int32_t>(headerless.size()), nullptr, 0));
    EXPECT_FALSE(cart.LoadPack(nullptr, 100, nullptr, 0));
    const std::vector<uint8_t> tiny(600, 0x00);
    EXPECT_FALSE(cart.LoadPack(tiny.data(), 600, nullptr, 0));
}

struct NtscCase {
    uint8_t region;
    bool satellite;
    bool ntsc;
    const char* why;
};

TEST(CartridgeImage, NtscByRegionOrSatellite) {
    const NtscCase cases[] = {
        {0x00, false, true, "Japan"},
        {0x01, false, true, "USA"},
        {0x02, false, false, "Europe is PAL"},
        {0x0D, false, false, "Korea is PAL"},
        {0x02, true, true, "satellite packs are always NTSC"},
    };
    for (const NtscCase& c : cases) {
        HeaderFields f = Fields("REGION", 0x20);
        f.region = c.region;
        // Gives the header the three marks of a pack. Region $02 appears twice in the table, so
        // the pair shows that being a pack overrides the region.
        if (c.satellite) {
            f.title_last = 0x00;
            f.licensee = 0x33;
            f.sram_size_code = 0x20;
        }
        // 1 MB is used for every row because a pack header on a larger image would be read as an
        // ordinary cartridge, and the satellite row would then come out as PAL.
        const auto cart = LoadImage(WithHeaderAt(1 * Mib, 0x7FC0, f));
        EXPECT_EQ(cart->IsNtsc(), c.ntsc) << c.why;
        EXPECT_EQ(cart->Info().ntsc, c.ntsc ? 1 : 0) << c.why;
    }
}

} // namespace
} // namespace vorlan::core
