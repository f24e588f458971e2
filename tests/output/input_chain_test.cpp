// The input chain from the key list to the pad records: key mapping, shortcuts, function keys,
// auto-fire, and outside stages that misbehave.
#include "engine/engine_interfaces.h"
#include "output/input_composite.h"
#include "output/key_reader.h"
#include "output/pad_state.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::output {
namespace {

using platform::ComPtr;

// Button indices in the pad record.
constexpr std::uint32_t Right = 0;
constexpr std::uint32_t Left = 1;
constexpr std::uint32_t Select = 5;
// Index 11 is 0x0B, the low byte of the second value in HostileStage's picture, so a picture
// misread as events would press this button.
constexpr std::uint32_t ButtonA = 11;

// Scan codes.
constexpr KeyCode KeyA = 0x1E;
constexpr KeyCode KeyS = 0x1F;
constexpr KeyCode KeyP = 0x19;
constexpr KeyCode KeyF = 0x21;
constexpr KeyCode LeftCtrl = 0x1D;
constexpr KeyCode LeftShift = 0x2A;
// The twin of left Shift: with merge_lr_modifier_key set it satisfies a shortcut row that names
// LeftShift.
constexpr KeyCode RightShift = 0x36;
constexpr KeyCode Escape = 0x01;

// Stands in for the device poll. Frame replaces the list before the reader asks for it, and Clear
// counts its calls so that a test can tell a forwarded Clear from a list that was merely empty.
class FakeKeySource : public KeySource {
public:
    const std::vector<KeyEntry>& Keys() const override { return keys; }
    void Clear() override {
        keys.clear();
        ++clears;
    }
    std::vector<KeyEntry> keys;
    int clears = 0;
};

// Records what the chain reports, in order. The fixture's SetUp does not empty these lists, so a
// test that calls SetUp again has to clear them itself.
class RecordingSink : public engine::SessionSink {
public:
    void Log(const char16_t*) override {}
    void RunShortcut(std::int32_t row) override { rows.push_back(row); }
    void GetText(std::int32_t index, char16_t* buffer, std::int32_t size_chars) override {
        // The buffer stays as the caller prepared it, which is what lets a test see the text that
        // comes out without a name.
        if (!answer_texts)
            return; // as the engine does without an engine sink
        // The digit is one character added to u'0', so indices 0 to 9 give readable names: index 1
        // gives "func1".
        const std::u16string name = u"func" + std::u16string(1, u'0' + index);
        // Copies the name and its terminator but stops at the buffer's size. "func1" takes six
        // places; with only five the terminator would be left out.
        for (std::int32_t i = 0; i < size_chars && i <= static_cast<std::int32_t>(name.size()); ++i)
            buffer[i] = i < static_cast<std::int32_t>(name.size()) ? name[i] : 0;
    }
    void ShowText(const char16_t* text) override { texts.emplace_back(text); }
    void ShowMessage(const char16_t*) override {}

    bool answer_texts = true;
    std::vector<std::int32_t> rows;
    std::vector<std::u16string> texts;
};

// A bare scan code unpacks to kind 0, device 0, so 0x1E becomes {0, 0, 0x1E}, the form in which
// the key source lists a keyboard key.
KeyEntry Key(KeyCode code) {
    return UnpackKey(code);
}

// The chain as the renderer runs it each frame: reader, composite, pad records.
class InputChain : public ::testing::Test {
protected:
    // Tests with case tables call this again for each case, to get new stages with no memory of
    // held keys, toggles or frame counts. Of the settings it resets only the three key tables; any
    // other field a case changes has to be set by that case.
    void SetUp() override {
        // The tables are emptied so that only the keys a test maps itself can have an effect.
        settings.pad_buttons = {};
        settings.function_keys = {};
        settings.shortcuts = {};
        ASSERT_EQ(KeyReader::Create(reader.Put()), platform::result::Ok);
        ASSERT_EQ(InputComposite::Create(composite.Put()), platform::result::Ok);
        ASSERT_EQ(PadState::Create(pads.Put()), platform::result::Ok);
        reader->SetSource(&source);
        composite->SetSink(&sink);
        composite->ApplySettings(&settings);
    }

    // Needed after a change to the key tables, since a test may edit them long after SetUp handed
    // the settings over.
    void Apply() { composite->ApplySettings(&settings); }

