// The engine's callbacks into the main window: shortcut dispatch by activity and window
// state, engine texts cut to the caller's buffer, the proxy after detach, the message queue,
// and the two tables the numbers come from.
#include "engine/settings/settings_block.h"
#include "resources/resource_ids.h"
#include "shell/engine_sink_proxy.h"
#include "shell/main_frame_sink.h"
#include "shell/shortcut_table.h"
#include "shell/string_source.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace vorlan::shell {

using platform::CreateComObject;
namespace result = platform::result;

namespace {

// Each character here is one UTF-16 unit, so a buffer of ten units gets the first nine, ファイルのオープン,
// and the terminator.
const std::u16string OpenFailed = u"ファイルのオープンに失敗しました。\n詳細は\"オプション->"
                                  u"ログ表示\"の\nログメッセージを参照してください。";

// Tests set foreground and enabled as the window's answers, and read posted and show_posts as the
// record of what the sink asked for. Nothing reaches a message loop.
class FakeWindow final : public SinkWindow {
public:
    bool IsForeground() override { return foreground; }
    bool IsEnabled() override { return enabled; }
    void PostCommand(std::uint32_t command) override { posted.push_back(command); }
    void PostShowMessages() override { ++show_posts; }

    bool foreground = true;
    bool enabled = true;
    std::vector<std::uint32_t> posted;
    int show_posts = 0;
};

class FakeStrings final : public StringSource {
public:
    std::u16string LoadString(std::uint32_t id) override {
        const auto found = texts.find(id);
        return found == texts.end() ? u"" : found->second;
    }
    // The prefix shows which of the two loaders was called: the sink's text 8 must come back with
    // it, text 11 without it.
    std::u16string LoadFormat(std::uint32_t id) override { return u"format:" + LoadString(id); }
    std::map<std::uint32_t, std::u16string> texts;
};

// One call of RunShortcut: inactive goes to the sink as its flag, accept_background into the
// settings, and foreground and enabled are what the fake window answers.
struct ShortcutCase {
    std::int32_t index;
    bool inactive, accept_background, foreground, enabled;
    platform::HResult result;
    std::uint32_t posted; // 0: nothing
    const char* why;
};

// The result and the post are separate: a valid index gives Ok even when the window's state holds
// the command back, and Fail is for an index outside 0 to 61. The row for -1 has every flag true,
// so its failure comes from the index alone. Inactive with the setting posts although the window
// is neither in front nor enabled.
constexpr ShortcutCase ShortcutCases[] = {
    {0, false, false, true, true, result::Ok, 40001, "active, in front, enabled"},
    {61, false, false, true, true, result::Ok, 40114, "last row"},
    {6, false, false, false, true, result::Ok, 0, "another window in front"},
    {6, false, false, true, false, result::Ok, 0, "disabled by a modal dialog"},
    {6, false, true, false, true, result::Ok, 0, "background setting: only while inactive"},
    {6, true, false, true, true, result::Ok, 0, "inactive without the setting"},
    {6, true, true, false, false, result::Ok, 40093, "inactive with the setting"},
    {62, false, false, true, true, result::Fail, 0, "past the table"},
    {-1, true, true, true, true, result::Fail, 0, "negative"},
};

TEST(MainFrameSink, RunShortcutPostsTheRowsCommandOnlyWhenItCounts) {
    for (const ShortcutCase& c : ShortcutCases) {
        // A new window and sink for each row keep an earlier row's command out of posted.
        FakeWindow window;
        window.foreground = c.foreground;
        window.enabled = c.enabled;
        std::atomic<bool> inactive{c.inactive};
        engine::SettingsBlock settings;
        settings.renderer.accept_shortcut_background = c.accept_background;
        MainFrameSink sink(window, inactive);
        sink.SetSettings(&settings);
        EXPECT_EQ(sink.RunShortcut(c.index), c.result) << c.why;
        // Comparing the whole vector also catches a command posted twice; a posted value of 0
        // stands for an empty vector.
        EXPECT_EQ(window.posted,
                  c.posted ? std::vector<std::uint32_t>{c.posted} : std::vector<std::uint32_t>{})
            << c.why;
    }
}

TEST(MainFrameSink, GetTextCutsToTheBufferAndLeavesItOnErrors) {
    FakeWindow window;
    std::atomic<bool> inactive{false};
    FakeStrings strings;
    strings.texts[StringOpenFailed] = OpenFailed;
    strings.texts[StringSpcSaved] = u"%s に保存されました";
    MainFrameSink sink(window, inactive);
    sink.SetStrings(&strings);

    // size counts the terminator, and expected must always be twelve units long, since it takes
    // the place of the whole guard. The first case is 9 text units, 1 terminator and 2 units left
    // as '#'; the format case is 11 units and a terminator, which fills size 12 exactly.
    struct Case {
        std::int32_t index, size;
        platform::HResult result;
        std::u16string expected; // the buffer between the guards afterwards
        const char* why;
    };
    const std::u16string guard(12, u'#');
    const Case cases[] = {
        {11, 10, result::Ok, OpenFailed.substr(0, 9) + u'\0' + guard.substr(0, 2), "cut to 9"},
        {11, 1, result::Ok, std::u16string(1, u'\0') + guard.substr(0, 11), "size 1: empty"},
        {11, 0, result::Ok, guard, "size 0: untouched"},
        {11, -5, result::Ok, guard, "negative size: untouched"},
        {12, 12, result::Fail, guard, "index past the table: untouched"},
        {-1, 12, result::Fail, guard, "negative index: untouched"},
        {8, 12, result::Ok, std::u16string(u"format:%s に") + u'\0', "text 8 is a checked format"},
    };
    for (const Case& c : cases) {
        // GetText is given the unit after '<', so a write before the buffer or past its twelve
        // units would spoil '<' or '>'. The u16string comparison goes by length and does not stop
        // at the terminator inside.
        std::u16string buffer = u"<" + guard + u">";
        EXPECT_EQ(sink.GetText(c.index, buffer.data() + 1, c.size), c.result) << c.why;
        EXPECT_EQ(buffer, u"<" + c.expected + u">") << c.why;
    }
}

TEST(MainFrameSink, ShowMessageQueuesInOrderWithoutRepeatsAndNeverWaits) {
    FakeWindow window;
    std::atomic<bool> inactive{false};
    MainFrameSink sink(window, inactive);
    EXPECT_EQ(sink.ShowMessage(u"battery"), result::Ok);
    EXPECT_EQ(sink.ShowMessage(u"archive"), result::Ok);
    EXPECT_EQ(sink.ShowMessage(u"battery"), result::Ok); // already waiting
    // Three messages but two posts: the repeated text is neither queued nor announced again.
    EXPECT_EQ(window.show_posts, 2);

    std::vector<std::u16string> shown;
    // The callback calls back into the sink on the same thread, so the sink must not hold a
    // non-recursive lock while a message is being shown, or this test would hang.
    sink.ShowWaitingMessages([&](const std::u16string& text) {
        shown.push_back(text);
        if (text == u"battery") {
            // Arrivals while a box is open: the nested loop's own call returns at once, and the
            // texts follow after the open box, once each.
            sink.ShowMessage(u"late");
            sink.ShowMessage(u"late");
            sink.ShowWaitingMessages([&](const std::u16string&) { ADD_FAILURE() << "nested"; });
        }
    });
    // "late" arrives while "battery" is open but comes after "archive", which was already waiting;
    // its second copy is dropped.
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"battery", u"archive", u"late"}));
    sink.ShowWaitingMessages([&](const std::u16string&) { ADD_FAILURE() << "nothing waits"; });
}

