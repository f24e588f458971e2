// The capture's portable parts: the BMP bytes and the replace-on-success file step, the
// doubling rule, the proposed names and folders, the type filter and encoder matching.
#include "engine/settings/settings_block.h"
#include "shell/capture/bmp_writer.h"
#include "shell/capture/capture_rules.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace vorlan::shell {
namespace {

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

class TempFolder {
public:
    TempFolder() {
        m_path = std::filesystem::temp_directory_path() /
                 ("vorlan_capture_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    std::u16string File(const char* name) const { return (m_path / name).u16string(); }
    std::size_t Count() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(m_path),
                                                      std::filesystem::directory_iterator()));
    }

private:
    std::filesystem::path m_path;
};

// Passes writes on until a budget of bytes is spent, then fails as a full disk does.
class FailingSink final : public ByteSink {
public:
    FailingSink(ByteSink& inner, std::size_t budget) : m_inner(inner), m_budget(budget) {}
    bool Write(const void* data, std::size_t size) override {
        if (size > m_budget) {
            m_inner.Write(data, m_budget); // the part that fits still reaches the file
            m_budget = 0;
            return false;
        }
        m_budget -= size;
        return m_inner.Write(data, size);
    }

private:
    ByteSink& m_inner;
    std::size_t m_budget;
};

TEST(BmpWriter, TwoByTwoGoldenBytes) {
    TempFolder folder;
    // Rows bottom-up as the preview bitmap holds them: blue, green, red, unused.
    const std::uint8_t rows[16] = {0x01, 0x02, 0x03, 0x00, 0x11, 0x12, 0x13, 0x00,
                                   0x21, 0x22, 0x23, 0x00, 0x31, 0x32, 0x33, 0x00};
    ASSERT_TRUE(SaveBmpFile(folder.File("x.bmp"), rows, 2, 2));
    const std::vector<std::uint8_t> expected = {
        'B',  'M',  70,   0,    0,    0,    0,    0,    0,    0,    54,   0,    0,    0,
        40,   0,    0,    0,    2,    0,    0,    0,    2,    0,    0,    0,    1,    0,
        32,   0,    0,    0,    0,    0,    16,   0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x01, 0x02,
        0x03, 0x00, 0x11, 0x12, 0x13, 0x00, 0x21, 0x22, 0x23, 0x00, 0x31, 0x32, 0x33, 0x00};
    EXPECT_EQ(ReadFile(folder.File("x.bmp")), expected);
    EXPECT_EQ(folder.Count(), 1u) << "no temporary file is left";
}

TEST(BmpWriter, ConsoleFrameSizeAndHeaderFields) {
    TempFolder folder;
    const std::vector<std::uint8_t> rows(256 * 224 * 4, 0x5A);
    ASSERT_TRUE(SaveBmpFile(folder.File("x.bmp"), rows.data(), 256, 224));
    const std::vector<std::uint8_t> bytes = ReadFile(folder.File("x.bmp"));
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
    TempFolder folder;
    EXPECT_FALSE(SaveBmpFile(folder.File("x.bmp"), nullptr, 2, 2));
    std::array<std::uint8_t, BmpHeaderSize> header{};
    EXPECT_FALSE(MakeBmpHeader(0x8000, 0x8000, header)) << "4 GiB of pixels";
    EXPECT_EQ(folder.Count(), 0u);
}

TEST(BmpWriter, AShortWriteFailsAndKeepsTheOldFile) {
    const std::size_t budgets[] = {0, 10, 54, 55, 69};
    for (const std::size_t budget : budgets) {
        TempFolder folder;
        const std::u16string target = folder.File("x.bmp");
        {
            std::ofstream old(std::filesystem::path(target), std::ios::binary);
            old << "old picture";
        }
        const std::uint8_t rows[16] = {};
        const bool saved = ReplaceFileWith(target, [&](ByteSink& sink) {
            FailingSink failing(sink, budget);
            return WriteBmp(failing, rows, 2, 2);
        });
        EXPECT_FALSE(saved) << "after " << budget << " bytes";
        const std::vector<std::uint8_t> left = ReadFile(target);
        EXPECT_EQ(std::string(left.begin(), left.end()), "old picture") << budget;
        EXPECT_EQ(folder.Count(), 1u) << "the temporary file is removed, " << budget;
    }
}

