// The capture's portable parts: the BMP bytes and the safe replace they are saved by, the
// doubling rule, the proposed names and folders, the type filter and encoder matching.
#include "engine/settings/settings_block.h"
#include "shell/capture/bmp_writer.h"
#include "shell/capture/capture_rules.h"
#include "tests/support/native_game_file_system.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace vorlan::shell {
namespace {

// Reads four bytes, lowest first, and needs at + 3 inside the vector. The top byte is widened
// before its shift, since a value from 0x80 up would not fit a signed int. Bytes 36 80 03 00 in
// hex give 0x38036, or 229430.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

// Brings a file's text into the encoder's own type, so that saved and encoded bytes can be
// compared directly.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

constexpr char16_t Shots[] = u"C:\\shots\\";

// The names are sorted so that the expected lists do not depend on the order in which the folder
// is read. Listing everything is how the tests notice a temporary file left behind.
std::vector<std::string> Names(const tests::NativeGameFileSystem& files) {
    std::vector<std::string> names = files.FolderNames(Shots);
    std::sort(names.begin(), names.end());
    return names;
}
constexpr char16_t Target[] = u"C:\\shots\\x.bmp";

TEST(BmpWriter, TwoByTwoGoldenBytes) {
    tests::NativeGameFileSystem files;
    files.PutFile(u"C:\\shots\\other.txt", "");
    // Rows bottom-up as the preview bitmap holds them: blue, green, red, unused.
    const std::uint8_t rows[16] = {0x01, 0x02, 0x03, 0x00, 0x11, 0x12, 0x13, 0x00,
                                   0x21, 0x22, 0x23, 0x00, 0x31, 0x32, 0x33, 0x00};
    // The file is 54 bytes of headers and 16 of pixels, hence 70 in the size field and 54 as the
    // pixel offset. The second header is 40 bytes long and holds 2 x 2, one plane, 32 bits, no
    // compression and 16 bytes of image. Rows of four-byte pixels need no padding.
    const std::vector<std::uint8_t> expected = {
        'B',  'M',  70,   0,    0,    0,    0,    0,    0,    0,    54,   0,    0,    0,
        40,   0,    0,    0,    2,    0,    0,    0,    2,    0,    0,    0,    1,    0,
        32,   0,    0,    0,    0,    0,    16,   0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x01, 0x02,
        0x03, 0x00, 0x11, 0x12, 0x13, 0x00, 0x21, 0x22, 0x23, 0x00, 0x31, 0x32, 0x33, 0x00};
    EXPECT_EQ(EncodeBmp(rows, 2, 2), expected);
    ASSERT_TRUE(SaveCaptureFile(files, Target, EncodeBmp(rows, 2, 2)));
    EXPECT_EQ(Bytes(files.FileText(Target)), expected);
    EXPECT_EQ(Names(files), (std::vector<std::string>{"other.txt", "x.bmp"}))
        << "no temporary file is left";
}

TEST(BmpWriter, ConsoleFrameSizeAndHeaderFields) {
    const std::vector<std::uint8_t> rows(256 * 224 * 4, 0x5A);
    const std::vector<std::uint8_t> bytes = EncodeBmp(rows.data(), 256, 224);
    // The size is asserted first because the reads below index into the vector. 256 x 224 x 4 is
    // 229376, and the headers add 54.
    ASSERT_EQ(bytes.size(), 229430u);
    EXPECT_EQ(Le32(bytes, 2), 229430u);
    EXPECT_EQ(Le32(bytes, 10), 54u);
    EXPECT_EQ(Le32(bytes, 18), 256u);
    EXPECT_EQ(Le32(bytes, 22), 224u) << "positive: bottom-up";
    EXPECT_EQ(bytes[28], 32);
    EXPECT_EQ(Le32(bytes, 30), 0u);
    EXPECT_EQ(Le32(bytes, 34), 256u * 224 * 4);
    EXPECT_EQ(bytes.back(), 0x5A);
}

TEST(BmpWriter, RefusesNoBitmapAndSizesBeyondTheFormat) {
    tests::NativeGameFileSystem files;
    files.PutFile(u"C:\\shots\\other.txt", "");
    // Missing pixels give an empty vector, and saving an empty vector is refused before a file
    // appears in the folder.
    EXPECT_TRUE(EncodeBmp(nullptr, 2, 2).empty());
    EXPECT_FALSE(SaveCaptureFile(files, Target, EncodeBmp(nullptr, 2, 2)));
    std::array<std::uint8_t, BmpHeaderSize> header{};
    // 0x8000 x 0x8000 x 4 is exactly 2 to the power 32, one more than the format's 32-bit size
    // fields can hold.
    EXPECT_FALSE(MakeBmpHeader(0x8000, 0x8000, header)) << "4 GiB of pixels";
    EXPECT_EQ(Names(files), std::vector<std::string>{"other.txt"});
}

// Each failed step of the safe replace leaves the old picture and no temporary file, and a
// user's files beside the target (the "x.bmp.tmp" the writer once used) are never touched.
TEST(BmpWriter, AFailedStepKeepsTheOldFileAndTheUsersFilesBesideIt) {
    struct FaultCase {
        tests::FileFaults faults;
        bool saved;
        const char* why;
    };
    // The file is 70 bytes long, so offset 10 falls in the header and 69 is the last byte. A
    // volume with 54 bytes free takes the header and has no room for any pixel.
    const FaultCase cases[] = {
        {{}, true, "no fault"},
        {{.short_write_at = 10}, false, "a short write inside the header"},
        {{.short_write_at = 69}, false, "a short write at the last byte"},
        {{.volume_free_bytes = 54}, false, "the volume fills after the header"},
        {{.fail_flush = true}, false, "the flush fails"},
        {{.fail_close = true}, false, "the close fails"},
        {{.fail_rename = true}, false, "the move over the target fails"},
    };
    const std::uint8_t rows[16] = {};
    for (const FaultCase& c : cases) {
        tests::NativeGameFileSystem files;
        files.PutFile(Target, "old picture");
        files.PutFile(u"C:\\shots\\x.bmp.tmp", "the user's own file");
        // The faults are set only after both files are in place, so they strike the save and not
        // the preparation.
        files.faults = c.faults;
        EXPECT_EQ(SaveCaptureFile(files, Target, EncodeBmp(rows, 2, 2)), c.saved) << c.why;
        // 70 bytes is the new 2 x 2 picture and 11 is the length of the old text.
        EXPECT_EQ(files.FileText(Target).size(), c.saved ? 70u : 11u) << c.why;
        EXPECT_EQ(files.FileText(u"C:\\shots\\x.bmp.tmp"), "the user's own file") << c.why;
        EXPECT_EQ(Names(files), (std::vector<std::string>{"x.bmp", "x.bmp.tmp"}))
            << "the temporary file is removed: " << c.why;
    }
}

TEST(BmpWriter, ReplacesAnOldFileAndFailsInAMissingFolderOrOnAFolder) {
    tests::NativeGameFileSystem files;
    files.PutFile(Target, "old picture");
    const std::uint8_t rows[16] = {};
    ASSERT_TRUE(SaveCaptureFile(files, Target, EncodeBmp(rows, 2, 2)));
    // The second picture is smaller, 54 + 4 = 58 bytes against 70, so a tail left from the first
    // one would show in the size.
    ASSERT_TRUE(SaveCaptureFile(files, Target, EncodeBmp(rows, 1, 1)));
    EXPECT_EQ(files.FileText(Target).size(), 58u);
    EXPECT_FALSE(SaveCaptureFile(files, u"C:\\shots\\missing\\x.bmp", EncodeBmp(rows, 1, 1)));
    // A folder with the target's name must make the save fail and must itself survive. The list at
    // the end shows that neither failure left a temporary file.
    std::filesystem::create_directory(files.Native(u"C:\\shots\\shot.bmp"));
    EXPECT_FALSE(SaveCaptureFile(files, u"C:\\shots\\shot.bmp", EncodeBmp(rows, 2, 2)));
    EXPECT_TRUE(std::filesystem::is_directory(files.Native(u"C:\\shots\\shot.bmp")));
    EXPECT_EQ(Names(files), (std::vector<std::string>{"shot.bmp", "x.bmp"}));
}

struct DoublingCase {
    std::uint32_t width, height;
    bool doubled;
};

TEST(CaptureRules, DoublesOnlyPicturesWiderThanOneAndAHalf) {
    // The limit itself is not doubled: 342 x 1.5 is exactly 513. At height 239 the limit is 358.5,
    // so 512 is doubled, and a height of zero has to work without a division.
    const DoublingCase cases[] = {
        {512, 224, true}, {256, 224, false}, {512, 448, false},
        {512, 239, true}, {513, 342, false}, {1, 0, true},
    };
    for (const DoublingCase& c : cases)
        EXPECT_EQ(NeedsDoubling(c.width, c.height), c.doubled) << c.width << " x " << c.height;
}

TEST(CaptureRules, ProposesTheFirstFreeNumber) {
    // For PNG the numbers 0, 1 and 3 are taken, so 2 is proposed; game.2.bmp does not count
    // because only names with the wanted extension are tried. For bmp, 0 is still free. The
    // proposal itself carries no extension.
    std::set<std::u16string> present = {u"C:\\shots\\game.0.PNG", u"C:\\shots\\game.1.PNG",
                                        u"C:\\shots\\game.3.PNG", u"C:\\shots\\game.2.bmp"};
    auto exists = [&](const std::u16string& name) { return present.count(name) != 0; };
    EXPECT_EQ(ProposeCaptureName(u"C:\\shots", u"game", u"PNG", exists), u"C:\\shots\\game.2");
    EXPECT_EQ(ProposeCaptureName(u"C:\\shots", u"game", u"bmp", exists), u"C:\\shots\\game.0");
    // A drive's root already ends in a backslash, and no second one may be added.
    EXPECT_EQ(ProposeCaptureName(u"C:\\", u"game", u"bmp", exists), u"C:\\game.0");
    // With 0 to 999 all present there is no number left to offer, and the plain name comes back
    // even though nothing was asked about it.
    for (int n = 0; n <= 999; ++n) {
        std::u16string name = u"C:\\shots\\game.";
        for (char c : std::to_string(n))
            name += static_cast<char16_t>(c);
        present.insert(name + u".PNG");
    }
    EXPECT_EQ(ProposeCaptureName(u"C:\\shots", u"game", u"PNG", exists), u"C:\\shots\\game");
}

struct FolderCase {
    const char16_t* saved;
    const char16_t* recent_rom;
    const char16_t* proposed;
    const char* why;
};

// The order of choice is the saved folder, then the folder of the recent ROM, then the program
// folder. Both "0" and an empty string count as no saved folder.
constexpr FolderCase FolderCases[] = {
    {u"0", u"D:\\roms\\game.smc", u"D:\\roms", "the stored \"0\" means never saved"},
    {u"", u"D:\\roms\\game.smc", u"D:\\roms", "an empty folder is unset too"},
    {u"E:\\pics", u"D:\\roms\\game.smc", u"E:\\pics", "a saved folder wins"},
    {u"0", u"D:\\game.smc", u"D:\\", "a ROM at a drive's root keeps the root"},
    {u"0", u"", u"C:\\vorlan", "no ROM yet: the program folder, not the current drive's root"},
    {u"", u"game.smc", u"C:\\vorlan", "a recent entry without a folder"},
};

TEST(CaptureRules, AnUnsetFolderFallsBackToTheRomsFolderThenTheProgramFolder) {
    for (const FolderCase& c : FolderCases)
        EXPECT_EQ(CaptureFolder(c.saved, c.recent_rom, u"C:\\vorlan"), c.proposed) << c.why;
    // Only the last extension is dropped, so the inner dot of my.game stays, and a name without a
    // dot is kept whole.
    EXPECT_EQ(CaptureBaseName(u"D:\\roms\\game.smc"), u"game");
    EXPECT_EQ(CaptureBaseName(u"D:\\roms\\my.game.sfc"), u"my.game");
    EXPECT_EQ(CaptureBaseName(u"D:\\roms\\game"), u"game");
}

// The tests refer to these types by position: BMP is 0, JPEG 1, GIF 2 and PNG 3. The first pattern
// of a type supplies the extension added to a name.
std::vector<ImageEncoder> Encoders() {
    return {{u"BMP", u"*.BMP;*.DIB;*.RLE"},
            {u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF"},
            {u"GIF", u"*.GIF"},
            {u"PNG", u"*.PNG"}};
}

TEST(CaptureRules, FilterListsEachEncoderTwice) {
    // Each type gives a description and its pattern, both closed by a bar, and one more bar ends
    // the list. That last bar is all that remains when there are no types.
    EXPECT_EQ(BuildEncoderFilter({{u"PNG", u"*.PNG"}}), u"PNG File(*.PNG)|*.PNG||");
    EXPECT_EQ(BuildEncoderFilter({{u"BMP", u"*.BMP"}, {u"PNG", u"*.PNG"}}),
              u"BMP File(*.BMP)|*.BMP|PNG File(*.PNG)|*.PNG||");
    EXPECT_EQ(BuildEncoderFilter({}), u"|");
    EXPECT_EQ(PreselectedEncoder(Encoders(), u"PNG"), 3u);
    EXPECT_EQ(PreselectedEncoder(Encoders(), u"png"), 3u) << "the format of a saved shot.png";
    // Any pattern of a type may match, not just the first: jpe is the third of the JPEG type. An
    // unknown format selects entry 0 and is not an error.
    EXPECT_EQ(PreselectedEncoder(Encoders(), u"jpe"), 1u);
    EXPECT_EQ(PreselectedEncoder(Encoders(), u"tga"), 0u) << "no entry: the first";
}

struct EncoderCase {
    const char16_t* path;
    std::optional<std::size_t> encoder;
};

TEST(CaptureRules, EncodersMatchTheExtensionWhateverItsCase) {
    // The whole extension has to match, so x.PN is not a PNG, and the number in x.0 is no image
    // type. Here an unknown extension gives no value, where PreselectedEncoder falls back to the
    // first entry.
    const EncoderCase cases[] = {
        {u"x.PNG", 3},       {u"x.png", 3},           {u"C:\\a.b\\shot.Jpeg", 1},
        {u"x.dib", 0},       {u"x", std::nullopt},    {u"x.tga", std::nullopt},
        {u"", std::nullopt}, {u"x.PN", std::nullopt}, {u"x.0", std::nullopt},
        {u"x.jpe", 1},
    };
    for (const EncoderCase& c : cases)
        EXPECT_EQ(FindEncoder(Encoders(), c.path), c.encoder)
            << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
}

struct SaveNameCase {
    const char16_t* typed;
    std::size_t chosen; // the type chosen in the save dialog's list, zero-based
    const char16_t* written;
    const char* why;
};

// The name is kept if it ends in a listed extension; otherwise the chosen type's first one is
// added. In game.0 the "0" is not listed, so type 3 gives game.0.PNG. A typed .Jpeg outweighs the
// chosen PNG, and a choice of 9 among four types falls back to BMP.
constexpr SaveNameCase SaveNameCases[] = {
    {u"C:\\shots\\game.0", 3, u"C:\\shots\\game.0.PNG", "the offered name, PNG chosen"},
    {u"C:\\shots\\game.0", 0, u"C:\\shots\\game.0.BMP", "the offered name, BMP chosen"},
    {u"C:\\shots\\game.12", 1, u"C:\\shots\\game.12.JPG", "a type's first extension"},
    {u"C:\\shots\\game.0.png", 0, u"C:\\shots\\game.0.png", "an image extension is kept"},
    {u"C:\\shots\\game.0.Jpeg", 3, u"C:\\shots\\game.0.Jpeg", "kept though another type is chosen"},
    {u"C:\\shots\\game.dib", 3, u"C:\\shots\\game.dib", "any listed extension counts"},
    {u"C:\\shots\\game", 2, u"C:\\shots\\game.GIF", "a name without an extension"},
    {u"C:\\shots\\game.txt", 3, u"C:\\shots\\game.txt.PNG", "not an image extension"},
    {u"C:\\shots\\game.PN", 3, u"C:\\shots\\game.PN.PNG", "part of an extension is none"},
    {u"C:\\shots\\game.", 3, u"C:\\shots\\game.PNG", "a closing dot is not doubled"},
    {u"C:\\my.shots\\game", 3, u"C:\\my.shots\\game.PNG", "a dot in the folder"},
    {u"C:\\shots\\game.0", 9, u"C:\\shots\\game.0.BMP", "no such type: the first"},
};

TEST(CaptureRules, ANameWithoutAnImageExtensionGetsTheChosenTypes) {
    for (const SaveNameCase& c : SaveNameCases)
        EXPECT_EQ(CaptureFileName(Encoders(), c.chosen, c.typed), c.written) << c.why;
    // Without GDI+ the one type is our BMP.
    const std::vector<ImageEncoder> bitmap_only = {BitmapOnlyType};
    // With one type in the list, only its extension is known: .BMP is kept as typed, while .png is
    // treated as part of the name and gets .bmp after it.
    EXPECT_EQ(CaptureFileName(bitmap_only, 0, u"C:\\shots\\game.0"), u"C:\\shots\\game.0.bmp");
    EXPECT_EQ(CaptureFileName(bitmap_only, 0, u"C:\\shots\\x.BMP"), u"C:\\shots\\x.BMP");
    EXPECT_EQ(CaptureFileName(bitmap_only, 0, u"C:\\shots\\x.png"), u"C:\\shots\\x.png.bmp")
        << "only BMP can be written";
    EXPECT_EQ(BuildEncoderFilter(bitmap_only), u"Bitmap File(*.bmp)|*.bmp||");
}

// A save dialog scripted answer by answer, and the replace prompt with scripted replies; each
// keeps what it was shown.
struct SaveScript {
    // An answer without a value stands for Cancel, and so does running past the end of the list.
    // Running out of replies counts as No.
    std::vector<std::optional<CaptureSaveAnswer>> answers;
    std::vector<bool> replies;
    std::vector<std::u16string> offered;
    std::vector<std::u16string> asked;
};

// Runs ChooseCaptureFile against a folder in which only game.0.PNG exists. The script is taken by
// reference so that the caller can look at what was offered and asked afterwards.
std::optional<std::u16string> RunSave(SaveScript& script) {
    const std::u16string existing = u"C:\\shots\\game.0.PNG";
    return ChooseCaptureFile(
        Encoders(), u"C:\\shots\\game.0",
        [&](const std::u16string& offered) -> std::optional<CaptureSaveAnswer> {
            script.offered.push_back(offered);
            // The name is recorded first, so on the first call the size is 1 and the answer has
            // index 0.
            if (script.offered.size() > script.answers.size())
                return std::nullopt; // the script ran out: Cancel
            return script.answers[script.offered.size() - 1];
        },
        [&](const std::u16string& path) { return path == existing; },
        [&](const std::u16string& path) {
            script.asked.push_back(path);
            // The size test comes first and guards the index: with no reply left the prompt
            // answers No.
            return script.asked.size() <= script.replies.size() &&
                   script.replies[script.asked.size() - 1];
        });
}

TEST(CaptureRules, NoAtTheReplacePromptAsksForAnotherName) {
    const CaptureSaveAnswer offered_png{u"C:\\shots\\game.0", 3};
    // The first answer becomes game.0.PNG, which exists. The scripted No opens the dialog again,
    // and the second answer becomes other.PNG, which is free and returned without another prompt.
    SaveScript no_then_other{{offered_png, CaptureSaveAnswer{u"C:\\shots\\other", 3}}, {false}};
    EXPECT_EQ(RunSave(no_then_other), u"C:\\shots\\other.PNG");
    EXPECT_EQ(no_then_other.asked, std::vector<std::u16string>{u"C:\\shots\\game.0.PNG"});
    EXPECT_EQ(no_then_other.offered,
              (std::vector<std::u16string>{u"C:\\shots\\game.0", u"C:\\shots\\game.0"}))
        << "the dialog comes back with the name asked about";

    // After the No the dialog opens a second time and finds no answer, which cancels the save. The
    // two offered names prove that it did come back.
    SaveScript no_then_cancel{{offered_png}, {false}};
    EXPECT_EQ(RunSave(no_then_cancel), std::nullopt);
    EXPECT_EQ(no_then_cancel.offered.size(), 2u);

    SaveScript yes{{offered_png}, {true}};
    EXPECT_EQ(RunSave(yes), u"C:\\shots\\game.0.PNG");

    // The dialog asked about the name it returned itself; a free completed name needs no ask.
    SaveScript typed_whole{{CaptureSaveAnswer{u"C:\\shots\\game.0.PNG", 3}}, {}};
    EXPECT_EQ(RunSave(typed_whole), u"C:\\shots\\game.0.PNG");
    // Type 0 turns the name into game.0.BMP, which does not exist, so it is returned at once.
    SaveScript free_name{{CaptureSaveAnswer{u"C:\\shots\\game.0", 0}}, {}};
    EXPECT_EQ(RunSave(free_name), u"C:\\shots\\game.0.BMP");
    EXPECT_TRUE(typed_whole.asked.empty());
    EXPECT_TRUE(free_name.asked.empty());

    SaveScript cancelled{{}, {}};
    EXPECT_EQ(RunSave(cancelled), std::nullopt);
}

} // namespace
} // namespace vorlan::shell