TEST(EngineSinkProxy, ForwardsWhileAttachedAndDoesNothingAfterDetach) {
    FakeWindow window;
    std::atomic<bool> inactive{false};
    MainFrameSink sink(window, inactive);
    EngineSinkProxy* proxy = nullptr;
    ASSERT_EQ(CreateComObject(&proxy), result::Ok);
    proxy->Attach(&sink);
    // Index 62 tells forwarding from doing nothing: the attached sink answers Fail, while the
    // detached proxy answers Ok to the same index below.
    EXPECT_EQ(proxy->RunShortcut(62), result::Fail);
    EXPECT_EQ(proxy->RunShortcut(0), result::Ok);
    EXPECT_EQ(window.posted.size(), 1u);

    proxy->Detach();
    // The array has no terminator, so the check below builds its string with an explicit length of
    // 4; any write by GetText after Detach would show there.
    char16_t buffer[4] = {u'a', u'b', u'c', u'd'};
    EXPECT_EQ(proxy->RunShortcut(0), result::Ok);
    EXPECT_EQ(proxy->RunShortcut(62), result::Ok);
    EXPECT_EQ(proxy->Log(u"late line\n"), result::Ok);
    EXPECT_EQ(proxy->GetText(11, buffer, 4), result::Ok);
    EXPECT_EQ(proxy->ShowMessage(u"late"), result::Ok);
    EXPECT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.show_posts, 0);
    EXPECT_EQ(std::u16string(buffer, 4), u"abcd");

    void* face = nullptr;
    EXPECT_EQ(proxy->QueryInterface(engine::IEngineSink::Iid, &face), result::Ok);
    // The cast matters: converting to a base interface can change the address, so the proxy's own
    // pointer need not equal the one QueryInterface returns.
    EXPECT_EQ(face, static_cast<engine::IEngineSink*>(proxy));
    constexpr int Rounds = 200000;
    // Each thread pairs its AddRef with a Release, so the count must end where it began, at 2: the
    // creation reference and the one from QueryInterface. It cannot reach zero on the way, and an
    // update lost between the threads would show in the two final Release results.
    auto churn = [&] {
        for (int i = 0; i < Rounds; ++i) {
            proxy->AddRef();
            proxy->Release();
        }
    };
    std::thread first(churn), second(churn);
    first.join();
    second.join();
    EXPECT_EQ(proxy->Release(), 1u); // the QueryInterface reference
    EXPECT_EQ(proxy->Release(), 0u);
}