    // Runs one poll through the chain and returns the composite's result. The reader's result is
    // checked here because no test expects it to fail, while the composite's is left to the
    // caller: a failing outside stage can change it.
    HResult Frame(std::vector<KeyEntry> keys) {
        source.keys = std::move(keys);
        ComPtr<IDataBuffer> data;
        EXPECT_EQ(reader->Process(data.Put(), nullptr, nullptr), platform::result::Ok);
        ComPtr<IDataBuffer> events;
        const HResult hr = composite->Process(events.Put(), data.Get(), nullptr);
        // Runs even when the composite failed. The events may then be null, and the pad records
        // must still be rebuilt, as released, rather than keep the last frame's buttons.
        pads->Process(nullptr, events.Get(), nullptr);
        return hr;
    }

    // The order is right, left, A, so {1, 1, 0} means both directions pressed and A released.
    std::vector<std::uint32_t> PadOne() const {
        return {pads->Button(0, Right), pads->Button(0, Left), pads->Button(0, ButtonA)};
    }

    // Handed to the composite by address, so it has to outlive the composite's use of it.
    engine::RendererSettings settings;
    // The source and sink are plain objects passed by address, not counted references. Being
    // declared before the stages, they are destroyed after the fixture has let go of its
    // references to them.
    FakeKeySource source;
    RecordingSink sink;
    ComPtr<KeyReader> reader;
    ComPtr<InputComposite> composite;
    ComPtr<PadState> pads;
};

TEST_F(InputChain, KeysPressTheButtonsTheyAreMappedTo) {
    settings.pad_buttons[0][ButtonA] = KeyA;
    settings.pad_buttons[1][Right] = KeyA;
    settings.pad_buttons[0][Right] = KeyS;
    settings.pad_buttons[0][Left] = KeyS; // one key on two buttons of one pad
    Apply();

    Frame({Key(KeyA)});
    EXPECT_EQ(pads->Button(0, ButtonA), 1u);
    EXPECT_EQ(pads->Button(1, Right), 1u) << "one key in two pads' tables presses both";
    EXPECT_EQ(pads->Button(0, Right), 0u);

    // A is no longer in the list, so its buttons on both pads have to drop while S presses two
    // directions at once.
    Frame({Key(KeyS)});
    EXPECT_EQ(PadOne(), (std::vector<std::uint32_t>{1, 1, 0}));
    EXPECT_EQ(pads->Button(1, Right), 0u) << "records are rebuilt every frame";
}

TEST_F(InputChain, TwoKeysOnOneButtonGiveTwoEvents) {
    settings.pad_buttons[0][ButtonA] = KeyA;
    settings.pad_buttons[1][ButtonA] = KeyA;
    Apply();
    // The mapper is driven directly here, because the pad records show only 0 or 1 and would hide
    // how many events were produced.
    ComPtr<KeyToPad> mapper;
    ASSERT_EQ(KeyToPad::Create(mapper.Put()), platform::result::Ok);
    engine::PadButtonTable keys{};
    keys[0][ButtonA] = KeyA;
    keys[2][ButtonA] = KeyA;
    mapper->SetKeyMap(keys);
    ComPtr<ValueList> in;
    ASSERT_EQ(ValueList::Create(in.Put()), platform::result::Ok);
    in->Append(KeyA);
    // S is in no table and must add nothing between the two presses of A.
    in->Append(KeyS);
    in->Append(KeyA);
    ComPtr<IDataBuffer> out;
    ASSERT_EQ(mapper->Process(out.Put(), in.Get(), nullptr), platform::result::Ok);
    const auto events = ReadValues(out.Get());
    const InputEvent a0 = MakeInputEvent(input_event::PadButton, 0, ButtonA);
    const InputEvent a2 = MakeInputEvent(input_event::PadButton, 2, ButtonA);
    // The events come grouped by pad, not by input key: both A entries are matched against pad 0
    // before pad 2. Going through the keys first would give a0, a2, a0, a2.
    EXPECT_EQ(std::vector<std::uint32_t>(events.begin(), events.end()),
              (std::vector<std::uint32_t>{a0, a0, a2, a2}));
    pads->Process(nullptr, out.Get(), nullptr);
    // Two events for one button still leave 1 in the record: it is a state, not a count.
    EXPECT_EQ(pads->Button(0, ButtonA), 1u);
    EXPECT_EQ(pads->Button(2, ButtonA), 1u);
}

TEST_F(InputChain, MouseInputsBecomeMouseValues) {
    // Kind 1 is horizontal movement, kind 2 vertical, and kind 3 a button whose device field tells
    // which one. Button values land at index 2 plus the device, so {3, 1, 0x80} goes to index 3.
    Frame({{1, 0, -2}, {2, 0, 5}, {3, 1, 0x80}});
    // Movement travels in 16 bits, so -2 arrives as 65536 - 2 = 0xFFFE and is not sign-extended.
    EXPECT_EQ(pads->MouseValue(0), 0xFFFEu) << "moved 2 to the left";
    EXPECT_EQ(pads->MouseValue(1), 5u);
    EXPECT_EQ(pads->MouseValue(2), 0u);
    EXPECT_EQ(pads->MouseValue(3), 0x80u) << "device 1 is the right button";
    // A frame without movement entries must bring the movement back to 0, or the mouse would seem
    // to go on moving.
    Frame({{3, 0, 0x80}});
    EXPECT_EQ(pads->MouseValue(0), 0u);
    EXPECT_EQ(pads->MouseValue(2), 0x80u);
}

TEST_F(InputChain, InactiveWindowReleasesEveryPadUnlessBackgroundKeysAreAccepted) {
    settings.pad_buttons[0][ButtonA] = KeyA;
    settings.shortcuts[6] = {KeyP, 0};
    Apply();
    composite->SetActive(false);
    // With both background settings off neither keys nor mouse movement get through.
    Frame({Key(KeyA), {1, 0, 3}});
    EXPECT_EQ(pads->Button(0, ButtonA), 0u);
    EXPECT_EQ(pads->MouseValue(0), 0u);

    // No Apply follows, here or for the next flag: the test relies on the composite reading these
    // flags from the settings object it was given, not from a copy made by ApplySettings.
    settings.accept_shortcut_background = true;
    // P was not down in the previous frame, so it counts as a new press and fires row 6, while A
    // in the same poll is kept from the pads.
    Frame({Key(KeyA), Key(KeyP)});
    EXPECT_EQ(pads->Button(0, ButtonA), 0u) << "keys still poll for the shortcuts";
    EXPECT_EQ(sink.rows, (std::vector<std::int32_t>{6}));

    settings.accept_key_background = true;
    // P is left out so that this frame checks only the pad side of the second flag.
    Frame({Key(KeyA)});
    EXPECT_EQ(pads->Button(0, ButtonA), 1u);
}

// One scenario: the rows to fill in, the keys held in successive polls, and the rows expected to
// fire over the whole run, in order.
struct ShortcutCase {
    // A pair is the main key, then the sub key that must be held with it; 0 stands for no key.
    std::vector<std::pair<std::int32_t, engine::KeyPair>> rows;
    std::vector<std::vector<KeyCode>> frames;
    bool merge;
    std::vector<std::int32_t> fired;
    const char* why;
};

TEST_F(InputChain, ShortcutsFireOnANewPressOfTheirMainKey) {
    // A row fires when its main key goes down, not when its sub key does. With {F, Ctrl}, holding
    // F and then adding Ctrl gives no new press of F, so nothing fires. In the last case F is down
    // in polls 1, 2 and 4; poll 2 is the same press, so row 3 fires twice, not three times.
    const ShortcutCase cases[] = {
        {{{3, {KeyF, LeftCtrl}}}, {{LeftCtrl}, {LeftCtrl, KeyF}}, true, {3}, "Ctrl, then F"},
        {{{3, {KeyF, LeftCtrl}}}, {{KeyF}, {KeyF, LeftCtrl}}, true, {}, "F first is not new"},
        {{{3, {KeyF, 0}}, {10, {KeyF, LeftCtrl}}},
         {{LeftCtrl, KeyF}},
         true,
         {10},
         "a row with a sub key beats a plain row"},
        {{{3, {KeyF, 0}}, {5, {KeyF, 0}}}, {{KeyF}}, true, {5}, "the later plain row wins"},
        {{{3, {KeyF, LeftShift}}}, {{RightShift, KeyF}}, true, {3}, "twins merged"},
        {{{3, {KeyF, LeftShift}}}, {{RightShift, KeyF}}, false, {}, "twins apart"},
        {{{3, {0, LeftCtrl}}}, {{}, {LeftCtrl}, {LeftCtrl, KeyF}}, true, {}, "no main key"},
        {{{3, {KeyF, 0}}}, {{KeyF}, {KeyF}, {}, {KeyF}}, true, {3, 3}, "each new press fires"},
    };
    for (const ShortcutCase& c : cases) {
        // Key history from the previous case would make a key look held, so each case gets a new
        // composite.
        SetUp();
        // The sink belongs to the fixture and keeps its rows across SetUp.
        sink.rows.clear();
        for (const auto& [row, pair] : c.rows)
            settings.shortcuts[row] = pair;
        // Assigned in every case because SetUp leaves this field as the last case set it.
        settings.merge_lr_modifier_key = c.merge;
        Apply();
        for (const auto& frame : c.frames) {
            std::vector<KeyEntry> keys;
            for (const KeyCode code : frame)
                keys.push_back(Key(code));
            Frame(keys);
        }
        EXPECT_EQ(sink.rows, c.fired) << c.why;
    }
}

TEST_F(InputChain, FunctionKeysFollowTheKeyOrFlipOnEachPress) {
    // The second member chooses the mode: false follows the key, true flips the state on each
    // press.
    settings.function_keys[input_function::FastForward] = {LeftShift, false};
    settings.function_keys[input_function::FastForward2] = {KeyF, true};
    Apply();
    // Shift is down in frames 1 and 2. F goes down in frame 2, stays down in frame 3, is up in
    // frame 4 and goes down again in frame 5, so the toggle turns on at frame 2 and off at frame
    // 5.
    const std::vector<std::vector<KeyEntry>> frames = {
        {Key(LeftShift)}, {Key(LeftShift), Key(KeyF)}, {Key(KeyF)}, {}, {Key(KeyF)}};
    std::vector<bool> hold, toggle;
    for (const auto& keys : frames) {
        Frame(keys);
        hold.push_back(composite->GetToggleState(input_function::FastForward));
        toggle.push_back(composite->GetToggleState(input_function::FastForward2));
    }
    EXPECT_EQ(hold, (std::vector<bool>{true, true, false, false, false}));
    EXPECT_EQ(toggle, (std::vector<bool>{false, true, true, true, false}));
    // Only the toggled function announces its changes; the one that follows Shift changes state
    // twice without any text.
    EXPECT_EQ(sink.texts, (std::vector<std::u16string>{u"func1 ON", u"func1 OFF"}));
}

// Esc closes a menu (the keyboard is another window's while the menu is open) and is also the
// menu bar's shortcut; F switches fast-forward 2 on each press; A is pad 1's button A.
TEST_F(InputChain, AKeyPressedInAnotherWindowOfOursCountsOnlyWhenPressedAgain) {
    using enum KeyboardOwner;
    // The expectations hold the state after the poll: shortcuts_fired is a running total and
    // fast_forward persists until F is newly pressed.
    struct Poll {
        KeyboardOwner owner;
        std::vector<KeyCode> keys;
        std::size_t shortcuts_fired; // so far
        bool fast_forward;
        bool button_a;
        const char* why;
    };
    // One continuous run on one composite, so the order of the rows matters. The first poll back
    // in the main window takes the keys that are down as already held, even if the poll before did
    // not list them; that is why Esc fires nothing straight after an empty menu poll. It counts
    // again once a poll in the main window has seen it up.
    const Poll polls[] = {
        {OtherWindowOfOurs, {Escape}, 0, false, false, "Esc closes the menu"},
        {MainWindow, {Escape}, 0, false, false, "still held once the menu has gone"},
        {MainWindow, {}, 0, false, false, "released"},
        {MainWindow, {Escape}, 1, false, false, "pressed again in front: the shortcut"},
        {MainWindow, {}, 1, false, false, ""},
        {OtherWindowOfOurs, {}, 1, false, false, "a menu opens"},
        {MainWindow, {Escape}, 1, false, false, "the press reached the poll after the menu went"},
        {MainWindow, {}, 1, false, false, ""},
        {OtherWindowOfOurs, {KeyF, KeyA}, 1, false, true, "the pads still see the keys"},
        {MainWindow, {KeyF, KeyA}, 1, false, true, "F held from the dialog switches nothing"},
        {MainWindow, {KeyA}, 1, false, true, ""},
        {MainWindow, {KeyF, KeyA}, 1, true, true, "a new press of F in front switches"},
        {OtherProgram, {}, 1, true, false, "another program: the background rules"},
        {MainWindow, {Escape}, 1, true, false, "held on coming back"},
    };
    settings.shortcuts[3] = {Escape, 0};
    settings.function_keys[input_function::FastForward2] = {KeyF, true};
    settings.pad_buttons[0][ButtonA] = KeyA;
    Apply();
    for (const Poll& poll : polls) {
        // The owner and the active flag are separate inputs, both set before the poll they
        // describe. A window of ours having the keyboard still counts as active, which is why A
        // reaches the pad there; only another program makes the chain inactive.
        composite->SetKeyboardOwner(poll.owner);
        composite->SetActive(poll.owner != OtherProgram);
        std::vector<KeyEntry> keys;
        for (const KeyCode code : poll.keys)
            keys.push_back(Key(code));
        Frame(keys);
        EXPECT_EQ(sink.rows.size(), poll.shortcuts_fired) << poll.why;
        EXPECT_EQ(composite->GetToggleState(input_function::FastForward2), poll.fast_forward)
            << poll.why;
        // Pads follow the keys that are down at once, with none of the waiting for a new press
        // that shortcuts and toggles need.
        EXPECT_EQ(pads->Button(0, ButtonA), poll.button_a ? 1u : 0u) << poll.why;
    }
}

// Finds a row by its name in the default table, whose positions are also the indices of
// settings.shortcuts and the numbers passed to RunShortcut. An unknown name is recorded as a test
// failure and gives -1, which is no row.
std::int32_t DefaultRow(std::string_view name) {
    for (std::size_t i = 0; i < engine::ShortcutDefaults.size(); ++i)
        if (name == engine::ShortcutDefaults[i].name)
            return static_cast<std::int32_t>(i);
    ADD_FAILURE() << "no shortcut row " << name;
    return -1;
}

// With the default keys left Ctrl + 3 chooses the ten 30-39 and 3 alone slot 3; right Ctrl
// (pad 1's Select) is left Ctrl's twin. A key still held since a dialog or menu of ours had
// the keyboard may not fire a row it takes part in, nor let a shorter row fire in its place:
// left Ctrl held across a dialog's close, then 3, must not choose slot 3.
TEST_F(InputChain, AKeyHeldSinceAnotherWindowOfOursFiresNoRowItTakesPartIn) {
    using enum KeyboardOwner;
    constexpr KeyCode Digit3 = 0x04;
    constexpr KeyCode KeyR = 0x13;
    constexpr KeyCode RightCtrl = 0x9D;
    // Rows are looked up by name so that the expectations don't depend on the table's order.
    const std::int32_t slot3 = DefaultRow("change_save_slot_3");
    const std::int32_t ten3 = DefaultRow("change_save_slot_range_3");
    const std::int32_t reset = DefaultRow("reset_hard");
    const std::int32_t pause = DefaultRow("pause");
    // The test gives F to these two rows itself, to get a plain row and a Ctrl row on one main
    // key.
    const std::int32_t plain_f = DefaultRow("setting"); // no key by default
    const std::int32_t ctrl_f = DefaultRow("dump_spc"); // no key by default
    // Here fired holds the rows of this poll alone, not a running total, so a row that fires one
    // poll early or late is caught.
    struct Poll {
        KeyboardOwner owner;
        std::vector<KeyCode> keys;
        std::vector<std::int32_t> fired;
    };
    struct Case {
        std::vector<Poll> polls;
        const char* why;
    };
    // In the first case Ctrl comes from the dialog, so pressing 3 twice while it stays down fires
    // nothing. Once all keys are up, Ctrl and then 3 fires the ten. Letting go of Ctrl while 3
    // stays down is no new press of 3, so slot 3 waits for the poll where 3 goes down alone. The
    // other cases vary which key was carried over and whether it belongs to the row being pressed.
    const Case cases[] = {
        {{{OtherWindowOfOurs, {LeftCtrl}, {}},
          {MainWindow, {LeftCtrl}, {}},
          {MainWindow, {LeftCtrl, Digit3}, {}},
          {MainWindow, {LeftCtrl}, {}},
          {MainWindow, {LeftCtrl, Digit3}, {}},
          {MainWindow, {}, {}},
          {MainWindow, {LeftCtrl}, {}},
          {MainWindow, {LeftCtrl, Digit3}, {ten3}},
          {MainWindow, {Digit3}, {}},
          {MainWindow, {}, {}},
          {MainWindow, {Digit3}, {slot3}}},
         "left Ctrl from a dialog, then 3: neither slot 3 nor the ten until Ctrl is pressed again"},
        {{{OtherWindowOfOurs, {}, {}},
          {MainWindow, {LeftCtrl}, {}},
          {MainWindow, {LeftCtrl, KeyR}, {}},
          {MainWindow, {LeftCtrl}, {}},
          {MainWindow, {}, {}},
          {MainWindow, {LeftCtrl, KeyR}, {reset}}},
         "a Ctrl press that reached the poll after the menu had gone resets nothing"},
        {{{OtherWindowOfOurs, {KeyP}, {}},
          {MainWindow, {KeyP}, {}},
          {MainWindow, {KeyP, Digit3}, {slot3}},
          {MainWindow, {}, {}},
          {MainWindow, {KeyP}, {pause}}},
         "a plain key from a dialog fires nothing, and keeps no row it is not part of from firing"},
        {{{OtherWindowOfOurs, {RightCtrl}, {}},
          {MainWindow, {RightCtrl}, {}},
          {MainWindow, {RightCtrl, Digit3}, {}},
          {MainWindow, {RightCtrl}, {}},
          {MainWindow, {RightCtrl, LeftCtrl}, {}},
          {MainWindow, {RightCtrl, LeftCtrl, Digit3}, {ten3}}},
         "the twin held from a dialog holds no sub key, the one pressed in front does"},
        {{{OtherWindowOfOurs, {LeftCtrl}, {}},
          {MainWindow, {LeftCtrl}, {}},
          {MainWindow, {LeftCtrl, KeyF}, {}},
          {MainWindow, {}, {}},
          {MainWindow, {KeyF}, {plain_f}},
          {MainWindow, {KeyF, LeftCtrl}, {}},
          {MainWindow, {}, {}},
          {MainWindow, {LeftCtrl, KeyF}, {ctrl_f}}},
         "Ctrl from a dialog, then F: neither Ctrl+F nor F"},
    };
    for (const Case& c : cases) {
        SetUp();
        // This has to come after SetUp, which empties the key tables: the cases depend on the
        // default keys for the slots, reset, pause and pad 1's Select.
        settings = engine::RendererSettings{};
        settings.shortcuts[plain_f] = {KeyF, 0};
        settings.shortcuts[ctrl_f] = {KeyF, LeftCtrl};
        Apply();
        for (std::size_t i = 0; i < c.polls.size(); ++i) {
            const Poll& poll = c.polls[i];
            // Emptied before each poll so that the comparison below covers this poll's rows only.
            sink.rows.clear();
            composite->SetKeyboardOwner(poll.owner);
            std::vector<KeyEntry> keys;
            for (const KeyCode code : poll.keys)
                keys.push_back(Key(code));
            Frame(keys);
            EXPECT_EQ(sink.rows, poll.fired) << c.why << ", poll " << i;
            // Right Ctrl is Select by default. The check shows that holding a carried-over key
            // back from the shortcuts does not hide it from the pads.
            const bool select_held = ContainsValue(poll.keys, RightCtrl);
            EXPECT_EQ(pads->Button(0, Select), select_held ? 1u : 0u)
                << c.why << ", poll " << i << ": the pads see every key held";
        }
    }
}

TEST_F(InputChain, ToggleTextWithoutAnEngineSinkIsOnlyTheSuffix) {
    sink.answer_texts = false;
    // Called directly, without a key press, since only the text is of interest. The sink leaves
    // the name buffer alone, so the expected text depends on that buffer starting out empty.
    composite->Toggles().ShowToggle(0, true);
    EXPECT_EQ(sink.texts, (std::vector<std::u16string>{u" ON"}));
}

TEST_F(InputChain, ToggleTextStaysWithinItsBuffer) {
    class LongTextSink : public RecordingSink {
    public:
        // The worst answer a sink can give: reading up to a terminator would run past the buffer
        // unless the caller puts one in itself.
        void GetText(std::int32_t, char16_t* buffer, std::int32_t size_chars) override {
            for (std::int32_t i = 0; i < size_chars; ++i)
                buffer[i] = u'x'; // fills the whole buffer, with no terminator
        }
    } long_sink;
    composite->SetSink(&long_sink);
    composite->Toggles().ShowToggle(0, false);
    ASSERT_EQ(long_sink.texts.size(), 1u);
    // One place goes to the terminator, leaving TextChars - 1 characters of the name. There is no
    // room for the suffix, so it is dropped rather than written past the end.
    EXPECT_EQ(long_sink.texts[0], std::u16string(FunctionToggles::TextChars - 1, u'x'));
}

// An outside stage under key 0 that hands on every key twice, as if two keys were mapped.
class DoublingStage : public platform::ComObject<IStage> {
public:
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest*) override {
        ComPtr<ValueList> list;
        ValueList::Create(list.Put());
        // Both copies are appended together, so one held A becomes A, A and the key mapping makes
        // two button events of it.
        for (const std::uint32_t key : ReadValues(in)) {
            list->Append(key);
            list->Append(key);
        }
        PutOutput(out, list.Get());
        return platform::result::Ok;
    }
};

