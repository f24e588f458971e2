// Whole-file reads with limits and the safe replace under injected faults.
#include "engine/files/whole_file.h"
#include "tests/support/native_game_file_system.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace vorlan::engine {
namespace {

const std::u16string Target = u"C:\\save\\game.srm";

// Byte i is (i * 7 + 3) mod 256, so the bytes start 3, 10, 17 and repeat only after 256. A
// shifted, cut or mixed file therefore does not compare equal.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

bool Write(tests::NativeGameFileSystem& files, const std::string& bytes) {
    return WriteWholeFile(files, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                          Target);
}

TEST(WholeFile, ReadsAFileWholeAndRefusesMissingAndEmptyOnes) {
    tests::NativeGameFileSystem files;
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadWholeFile(files, Target, 100, bytes), ReadResult::Missing);
    files.PutFile(Target, "");
    // An empty file gives the same result as an absent one.
    EXPECT_EQ(ReadWholeFile(files, Target, 100, bytes), ReadResult::Missing);
    files.PutFile(Target, "abc");
    // The limit is inclusive: three bytes pass a limit of 3 and fail a limit of 2.
    ASSERT_EQ(ReadWholeFile(files, Target, 3, bytes), ReadResult::Read);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
    EXPECT_EQ(ReadWholeFile(files, Target, 2, bytes), ReadResult::TooLarge);
    // The vector still held "abc" from the read before, so this shows that a refused read clears
    // it.
    EXPECT_TRUE(bytes.empty());
    // A battery file keeps only the start it uses, whatever its size.
    ASSERT_TRUE(ReadFileStart(files, Target, 2, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ab");
}

TEST(WholeFile, RefusesASparseFileAboveTheRomLimitBeforeAllocating) {
    tests::NativeGameFileSystem files;
    files.PutFile(Target, "x");
    // Growing the file by its size alone avoids writing that many bytes from the test.
    std::filesystem::resize_file(files.Native(Target), RomFileLimitBytes * 64 + 1);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadWholeFile(files, Target, RomFileLimitBytes, bytes), ReadResult::TooLarge);
    // The vector starts without storage, so a capacity of 0 means that no buffer was reserved
    // before the size was refused.
    EXPECT_EQ(bytes.capacity(), 0u);
}

TEST(WholeFile, ReplacesAFileAndCreatesANewOne) {
    tests::NativeGameFileSystem files;
    // Puts a second file into the folder, which the name count at the end relies on.
    files.PutFile(u"C:\\save\\other", "");
    ASSERT_TRUE(Write(files, Pattern(5000)));
    EXPECT_EQ(files.FileText(Target), Pattern(5000));
    // The new content is shorter than the 5000 bytes before it, so a tail left from the old file
    // would show.
    ASSERT_TRUE(Write(files, "short"));
    EXPECT_EQ(files.FileText(Target), "short");
    // The two names are the neighbour and the target; a leftover temporary file would be a third.
    EXPECT_EQ(files.FolderNames(u"C:\\save").size(), 2u);
}

TEST(WholeFile, LeavesTheOldFileWhenAWriteFails) {
    const std::string old_bytes = Pattern(3000);
    // Dropping the first byte leaves 8191 bytes that start with 10 where the old ones start with
    // 3. The last index is 8190, the offset of the latest short write below.
    const std::string new_bytes = Pattern(8192).substr(1);
    struct Case {
        const char* name;
        tests::FileFaults faults;
    };
    const Case cases[] = {
        {"short write at 0", {.short_write_at = 0}},
        {"short write at 1", {.short_write_at = 1}},
        {"short write at 4096", {.short_write_at = 4096}},
        {"short write one before the end", {.short_write_at = 8190}},
        {"full volume", {.volume_free_bytes = 2000}},
        {"failed flush", {.fail_flush = true}},
        {"failed close", {.fail_close = true}},
        {"failed rename", {.fail_rename = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tests::NativeGameFileSystem files;
        files.PutFile(Target, old_bytes);
        // The faults are set after the old file is in place, so they strike only the write under
        // test.
        files.faults = c.faults;
        EXPECT_FALSE(Write(files, new_bytes));
        EXPECT_EQ(files.FileText(Target), old_bytes);
        // The failed write must also leave no temporary file beside the old one.
        EXPECT_EQ(files.FolderNames(u"C:\\save"), std::vector<std::string>{"game.srm"});
    }
}

TEST(WholeFile, FailsWhenTheFolderIsMissing) {
    tests::NativeGameFileSystem files;
    EXPECT_FALSE(WriteWholeFile(files, nullptr, 0, u"C:\\nowhere\\game.srm"));
}

} // namespace
} // namespace vorlan::engine
