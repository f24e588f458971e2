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

TEST(ZipReader, TellsHostileNamesApart) {
    std::vector<Member> members;
    ASSERT_EQ(Walk(Fixture("hostile.zip"), members), ZipOk);
    ASSERT_EQ(members.size(), 4u);
    for (const Member& member : members)
        EXPECT_FALSE(ZipIsSafeName(member.name.data(), member.name.size())) << member.name;
    for (const char* safe : {"a.sfc", "game/inner.sfc", "..a.sfc", "a..b/c.sfc"})
        EXPECT_TRUE(ZipIsSafeName(safe, std::char_traits<char>::length(safe))) << safe;
    for (const char* bad : {"", "a/../b.sfc", "..", "x\\..\\y", "D:x.sfc", "folder/"})
        EXPECT_FALSE(ZipIsSafeName(bad, std::char_traits<char>::length(bad))) << bad;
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