TEST(BmpWriter, ReplacesAnOldFileAndFailsInAMissingFolder) {
    TempFolder folder;
    const std::uint8_t rows[16] = {};
    ASSERT_TRUE(SaveBmpFile(folder.File("x.bmp"), rows, 2, 2));
    ASSERT_TRUE(SaveBmpFile(folder.File("x.bmp"), rows, 1, 1));
    EXPECT_EQ(ReadFile(folder.File("x.bmp")).size(), 58u);
    EXPECT_FALSE(SaveBmpFile(folder.File("missing/x.bmp"), rows, 1, 1));
    EXPECT_EQ(folder.Count(), 1u);
}

TEST(BmpWriter, ATargetThatIsAFolderFails) {
    TempFolder folder;
    std::filesystem::create_directory(std::filesystem::path(folder.File("shot.bmp")));
    const std::uint8_t rows[16] = {};
    EXPECT_FALSE(SaveBmpFile(folder.File("shot.bmp"), rows, 2, 2));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(folder.File("shot.bmp"))));
    EXPECT_EQ(folder.Count(), 1u);
}

struct DoublingCase {
    std::uint32_t width, height;
    bool doubled;
};

TEST(CaptureRules, DoublesOnlyPicturesWiderThanOneAndAHalf) {
    const DoublingCase cases[] = {
        {512, 224, true}, {256, 224, false}, {512, 448, false},
        {512, 239, true}, {513, 342, false}, {1, 0, true},
    };
    for (const DoublingCase& c : cases)
        EXPECT_EQ(NeedsDoubling(c.width, c.height), c.doubled) << c.width << " x " << c.height;
}

TEST(CaptureRules, ProposesTheFirstFreeNumber) {
    std::set<std::u16string> present = {u"C:\\shots\\game.0.PNG", u"C:\\shots\\game.1.PNG",
                                        u"C:\\shots\\game.3.PNG", u"C:\\shots\\game.2.bmp"};
    auto exists = [&](const std::u16string& name) { return present.count(name) != 0; };
    EXPECT_EQ(ProposeCaptureName(u"C:\\shots", u"game", u"PNG", exists), u"C:\\shots\\game.2");
    EXPECT_EQ(ProposeCaptureName(u"C:\\shots", u"game", u"bmp", exists), u"C:\\shots\\game.0");
    EXPECT_EQ(ProposeCaptureName(u"C:\\", u"game", u"bmp", exists), u"C:\\game.0");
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
    EXPECT_EQ(CaptureBaseName(u"D:\\roms\\game.smc"), u"game");
    EXPECT_EQ(CaptureBaseName(u"D:\\roms\\my.game.sfc"), u"my.game");
    EXPECT_EQ(CaptureBaseName(u"D:\\roms\\game"), u"game");
}

std::vector<ImageEncoder> Encoders() {
    return {{u"BMP", u"*.BMP;*.DIB;*.RLE"},
            {u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF"},
            {u"GIF", u"*.GIF"},
            {u"PNG", u"*.PNG"}};
}

TEST(CaptureRules, FilterListsEachEncoderTwice) {
    EXPECT_EQ(BuildEncoderFilter({{u"PNG", u"*.PNG"}}), u"PNG File(*.PNG)|*.PNG||");
    EXPECT_EQ(BuildEncoderFilter({{u"BMP", u"*.BMP"}, {u"PNG", u"*.PNG"}}),
              u"BMP File(*.BMP)|*.BMP|PNG File(*.PNG)|*.PNG||");
    EXPECT_EQ(BuildEncoderFilter({}), u"|");
    EXPECT_EQ(PreselectedEncoder(Encoders(), u"PNG"), 3u);
    EXPECT_EQ(PreselectedEncoder(Encoders(), u"png"), 3u) << "the format of a saved shot.png";
    EXPECT_EQ(PreselectedEncoder(Encoders(), u"jpe"), 1u);
    EXPECT_EQ(PreselectedEncoder(Encoders(), u"tga"), 0u) << "no entry: the first";
}

struct EncoderCase {
    const char16_t* path;
    std::optional<std::size_t> encoder;
};

TEST(CaptureRules, EncodersMatchTheExtensionWhateverItsCase) {
    const EncoderCase cases[] = {
        {u"x.PNG", 3},       {u"x.png", 3},        {u"C:\\a.b\\shot.Jpeg", 1},
        {u"x.dib", 0},       {u"x", std::nullopt}, {u"x.tga", std::nullopt},
        {u"", std::nullopt},
    };
    for (const EncoderCase& c : cases)
        EXPECT_EQ(FindEncoder(Encoders(), c.path), c.encoder)
            << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
}

} // namespace
} // namespace vorlan::shell
