// The load road, the recent list, the battery files and the engine texts, over a real machine
// and the native file system.
#include "core/cartridge/cartridge_image.h"
#include "core/machine/machine.h"
#include "core/machine/memory_access.h"
#include "engine/engine_interfaces.h"
#include "engine/files/game_file_manager.h"
#include "engine/settings/settings_block.h"
#include "tests/engine/files/game_file_rig.h"
#include "tests/support/native_game_file_system.h"
#include "tests/support/quiet_host.h"
#include "tests/support/synthetic_image.h"
#include "tests/support/synthetic_rom.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::engine {
namespace {

using namespace game_file_test;

// The texts of the report that come from tables rather than from header numbers.
struct ReportTexts {
    const char* country;
    const char* maker;
    const char* memory_map;
    // The cases that leave this out describe images in normal order, which the report calls
    // "Normal".
    bool interleaved = false;
};

// The load report of an image in console order, built from its header bytes by our own reading:
// the header declares 2^code KB of ROM (128 KB a megabit) and 2^code KB of save RAM (none for
// code 0), and the checksum is good when it matches the image's own byte sum.
std::u16string ExpectedReport(const std::vector<std::uint8_t>& image, std::uint32_t header,
                              const ReportTexts& texts) {
    // The width in digits pads with zeros, so 3 in two digits gives "03". The widest value printed
    // is a 16-bit checksum, four digits and a terminator, which the 8 bytes hold.
    auto hex = [](unsigned value, int digits, bool upper) {
        char text[8];
        std::snprintf(text, sizeof text, upper ? "%0*X" : "%0*x", digits, value);
        return std::string(text);
    };
    // The title field is 21 bytes wide and is taken whole, so the spaces that pad a short title
    // belong to the expected text.
    const std::string title(image.begin() + header, image.begin() + header + 21);
    // Code 8 gives 256 KB, reported as 256 / 128 = 2 Mbit. Below code 7 the whole-number division
    // gives 0 Mbit, and the KB figure is the one that tells the size.
    const unsigned rom_kilobytes = 1u << image[header + 0x17];
    const unsigned sram_code = image[header + 0x18];
    // Code 0 needs its own case, because the shift alone would turn it into 1 KB. Code 3 gives 8
    // KB and code 5 gives 32 KB.
    const unsigned sram_kilobytes = sram_code == 0 ? 0 : 1u << sram_code;
    const unsigned checksum = tests::Get16(image, header + 0x1E);
    const std::string report =
        "-- Load ROM Image\nName \t:  \"" + title + "\"\nCountry \t:  " + texts.country +
        "\nLicence \t:  " + texts.maker + "\nROM Size \t:  " + std::to_string(rom_kilobytes / 128) +
        " Mbit (" + std::to_string(rom_kilobytes) +
        " KB)\nSRAM Size \t:  " + std::to_string(sram_kilobytes) + " KB\nMode/Type \t:  $" +
        hex(image[header + 0x15], 2, false) + "/$" + hex(image[header + 0x16], 2, false) +
        "\nMemory Map \t:  " + texts.memory_map + "\nCheck Sum \t:  $" + hex(checksum, 4, true) +
        (checksum == tests::MirroredByteSum(image) ? " (OK)" : " (BAD)") +
        "\nImage Format \t:  " + (texts.interleaved ? "Interleaved" : "Normal") + "\n\n";
    // Widening byte by byte is enough because the titles and table texts used here are plain
    // ASCII.
    return std::u16string(report.begin(), report.end());
}

// Adding a path moves it to the front. A path already listed leaves its old place, and just the
// entries before it shift down; a new path shifts as many entries as the history setting allows,
// and the last of those drops out.
TEST(GameFileManager, MovesTheRecentList) {
    struct Case {
        const char* name;
        // The setting bounds how far entries shift. With 10, r9 drops out while r10 and r11 keep
        // their places; with 0 or -3 nothing shifts and the new path simply replaces entry 0.
        std::int32_t history;
        const char16_t* path;
        std::vector<std::u16string> expected; // entries 0-11
        // Entry 29 shows whether a shift ran through to that place. It starts as r29 with nothing
        // put into entries 12 to 28, so a full shift moves an empty text into it, and a shorter
        // one leaves r29 standing.
        const char16_t* entry29;
    };
    const std::vector<std::u16string> base = {u"r0", u"r1", u"r2", u"r3", u"r4",  u"r5",
                                              u"r6", u"r7", u"r8", u"r9", u"r10", u"r11"};
    const Case cases[] = {
        {"known at place 5",
         30,
         u"r5",
         {u"r5", u"r0", u"r1", u"r2", u"r3", u"r4", u"r6", u"r7", u"r8", u"r9", u"r10", u"r11"},
         u"r29"},
        {"new with 10 entries",
         10,
         u"new",
         {u"new", u"r0", u"r1", u"r2", u"r3", u"r4", u"r5", u"r6", u"r7", u"r8", u"r10", u"r11"},
         u"r29"},
        {"new with 99 entries",
         99,
         u"new",
         {u"new", u"r0", u"r1", u"r2", u"r3", u"r4", u"r5", u"r6", u"r7", u"r8", u"r9", u"r10"},
         u""},
        {"other letter case is new",
         30,
         u"R5",
         {u"R5", u"r0", u"r1", u"r2", u"r3", u"r4", u"r5", u"r6", u"r7", u"r8", u"r9", u"r10"},
         u""},
        {"no history",
         0,
         u"new",
         {u"new", u"r1", u"r2", u"r3", u"r4", u"r5", u"r6", u"r7", u"r8", u"r9", u"r10", u"r11"},
         u"r29"},
        {"negative history",
         -3,
         u"new",
         {u"new", u"r1", u"r2", u"r3", u"r4", u"r5", u"r6", u"r7", u"r8", u"r9", u"r10", u"r11"},
         u"r29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits the list in place, so each needs a fresh rig that carries no entries
        // over from the case before.
        Rig rig;
        for (std::size_t i = 0; i < base.size(); ++i)
            CopySettingsText(rig.settings->load_rom[i], base[i]);
        CopySettingsText(rig.settings->load_rom[29], u"r29");
        rig.settings->load_history_num = c.history;
        // The list is driven directly, without a load, so the paths need not name files that
        // exist.
        rig.manager->AddRecentRom(c.path);
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(rig.Recent(static_cast<int>(i)), c.expected[i]) << "entry " << i;
        EXPECT_EQ(rig.Recent(29), c.entry29);
    }
}

// The same image is loaded twice, once bare and once behind 512 extra bytes, and both loads must
// leave the machine in the same state. The bytes read after a short run are collected per load and
// compared at the end.
TEST(GameFileManager, LoadsPlainAndHeaderedImagesAlikeAndReportsThem) {
    const std::vector<std::uint8_t> rom = tests::MakeRom({.size = 0x20000, .sram_code = 3});
    // The file grows from 0x20000 to 0x20200 bytes. The loader has to drop the first 512, or
    // everything in the image, its header included, would sit 0x200 too far on.
    std::vector<std::uint8_t> headered(512, 0);
    headered.insert(headered.end(), rom.begin(), rom.end());
    std::vector<std::vector<std::uint8_t>> memories;
    for (const std::vector<std::uint8_t>* image :
         std::initializer_list<const std::vector<std::uint8_t>*>{&rom, &headered}) {
        Rig rig;
        rig.Put(u"C:\\roms\\game.sfc", *image);
        ASSERT_TRUE(rig.manager->LoadRom(u"C:\\roms\\game.sfc"));
        // Running 60 frames lets the program in the image act on memory, so the comparison covers
        // what the machine did with the image as well as how it was placed.
        for (int frame = 0; frame < 60; ++frame)
            rig.machine.RunFrame();
        std::vector<std::uint8_t> memory;
        // The first 8 KB of work RAM, which the running program can change.
        for (std::uint32_t address = 0x7E0000; address < 0x7E2000; ++address)
            memory.push_back(rig.machine.Memory()->ReadByte(address));
        // The upper 32 KB of bank 0, where a LoROM image shows its first 32 KB. An image placed
        // 512 bytes off would differ here.
        for (std::uint32_t address = 0x008000; address < 0x010000; ++address)
            memory.push_back(rig.machine.Memory()->ReadByte(address));
        memories.push_back(memory);
        EXPECT_EQ(rig.Recent(0), u"C:\\roms\\game.sfc");
        EXPECT_EQ(std::u16string(rig.settings->last_dir), u"C:\\roms\\");
        // The name keeps its padding: 11 characters of title and 10 spaces make the 21 of the
        // header field.
        EXPECT_EQ(rig.manager->RomName(), u"VORLAN TEST          ");
        ASSERT_FALSE(rig.sink.logs.empty());
        // The expected text is built from the bare image in both rounds, so the extra 512 bytes
        // must not show in the size, the header fields or the checksum verdict. The report has to
        // be the last thing the load logs.
        EXPECT_EQ(
            rig.sink.logs.back(),
            ExpectedReport(rom, 0x7FC0, {"$01 : USA (NTSC)", "$33 : NINTENDO & OTHERS", "LoRom"}));
    }
    EXPECT_EQ(memories[0], memories[1]);
}

// Header fields the report shows through its tables, against texts written out by hand.
TEST(GameFileManager, ReportsTheHeaderFieldsOfAnyImage) {
    struct Case {
        const char* why;
        bool hirom;
        tests::HeaderFields fields;
        bool bad_checksum;
        ReportTexts texts;
    };
    // Builds the header fields in the order in which the cases below list them.
    auto fields = [](const char* title, std::uint8_t map_mode, std::uint8_t type,
                     std::uint8_t size_code, std::uint8_t sram_code, std::uint8_t region,
                     std::uint8_t licensee, const char maker[2]) {
        tests::HeaderFields f;
        f.title = title;
        f.map_mode = map_mode;
        f.cartridge_type = type;
        f.rom_size_code = size_code;
        f.sram_size_code = sram_code;
        f.region = region;
        f.licensee = licensee;
        // The maker code is two characters without a terminator, so they are copied one by one
        // from the literal.
        f.maker_code[0] = maker[0];
        f.maker_code[1] = maker[1];
        return f;
    };
    // The size codes 8 and 9 stand for 256 KB and 512 KB. The maker code appears in the expected
    // text just where the licensee is $33, and a region the table does not hold gives "unknown"
    // without its number.
    const Case cases[] = {
        {"a plain LoROM image from Japan",
         false,
         fields("LOW GAME", 0x20, 0x00, 8, 0, 0x00, 0x01, "00"),
         false,
         {"$00 : JAPAN (NTSC)", "$01 : NINTENDO", "LoRom"}},
        {"a HiROM image with save RAM, a PAL region and a bad sum",
         true,
         fields("HIGH GAME WITH RAM", 0x21, 0x02, 9, 3, 0x02, 0xB4, "00"),
         true,
         {"$02 : ASIA, EUROPE and OCEANIA (PAL)", "$B4 : ENIX", "HiRom"}},
        {"the extended maker code behind licensee $33",
         false,
         fields("MAKER CODE", 0x20, 0x02, 8, 5, 0x01, 0x33, "18"),
         false,
         {"$01 : USA (NTSC)", "$33 : NINTENDO & OTHERS / $18 : HUDSON", "LoRom"}},
        {"a region past the table and a full 21-character title",
         false,
         fields("TWENTY ONE CHARACTERS", 0x30, 0x00, 9, 1, 0x0E, 0xC3, "00"),
         false,
         {"unknown", "$C3 : SQUARE", "LoRom"}},
        {"a DSP-1 board named behind the layout",
         false,
         fields("WITH A DSP", 0x20, 0x03, 9, 0, 0x01, 0x01, "00"),
         false,
         {"$01 : USA (NTSC)", "$01 : NINTENDO", "LoRom/DSP1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The header lies at the end of the first 32 KB in a LoROM image and at the end of the
        // first 64 KB in a HiROM image.
        const std::uint32_t header = c.hirom ? 0xFFC0 : 0x7FC0;
        // The image is as large as its header declares: 1024 << 8 is 262144 bytes, or 256 KB.
        std::vector<std::uint8_t> image = tests::PatternImage(1024u << c.fields.rom_size_code, 7);
        // The header goes in before the checksum is worked out, because its bytes count in the sum
        // of the image.
        tests::WriteHeader(image, header, c.fields);
        tests::FixChecksum(image, header);
        // The stored sum is raised by one and its complement is written to match. A value and its
        // complement add up to 0x1FE over their four bytes whatever the value is, so the image's
        // own byte sum does not follow the change, and comparing the two must give (BAD).
        if (c.bad_checksum) {
            const std::uint16_t wrong =
                static_cast<std::uint16_t>(tests::Get16(image, header + 0x1E) + 1);
            tests::Put16(image, header + 0x1E, wrong);
            tests::Put16(image, header + 0x1C, static_cast<std::uint16_t>(~wrong));
        }
        Rig rig;
        rig.Put(u"C:\\roms\\game.sfc", image);
        ASSERT_TRUE(rig.manager->LoadRom(u"C:\\roms\\game.sfc"));
        ASSERT_FALSE(rig.sink.logs.empty());
        const std::u16string& report = rig.sink.logs.back();
        // The narrowed copy makes a mismatch readable in the test's output.
        EXPECT_EQ(report, ExpectedReport(image, header, c.texts))
            << std::string(report.begin(), report.end());
    }
}

// An image under 1 Mbit: the header's code 5 declares 32 KB, which a shift by code - 7 turns
// into 2^30 Mbit and 0 KB.
TEST(GameFileManager, ReportsTheSizeAnImageUnderOneMegabitDeclares) {
    Rig rig;
    rig.Put(u"C:\\roms\\small.sfc", tests::MakeRom({.size = 0x8000}));
    ASSERT_TRUE(rig.manager->LoadRom(u"C:\\roms\\small.sfc"));
    ASSERT_FALSE(rig.sink.logs.empty());
    // The header declares 2^5 = 32 KB, and 32 / 128 is 0 in whole numbers. Just this line is
    // looked for, since the rest of the report is covered by the tests above.
    EXPECT_NE(rig.sink.logs.back().find(u"ROM Size \t:  0 Mbit (32 KB)\n"), std::u16string::npos)
        << std::string(rig.sink.logs.back().begin(), rig.sink.logs.back().end());
}

// A load that gets no image must leave the running game as it was: the cartridge and its unsaved
// RAM, the save file, the recent list and the last folder. Each of these is given a value
// beforehand that a half-done load would disturb.
TEST(GameFileManager, FailuresBeforeTheLoadChangeNothing) {
    struct Case {
        const char* name;
        const char16_t* path;
        // What the archive side of the rig is told to answer. The missing file leaves it at its
        // default, so that load fails with no log line, no message box and the default error code.
        LoadError archive_error;
        std::vector<std::u16string> logs;
        std::vector<std::u16string> messages;
    };
    const Case cases[] = {
        {"missing file", u"C:\\roms\\missing.sfc", {}, {}, {}},
        {"archiver missing",
         u"C:\\roms\\game.lzh",
         {LoadError::ArchiverMissing, u"UnLha32.dll"},
         {u"-- Load error\n\"UnLha32.dll\" is not found.\nCould not extract this archive.\n\n"},
         {u"'UnLha32.dll' missing"}},
        {"no image",
         u"C:\\roms\\game.zip",
         {LoadError::NoImage, u""},
         {u"-- Load error\nArchive does not contain valid image.\n\n"},
         {u"no image"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Put(u"C:\\roms\\first.sfc", tests::MakeRom({.sram_code = 1}));
        // Save RAM code 1 declares 2 KB, so this file is exactly as long as the cartridge's RAM.
        rig.Put(u"C:\\vorlan\\save\\first.srm", std::vector<std::uint8_t>(2048, 0x5A));
        ASSERT_TRUE(rig.manager->LoadRom(u"C:\\roms\\first.sfc"));
        // The RAM now differs from the file (0x11 against 0x5A), so a save made on the way to the
        // failure would show in the file.
        rig.machine.Cartridge()->Sram()[0] = 0x11; // changed, but not yet saved
        const std::string srm = rig.files.FileText(u"C:\\vorlan\\save\\first.srm");
        // The first load has logged its own report, which must not count among the lines of the
        // failing load.
        rig.sink.logs.clear();
        rig.archives.result = c.archive_error;
        // The first load set this to C:\roms\, the folder the failing paths are in too. Another
        // value is needed to show that the failing load did not write it.
        CopySettingsText(rig.settings->last_dir, u"C:\\before\\");

        EXPECT_FALSE(rig.manager->LoadRom(c.path));
        EXPECT_EQ(rig.sink.logs, c.logs);
        EXPECT_EQ(rig.sink.messages, c.messages);
        EXPECT_EQ(rig.Recent(0), u"C:\\roms\\first.sfc");
        EXPECT_EQ(rig.Recent(1), u"");
        EXPECT_EQ(std::u16string(rig.settings->last_dir), u"C:\\before\\");
        EXPECT_EQ(rig.files.FileText(u"C:\\vorlan\\save\\first.srm"), srm);
        // The byte is still in the machine, so the first cartridge was neither removed nor loaded
        // again from its file.
        EXPECT_EQ(rig.machine.Cartridge()->Sram()[0], 0x11);
        EXPECT_EQ(rig.manager->LastError().code, c.archive_error.code);
    }
}

// The previous game is saved before the machine sees the new image; once the image is refused
// the program holds no ROM: the old cartridge leaves the machine, so that no later save writes
// it again, and the recent list (which names every battery file) stays as it was.
TEST(GameFileManager, ARefusedImageLeavesNoRomAfterThePreviousGameIsSaved) {
    Rig rig;
    rig.Put(u"C:\\roms\\first.sfc", tests::MakeRom({.sram_code = 1}));
    ASSERT_TRUE(rig.manager->LoadRom(u"C:\\roms\\first.sfc"));
    // This byte exists only in the machine's RAM, so finding it in first.srm later proves that the
    // save ran before the new image was refused.
    rig.machine.Cartridge()->Sram()[0] = 0x42;
    rig.Put(u"C:\\roms\\tiny.sfc", std::vector<std::uint8_t>(4096, 0xEA));
    // A save under the refused image's name would replace these 0x99 bytes. The last checks of the
    // test look for that.
    rig.Put(u"C:\\vorlan\\save\\tiny.srm", std::vector<std::uint8_t>(2048, 0x99));
    rig.sink.logs.clear();
    EXPECT_FALSE(rig.manager->LoadRom(u"C:\\roms\\tiny.sfc"));
    EXPECT_EQ(rig.sink.logs, std::vector<std::u16string>{u"-- Load error\nInvalid image.\n\n"});
    EXPECT_EQ(rig.files.FileText(u"C:\\vorlan\\save\\first.srm").substr(0, 1), "\x42");
    EXPECT_FALSE(rig.machine.IsCartridgeLoaded());
    EXPECT_EQ(rig.manager->RomName(), u"");
    EXPECT_EQ(rig.Recent(0), u"C:\\roms\\first.sfc");
    EXPECT_EQ(rig.Recent(1), u"");
    EXPECT_EQ(std::u16string(rig.settings->last_dir), u"C:\\roms\\");

    rig.sink.logs.clear();
    EXPECT_FALSE(rig.manager->SaveBatteryFiles()) << "nothing is loaded";
    // Releasing the manager saves the battery files as well. With no cartridge left, it must write
    // nothing and log nothing.
    rig.manager.reset();
    EXPECT_TRUE(rig.sink.logs.empty());
    EXPECT_EQ(rig.files.FileText(u"C:\\vorlan\\save\\tiny.srm"), std::string(2048, '\x99'));
    EXPECT_EQ(rig.files.FileText(u"C:\\vorlan\\save\\first.srm").substr(0, 1), "\x42");
}

TEST(GameFileManager, RefusesAFileAboveTheRomLimitWithALogLine) {
    Rig rig;
    rig.files.PutFile(u"C:\\roms\\huge.bin", "x");
    // Growing the one-byte file gives it a length one byte past the limit without the test having
    // to build and write that much data.
    std::filesystem::resize_file(rig.files.Native(u"C:\\roms\\huge.bin"), RomFileLimitBytes + 1);
    EXPECT_FALSE(rig.manager->LoadRom(u"C:\\roms\\huge.bin"));
    EXPECT_EQ(rig.sink.logs,
              std::vector<std::u16string>{u"-- Load error\n\"C:\\roms\\huge.bin\" is larger than "
                                          u"any ROM image (32 MB).\n\n"});
    // A refused file does not enter the recent list, which is still empty here.
    EXPECT_EQ(rig.Recent(0), u"");
}

TEST(GameFileManager, RoundTripsTheSaveRam) {
    Rig rig;
    rig.Put(u"C:\\roms\\game.sfc", tests::MakeRom({.sram_code = 3}));
    ASSERT_TRUE(rig.manager->LoadRom(u"C:\\roms\\game.sfc"));
    // Multiplying by 13, an odd number, gives 256 different values before the pattern repeats, so
    // bytes that are shifted by less than 256 places or left unset are found.
    for (std::uint32_t i = 0; i < 8192; ++i)
        rig.machine.Cartridge()->Sram()[i] = static_cast<std::uint8_t>(i * 13 + 1);
    rig.manager.reset(); // the release writes the battery files
    EXPECT_EQ(rig.files.FileText(u"C:\\vorlan\\save\\game.srm").size(), 8192u);
    // The cartridge is taken out so that the bytes checked below can come from the file alone.
    // This has to follow the manager's release, which still needs the cartridge's RAM to write the
    // file.
    rig.machine.EjectCartridge();
    rig.Open();
    ASSERT_TRUE(rig.manager->LoadRom(u"C:\\roms\\game.sfc"));
    for (std::uint32_t i = 0; i < 8192; ++i)
        ASSERT_EQ(rig.machine.Cartridge()->Sram()[i], static_cast<std::uint8_t>(i * 13 + 1)) << i;
}

TEST(GameFileManager, WritesTheSaveRamSizeTheHeaderDeclares) {
    struct Case {
        std::uint8_t code;
        bool file;
        std::size_t size;
    };
    // Code 0 declares no save RAM: the save succeeds and makes no file. Code 10 would be 2^10 KB,
    // or 1 MB, but the file stops at 512 KB, which is 524288 bytes.
    for (const Case& c : {Case{0, false, 0}, Case{10, true, 524288}}) {
        SCOPED_TRACE(static_cast<int>(c.code));
        Rig rig;
        rig.Put(u"C:\\roms\\game.sfc", tests::MakeRom({.sram_code = c.code}));
        ASSERT_TRUE(rig.manager->LoadRom(u"C:\\roms\\game.sfc"));
        EXPECT_TRUE(rig.manager->SaveBatteryFiles());
        EXPECT_EQ(rig.files.FileExists(u"C:\\vorlan\\save\\game.srm"), c.file);
        EXPECT_EQ(rig.files.FileText(u"C:\\vorlan\\save\\game.srm").size(), c.size);
    }
    Rig empty;
    EXPECT_FALSE(empty.manager->SaveBatteryFiles()); // nothing loaded
}

// An S-RTC cartridge: map mode $35 and the clock game's title, header at 0xFFC0.
std::vector<std::uint8_t> ClockRom(std::uint8_t sram_code = 0) {
    // The image is 64 KB long, so the header at 0xFFC0 lies inside it.
    std::vector<std::uint8_t> rom =
        tests::MakeRom({.size = 0x10000, .hirom = true, .sram_code = sram_code});
    const char title[] = "DAIKAIJYUMONOGATARI2 ";
    // Copies the 21 characters of the title field, with the space at the end and without the
    // terminator.
    for (int i = 0; i < 21; ++i)
        rom[0xFFC0 + i] = static_cast<std::uint8_t>(title[i]);
    // The map mode is byte 0x15 of the header: 0xFFC0 + 0x15 = 0xFFD5.
    rom[0xFFD5] = 0x35;
    return rom;
}

TEST(GameFileManager, TakesAClockFileOnlyWhenItIsWhole) {
    Rig plain; // the resets of a load without a clock file
    plain.Put(u"C:\\roms\\clock.sfc", ClockRom());
    ASSERT_TRUE(plain.manager->LoadRom(u"C:\\roms\\clock.sfc"));
    // One byte short, exactly whole, and longer than the 20 bytes of a clock block.
    for (std::size_t size : {19u, 20u, 64u}) {
        SCOPED_TRACE(size);
        Rig rig;
        rig.Put(u"C:\\roms\\clock.sfc", ClockRom());
        std::vector<std::uint8_t> block(size);
        // Byte i holds i + 1, so the last byte of the block, number 19, holds 20. Finding 20 there
        // shows that the block was taken to its end.
        for (std::size_t i = 0; i < size; ++i)
            block[i] = static_cast<std::uint8_t>(i + 1);
        rig.Put(u"C:\\vorlan\\save\\clock.rtc", block);
        ASSERT_TRUE(rig.manager->LoadRom(u"C:\\roms\\clock.sfc"));
        // Without this flag the cartridge would have no clock, and the checks below would say
        // nothing about the file.
        ASSERT_TRUE(rig.machine.Cartridge()->Flags() & 0x20);
        const bool taken = size >= 20;
        // Taking a clock file costs one more hard reset than the plain load counted above. A file
        // that is too short must not cause one.
        EXPECT_EQ(rig.machine.hard_resets - plain.machine.hard_resets, taken ? 1 : 0);
        EXPECT_EQ(rig.machine.Cartridge()->RtcBlock()[19], taken ? 20 : 0);
        ASSERT_TRUE(rig.manager->SaveBatteryFiles());
        // The save writes the 20-byte block whatever the length of the file found at the load, so
        // the 19-byte and the 64-byte file both end up whole.
        EXPECT_EQ(rig.files.FileText(u"C:\\vorlan\\save\\clock.rtc").size(), 20u);
    }
}

// However the writing fails, the old file must survive byte for byte, no half-written file may
// stay behind, and the user must hear of it. Keeping the old file until the new one is complete is
// what makes this possible.
TEST(GameFileManager, AFailedSaveKeepsTheOldFileAndIsReported) {
    struct Case {
        const char* name;
        tests::FileFaults faults;
    };
    // The save is 2048 bytes long, so the short writes stop at its first byte, inside it and at
    // its last byte, and the full volume has room for less than half of it.
    const Case cases[] = {
        {"short write at 0", {.short_write_at = 0}},
        {"short write at 100", {.short_write_at = 100}},
        {"short write at 2047", {.short_write_at = 2047}},
        {"full volume", {.volume_free_bytes = 1000}},
        {"failed flush", {.fail_flush = true}},
        {"failed close", {.fail_close = true}},
        {"failed rename", {.fail_rename = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Put(u"C:\\roms\\game.sfc", tests::MakeRom({.sram_code = 1}));
        const std::vector<std::uint8_t> old(2048, 0x77);
        rig.Put(u"C:\\vorlan\\save\\game.srm", old);
        ASSERT_TRUE(rig.manager->LoadRom(u"C:\\roms\\game.sfc"));
        rig.machine.Cartridge()->Sram()[1] = 0x01;
        // The faults start after the load, so that setting up the game is not disturbed by them.
        rig.files.faults = c.faults;
        rig.sink.logs.clear();
        EXPECT_FALSE(rig.manager->SaveBatteryFiles());
        EXPECT_EQ(rig.files.FileText(u"C:\\vorlan\\save\\game.srm"), Bytes(old));
        EXPECT_EQ(rig.files.FolderNames(u"C:\\vorlan\\save").size(), 2u); // .keep and game.srm
        EXPECT_EQ(rig.sink.logs,
                  std::vector<std::u16string>{u"Could not open C:\\vorlan\\save\\game.srm\n"});
        EXPECT_EQ(rig.sink.messages,
                  std::vector<std::u16string>{u"open failed\nC:\\vorlan\\save\\game.srm"});
        // The next load stops rather than lose the running game's save.
        rig.Put(u"C:\\roms\\next.sfc", tests::MakeRom({}));
        EXPECT_FALSE(rig.manager->LoadRom(u"C:\\roms\\next.sfc"));
        EXPECT_EQ(rig.Recent(0), u"C:\\roms\\game.sfc");
        EXPECT_EQ(rig.machine.Cartridge()->Sram()[1], 0x01);
        // The rig's manager saves once more when it is released. Clearing the faults lets that
        // save go through normally.
        rig.files.faults = {};
    }
}

// Every battery file that could not be written is logged and named in one box, and the next
// load stops for any of them: the clock file is a save of the game as much as its save RAM.
TEST(GameFileManager, OneBoxNamesEveryBatteryFileNotWritten) {
    struct Case {
        const char* why;
        // A part of the path is enough to match: "clock." fits both clock.rtc and clock.srm, so
        // one fault stops both files.
        std::u16string failing;
        std::vector<std::u16string> unwritten;
    };
    const std::u16string srm = u"C:\\vorlan\\save\\clock.srm";
    const std::u16string rtc = u"C:\\vorlan\\save\\clock.rtc";
    // The order within a list counts: the clock file is reported before the save RAM, in the log
    // and in the box.
    const Case cases[] = {
        {"the clock file", u"clock.rtc", {rtc}},
        {"the save RAM", u"clock.srm", {srm}},
        {"both", u"clock.", {rtc, srm}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Rig rig;
        // Save RAM code 1 gives the clock cartridge 2 KB of RAM as well, so that it has two
        // battery files.
        rig.Put(u"C:\\roms\\clock.sfc", ClockRom(1));
        ASSERT_TRUE(rig.manager->LoadRom(u"C:\\roms\\clock.sfc"));
        rig.files.faults.fail_writes_containing = c.failing;
        rig.sink.logs.clear();
        EXPECT_FALSE(rig.manager->SaveBatteryFiles());
        std::vector<std::u16string> logs;
        // The log gets one line for each file, while the box stays a single message with one more
        // line for each path.
        std::u16string box = u"open failed";
        for (const std::u16string& path : c.unwritten) {
            logs.push_back(u"Could not open " + path + u"\n");
            box += u"\n" + path;
        }
        EXPECT_EQ(rig.sink.logs, logs);
        EXPECT_EQ(rig.sink.messages, std::vector<std::u16string>{box});
        rig.Put(u"C:\\roms\\next.sfc", tests::MakeRom({}));
        EXPECT_FALSE(rig.manager->LoadRom(u"C:\\roms\\next.sfc"));
        EXPECT_EQ(rig.Recent(0), u"C:\\roms\\clock.sfc");
        rig.files.faults = {};
    }
}

TEST(GameFileManager, KeepsEveryBatteryFileInTheSaveFolder) {
    Rig rig;
    // This file is there to make the folder exist, so that the ".." steps in the path below have
    // something to climb out of.
    rig.Put(u"C:\\roms\\sub\\.keep", {});
    rig.Put(u"C:\\x.sfc", tests::MakeRom({.sram_code = 1}));
    // A path written with '/' and "..": the name is its last component alone.
    ASSERT_TRUE(rig.manager->LoadRom(u"C:\\roms\\sub/../../x.sfc"));
    ASSERT_TRUE(rig.manager->SaveBatteryFiles());
    EXPECT_EQ(rig.files.FileText(u"C:\\vorlan\\save\\x.srm").size(), 2048u);
    EXPECT_EQ(rig.files.FolderNames(u"C:\\vorlan\\save").size(), 2u);

    // A manager that finds a recent entry without a name writes nothing and says why.
    rig.manager.reset();
    // The last component here is "..", which names no file. The old manager is released first,
    // because its own last save takes its name from entry 0 too.
    CopySettingsText(rig.settings->load_rom[0], u"C:\\roms/..");
    // The machine still holds the cartridge, so the new manager has RAM to save and lacks just the
    // name for it.
    rig.Open();
    rig.sink.logs.clear();
    EXPECT_FALSE(rig.manager->SaveBatteryFiles());
    EXPECT_EQ(rig.sink.logs,
              std::vector<std::u16string>{u"No save file can be named after "
                                          u"\"C:\\roms/..\"; nothing was written.\n"});
    // The count is unchanged: .keep and x.srm from the save above.
    EXPECT_EQ(rig.files.FolderNames(u"C:\\vorlan\\save").size(), 2u);
    EXPECT_EQ(rig.files.FolderNames(u"C:\\roms\\sub").size(), 1u);
}

// An engine text is not handed to a printf function. In texts 8 and 9 the first %s becomes the
// name and %% becomes %, while any other % sequence stays as written; texts 10 and 11 come back
// untouched.
TEST(GameFileManager, FormatsEngineTextsLiterally) {
    struct Case {
        std::int32_t index;
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {9, u"%s%s%n", u"NAME%s%n"},
        {9, u"%d", u"%d"},
        {9, u"%", u"%"},
        {9, u"no place", u"no place"},
        {9, u"100%% '%s'", u"100% 'NAME'"},
        {8, u"at %s.", u"at NAME."},
        {10, u"%s and %x", u"%s and %x"},
        {11, u"%s", u"%s"},
        {9, u"", u""},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.sink.texts[c.index] = c.text;
        EXPECT_EQ(rig.manager->FormatEngineText(c.index, u"NAME"), c.expected);
    }
    Rig rig;
    // The result stops at 255 characters, so these 400 already fill it and the name is cut off
    // with the rest.
    rig.sink.texts[8] = std::u16string(400, u'x') + u"%s";
    EXPECT_EQ(rig.manager->FormatEngineText(8, u"NAME").size(), 255u);
    // With no sink there is nowhere to fetch a text from, and the result is empty.
    GameFileManager no_sink(rig.machine, *rig.settings, nullptr, rig.files, nullptr);
    EXPECT_EQ(no_sink.FormatEngineText(9, u"NAME"), u"");
}

} // namespace
} // namespace vorlan::engine

namespace vorlan::engine {
namespace {

using namespace game_file_test;

// A LoROM image shows bank 0's $FFD4 at file offset 0x7FD4, which is why the offsets below are
// 0x8000 lower than the addresses.
std::vector<std::uint8_t> PackRom() {
    std::vector<std::uint8_t> game = tests::MakeRom({});
    game[0x7FD4] = 0x00; // a pack image: header byte $FFD4 0, licensee $33
    game[0x7FD8] = 0x20; // LoROM pack
    return game;
}

// An ordinary 64 KB image whose title begins with the base unit's name. The 16 characters fill the
// start of the 21-byte field, and the rest keeps what MakeRom wrote.
std::vector<std::uint8_t> BaseUnitRom() {
    std::vector<std::uint8_t> base = tests::MakeRom({.size = 0x10000});
    const char title[] = "Satellaview BS-X";
    for (int i = 0; i < 16; ++i)
        base[0x7FC0 + i] = static_cast<std::uint8_t>(title[i]);
    return base;
}

// A memory-pack game (32 KB of save RAM) played with the base unit: each of the two files keeps
// from its old contents the half that belongs to the other.
TEST(GameFileManager, MergesTheBaseUnitsHalfOfTheSaveRam) {
    // The first 16 KB of the save RAM belong to the base unit and the last 16 KB to the game. The
    // old files are filled with 0x11 and 0x22 and the RAM with 0x33, so each byte written tells
    // where it came from.
    const std::vector<std::uint8_t> game = PackRom();
    const std::vector<std::uint8_t> base = BaseUnitRom();
    struct Case {
        const char* name;
        bool separately; // "save_bs_data_separately"
        bool game_file, data_file;
        // With separate saving the base unit's half comes from the data file (0x22) when there is
        // one, and otherwise from the game's file (0x11).
        std::uint8_t loaded;              // save RAM byte 0 after the load
        // A kept half comes from the file's old contents. Where there was no file there is nothing
        // to keep, and the half is filled from the live RAM, giving 0x33.
        std::uint8_t game_low, data_high; // what the files' kept halves hold afterwards
        std::uint8_t data_low;
    };
    const Case cases[] = {
        {"both files", true, true, true, 0x22, 0x11, 0x22, 0x33},
        {"no game file", true, false, true, 0x22, 0x33, 0x22, 0x33},
        {"no data file", true, true, false, 0x11, 0x11, 0x33, 0x33},
        // The box's label: unticked, the base unit's half stays in the game's file, and the
        // data file is neither read nor written.
        {"saved with the game", false, true, true, 0x11, 0x33, 0x22, 0x22},
    };
    const std::u16string game_file = u"C:\\vorlan\\save\\pack.srm";
    const std::u16string data_file = u"C:\\vorlan\\save\\base.srm";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.settings->use_bsrom = true;
        rig.settings->save_bs_data_separately = c.separately;
        // The data file is named after this image: base.sfc gives base.srm in the save folder.
        CopySettingsText(rig.settings->rom_name, u"C:\\bios\\base.sfc");
        rig.Put(u"C:\\bios\\base.sfc", base);
        rig.Put(u"C:\\roms\\pack.sfc", game);
        if (c.game_file)
            rig.Put(game_file, std::vector<std::uint8_t>(32768, 0x11));
        if (c.data_file)
            rig.Put(data_file, std::vector<std::uint8_t>(32768, 0x22));
        ASSERT_TRUE(rig.manager->LoadRom(u"C:\\roms\\pack.sfc"));
        // The flag shows that the game was taken as a memory pack. Without it the two files would
        // not be merged at all.
        ASSERT_TRUE(rig.machine.Cartridge()->Flags() & 0x40);
        ASSERT_EQ(rig.machine.Cartridge()->SramSize(), 32768u);
        EXPECT_EQ(rig.machine.Cartridge()->Sram()[0], c.loaded);
        // Both halves change, so a half that still holds an old value afterwards was kept on
        // purpose.
        std::fill_n(rig.machine.Cartridge()->Sram(), 32768, 0x33);
        ASSERT_TRUE(rig.manager->SaveBatteryFiles());
        const std::string written_game = rig.files.FileText(game_file);
        const std::string written_data = rig.files.FileText(data_file);
        // The second half is the game's own and comes from the live RAM in each case; just the
        // first half depends on the settings and on the old file.
        EXPECT_EQ(written_game,
                  std::string(16384, static_cast<char>(c.game_low)) + std::string(16384, '\x33'));
        if (c.data_file || c.separately)
            EXPECT_EQ(written_data, std::string(16384, static_cast<char>(c.data_low)) +
                                        std::string(16384, static_cast<char>(c.data_high)));
    }
}

// A base-unit save with one of its two files not written is a failed save like any other: the
// game's file keeps its merged bytes (the plain write of the unmerged save RAM does not follow),
// the box names the file, and the next load stops.
TEST(GameFileManager, AFailedBaseUnitSaveIsNotReportedAsSaved) {
    const std::u16string game_file = u"C:\\vorlan\\save\\pack.srm";
    const std::u16string data_file = u"C:\\vorlan\\save\\base.srm";
    struct Case {
        const char* why;
        std::u16string failing;
        std::string game_after, data_after;
    };
    // The game's file after a good write: its old first half, kept for the base unit's data, and
    // the live RAM in its second half.
    const std::string merged_game = std::string(16384, '\x11') + std::string(16384, '\x33');
    // The two failures are not alike. When the data file fails, the game's file has been written
    // with its merged bytes; when the game's file fails, the data file keeps its old bytes too,
    // though no fault is set on it.
    const Case cases[] = {
        {"the data file", data_file, merged_game, std::string(32768, '\x22')},
        {"the game's file", game_file, std::string(32768, '\x11'), std::string(32768, '\x22')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Rig rig;
        rig.settings->use_bsrom = true;
        rig.settings->save_bs_data_separately = true;
        CopySettingsText(rig.settings->rom_name, u"C:\\bios\\base.sfc");
        rig.Put(u"C:\\bios\\base.sfc", BaseUnitRom());
        rig.Put(u"C:\\roms\\pack.sfc", PackRom());
        rig.Put(game_file, std::vector<std::uint8_t>(32768, 0x11));
        rig.Put(data_file, std::vector<std::uint8_t>(32768, 0x22));
        ASSERT_TRUE(rig.manager->LoadRom(u"C:\\roms\\pack.sfc"));
        std::fill_n(rig.machine.Cartridge()->Sram(), 32768, 0x33);
        rig.files.faults.fail_writes_containing = c.failing;
        EXPECT_FALSE(rig.manager->SaveBatteryFiles());
        EXPECT_EQ(rig.files.FileText(game_file), c.game_after);
        EXPECT_EQ(rig.files.FileText(data_file), c.data_after);
        // Just the file whose writing failed is named, even where the other one was left unwritten
        // as a result.
        EXPECT_EQ(rig.sink.messages, std::vector<std::u16string>{u"open failed\n" + c.failing});
        rig.Put(u"C:\\roms\\next.sfc", tests::MakeRom({}));
        EXPECT_FALSE(rig.manager->LoadRom(u"C:\\roms\\next.sfc"));
        EXPECT_EQ(rig.Recent(0), u"C:\\roms\\pack.sfc");
        // Cleared so that the save made when the rig is released does not run into the fault
        // again.
        rig.files.faults = {};
    }
}

} // namespace
} // namespace vorlan::engine
