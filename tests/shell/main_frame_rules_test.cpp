// The main window's portable decisions: command line, start-up screen toggles, slot and
// controller commands, the recent index, the hand-over payload, the 4:3 rule and the sizes.
#include "resources/resource_ids.h"
#include "shell/main_frame_rules.h"
#include "shell/menu_text.h"
#include "shell/thread_slots.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

namespace vorlan::shell {
namespace {

using tests::RecordingEngine;

// The program path stands first in arguments, as in a real command line, so the row that holds
// just "-f" expects neither a file nor full screen. An empty expectedFile means that none was
// given.
struct CommandLineCase {
    std::vector<std::u16string> arguments;
    std::u16string expectedFile;
    bool expectedFullScreen;
    const char* why;
};

TEST(CommandLineTest, ParsesTheTable) {
    const std::u16string start = u"C:\\Users\\me\\games";
    const CommandLineCase cases[] = {
        {{u"vorlan.exe", u"game.smc"},
         u"C:\\Users\\me\\games\\game.smc",
         false,
         "a relative file is made absolute against the start folder"},
        {{u"vorlan.exe", u"..\\other\\g.sfc"},
         u"C:\\Users\\me\\other\\g.sfc",
         false,
         "a relative file climbing a folder"},
        {{u"vorlan.exe", u"D:\\roms\\g.sfc"},
         u"D:\\roms\\g.sfc",
         false,
         "an absolute file is kept"},
        {{u"vorlan.exe", u"-f"}, u"", true, "-f asks for full screen"},
        {{u"vorlan.exe", u"-fx", u"a.smc"},
         u"C:\\Users\\me\\games\\a.smc",
         true,
         "a longer -f word too"},
        {{u"vorlan.exe", u"-l"}, u"", false, "-l is left to the log switch"},
        {{u"vorlan.exe", u"a.smc", u"-l", u"b.smc"},
         u"C:\\Users\\me\\games\\b.smc",
         false,
         "the last argument without - wins"},
        {{u"vorlan.exe"}, u"", false, "no file"},
        {{u"-f"}, u"", false, "the program path itself is never an argument"},
    };
    for (const CommandLineCase& c : cases) {
        const CommandLine line(c.arguments, start);
        EXPECT_EQ(line.FileName(), c.expectedFile) << c.why;
        EXPECT_EQ(line.fullScreen, c.expectedFullScreen) << c.why;
    }
}

// A post toggles between window mode and full screen, so two posts would cancel out and leave a
// window. Stored full screen and the command-line argument are therefore two reasons for one post:
// saveScreenMode true, storedWindowing false and the argument given still make 1.
TEST(FullScreenPostsTest, PostsTheToggleAtMostOnce) {
    struct Case {
        bool saveScreenMode, storedWindowing, fullScreenArgument;
        int posts;
        bool endsInFullScreen;
    };
    const Case cases[] = {
        {false, false, false, 0, false}, {false, true, false, 0, false},
        {false, false, true, 1, true},   {false, true, true, 1, true},
        {true, true, false, 0, false},   {true, false, false, 1, true},
        {true, true, true, 1, true},     {true, false, true, 1, true}, // once, not twice
    };
    for (const Case& c : cases) {
        // The settings store forces "windowing" to 1 unless "save_screen_mode" is set.
        const bool windowing = c.saveScreenMode ? c.storedWindowing : true;
        const int posts = FullScreenPosts(c.saveScreenMode, windowing, c.fullScreenArgument);
        EXPECT_EQ(posts, c.posts) << c.saveScreenMode << c.storedWindowing << c.fullScreenArgument;
        // Each post toggles once from window mode (start-up sets "windowing" to 1 first).
        EXPECT_EQ(posts % 2 == 1, c.endsInFullScreen);
    }
}

TEST(HandOverPathTest, TakesOnlyAWellFormedPath) {
    const auto bytes = [](const std::u16string& s) { return std::uint32_t(s.size() * 2); };
    const std::u16string plain = u"C:\\a.smc";
    const std::u16string with_nul = plain + u'\0';
    // The length is passed because the constructor would otherwise stop at the NUL and drop the b
    // behind it.
    const std::u16string embedded = std::u16string(u"C:\\a\0b", 6);
    const std::u16string longest(1023, u'x'), too_long(1024, u'x');
    struct Case {
        std::uintptr_t kind;
        const std::u16string* data;
        std::uint32_t size;
        std::optional<std::u16string> expected;
        const char* why;
    };
    // Half the byte size, rounded down, is the number of units looked at. For plain, 16 - 3 = 13
    // bytes give 6 units, C:\a.s; for with_nul, 18 - 1 = 17 bytes give 8, which lose just the NUL.
    // The path ends at the first NUL or at the last of those units.
    const Case cases[] = {
        {0, &with_nul, bytes(with_nul), plain, "the usual payload"},
        {0, &with_nul, bytes(with_nul) - 1, plain, "an odd size reads whole units only"},
        {0, &plain, bytes(plain), plain, "no NUL: the size bounds it"},
        {0, &plain, bytes(plain) - 3, u"C:\\a.s", "an odd size cuts the last unit"},
        {0, &embedded, bytes(embedded), u"C:\\a", "up to an embedded NUL"},
        {0, &with_nul, 0, std::nullopt, "empty"},
        {0, &longest, bytes(longest), longest, "1023 characters"},
        {0, &too_long, bytes(too_long), std::nullopt, "1024 characters"},
        {1, &with_nul, bytes(with_nul), std::nullopt, "dwData 1"},
        {0, nullptr, 16, std::nullopt, "no data"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HandOverPath(c.kind, c.data ? c.data->data() : nullptr, c.size), c.expected)
            << c.why;
}

// The payload's size is the sender's: a path is read from the first 1024 units at most, so a
// payload of 4 GB costs no copy of it (this buffer holds 1024 units and the terminator).
TEST(HandOverPathTest, ReadsNoMoreOfAPayloadThanAPathCanHold) {
    std::u16string payload(MaxHandOverPath + 1, u'x');
    payload[8] = u'\0';
    // 0xFFFFFFFF bytes claim 2147483647 units, far more than payload holds, so a search without a
    // cap could run past the buffer. Here the NUL at index 8 ends the path well before the cap.
    EXPECT_EQ(HandOverPath(0, payload.data(), 0xFFFFFFFFu), std::u16string(8, u'x'));
    payload[8] = u'x';
    EXPECT_EQ(HandOverPath(0, payload.data(), 0xFFFFFFFFu), std::nullopt)
        << "no NUL in the first 1024 units: too long";
}

struct EngineFixture {
    EngineFixture() { platform::CreateComObject(&engine); }
    ~EngineFixture() { engine->Release(); }
    RecordingEngine* engine = nullptr;
};

// A slot's number is range * 10 + slot: range 3 with slot 7 is 37, range 2 with slot 4 is 24.
// Stepping the slot wraps around, from 0 back to 9 and from 9 on to 0. Command 40130 addresses
// entry 3 directly, and range 5 doesn't enter into it.
TEST(SlotCommandTest, AddressesSlotsAndShowsTheirTexts) {
    struct Case {
        std::int32_t range, slot;
        std::uint32_t command;
        // Goes into the script's save_fails, which the failing restore rows rely on as well.
        bool fails;
        std::vector<std::string> calls;
        // A message id with its numbers. A failed restore shows 234 in place of 233, while a
        // failed save shows no text and just beeps.
        std::optional<OsdText> text;
        bool beep;
        std::int32_t slotAfter;
        // Commands 40083 and 40084 work on the current slot by sending on a per-slot command,
        // 40050 for slot 7 and 40057 for slot 4. They make no engine call themselves, so the state
        // is saved or restored once.
        std::optional<std::uint32_t> sends;
    };
    const Case cases[] = {
        {3, 7, 40083, false, {}, std::nullopt, false, 7, 40050},
        {3, 7, 40050, false, {"SaveState(37)"}, OsdText{232, 37}, false, 7, std::nullopt},
        {3, 7, 40050, true, {"SaveState(37)"}, std::nullopt, true, 7, std::nullopt},
        {2, 4, 40084, false, {}, std::nullopt, false, 4, 40057},
        {2, 4, 40057, false, {"RestoreState(24, 0)"}, OsdText{233, 24}, false, 4, std::nullopt},
        {2, 4, 40057, true, {"RestoreState(24, 0)"}, OsdText{234, 24}, true, 4, std::nullopt},
        {0, 0, 40088, false, {}, OsdText{235, 9}, false, 9, std::nullopt},
        {0, 9, 40087, false, {}, OsdText{235, 0}, false, 0, std::nullopt},
        {1, 2, 40076, false, {}, OsdText{235, 13}, false, 3, std::nullopt},
        {0, 6, 40120, false, {}, OsdText{247, 50, 59}, false, 6, std::nullopt},
        {5, 0, 40130, false, {"RestoreState(3, 1)"}, OsdText{233, 3}, false, 0, std::nullopt},
        {5, 0, 40130, true, {"RestoreState(3, 1)"}, OsdText{234, 3}, true, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EngineFixture fixture;
        fixture.engine->Script().save_fails = c.fails;
        // SlotState takes the slot first and the range second, the reverse of the table's columns.
        SlotState slots{c.slot, c.range};
        const SlotOutcome outcome = RunSlotCommand(*fixture.engine, slots, c.command);
        EXPECT_TRUE(outcome.handled) << c.command;
        EXPECT_EQ(fixture.engine->Calls(), c.calls) << c.command;
        EXPECT_EQ(outcome.text, c.text) << c.command;
        EXPECT_EQ(outcome.beep, c.beep) << c.command;
        EXPECT_EQ(slots.currentSlot, c.slotAfter) << c.command;
        EXPECT_EQ(outcome.sendCommand, c.sends) << c.command;
    }
    EngineFixture fixture;
    SlotState slots;
    EXPECT_FALSE(RunSlotCommand(*fixture.engine, slots, CommandLoadRom).handled);
}

// Commands 40091 and 40094 are switches: given while their own type is set, they go back to type
// 0. The text follows the type entered, 267 for 1 and 269 for 2; on a return to 0 it follows the
// type left, 268 from 1 and 270 from 2. Text 0 means nothing to show.
TEST(ControllerTest, SwitchesWithItsTexts) {
    struct Case {
        std::int32_t from;
        std::uint32_t command;
        std::int32_t to;
        std::uint32_t text;
    };
    const Case cases[] = {
        {0, 40090, 0, 0},   {1, 40090, 0, 268}, {2, 40090, 0, 270},
        {0, 40091, 1, 267}, {1, 40091, 0, 268}, {2, 40091, 1, 267},
        {0, 40094, 2, 269}, {1, 40094, 2, 269}, {2, 40094, 0, 270},
    };
    for (const Case& c : cases) {
        const ControllerChange change = ChangeController(c.from, c.command);
        EXPECT_EQ(change.type, c.to) << c.from << " " << c.command;
        EXPECT_EQ(change.text, c.text) << c.from << " " << c.command;
        EXPECT_EQ(change.mouse, c.to == 1) << c.from << " " << c.command;
    }
}

// The index is the command less 40140. 40170 would be 30 and is refused, not clamped to the last
// entry.
TEST(RecentIndexTest, RefusesIndicesAbove29) {
    EXPECT_EQ(RecentIndex(40140), 0);
    EXPECT_EQ(RecentIndex(40169), 29);
    EXPECT_EQ(RecentIndex(40170), std::nullopt);
    EXPECT_EQ(RecentIndex(40180), std::nullopt);
}

// A side edge sets the height from the width and moves the bottom; top and bottom set the width
// from the height and move the right. A corner keeps the dimension that is too large for 4:3,
// grows the other and moves one of the two dragged edges, so the opposite corner stays put.
TEST(AspectSizerTest, KeepsFourToThreeOnEveryEdge) {
    // A 320 x 240 client area in a frame 8 wider and 46 taller, at (100, 100).
    const std::int32_t ew = 8, eh = 46, min_track = 136;
    struct Case {
        std::int32_t edge;
        SizingRect proposed;
        SizingRect expected;
        const char* why;
    };
    // Right: 508 - 100 - 8 = 400 wide, so 300 high, and the bottom is 100 + 300 + 46 = 446. Bottom
    // to 260: 260 * 4 / 3 is cut to 346. Top-left: 420 x 290 is too wide, so the height becomes
    // 315 and the top 386 - 315 - 46 = 25. Top: 80 high gives 106 + 8 = 114 wide, and the floor of
    // 136 puts the right at 236.
    const Case cases[] = {
        {SizingRight, {100, 100, 508, 386}, {100, 100, 508, 446}, "right to 400: 400 x 300"},
        {SizingLeft, {28, 100, 428, 386}, {28, 100, 428, 440}, "left to 392: 392 x 294"},
        {SizingBottom, {100, 100, 428, 406}, {100, 100, 454, 406}, "bottom to 260: 346 wide"},
        {SizingTop, {100, 260, 428, 386}, {100, 260, 236, 386}, "top: the minimum width"},
        {SizingBottom, {100, 100, 428, 156}, {100, 100, 236, 156}, "bottom: the floor too"},
        {SizingTopLeft, {0, 50, 428, 386}, {0, 25, 428, 386}, "wider than 4:3 moves the top"},
        {SizingTopLeft, {300, 0, 428, 386}, {-33, 0, 428, 386}, "taller moves the left"},
        {SizingTopRight, {100, 50, 528, 386}, {100, 25, 528, 386}, "wider moves the top"},
        {SizingTopRight, {100, 0, 228, 386}, {100, 0, 561, 386}, "taller moves the right"},
        {SizingBottomLeft, {300, 100, 428, 500}, {-52, 100, 428, 500}, "taller moves the left"},
        {SizingBottomLeft, {0, 100, 428, 386}, {0, 100, 428, 461}, "wider moves the bottom"},
        {SizingBottomRight, {100, 100, 228, 500}, {100, 100, 580, 500}, "taller: the right"},
        {SizingBottomRight, {100, 100, 528, 386}, {100, 100, 528, 461}, "wider: the bottom"},
    };
    const AspectSizer sizer{true, 4, 3};
    for (const Case& c : cases) {
        SizingRect rect = c.proposed;
        sizer.OnSizing(c.edge, rect, ew, eh, min_track);
        EXPECT_EQ(rect, c.expected) << c.why;
    }
    SizingRect free_rect{100, 100, 333, 222};
    AspectSizer{false, 4, 3}.OnSizing(SizingRight, free_rect, ew, eh, min_track);
    EXPECT_EQ(free_rect, (SizingRect{100, 100, 333, 222})) << "off: kept";
}

// With the flag the sizes are multiples of 256 x 240 and not yet 4:3. Without it the width comes
// from the height, cut to whole pixels: 224 * 4 / 3 gives 298, and 448 * 4 / 3 gives 597, not
// twice 298.
TEST(WindowSizeTest, GivesTheTableSizes) {
    EXPECT_EQ(WindowSizeFor(40012, true), (ClientSize{256, 240}));
    EXPECT_EQ(WindowSizeFor(40013, true), (ClientSize{512, 480}));
    EXPECT_EQ(WindowSizeFor(40014, true), (ClientSize{768, 720}));
    EXPECT_EQ(WindowSizeFor(40012, false), (ClientSize{298, 224}));
    EXPECT_EQ(WindowSizeFor(40013, false), (ClientSize{597, 448}));
    EXPECT_EQ(WindowSizeFor(40014, false), (ClientSize{896, 672}));
    // x1's 256 x 240 becomes 320 x 240 under the 4:3 rule on the bottom-right corner.
    SizingRect rect{0, 0, 256, 240};
    // Zero frame sizes make the rectangle a bare client area. 256 * 3 = 768 is less than 240 * 4 =
    // 960, so it is too tall and the width grows.
    AspectSizer{true, 4, 3}.OnSizing(SizingBottomRight, rect, 0, 0, 0);
    EXPECT_EQ(rect, (SizingRect{0, 0, 320, 240}));
}

// Remove takes an index, not a handle, and doesn't keep the order. Code that removes while walking
// upwards has to look at the same index again, as another entry may have moved there.
TEST(ThreadSlotsTest, StayWithoutGaps) {
    ThreadSlots<int> slots;
    for (int handle : {1, 2, 3, 4})
        ASSERT_TRUE(slots.Add(handle));
    slots.Remove(1); // the middle one: the last moves in
    EXPECT_EQ(slots.Count(), 3u);
    EXPECT_EQ((std::vector<int>{slots.At(0), slots.At(1), slots.At(2)}),
              (std::vector<int>{1, 4, 3}));
    slots.Remove(2); // the last one
    EXPECT_EQ((std::vector<int>{slots.At(0), slots.At(1)}), (std::vector<int>{1, 4}));
    slots.Remove(0); // the first one
    EXPECT_EQ(slots.Count(), 1u);
    EXPECT_EQ(slots.At(0), 4);
    ThreadSlots<int> full;
    for (std::uint32_t i = 0; i < ThreadSlots<int>::Capacity; ++i)
        ASSERT_TRUE(full.Add(int(i) + 1));
    EXPECT_FALSE(full.Add(99)) << "63 at most";
}

// Spaces are cut from the name before it enters the format, not from the finished title. Otherwise
// "GAME  " would leave a gap before (VORLAN), and a name of spaces alone would take the format's
// own last space with it.
TEST(WindowTitleTest, ShowsTheRomNameWithoutTheHeadersPadding) {
    struct Case {
        std::u16string_view format;
        std::u16string_view name;
        std::u16string_view title;
        const char* why;
    };
    const Case cases[] = {
        {u"VORLAN - %s", u"DEMO GAME            ", u"VORLAN - DEMO GAME", "a padded header title"},
        {u"VORLAN - %s", u" TWO  WORDS ", u"VORLAN -  TWO  WORDS", "only the end's spaces go"},
        {u"VORLAN - %s", u"                     ", u"VORLAN - ", "a title of spaces alone"},
        {u"VORLAN - %s", u"無題", u"VORLAN - 無題", "the untitled name"},
        {u"", u"GAME ", u"VORLAN - GAME", "a language without the format"},
        {u"%s (VORLAN)", u"GAME  ", u"GAME (VORLAN)", "the name anywhere in the format"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowTitle(c.format, c.name), c.title) << c.why;
    EXPECT_EQ(TrimTrailingSpaces(u"   "), u"") << "so the load names it untitled";
}

} // namespace
} // namespace vorlan::shell

namespace vorlan::shell {
namespace {

// A null time gives dashes in place of the date. An ampersand in a file name is doubled because a
// menu takes a single one as the mark of an access key.
TEST(MenuTextTest, BuildsTheItemTexts) {
    const CalendarTime written{2014, 3, 3, 13, 5, 9};
    EXPECT_EQ(SlotItemText(23, &written), u"23 : 2014/03/03 13:05:09");
    EXPECT_EQ(SlotItemText(5, nullptr), u"5 : ----/--/-- --:--:--");
    EXPECT_EQ(RecentItemText(0, u"C:\\roms\\R&B.smc"), u"0 : R&&B.smc");
    EXPECT_EQ(RecentItemText(3, u""), u"3 : ");
    EXPECT_EQ(StateFilePath(u"C:\\save\\game.st0", NumberedSuffix(".s%02d.svx", 23)),
              u"C:\\save\\game.s23.svx");
    EXPECT_EQ(StateFilePath(u"C:\\save\\game.st0", NumberedSuffix(".sv%d", 5)),
              u"C:\\save\\game.sv5");
    // The last dot of the whole path is the one in sa.ve; cutting there would give C:\sa.r03.svx,
    // a file in another folder.
    EXPECT_EQ(StateFilePath(u"C:\\sa.ve\\game", NumberedSuffix(".r%02d.svx", 3)),
              u"C:\\sa.ve\\game.r03.svx")
        << "a dot in a folder is no extension";
}

TEST(MenuTextTest, LabelsAreNeverDoubled) {
    const std::u16string fresh = u"一時停止(&P)";
    // The first argument is the item's present text, the second its text without a label. The
    // result is the bare text, a tab and the new label, so P gives way to Ctrl + P instead of
    // standing before it. N/A stands for no key.
    const std::u16string once = ItemTextWithLabel(fresh, fresh, u"P");
    EXPECT_EQ(once, u"一時停止(&P)\tP");
    EXPECT_EQ(ItemTextWithLabel(once, fresh, u"Ctrl + P"), u"一時停止(&P)\tCtrl + P")
        << "reopened: the old label is replaced";
    EXPECT_EQ(ItemTextWithLabel(once, fresh, u"N/A"), fresh) << "a cleared key drops it";
    EXPECT_EQ(ItemTextWithLabel(fresh, fresh, u"N/A"), fresh);
}

} // namespace
} // namespace vorlan::shell
