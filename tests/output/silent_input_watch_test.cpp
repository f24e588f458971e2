// The watch that acquires the keyboard and mouse again once they stay deaf to the system's input.
#include "output/silent_input_watch.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace vorlan::output {
namespace {

constexpr std::uint32_t Silent = SilentInputWatch::SilentPolls;

struct Poll {
    std::uint32_t last_input_ms;
    bool changed;
    bool key_held;
};

// The polls after which the watch asked for a new acquisition (1-based).
std::vector<std::uint32_t> Acquisitions(const std::vector<Poll>& polls) {
    SilentInputWatch watch;
    std::vector<std::uint32_t> at;
    for (std::uint32_t i = 0; i < polls.size(); ++i)
        if (watch.Update(polls[i].last_input_ms, polls[i].changed, polls[i].key_held))
            at.push_back(i + 1);
    return at;
}

// Input at poll 2 (the time moves from 100 to 200); then `count` polls of what follows.
std::vector<Poll> AfterInput(Poll then, std::uint32_t count) {
    std::vector<Poll> polls = {{100, false, false}, then};
    for (std::uint32_t i = 0; i < count; ++i)
        polls.push_back({200, false, then.key_held});
    return polls;
}

TEST(SilentInputWatch, AcquiresAgainOnlyAfterInputTheDevicesNeverShowed) {
    struct Case {
        std::vector<Poll> polls;
        std::vector<std::uint32_t> acquisitions;
        const char* why;
    };
    std::vector<Poll> shown_late = AfterInput({200, false, false}, 3);
    shown_late.push_back({200, true, false});
    for (std::uint32_t i = 0; i < Silent + 5; ++i)
        shown_late.push_back({200, false, false});
    const Case cases[] = {
        {AfterInput({200, false, false}, Silent - 2), {}, "deaf, but not yet for long enough"},
        {AfterInput({200, false, false}, Silent - 1),
         {Silent + 1},
         "deaf for the whole wait: one acquisition"},
        {AfterInput({200, true, false}, 3 * Silent), {}, "the devices showed the input"},
        {shown_late, {}, "shown a few polls late (the poll fell between hook and input time)"},
        {AfterInput({200, false, true}, 3 * Silent),
         {},
         "a key held: its repeats are input the state does not show"},
        {std::vector<Poll>(3 * Silent, {500, false, false}),
         {},
         "no input since the first poll: the first poll's time is not news"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Acquisitions(c.polls), c.acquisitions) << c.why;
}

TEST(SilentInputWatch, PausesBetweenAcquisitionsThatDoNotMend) {
    // Input every poll and never shown: the acquisitions come a pause apart, not every wait.
    std::vector<Poll> polls = {{0, false, false}};
    for (std::uint32_t i = 1; i <= 2 * SilentInputWatch::PausePolls + Silent; ++i)
        polls.push_back({i, false, false});
    const std::vector<std::uint32_t> at = Acquisitions(polls);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[0], Silent + 1);
    EXPECT_EQ(at[1] - at[0], SilentInputWatch::PausePolls);
    EXPECT_EQ(at[2] - at[1], SilentInputWatch::PausePolls);
}

TEST(SilentInputWatch, MendedDevicesWatchAnew) {
    // After an acquisition the devices show input again; later deafness is caught anew once
    // the pause is over.
    std::vector<Poll> polls = AfterInput({200, false, false}, Silent - 1);
    for (std::uint32_t i = 0; i < SilentInputWatch::PausePolls; ++i)
        polls.push_back({300 + i, true, false});
    const std::uint32_t deaf_from = static_cast<std::uint32_t>(polls.size()) + 1;
    for (std::uint32_t i = 0; i < Silent; ++i)
        polls.push_back({900, false, false});
    EXPECT_EQ(Acquisitions(polls),
              (std::vector<std::uint32_t>{Silent + 1, deaf_from + Silent - 1}));
}

} // namespace
} // namespace vorlan::output