TEST(EngineSinkProxy, TheEngineReachesTheFrameThroughItsOwnReference) {
    tests::RecordingEngine* engine = nullptr;
    ASSERT_EQ(CreateComObject(&engine), result::Ok);
    EngineSinkProxy* proxy = nullptr;
    ASSERT_EQ(CreateComObject(&proxy), result::Ok);
    engine->SetEventSink(proxy);
    proxy->Release(); // the engine's reference keeps it
    FakeWindow window;
    std::atomic<bool> inactive{false};
    MainFrameSink sink(window, inactive);
    proxy->Attach(&sink);
    engine->Sink()->RunShortcut(6);
    EXPECT_EQ(window.posted, std::vector<std::uint32_t>{40093});
    // The proxy pointer is borrowed from the engine's reference since the Release above, so Detach
    // has to come before the engine is released.
    proxy->Detach();
    engine->Sink()->RunShortcut(6);
    EXPECT_EQ(window.posted.size(), 1u);
    engine->Release();
}

TEST(ShortcutTable, CommandsAreUniqueInRangeAndGroupsCountTogether) {
    std::set<std::uint32_t> commands;
    for (const ShortcutRow& row : ShortcutTable) {
        EXPECT_GE(row.command, 40001u) << row.key_name;
        EXPECT_LE(row.command, 40181u) << row.key_name;
        // insert reports false in second when the command is already in the set, which is how a
        // repeat is found.
        EXPECT_TRUE(commands.insert(row.command).second) << "repeated: " << row.key_name;
        EXPECT_GE(row.text_id, 128u) << row.key_name;
        EXPECT_LE(row.text_id, 272u) << row.key_name;
    }
    // Within a group, row, command and text id rise by one together. In the first group n = 2 is
    // row 20, command 40075, text 173 and the name change_save_slot_2.
    struct Group {
        std::size_t first_row;
        std::size_t rows;
        std::uint32_t command, text_id;
        std::string name; // name + n
    };
    const Group groups[] = {
        {18, 10, 40073, 171, "change_save_slot_"}, {28, 10, 40043, 181, "save_slot_"},
        {38, 10, 40053, 191, "restore_slot_"},     {48, 10, 40115, 248, "change_save_slot_range_"},
        {58, 4, 40111, 243, "memory_viewer"},
    };
    for (const Group& g : groups) {
        for (std::uint32_t n = 0; n < g.rows; ++n) {
            const ShortcutRow& row = ShortcutTable[g.first_row + n];
            EXPECT_EQ(row.command, g.command + n) << g.name << n;
            EXPECT_EQ(row.text_id, g.text_id + n) << g.name << n;
            // The memory viewers are numbered from 1 and the slots from 0, so row 58 is
            // memory_viewer1 and row 61, command 40114, is memory_viewer4.
            const std::uint32_t suffix = g.name == "memory_viewer" ? n + 1 : n;
            EXPECT_EQ(row.key_name, g.name + std::to_string(suffix));
        }
    }
    const std::pair<std::size_t, std::uint32_t> singles[] = {{0, 40001}, {1, 40006}, {3, 40085},
                                                             {6, 40093}, {8, 40110}, {17, 40088}};
    for (const auto& [row, command] : singles)
        EXPECT_EQ(ShortcutTable[row].command, command) << ShortcutTable[row].key_name;
    // The two arrays are matched by position, so a row inserted in one without the other shifts
    // each later name and fails here.
    for (std::size_t i = 0; i < ShortcutTable.size(); ++i)
        EXPECT_STREQ(ShortcutTable[i].key_name, engine::ShortcutDefaults[i].name);
}

