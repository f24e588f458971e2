// The pause and cursor arbiters against a recording engine and a scripted cursor platform:
// which reasons count under which settings, the display count's normalisation and the idle
// timer across the tick counter's wrap.
#include "shell/cursor_auto_hide.h"
#include "shell/pause_arbiter.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace vorlan::shell {
namespace {

using tests::RecordingEngine;

// PauseArbiter and CursorAutoHide each keep a set of reasons and turn it, together with the
// settings and the state of engine or window, into one action: Pause or Resume, or showing or
// hiding the cursor. Both can collect reasons before SetContext, and act on nothing until then.
// EngineFixture supplies that context from its own settings and recording engine, so settings are
// changed on the fixture, and the fixture has to outlive the object that was given its context.
// FakeCursor replaces the system's display count and clock, which lets the tests set the time and
// count the calls.
struct EngineFixture {
    EngineFixture() { platform::CreateComObject(&engine); }
    // Gives back the reference from creation; engine is a raw pointer and would not do so itself.
    ~EngineFixture() { engine->Release(); }
    // The returned context points into this fixture, so changes to settings made afterwards are
    // still seen through it.
    UiContext Context() {
        UiContext context;
        context.settings = &settings;
        context.engine = engine;
        context.mainWindow = &settings; // any non-null handle
        return context;
    }
    RecordingEngine* engine = nullptr;
    engine::SettingsBlock settings;
};

// The reasons are written as raw numbers: 0 inactive, 1 menu, 2 open dialog, 3 settings, 4 user
// pause.
struct PauseCase {
    std::initializer_list<std::int32_t> reasons;
    bool wait_for_menu, wait_for_load, wait_for_setting, run_background;
    const char* expected;
    const char* why;
};

// One reason that counts is enough to pause. Reasons 1 to 3 count when their own wait setting is
// on, 0 counts unless run_background is on, and 4 needs no setting. With 0 and 4 present and
// everything on, 0 falls away and 4 still pauses.
constexpr PauseCase PauseCases[] = {
    {{}, true, true, true, false, "Resume", "no reason"},
    {{1}, false, false, false, false, "Resume", "menu open, wait_for_menu cleared"},
    {{1}, true, false, false, false, "Pause", "menu open, wait_for_menu set"},
    {{2}, false, false, false, false, "Resume", "open dialog, wait_for_load cleared"},
    {{2}, false, true, false, false, "Pause", "open dialog, wait_for_load set"},
    {{3}, false, false, false, false, "Resume", "settings, wait_for_setting cleared"},
    {{3}, false, false, true, false, "Pause", "settings, wait_for_setting set"},
    {{0}, false, false, false, false, "Pause", "inactive"},
    {{0}, false, false, false, true, "Resume", "inactive with run_background"},
    {{4}, false, false, false, true, "Pause", "a user pause always counts"},
    {{0, 1, 2, 3}, false, false, false, true, "Resume", "nothing counts"},
    {{0, 4}, true, true, true, true, "Pause", "user pause beside background run"},
};

TEST(PauseArbiter, EachEvaluationCallsPauseOrResumeOnceBySettings) {
    for (const PauseCase& c : PauseCases) {
        EngineFixture fixture;
        fixture.settings.wait_for_menu = c.wait_for_menu;
        fixture.settings.wait_for_load = c.wait_for_load;
        fixture.settings.wait_for_setting = c.wait_for_setting;
        fixture.settings.renderer.run_background = c.run_background;
        PauseArbiter arbiter;
        for (std::int32_t reason : c.reasons)
            arbiter.AddReason(reason); // before the context: changes the set only
        // Adding reasons without a context must leave the engine alone.
        EXPECT_TRUE(fixture.engine->Calls().empty()) << c.why;
        arbiter.SetContext(fixture.Context());
        arbiter.Evaluate();
        // Compares the whole log, so this also shows that SetContext makes no call by itself and
        // that Evaluate makes exactly one.
        EXPECT_EQ(fixture.engine->Calls(), std::vector<std::string>{std::string(c.expected) + "()"})
            << c.why;
    }
}

TEST(PauseArbiter, UserPauseOutlastsAMenu) {
    EngineFixture fixture;
    fixture.settings.wait_for_menu = true;
    PauseArbiter arbiter;
    arbiter.SetContext(fixture.Context());
    arbiter.AddReason(PauseUser);
    arbiter.AddReason(PauseMenu);
    arbiter.RemoveReason(PauseMenu);
    // Every change evaluates anew, even when the outcome stays the same. The third Pause is the
    // one that matters: the menu is gone, but the user's reason still holds.
    EXPECT_EQ(fixture.engine->CallNames(), (std::vector<std::string>{"Pause", "Pause", "Pause"}));
    arbiter.RemoveReason(PauseUser);
    arbiter.RemoveReason(PauseUser); // absent: still evaluates
    EXPECT_EQ(fixture.engine->CallNames().back(), "Resume");
    // Three changes while paused and two removals make five calls; the removal of an absent reason
    // is the fifth.
    EXPECT_EQ(fixture.engine->CallNames().size(), 5u);
}

// The flag works without a context and follows the one reason alone: it is false at the end
// although the user pause is still in the set.
TEST(PauseArbiter, InactiveFlagMirrorsReasonZero) {
    PauseArbiter arbiter;
    EXPECT_FALSE(arbiter.InactiveFlag().load());
    arbiter.AddReason(PauseInactive);
    EXPECT_TRUE(arbiter.InactiveFlag().load());
    arbiter.AddReason(PauseUser);
    arbiter.RemoveReason(PauseInactive);
    EXPECT_FALSE(arbiter.InactiveFlag().load());
}

class FakeCursor final : public CursorPlatform {
public:
    CursorPoint CursorPosition() override { return {10, 20}; }
    bool IsClientArea(void*, CursorPoint) override { return client; }
    bool IsForeground(void*) override { return foreground; }
    // Behaves like the Win32 call: it moves a counter by one and returns the new value, and the
    // cursor is visible from zero upwards. A single call therefore does not always change what is
    // seen.
    int ShowCursor(bool show) override {
        ++show_calls;
        count += show ? 1 : -1;
        return count;
    }
    std::uint32_t TickCount() override { return tick; }
    bool Hidden() const { return count < 0; }

