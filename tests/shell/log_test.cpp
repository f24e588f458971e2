// The log window's line queue under concurrent writers, and the log file's append mode.
#include "shell/log_file.h"
#include "shell/log_queue.h"
#include "shell/utf8.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vorlan::shell {
namespace {

// Each line is a writer's letter and a running number, such as A0 or B57, so the reader can check
// each writer's order however the two interleave.
TEST(LogQueue, EveryLineArrivesOnceInEachWritersOrder) {
    constexpr int LinesPerWriter = 100000;
    LogQueue queue;
    std::atomic<int> writers_done{0};
    auto writer = [&](char16_t tag) {
        for (int i = 0; i < LinesPerWriter; ++i) {
            std::u16string line(1, tag);
            for (char c : std::to_string(i))
                line += static_cast<char16_t>(c);
            queue.Append(line);
        }
        // Counted after the writer's last Append, so a count of 2 means that all lines are in the
        // queue.
        ++writers_done;
    };
    std::vector<int> next(2, 0); // the next number expected from writer A and B
    int taken = 0;
    bool in_order = true;
    // next, taken and in_order need no lock: the reader thread alone changes them, and the test
    // reads them after joining it.
    auto take = [&] {
        for (const std::u16string& line : queue.TakeNew()) {
            const int writer_index = line[0] == u'A' ? 0 : 1;
            int number = 0;
            for (std::size_t i = 1; i < line.size(); ++i)
                number = number * 10 + (line[i] - u'0');
            // in_order stays false after the first mismatch, although next is then set from the
            // number just seen.
            in_order = in_order && number == next[writer_index];
            next[writer_index] = number + 1;
            ++taken;
        }
    };
    std::thread reader([&] {
        while (writers_done.load() < 2)
            take();
        // Lines can arrive between the loop's last take and the count reaching 2; this take
        // collects them.
        take();
    });
    std::thread a(writer, u'A'), b(writer, u'B');
    a.join();
    b.join();
    reader.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(taken, 2 * LinesPerWriter);
    EXPECT_EQ(next, (std::vector<int>{LinesPerWriter, LinesPerWriter}));
    EXPECT_TRUE(queue.TakeNew().empty());

    queue.Rewind(); // a reopened window replays the whole history once
    EXPECT_EQ(queue.TakeNew().size(), 2u * LinesPerWriter);
    EXPECT_TRUE(queue.TakeNew().empty());
}

class LogFileTest : public testing::Test {
protected:
    void SetUp() override {
        m_old = std::filesystem::current_path();
        m_dir = std::filesystem::temp_directory_path() /
                ("vorlan_log_test_" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        // A directory left under the same name by an earlier run would add its old log lines to
        // the file, which is opened for appending.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
    }
    void TearDown() override {
        // The order matters on Windows, where an open file or the process's current directory can
        // block the removal.
        LogFile::Close();
        std::filesystem::current_path(m_old);
        std::filesystem::remove_all(m_dir);
    }
    std::string Contents() {
        std::ifstream in(m_dir / "vorlan_log.txt", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        std::erase(s, '\r'); // text mode on Windows
        return s;
    }

    std::filesystem::path m_old, m_dir;
};

TEST_F(LogFileTest, AppendsUtf8LinesOnlyWhileOpenAndAcrossRuns) {
    LogFile::Write(u"before open\n");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "vorlan_log.txt"));
    ASSERT_TRUE(LogFile::Open());
    LogFile::Write(u"-- Load ROM Image\n");
    LogFile::Write(u"スロット1 ");
    // One character outside the basic plane is two UTF-16 units here, and must become one
    // four-byte sequence, F0 9F 98 80. The line before has no newline, so both writes share a
    // line.
    LogFile::Write(u"\U0001F600\n");
    ASSERT_TRUE(LogFile::Open()); // reopening closes the first handle and appends
    LogFile::Write(u"second run\n");
    LogFile::Close();
    LogFile::Write(u"after close\n");
    // The literal is split before the 1 because a hex escape takes every hex digit that follows
    // it.
    EXPECT_EQ(Contents(), "-- Load ROM Image\n\xE3\x82\xB9\xE3\x83\xAD\xE3\x83\x83\xE3\x83\x88"
                          "1 \xF0\x9F\x98\x80\nsecond run\n");
}

TEST(EncodeUtf8, ReplacesUnpairedSurrogates) {
    // The high surrogate has no low one after it, so it becomes U+FFFD, the bytes EF BF BD, and
    // the b that follows is kept.
    EXPECT_EQ(EncodeUtf8(u"a\xD800"
                         u"b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(EncodeUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
    EXPECT_EQ(EncodeUtf8(u"\u00E9\u20AC"), "\xC3\xA9\xE2\x82\xAC");
}

} // namespace
} // namespace vorlan::shell
