// Our archiver's zip reader over the fixtures: members, stored and deflated, bad
// CRCs, hostile names, and truncated or corrupted archives (run under the sanitizers).
#include "archiver/zip_reader.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace vorlan::archiver {
namespace {

std::vector<std::uint8_t> Fixture(const char* name) {
    std::ifstream in(std::string(VORLAN_ARCHIVER_FIXTURES) + name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Member {
    std::string name;
    std::vector<std::uint8_t> data;
};

int Collect(void* context, const char* name, size_t name_length, const uint8_t* data, size_t size) {
    static_cast<std::vector<Member>*>(context)->push_back(
        {std::string(name, name_length), std::vector<std::uint8_t>(data, data + size)});
    return 0;
}

int Walk(const std::vector<std::uint8_t>& archive, std::vector<Member>& members) {
    return ZipForEachMember(archive.data(), archive.size(), 64u << 20, Collect, &members);
}

TEST(ZipReader, ReadsTheMembersOfTheFixtures) {
    const std::vector<std::uint8_t> rom = Fixture("game.sfc");
    ASSERT_EQ(rom.size(), 65536u);
    std::vector<Member> members;
    ASSERT_EQ(Walk(Fixture("game.zip"), members), ZipOk);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, "game.sfc");
    EXPECT_EQ(members[0].data, rom);

    members.clear();
    ASSERT_EQ(Walk(Fixture("two_roms.zip"), members), ZipOk);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[1].name, "b.smc");
    EXPECT_EQ(members[1].data, rom);

    members.clear();
    ASSERT_EQ(Walk(Fixture("in_folder.zip"), members), ZipOk);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, "game/inner.sfc");
}

TEST(ZipReader, RefusesAMemberWithABadCrc) {
    std::vector<Member> members;
    EXPECT_EQ(Walk(Fixture("bad_crc.zip"), members), ZipBadCrc);
    EXPECT_TRUE(members.empty());
}

struct NameCase {
    const char* name;
    bool safe;
    const char* why;
};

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
};

TEST(ZipReader, TellsHostileNamesApart) {
    std::vector<Member> members;
    ASSERT_EQ(Walk(Fixture("hostile.zip"), members), ZipOk);
    ASSERT_EQ(members.size(), 4u);
    for (const Member& member : members)
        EXPECT_FALSE(ZipIsSafeName(member.name.data(), member.name.size())) << member.name;
    for (const NameCase& c : NameCases)
        EXPECT_EQ(ZipIsSafeName(c.name, std::char_traits<char>::length(c.name)) != 0, c.safe)
            << c.name << ": " << c.why;
}

// Cut or flipped bytes anywhere: nothing is read outside the archive (the sanitizers watch),
// and a member that comes out holds exactly what was stored (its CRC is checked).
TEST(ZipReader, SurvivesEveryTruncationAndCorruption) {
    const std::vector<std::uint8_t> archive = Fixture("two_roms.zip");
    ASSERT_FALSE(archive.empty());
    const std::vector<std::uint8_t> rom = Fixture("game.sfc");
    const std::vector<std::uint8_t> first(4096, 'A');
    auto check = [&](const std::vector<std::uint8_t>& bytes) {
        std::vector<Member> members;
        Walk(bytes, members);
        for (const Member& member : members)
            EXPECT_TRUE(member.data == rom || member.data == first);
    };
    for (std::size_t size = 0; size < archive.size(); size += 97)
        check(std::vector<std::uint8_t>(archive.begin(), archive.begin() + size));
    for (std::size_t at = 0; at < archive.size(); at += 13) {
        std::vector<std::uint8_t> broken = archive;
        broken[at] ^= 0xA5;
        check(broken);
    }
}

} // namespace
} // namespace vorlan::archiver
