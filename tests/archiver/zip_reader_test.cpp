// Our archiver's zip reader over the fixtures: members, stored and deflated, bad
// CRCs, hostile names, and truncated or corrupted archives (run under the sanitizers).
#include "archiver/zip_reader.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace vorlan::archiver {
namespace {

// Binary mode matters on Windows, where text mode would alter line-end bytes and break the CRCs. A
// missing file gives an empty vector.
std::vector<std::uint8_t> Fixture(const char* name) {
    std::ifstream in(std::string(VORLAN_ARCHIVER_FIXTURES) + name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Owns copies of the name and the data, so members outlive the archive buffer, which Walk's
// callers often pass as a temporary.
struct Member {
    std::string name;
    std::vector<std::uint8_t> data;
};

// The context ReadEach fills through its void pointer: the good members in directory order, and
// one result for the whole walk.
struct Walked {
    std::vector<Member> members;
    int result = ZipOk;
};

// Every member that comes out whole, and the first error met.
void ReadEach(void* context, const ZipMember* member) {
    auto* walked = static_cast<Walked*>(context);
    // An empty member still gets one byte, because data() of an empty vector may be null. The
    // resize further down brings the size back to 0.
    std::vector<std::uint8_t> data(member->size ? member->size : 1);
    std::size_t inflated = 0;
    const int result = ZipReadMember(member, data.data(), &inflated);
    // Comes before the result is tested, so the bound holds for reads that fail as well.
    EXPECT_LE(inflated, member->size);
    if (result != ZipOk) {
        // Keeps the first error and ignores later ones. The callback returns nothing, so an error
        // does not stop the walk and the members after it are still read.
        walked->result = walked->result ? walked->result : result;
        return;
    }
    data.resize(member->size);
    walked->members.push_back({std::string(member->name, member->name_length), data});
}

// An error from the listing itself wins over one from reading a member. The members read before
// any error are handed back in either case.
int Walk(const std::vector<std::uint8_t>& archive, std::vector<Member>& members) {
    Walked walked;
    const int listed =
        ZipListMembers(archive.data(), archive.size(), 64u << 20, 65535, ReadEach, &walked);
    members = walked.members;
    return listed != ZipOk ? listed : walked.result;
}

TEST(ZipReader, ReadsTheMembersOfTheFixtures) {
    const std::vector<std::uint8_t> rom = Fixture("game.sfc");
    // Guards the comparisons below: a missing file would give an empty rom, and empty data would
    // then match it.
    ASSERT_EQ(rom.size(), 65536u);
    std::vector<Member> members;
    ASSERT_EQ(Walk(Fixture("game.zip"), members), ZipOk);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, "game.sfc");
    EXPECT_EQ(members[0].data, rom);

    members.clear();
    ASSERT_EQ(Walk(Fixture("two_roms.zip"), members), ZipOk);
    ASSERT_EQ(members.size(), 2u);
    // Relies on directory order; the first member is the 4096-byte one that the corruption test
    // describes.
    EXPECT_EQ(members[1].name, "b.smc");
    EXPECT_EQ(members[1].data, rom);

    members.clear();
    ASSERT_EQ(Walk(Fixture("in_folder.zip"), members), ZipOk);
    ASSERT_EQ(members.size(), 1u);
    // The reader passes the name on as stored, with its folder and '/'; making a Windows path of
    // it is left to ArchiverMemberPath.
    EXPECT_EQ(members[0].name, "game/inner.sfc");
}

TEST(ZipReader, RefusesAMemberWithABadCrc) {
    std::vector<Member> members;
    EXPECT_EQ(Walk(Fixture("bad_crc.zip"), members), ZipBadCrc);
    // Data that fail the CRC must not be delivered along with the error.
    EXPECT_TRUE(members.empty());
}

struct NameCase {
    const char* name;
    bool safe;
    const char* why;
};

// Many refused names have an accepted near neighbour that marks where the rule ends, such as
// "CON.sfc" and "console.sfc". When adding rows, mind that a hex escape takes in every hex digit
// after it: "\xB9x" is fine because x is not one, but a following a to f or digit would need the
// literal split in two.
constexpr NameCase NameCases[] = {
    {"a.sfc", true, "a plain name"},
    {"game/inner.sfc", true, "a folder below the extraction folder"},
    {"..a.sfc", true, "dots that begin a name"},
    {"a..b/c.sfc", true, "dots inside a folder's name"},
    {"console.sfc", true, "a name that only begins like a device"},
    {"com10.sfc", true, "no device has two digits"},
    {"", false, "an empty name"},
    {"a/../b.sfc", false, "a parent inside the name"},
    {"..", false, "the parent"},
    {"x\\..\\y", false, "a parent between backslashes"},
    {"D:x.sfc", false, "a drive"},
    {"a.sfc:stream", false, "a stream of a file"},
    {"folder/", false, "a folder entry"},
    {"/x.sfc", false, "a leading separator"},
    {"\\\\server\\x.sfc", false, "a network path"},
    {"a//b.sfc", false, "an empty part"},
    {".../x.sfc", false, "Windows reads three dots as a folder of its own"},
    {".. /x.sfc", false, "a trailing blank that Windows drops, leaving the parent"},
    {"./x.sfc", false, "the folder itself"},
    {"CON.sfc", false, "a device with an extension"},
    {"sub/nul .sfc", false, "a device with a trailing blank, in a folder"},
    {"Lpt1.sfc", false, "a numbered device, any case"},
    {"a\x01.sfc", false, "a control character"},
    {"COM\xB9.sfc", false, "a superscript port digit in the ANSI code page"},
    {"lpt\xB2", false, "a superscript port digit without extension, any case"},
    {"sub/Lpt\xB3 .sfc", false, "a superscript port digit with a trailing blank, in a folder"},
    {"com\xC2\xB9.sfc", false, "a superscript port digit in UTF-8"},
    {"CONIN$", false, "the console's input"},
    {"conout$.sfc", false, "the console's output with an extension, any case"},
    {"CONIN$/x.sfc", false, "the console's input as a folder"},
    {"COM\xB4.sfc", true, "an acute accent is no digit"},
    {"com\xB9x.sfc", true, "a superscript digit inside a longer name"},
    {"conin.sfc", true, "the console's name without its dollar"},
};

TEST(ZipReader, TellsHostileNamesApart) {
    std::vector<Member> members;
    // Reading does not judge names: all four members come out with ZipOk, and it is up to the
    // caller to ask ZipIsSafeName before using one as a path.
    ASSERT_EQ(Walk(Fixture("hostile.zip"), members), ZipOk);
    ASSERT_EQ(members.size(), 4u);
    for (const Member& member : members)
        EXPECT_FALSE(ZipIsSafeName(member.name.data(), member.name.size())) << member.name;
    for (const NameCase& c : NameCases)
        EXPECT_EQ(ZipIsSafeName(c.name, std::char_traits<char>::length(c.name)) != 0, c.safe)
            << c.name << ": " << c.why;
}

// The two lists run in step: entry i of each belongs to the same member.
struct Listed {
    std::vector<std::string> names;
    std::vector<int> readable;
};

// Never calls ZipReadMember, so the readable value recorded is the one the listing alone arrived
// at.
void ListEach(void* context, const ZipMember* member) {
    auto* listed = static_cast<Listed*>(context);
    listed->names.emplace_back(member->name, member->name_length);
    listed->readable.push_back(member->readable);
}

struct ListCase {
    const char* fixture;
    int result;
    // The full number of members reported, whereas readable below may cover just the first few:
    // bomb_200.zip has 200 members and three values.
    std::size_t members;
    std::vector<int> readable; // of the first members
    const char* why;
};

// The listing tells each member's fate from the directory and the local records alone.
TEST(ZipReader, ListsMembersAndRefusesSharedOrLyingDataBeforeInflating) {
    // Both sides of an overlap are refused, not only the inner record: in overlap.zip a.sfc and
    // b.sfc both get ZipOverlap. c.sfc comes second in the directory, so its ZipOk stands in the
    // middle. For bomb_65535.zip the count of 0 means that the callback is not called even once.
    const ListCase cases[] = {
        {"overlap.zip",
         ZipOk,
         3,
         {ZipOverlap, ZipOk, ZipOverlap},
         "b.sfc's record lies inside a.sfc's data; c.sfc stands apart"},
        {"bomb_200.zip",
         ZipOk,
         200,
         {ZipOverlap, ZipOverlap, ZipOverlap},
         "200 entries at one member"},
        {"bomb_65535.zip", ZipTooManyMembers, 0, {}, "more entries than are looked at"},
        {"thousand.zip", ZipOk, 1000, {ZipOk, ZipOk, ZipOk}, "a thousand members apart"},
        {"claims_large.zip", ZipOk, 1, {ZipUnsupported}, "a stated size beyond the limit"},
        {"claims_small.zip", ZipOk, 1, {ZipOk}, "a small stated size is believed until read"},
        {"game.zip", ZipOk, 1, {ZipOk}, "an ordinary archive"},
    };
    for (const ListCase& c : cases) {
        const std::vector<std::uint8_t> archive = Fixture(c.fixture);
        ASSERT_FALSE(archive.empty()) << c.fixture;
        Listed listed;
        // With 32 MB and 4096 entries allowed, the 1000 members of thousand.zip pass and the 65535
        // entries are refused.
        EXPECT_EQ(
            ZipListMembers(archive.data(), archive.size(), 32u << 20, 4096, ListEach, &listed),
            c.result)
            << c.fixture << ": " << c.why;
        // Stops before the loop below can index past the end of a list that came out too short.
        ASSERT_EQ(listed.names.size(), c.members) << c.fixture << ": " << c.why;
        for (std::size_t i = 0; i < c.readable.size(); ++i)
            EXPECT_EQ(listed.readable[i], c.readable[i]) << c.fixture << " " << i << ": " << c.why;
    }
    // The table compares only the first three members; this counts all 200, so not even one of the
    // entries sharing the data is left readable.
    Listed bomb;
    const std::vector<std::uint8_t> archive = Fixture("bomb_200.zip");
    ZipListMembers(archive.data(), archive.size(), 32u << 20, 4096, ListEach, &bomb);
    EXPECT_EQ(std::count(bomb.readable.begin(), bomb.readable.end(), ZipOverlap), 200);
}

// A stated size is all a read inflates: 1 KB stated for 32 MB of zeros comes out as 1 KB and is
// refused, never grown to what the data hold.
TEST(ZipReader, InflatesNoMoreThanTheStatedSize) {
    const std::vector<std::uint8_t> archive = Fixture("claims_small.zip");
    ASSERT_FALSE(archive.empty());
    // These starting values remain if the callback is never called, and 0 then fails the check for
    // 1024 bytes.
    struct Read {
        int result = -1;
        std::size_t inflated = 0;
    } read;
    ZipListMembers(
        archive.data(), archive.size(), 32u << 20, 4096,
        [](void* context, const ZipMember* member) {
            auto* r = static_cast<Read*>(context);
            // Sized by what the member states, 1024 bytes, so a read that went on into the 32 MB
            // would overrun the buffer under the sanitizers.
            std::vector<std::uint8_t> out(member->size);
            r->result = ZipReadMember(member, out.data(), &r->inflated);
        },
        &read);
    EXPECT_EQ(read.result, ZipMalformed);
    // The count is filled in although the read failed; it shows that the inflater stopped at the
    // stated size.
    EXPECT_EQ(read.inflated, 1024u);
}

// Cut or flipped bytes anywhere: nothing is read outside the archive (the sanitizers watch),
// and a member that comes out holds exactly what was stored (its CRC is checked).
TEST(ZipReader, SurvivesEveryTruncationAndCorruption) {
    const std::vector<std::uint8_t> archive = Fixture("two_roms.zip");
    ASSERT_FALSE(archive.empty());
    const std::vector<std::uint8_t> rom = Fixture("game.sfc");
    // What two_roms.zip holds as its first member: 4096 letters A.
    const std::vector<std::uint8_t> first(4096, 'A');
    // Expects neither a result nor a number of members, since damage may leave none, one or both
    // readable. It only demands that whatever comes out equals one of the two originals.
    auto check = [&](const std::vector<std::uint8_t>& bytes) {
        std::vector<Member> members;
        Walk(bytes, members);
        for (const Member& member : members)
            EXPECT_TRUE(member.data == rom || member.data == first);
    };
    // Starts at 0, so the empty archive is tried too. Each cut is copied into a vector of just
    // that size, which lets the sanitizers notice a read beyond the cut.
    for (std::size_t size = 0; size < archive.size(); size += 97)
        check(std::vector<std::uint8_t>(archive.begin(), archive.begin() + size));
    for (std::size_t at = 0; at < archive.size(); at += 13) {
        // A fresh copy each time, so exactly one byte is wrong per round.
        std::vector<std::uint8_t> broken = archive;
        // XOR with a nonzero value changes the byte whatever it held, so no round repeats the
        // intact archive.
        broken[at] ^= 0xA5;
        check(broken);
    }
}

} // namespace
} // namespace vorlan::archiver