TEST(EngineTextTable, FunctionKeysComeInTheSettingsOrderWithRBeforeL) {
    // The function keys' rows in the settings: fast_forward, fast_forward2, then auto-fire
    // A, B, X, Y, R, L.
    const std::uint32_t function_key_texts[8] = {204, 205, 207, 208, 209, 210, 212, 211};
    // The same index must mean the same function key in both tables. R is at 6 with text 212 and L
    // at 7 with 211, so these ids do not simply rise.
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(EngineTextTable[i], function_key_texts[i]) << engine::FunctionKeyDefaults[i].name;
    EXPECT_EQ(engine::FunctionKeyDefaults[6].name, std::string("auto_fire_1p_r"));
    // Indexes 8 and 11 are the two that the GetText cases read successfully.
    EXPECT_EQ(EngineTextTable[8], 266u);
    EXPECT_EQ(EngineTextTable[11], 213u);
}

TEST(ShortcutLabel, JoinsTheModifierOnlyWhenItHasAName) {
    tests::RecordingEngine* engine = nullptr;
    ASSERT_EQ(CreateComObject(&engine), result::Ok);
    // Key 0 is given no name, which leads to the label without a modifier and to N/A.
    engine->Script().key_names = {{0x26, u"L"}, {0xB8, u"Alt"}};
    EXPECT_EQ(ShortcutLabel(*engine, {0x26, 0xB8}, true), u"Alt + L");
    EXPECT_EQ(ShortcutLabel(*engine, {0x26, 0}, false), u"L");
    EXPECT_EQ(ShortcutLabel(*engine, {0, 0}, true), u"N/A");
    const std::vector<std::string> calls = engine->Calls();
    // Each label asks for two names, the key's and then the modifier's, even when the modifier is
    // 0. So calls[3] is the second label's modifier, and the last argument follows the label's
    // flag.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0], "GetKeyName(256, 0x26, 1)");
    EXPECT_EQ(calls[3], "GetKeyName(256, 0x0, 0)");
    engine->Release();
}

} // namespace
} // namespace vorlan::shell