// Describes one way to drive auto-fire; a_by_frame is pad 1's A in the four measured frames.
struct AutoFireCase {
    bool toggle;
    bool doubled; // every key reaches the key mapping twice
    bool a_held;
    std::vector<std::uint32_t> a_by_frame;
    const char* why;
};

TEST_F(InputChain, AutoFireAlternatesPadOnesButton) {
    // Auto-fire acts by frame count: odd counts leave A pressed and even counts release it. Hold
    // mode has to add the press itself, since A is not held. With A held, an even count removes
    // one A event; when the key arrives twice, the second event survives and the button stays down
    // throughout.
    const AutoFireCase cases[] = {
        {false, false, false, {1, 0, 1, 0}, "hold mode fires without A held"},
        {true, false, true, {1, 0, 1, 0}, "toggle mode with A held alternates"},
        {true, true, true, {1, 1, 1, 1}, "of two A events only the first is removed"},
    };
    for (const AutoFireCase& c : cases) {
        // A new composite starts its frame count again, which fixes the phase the expected
        // patterns depend on.
        SetUp();
        settings.function_keys[input_function::AutoFireA] = {KeyF, c.toggle};
        settings.pad_buttons[0][ButtonA] = KeyA;
        Apply();
        ComPtr<DoublingStage> doubling;
        ASSERT_EQ(platform::CreateComObject(doubling.Put()), platform::result::Ok);
        // The stage goes in before the key mapping, so the doubling yields two pad events and not
        // just two keys.
        if (c.doubled)
            composite->SetInputStage(InputComposite::BeforeKey, doubling.Get());
        // In toggle mode F must be pressed once and then released. Those two frames use counts 1
        // and 2, so the measured ones are 3 to 6 and begin on an odd count, just as hold mode
        // begins on count 1.
        if (c.toggle) {
            Frame({Key(KeyF)}); // switches auto-fire on at frame count 1
            Frame({});          // count 2: the frames below start at an odd count
        }
        std::vector<std::uint32_t> seen;
        for (int frame = 0; frame < 4; ++frame) {
            std::vector<KeyEntry> keys;
            if (c.a_held)
                keys.push_back(Key(KeyA));
            // Hold mode needs F down in each measured frame. In toggle mode F here would be
            // another press and would switch auto-fire off again.
            if (!c.toggle)
                keys.push_back(Key(KeyF));
            Frame(keys);
            seen.push_back(pads->Button(0, ButtonA));
        }
        EXPECT_EQ(seen, c.a_by_frame) << c.why;
    }
}

