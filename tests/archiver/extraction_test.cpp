// Our archiver's command lines, member paths and size limits, over the engine's own zip rows
// and the fixtures.
#include "archiver/extraction.h"
#include "archiver/zip_reader.h"
#include "engine/files/archive_extractor.h"
#include "engine/files/whole_file.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace vorlan::archiver {
namespace {

// Equality also rules out a smaller limit, with which the archiver would refuse images the engine
// still accepts.
static_assert(ArchiverMaxMemberBytes == engine::RomFileLimitBytes,
              "the archiver inflates no member the engine would refuse");

// A file that cannot be opened gives an empty vector, not an error, so tests assert that the
// archive is not empty before they draw conclusions from nothing being written.
std::vector<std::uint8_t> Fixture(const char* name) {
    std::ifstream in(std::string(VORLAN_ARCHIVER_FIXTURES) + name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Narrows each UTF-16 unit to one char, which keeps the text only while it is ASCII, as the paths
// here are.
std::string Ansi(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// The command line the engine gives a zip row.
std::string RowCommand(std::size_t row, const char16_t* extension) {
    return Ansi(engine::FormatArchiverCommand(engine::ArchiverTable[row], u"C:\\roms\\game.zip",
                                              u"C:\\tmp\\vorlan-1\\", extension));
}

TEST(ArchiverCommand, ReadsBothZipRowsOfTheEngine) {
    // Pins the rows used by index below: if the table is reordered, the test stops here and does
    // not parse some other archiver's command.
    ASSERT_EQ(engine::ArchiverTable[1].dll, u"7-zip32.dll");
    ASSERT_EQ(engine::ArchiverTable[2].dll, u"UnZip32.dll");
    for (std::size_t row : {1u, 2u}) {
        ArchiverCommand parsed;
        ASSERT_TRUE(ArchiverParseCommand(RowCommand(row, u"sfc").c_str(), &parsed)) << row;
        EXPECT_STREQ(parsed.archive, "C:\\roms\\game.zip");
        EXPECT_STREQ(parsed.folder, "C:\\tmp\\vorlan-1\\");
        EXPECT_STREQ(parsed.extension, "sfc");
        EXPECT_EQ(parsed.keep_folders, row == 1 ? 1 : 0) << "only the first row keeps folders";
    }
}

TEST(ArchiverCommand, RefusesALineItCannotUse) {
    // A path of exactly ArchiverMaxPath characters must be refused, and so must an extension of
    // exactly ArchiverMaxExtension; the longest text accepted is shorter than its limit.
    const std::string long_path(ArchiverMaxPath, 'a');
    // In order: nothing at all, no quoted folder, an extension without its "*.", a folder whose
    // quote never closes, and the two overlong texts. The backslash before a closing quote belongs
    // to the folder and does not escape the quote.
    const std::string lines[] = {
        "",
        "-x \"C:\\a.zip\" *.sfc",
        "-x \"C:\\a.zip\" \"C:\\t\\\" sfc",
        "-x \"C:\\a.zip\" \"C:\\t\\",
        "-x \"" + long_path + "\" \"C:\\t\\\" *.sfc",
        "-x \"C:\\a.zip\" \"C:\\t\\\" *." + std::string(ArchiverMaxExtension, 's'),
    };
    for (const std::string& line : lines) {
        ArchiverCommand parsed;
        EXPECT_FALSE(ArchiverParseCommand(line.c_str(), &parsed)) << line;
    }
    // Null has its own check because the table holds std::string, which cannot be built from it.
    ArchiverCommand parsed;
    EXPECT_FALSE(ArchiverParseCommand(nullptr, &parsed));
}

struct PathCase {
    const char* name;
    // Copied into the command's keep_folders: 0 writes the bare file name into the folder, 1 keeps
    // the member's own folders below it.
    int keep_folders;
    const char* path; // null: not written
    const char* why;
};

// The name is judged whole, before folders are dropped: "../game.sfc" is refused although dropping
// its folder would leave a harmless C:\t\game.sfc. The ".sfc" rows show the other half, that
// something must stand before the extension in the final file name.
constexpr PathCase PathCases[] = {
    {"game.sfc", 0, "C:\\t\\game.sfc", "a plain member"},
    {"GAME.SFC", 0, "C:\\t\\GAME.SFC", "the extension without case"},
    {"dir/sub/game.sfc", 0, "C:\\t\\game.sfc", "folders dropped"},
    {"dir\\game.sfc", 0, "C:\\t\\game.sfc", "a backslash is a separator too"},
    {"dir/sub/game.sfc", 1, "C:\\t\\dir\\sub\\game.sfc", "folders kept, '/' made '\\'"},
    {"game.smc", 0, nullptr, "another extension"},
    {"game.sfc.txt", 0, nullptr, "the extension must end the name"},
    {".sfc", 0, nullptr, "an extension alone"},
    {"dir/.sfc", 0, nullptr, "an extension alone once the folders go"},
    {"dir/.sfc", 1, nullptr, "an extension alone as the file's name"},
    {"../game.sfc", 0, nullptr, "a parent, even with folders dropped"},
    {"C:/game.sfc", 0, nullptr, "a drive"},
    {"/game.sfc", 1, nullptr, "a leading separator"},
    {"CON.sfc", 0, nullptr, "a device"},
};

TEST(ArchiverMember, WritesOnlySafeMembersOfTheExtensionInsideTheFolder) {
    for (const PathCase& c : PathCases) {
        ArchiverCommand command = {"C:\\a.zip", "C:\\t\\", "sfc", c.keep_folders};
        char path[ArchiverMaxPath];
        // The name goes in with its length, without the null, since names inside a zip are not
        // terminated.
        const int written = ArchiverMemberPath(
            &command, c.name, std::char_traits<char>::length(c.name), path, sizeof path);
        // An assertion, so that the comparison below does not read the buffer when no path was put
        // in it.
        ASSERT_EQ(written != 0, c.path != nullptr) << c.name << ": " << c.why;
        if (c.path) {
            EXPECT_STREQ(path, c.path) << c.why;
        }
    }
}

TEST(ArchiverMember, RefusesAPathThatDoesNotFit) {
    ArchiverCommand command = {"C:\\a.zip", "C:\\t\\", "sfc", 0};
    // The 1 is the terminating null, the 5 is "C:\t\" and the 4 is ".sfc", so folder and name
    // together fill ArchiverMaxPath - 1 characters and the null takes the last place.
    const std::string fits = std::string(ArchiverMaxPath - 1 - 5 - 4, 'n') + ".sfc";
    // One character more leaves no room for the null.
    const std::string too_long = "n" + fits;
    char path[ArchiverMaxPath];
    EXPECT_TRUE(ArchiverMemberPath(&command, fits.data(), fits.size(), path, sizeof path));
    EXPECT_EQ(std::string(path).size(), ArchiverMaxPath - 1u);
    EXPECT_FALSE(ArchiverMemberPath(&command, too_long.data(), too_long.size(), path, sizeof path));
    // The folder's 5 characters and the name's 12 make 17, too many for 16 bytes but far below the
    // previous limit, so only the size passed in can cause the refusal.
    char small[16];
    EXPECT_FALSE(ArchiverMemberPath(&command, "twelve__.sfc", 12, small, sizeof small))
        << "the caller's buffer bounds the path";
}

// Holds its own copy of the path, so it stays usable after the writer callback has returned.
struct Written {
    std::string path;
    std::size_t size;
};

// Stands in for the file writer: context is the test's vector, and one entry is added per write.
// The data pointer is ignored; only the size is kept.
void Record(void* context, const char* path, const std::uint8_t*, size_t size, int) {
    static_cast<std::vector<Written>*>(context)->push_back({path, size});
}

// A member beyond the image limit is never inflated, so never written; one at the limit is.
TEST(ArchiverExtraction, InflatesNoMemberBeyondTheImageLimit) {
    // Folders are dropped here, so the path expected below is just the folder and the file name.
    ArchiverCommand command = {"C:\\a.zip", "C:\\t\\", "sfc", 0};
    std::vector<Written> written;
    // Checked for emptiness first, because a missing fixture would also lead to no write.
    const std::vector<std::uint8_t> too_large = Fixture("too_large.zip");
    ASSERT_FALSE(too_large.empty());
    EXPECT_EQ(ArchiverExtractMember(&command, too_large.data(), too_large.size(), Record, &written,
                                    nullptr),
              ZipUnsupported);
    EXPECT_TRUE(written.empty());
    const std::vector<std::uint8_t> at_limit = Fixture("at_limit.zip");
    // The limit is inclusive: a member of exactly ArchiverMaxMemberBytes is written.
    EXPECT_EQ(ArchiverExtractMember(&command, at_limit.data(), at_limit.size(), Record, &written,
                                    nullptr),
              ZipOk);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].path, "C:\\t\\at_limit.sfc");
    EXPECT_EQ(written[0].size, ArchiverMaxMemberBytes);
}

// Folders are kept, so a folder part in a name is not simply cut away. A refused name is not an
// error: the result is ZipOk and the only sign is that the writer was not called.
TEST(ArchiverExtraction, HostileMembersReachNoWriter) {
    ArchiverCommand command = {"C:\\a.zip", "C:\\t\\", "sfc", 1};
    std::vector<Written> written;
    const std::vector<std::uint8_t> hostile = Fixture("hostile.zip");
    ASSERT_FALSE(hostile.empty());
    EXPECT_EQ(
        ArchiverExtractMember(&command, hostile.data(), hostile.size(), Record, &written, nullptr),
        ZipOk);
    EXPECT_TRUE(written.empty());
}

struct CostCase {
    const char* fixture;
    const char* extension;
    int keep_folders;
    const char* path; // null: nothing written
    // Counts members whose names were examined, including those refused or of another extension.
    std::size_t members_looked_at;
    // Counts the bytes that came out of the inflater even if the member was then refused, so it
    // can be above zero where path is null.
    std::size_t inflated_bytes;
    const char* why;
};

constexpr std::size_t Megabyte = 1u << 20;

const CostCase CostCases[] = {
    {"bomb_200.zip", "sfc", 0, nullptr, 200, 0, "200 entries share one 32 MB member"},
    {"bomb_100.zip", "sfc", 0, nullptr, 100, 0, "100 entries share one 32 MB member"},
    {"bomb_65535.zip", "sfc", 0, nullptr, 0, 0, "a directory of more entries than any ROM archive"},
    {"thousand.zip", "sfc", 0, "C:\\t\\r0000.sfc", 1000, Megabyte,
     "of a thousand members, only the one a listing gives first is inflated"},
    {"thousand.zip", "smc", 0, nullptr, 1000, 0, "no member of the extension: names alone"},
    {"overlap.zip", "sfc", 0, "C:\\t\\c.sfc", 3, 65536,
     "a member quoted inside another's data is refused with it"},
    {"two_roms.zip", "sfc", 0, "C:\\t\\a.sfc", 2, 4096, "the other extension is not inflated"},
    {"claims_small.zip", "sfc", 0, nullptr, 1, 1024, "inflated, then refused at its stated 1 KB"},
    {"claims_large.zip", "sfc", 0, nullptr, 1, 0, "skipped on its stated size: 4 KB of data"},
    {"too_large.zip", "sfc", 0, nullptr, 1, 0, "skipped on its true stated size"},
    {"at_limit.zip", "sfc", 0, "C:\\t\\at_limit.sfc", 1, ArchiverMaxMemberBytes,
     "one image at the limit"},
    {"bad_crc.zip", "sfc", 0, nullptr, 1, 65536, "read once, refused, nothing else tried"},
    {"listing_order.zip", "sfc", 0, "C:\\t\\0.sfc", 4, 7,
     "0/0.sfc, its folder dropped, sorts first"},
    {"listing_order.zip", "sfc", 1, "C:\\t\\a.sfc", 4, 5,
     "a folder's member is not listed; \"A\" sorts before \"_\" as Windows lists"},
};

// One command inflates and writes at most the one member the engine will load, whatever the
// directory states; every name is looked at first.
TEST(ArchiverExtraction, InflatesAndWritesOnlyTheMemberTheEngineLoads) {
    for (const CostCase& c : CostCases) {
        SCOPED_TRACE(std::string(c.fixture) + " *." + c.extension + (c.keep_folders ? " x" : "") +
                     ": " + c.why);
        ArchiverCommand command = {"C:\\a.zip", "C:\\t\\", "", c.keep_folders};
        // The extension is a char array inside the command, which a pointer from the table cannot
        // initialise, so it starts empty and is filled here.
        std::strcpy(command.extension, c.extension);
        const std::vector<std::uint8_t> archive = Fixture(c.fixture);
        ASSERT_FALSE(archive.empty());
        std::vector<Written> written;
        ArchiverCost cost = {};
        // The result is not looked at, since several rows are meant to fail; ResultCases covers
        // it.
        ArchiverExtractMember(&command, archive.data(), archive.size(), Record, &written, &cost);
        ASSERT_EQ(written.size(), c.path ? 1u : 0u);
        if (c.path) {
            EXPECT_EQ(written[0].path, c.path);
            // Compares the archiver's own count with the size the writer was handed.
            EXPECT_EQ(cost.written_bytes, written[0].size);
        }
        EXPECT_EQ(cost.members_looked_at, c.members_looked_at);
        EXPECT_EQ(cost.inflated_bytes, c.inflated_bytes);
        EXPECT_LE(cost.written_bytes, ArchiverMaxMemberBytes);
    }
}

// Result and path are separate because a null path has two meanings: with ZipOk there was nothing
// of the extension to write, with an error the member chosen could not be written.
struct ResultCase {
    const char* fixture;
    const char* extension;
    int result;
    const char* path; // null: nothing written
    const char* why;
};

// encrypted_readme.zip appears twice to show that the extension asked for decides the result:
// *.sfc succeeds past the encrypted file, *.txt picks that file and gets ZipUnsupported.
const ResultCase ResultCases[] = {
    {"encrypted_readme.zip", "sfc", ZipOk, "C:\\t\\game.sfc",
     "an encrypted readme beside the image is not the member written"},
    {"overlap.zip", "sfc", ZipOk, "C:\\t\\c.sfc", "the refused members are not the one written"},
    {"encrypted_readme.zip", "txt", ZipUnsupported, nullptr,
     "the encrypted member is the one to write"},
    {"too_large.zip", "sfc", ZipUnsupported, nullptr, "the one image is beyond the limit"},
    {"bad_crc.zip", "sfc", ZipBadCrc, nullptr, "the member read does not match its CRC"},
    {"no_rom.zip", "sfc", ZipOk, nullptr, "nothing of the extension: nothing failed"},
    {"bomb_65535.zip", "sfc", ZipTooManyMembers, nullptr, "the directory itself is refused"},
};

// The command's result is that of the member it writes, or of the one it would write; what
// else lies in the archive has no say.
TEST(ArchiverExtraction, ResultIsThatOfTheMemberWritten) {
    for (const ResultCase& c : ResultCases) {
        SCOPED_TRACE(std::string(c.fixture) + " *." + c.extension + ": " + c.why);
        // Folders are dropped in each of these rows; only the archive and the extension vary.
        ArchiverCommand command = {"C:\\a.zip", "C:\\t\\", "", 0};
        std::strcpy(command.extension, c.extension);
        const std::vector<std::uint8_t> archive = Fixture(c.fixture);
        ASSERT_FALSE(archive.empty());
        std::vector<Written> written;
        // Not an assertion, so a wrong result still lets the written path be checked and reported.
        EXPECT_EQ(ArchiverExtractMember(&command, archive.data(), archive.size(), Record, &written,
                                        nullptr),
                  c.result);
        ASSERT_EQ(written.size(), c.path ? 1u : 0u);
        if (c.path)
            EXPECT_EQ(written[0].path, c.path);
    }
}

} // namespace
} // namespace vorlan::archiver