    bool client = true;
    bool foreground = true;
    int count = 0;
    // Tells a call that was left out from a pair of calls that cancel out in count.
    int show_calls = 0;
    // Moves when a test sets it, so no test has to wait.
    std::uint32_t tick = 0;
};

// The first seven flags describe the situation, auto_hide is the setting, and hidden is the
// expected result.
struct CursorCase {
    bool client, foreground, menu, focus, running, mouse, idle, auto_hide;
    bool hidden;
    const char* why;
};

// Hiding needs the pointer over the client area, the window in front, no menu, the focus and a
// running game, all at once. On top of that comes a reason: the mouse controller by itself, or
// idleness with auto_hide_mouse on. The last five rows break one of the conditions each while the
// reasons for hiding remain.
constexpr CursorCase CursorCases[] = {
    {true, true, false, true, true, true, false, false, true, "mouse controller hides"},
    {true, true, false, true, true, false, true, true, true, "idle with auto_hide_mouse hides"},
    {true, true, false, true, true, false, true, false, false, "idle without auto_hide_mouse"},
    {true, true, false, true, true, false, false, true, false, "no hiding reason"},
    {false, true, false, true, true, true, false, true, false, "over the caption or menu bar"},
    {true, false, false, true, true, true, false, true, false, "another window in front"},
    {true, true, true, true, true, true, true, true, false, "a menu is open"},
    {true, true, false, false, true, true, true, true, false, "no keyboard focus"},
    {true, true, false, true, false, true, true, true, false, "game paused or not loaded"},
};

TEST(CursorAutoHide, ShowsOrHidesByReasonsAndWindowState) {
    for (const CursorCase& c : CursorCases) {
        EngineFixture fixture;
        fixture.engine->Script().running = c.running;
        fixture.settings.auto_hide_mouse = c.auto_hide;
        // Declared before cursor, which is built on it, so it is destroyed later.
        FakeCursor platform;
        platform.client = c.client;
        platform.foreground = c.foreground;
        CursorAutoHide cursor(platform);
        cursor.SetContext(fixture.Context());
        if (c.menu)
            cursor.AddReason(CursorMenu);
        if (c.mouse)
            cursor.AddReason(CursorMouseController);
        if (c.idle)
            cursor.AddReason(CursorIdle);
        cursor.SetFocus(c.focus);
        // The end state alone is compared, as the calls before it may show or hide the cursor on
        // the way.
        EXPECT_EQ(platform.Hidden(), c.hidden) << c.why;
    }
}

TEST(CursorAutoHide, DisplayCountEndsOnItsSideOfZeroAndRepeatsCallNothing) {
    // Other code may have moved the count already. From 2, one step down would leave 1 and a
    // visible cursor; from -3, one step up would leave it hidden.
    for (int start : {-3, 0, 2}) {
        EngineFixture fixture;
        fixture.engine->Script().running = true;
        FakeCursor platform;
        platform.count = start;
        CursorAutoHide cursor(platform);
        cursor.SetContext(fixture.Context());
        cursor.AddReason(CursorFocus);
        cursor.AddReason(CursorMouseController); // hide
        EXPECT_LT(platform.count, 0) << "from " << start;
        EXPECT_EQ(platform.count, -1) << "one step below a known zero, from " << start;
        // A repeated Apply must not step again. Two more steps down would take the count to -3,
        // and one later step up would no longer show the cursor.
        int calls = platform.show_calls;
        cursor.Apply();
        cursor.Apply();
        EXPECT_EQ(platform.show_calls, calls) << "hide again from " << start;

        cursor.RemoveReason(CursorMouseController); // show
        // Showing needs a single step here, since hiding stopped at -1.
        EXPECT_EQ(platform.count, 0) << "from " << start;
        calls = platform.show_calls;
        cursor.Apply();
        EXPECT_EQ(platform.show_calls, calls) << "show again from " << start;
    }
    for (int start : {-3, 0, 2}) { // showing first, from a count we do not know yet
        EngineFixture fixture;
        FakeCursor platform;
        platform.count = start;
        CursorAutoHide cursor(platform);
        cursor.SetContext(fixture.Context());
        cursor.Apply(); // not running: show
        EXPECT_GE(platform.count, 0) << "from " << start;
        const int calls = platform.show_calls;
        cursor.Apply();
        EXPECT_EQ(platform.show_calls, calls) << "from " << start;
    }
}

// Moves at `moved`, then the 500 ms timer runs from there; returns the first tick offset at
// which the cursor was hidden, or -1.
int FirstHiddenOffset(std::uint32_t moved, bool repeat_position) {
    EngineFixture fixture;
    fixture.engine->Script().running = true;
    FakeCursor platform;
    CursorAutoHide cursor(platform);
    cursor.SetContext(fixture.Context());
    cursor.SetFocus(true);
    // Set before the move, which takes this tick as the start of the rest.
    platform.tick = moved;
    cursor.OnMouseMove(5, 6);
    for (int offset = 500; offset <= 4000; offset += 500) {
        // Unsigned addition wraps as the real counter does: from 0xFFFFF800 the tick at offset
        // 2500 is 452. The rest must be measured by unsigned subtraction, which still gives 2500.
        platform.tick = moved + static_cast<std::uint32_t>(offset);
        // If this counted as a move, the rest would start again at 1500 and the cursor would be
        // hidden at 4000 instead of 2500.
        if (repeat_position && offset == 1500)
            cursor.OnMouseMove(5, 6); // the same place again: no move
        cursor.OnTimer();
        if (platform.Hidden())
            return offset;
    }
    // Not hidden within the 4000 ms tried.
    return -1;
}

TEST(CursorAutoHide, HidesAfterTwoSecondsOfRestSeenOnTheHalfSecondTimer) {
    // The rest must exceed 2000 ms. At offset 2000 it is just equal, so the next timer step at
    // 2500 is the first to hide.
    EXPECT_EQ(FirstHiddenOffset(100000, false), 2500);
    EXPECT_EQ(FirstHiddenOffset(100000, true), 2500) << "a repeated position is no move";
    EXPECT_EQ(FirstHiddenOffset(0xFFFFF800u, false), 2500) << "across the tick's wrap";
    EXPECT_EQ(FirstHiddenOffset(0xFFFFFFFFu, true), 2500) << "across the tick's wrap";
}

TEST(CursorAutoHide, MoveShowsAgainAndRestartsTheIdleTime) {
    EngineFixture fixture;
    fixture.engine->Script().running = true;
    FakeCursor platform;
    CursorAutoHide cursor(platform);
    cursor.SetContext(fixture.Context());
    cursor.SetFocus(true);
    // The idle time starts out from tick 0, so 10000 ms have passed without any move being
    // reported. Idleness hides here because auto_hide_mouse is on in the default settings.
    platform.tick = 10000;
    cursor.OnTimer(); // never moved since tick 0
    EXPECT_TRUE(platform.Hidden());
    // Takes tick 10000 as the new start, and the cursor returns at once without waiting for the
    // timer.
    cursor.OnMouseMove(-1, 3);
    EXPECT_FALSE(cursor.HasReason(CursorIdle));
    EXPECT_FALSE(platform.Hidden());
    platform.tick = 12000;
    cursor.OnTimer();
    EXPECT_FALSE(platform.Hidden()) << "exactly 2000 ms is not yet more than 2000";
    platform.tick = 12001;
    cursor.OnTimer();
    EXPECT_TRUE(platform.Hidden());
}

TEST(CursorAutoHide, HolderWithoutContextOnlyChangesTheSet) {
    FakeCursor platform;
    CursorAutoHide cursor(platform);
    // Far beyond the idle limit, so the timer call below would have cause to act if a context were
    // set.
    platform.tick = 50000;
    cursor.AddReason(CursorMouseController);
    cursor.SetFocus(true);
    cursor.OnTimer();
    cursor.OnMouseMove(1, 1);
    cursor.Apply();
    EXPECT_EQ(platform.show_calls, 0);
    EXPECT_TRUE(cursor.HasReason(CursorMouseController));
    // SetFocus is kept as a reason in the same set, so it too is remembered until a context
    // arrives.
    EXPECT_TRUE(cursor.HasReason(CursorFocus));

    PauseArbiter arbiter;
    arbiter.AddReason(PauseUser);
    arbiter.Evaluate();
    EXPECT_TRUE(arbiter.HasReason(PauseUser)); // and no engine to call: nothing crashed
}

} // namespace
} // namespace vorlan::shell