// Outside stages under key 0 and key 32 that fail, hand on nothing, or hand on a picture.
enum class Misbehaviour { Fails, ReturnsNull, ReturnsOtherKind };

class HostileStage : public platform::ComObject<IStage> {
public:
    explicit HostileStage(Misbehaviour how) : m_how(how) {}
    // Covers three kinds of bad result: failure with the output left alone, success with a null
    // output, and success with an object that is not a value list.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer*, const StageRequest*) override {
        switch (m_how) {
        case Misbehaviour::Fails: return platform::result::Fail;
        case Misbehaviour::ReturnsNull: PutOutput(out, nullptr); return platform::result::Ok;
        case Misbehaviour::ReturnsOtherKind:
            PutOutput(out, &m_picture);
            return platform::result::Ok;
        }
        // Each enumerator returns above; this gives the function a result for a value outside the
        // enumeration.
        return platform::result::Fail;
    }

private:
    // A data object of another kind whose "values" would read as events: mouse X movement
    // 0x01000001 would decode as pad 1's LEFT button.
    class Picture : public IDataBuffer {
    public:
        // The picture is a member of the stage and lives as long as it does, so the reference
        // counts are constants and Release deletes nothing. A real count would try to free memory
        // the picture does not own.
        HResult VORLAN_COMCALL QueryInterface(const Guid&, void**) override {
            return platform::result::NoInterface;
        }
        std::uint32_t VORLAN_COMCALL AddRef() override { return 2; }
        std::uint32_t VORLAN_COMCALL Release() override { return 1; }
        HResult VORLAN_COMCALL GetDesc(DataDesc* desc) override {
            // The kind is the only thing that tells this apart from a value list: data and width
            // are filled in just as a list of two values would have them.
            desc->kind = DataKind::Bgr555;
            desc->data = m_values;
            desc->width = 2;
            return platform::result::Ok;
        }
        // The low byte of the second value is 0x0B, button index 11, so a chain that ignored the
        // kind would press pad 1's A as well as LEFT.
        std::uint32_t m_values[2] = {0x01000001, 0x0100000B};
    } m_picture;
    Misbehaviour m_how;
};

TEST_F(InputChain, HostileOutsideStagesLeaveTheChainWhole) {
    for (const Misbehaviour how :
         {Misbehaviour::Fails, Misbehaviour::ReturnsNull, Misbehaviour::ReturnsOtherKind}) {
        SCOPED_TRACE(static_cast<int>(how));
        SetUp();
        settings.pad_buttons[0][ButtonA] = KeyA;
        Apply();
        ComPtr<HostileStage> stage;
        // The extra argument goes on to HostileStage's constructor.
        ASSERT_EQ(platform::CreateComObject(stage.Put(), how), platform::result::Ok);

        composite->SetInputStage(InputComposite::BeforeKey, stage.Get());
        // A bad stage ahead of the key mapping costs nothing: its result, even a failure, is
        // dropped and the reader's own keys are used, so the frame still succeeds.
        EXPECT_EQ(Frame({Key(KeyA)}), platform::result::Ok);
        EXPECT_EQ(pads->Button(0, ButtonA), 1u) << "after key 0 the keys pass on unchanged";

        // Taken out first, so that what follows can only come from the stage after the key
        // mapping.
        composite->SetInputStage(InputComposite::BeforeKey, nullptr);
        composite->SetInputStage(InputComposite::AfterKey, stage.Get());
        const HResult hr = Frame({Key(KeyA), {1, 0, 1}});
        // After the key mapping there is no fallback. A failure becomes the frame's result, while
        // a null or foreign output counts as success with no events.
        EXPECT_EQ(hr == platform::result::Ok, how != Misbehaviour::Fails);
        // Every button of every pad is checked, not just the mapped A, because misread picture
        // values could press buttons that no key is mapped to.
        for (std::uint32_t pad = 0; pad < engine::PadCount; ++pad) {
            for (std::uint32_t button = 0; button < engine::PadButtonCount; ++button)
                EXPECT_EQ(pads->Button(pad, button), 0u) << pad << " " << button;
        }
        // The poll moved the mouse by 1, so a 0 here shows that the mouse events were lost along
        // with the buttons.
        EXPECT_EQ(pads->MouseValue(0), 0u);

        composite->SetInputStage(InputComposite::AfterKey, nullptr);
        // Also shows that the failed frame left nothing behind in the composite that would block
        // later ones.
        Frame({Key(KeyA)});
        EXPECT_EQ(pads->Button(0, ButtonA), 1u) << "a removed stage no longer runs";
    }
}

TEST_F(InputChain, StagesUnderOtherKeysNeverRun) {
    ComPtr<HostileStage> stage;
    ASSERT_EQ(platform::CreateComObject(stage.Put(), Misbehaviour::Fails), platform::result::Ok);
    settings.pad_buttons[0][ButtonA] = KeyA;
    Apply();
    // Key 16 lies between BeforeKey and AfterKey. If the stage ran after the key mapping, its
    // failure would show in the frame's result and A would stay released.
    composite->SetInputStage(16, stage.Get());
    EXPECT_EQ(Frame({Key(KeyA)}), platform::result::Ok);
    EXPECT_EQ(pads->Button(0, ButtonA), 1u);
}

TEST_F(InputChain, ReaderPacksTheLastPollAndClearsTheSource) {
    source.keys = {{0, 0, 0x1E}, {1, 0, -2}, {6, 2, 5}};
    std::vector<KeyCode> keys;
    // No Process call comes first: the codes are taken from the source's current list.
    reader->GetPressedKeys(keys);
    // The fields pack as kind, device and a 16-bit index, so {1, 0, -2} gives 0x0100FFFE and {6,
    // 2, 5} gives 0x06020005.
    EXPECT_EQ(keys, (std::vector<KeyCode>{0x1E, 0x0100FFFE, 0x06020005}));
    reader->Clear();
    EXPECT_EQ(source.clears, 1);
    // The vector still holds the three codes from before, so this also checks that the old
    // contents are replaced and not added to.
    reader->GetPressedKeys(keys);
    EXPECT_TRUE(keys.empty());

    ComPtr<IDataBuffer> data;
    // Without a source the reader still succeeds and hands on a real, empty list, so the next
    // stage need not treat this as a special case.
    reader->SetSource(nullptr);
    ASSERT_EQ(reader->Process(data.Put(), nullptr, nullptr), platform::result::Ok);
    DataDesc desc;
    // A marker value: it must survive GetDesc, which for a value list fills in only the kind, data
    // and width.
    desc.height = 7;
    ASSERT_EQ(data->GetDesc(&desc), platform::result::Ok);
    EXPECT_EQ(desc.kind, DataKind::ValueList);
    EXPECT_EQ(desc.data, nullptr);
    EXPECT_EQ(desc.width, 0);
    EXPECT_EQ(desc.height, 7) << "the other fields are left as they are";
}

TEST_F(InputChain, WithoutSettingsTheDefaultTablesApply) {
    // SetUp applied empty tables before this, so the keys below work only if a null pointer brings
    // the defaults in rather than keeping the last settings.
    composite->ApplySettings(nullptr);
    Frame({Key(0xCD)}); // the right arrow: pad 1's RIGHT by default
    EXPECT_EQ(pads->Button(0, Right), 1u);
    Frame({Key(0x19)}); // P: the pause row
    EXPECT_EQ(sink.rows, (std::vector<std::int32_t>{6}));
}

} // namespace
} // namespace vorlan::output
