// The key-capture dialog's polls: sequences of held inputs, as the engine reports them, against
// the pair the dialog would assign.
#include "platform/com/com_ptr.h"
#include "shell/settings/key_capture.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace vorlan::shell {
namespace {

using engine::KeyCode;
using engine::KeyPair;

// Feeds KeyCapture scripted lists of held inputs, one list per poll, and compares the pair it has
// captured at the end. The capture remembers what was held before, so the result depends on the
// sequence and not on the last list alone. Further tests look at the request sent to the engine,
// at the return value that tells the dialog to refresh, and at polls that fail.
constexpr KeyCode Ctrl = 0x1D;
constexpr KeyCode Shift = 0x2A;
constexpr KeyCode F1 = 0x3B;
constexpr KeyCode A = 0x1E;
// These codes carry a number from bit 24 upwards, which the keyboard codes above leave at zero: 3u
// << 24 | 0x80 is 0x03000080.
constexpr KeyCode MouseLeft = 3u << 24 | 0x80;
constexpr KeyCode MouseX = 1u << 24 | 5;
constexpr KeyCode PadButton2 = 6u << 24 | 2;
// Both halves are set, so a capture that replaced the main key but kept the old sub key would show
// in the comparison.
constexpr KeyPair Start = {0x10, Shift};

// The outer list holds the polls in time order, the inner one the codes held at that poll in the
// order the engine lists them.
struct CaptureCase {
    std::vector<std::vector<KeyCode>> polls;
    bool allow_combination;
    KeyPair captured;
    const char* why;
};

// std::pair brings the equality and the printing that EXPECT_EQ uses.
std::pair<KeyCode, KeyCode> Keys(const KeyPair& pair) {
    return {pair.main, pair.sub};
}

TEST(KeyCapture, FollowsTheHeldKeysPollByPoll) {
    // Take Shift, then Shift with F1, then Shift, then Shift with A. The second poll captures F1
    // with Shift, letting F1 go changes nothing, and A then replaces F1 while Shift, held
    // throughout, remains the sub key.
    const CaptureCase cases[] = {
        {{{Ctrl}}, true, {Ctrl, 0}, "a modifier alone is a main key"},
        {{{Ctrl}, {Ctrl, F1}}, true, {F1, Ctrl}, "modifier held, then a key"},
        {{{Ctrl}, {F1, Ctrl}}, true, {F1, Ctrl}, "the engine may list the new key first"},
        {{{F1}, {F1, Ctrl}}, true, {F1, 0}, "a key first, then a modifier: no combination"},
        {{{F1}, {Ctrl, F1}}, true, {F1, 0}, "the same in the other order"},
        {{{Ctrl}, {Ctrl, F1}, {}}, true, {F1, Ctrl}, "releasing everything keeps the capture"},
        {{{}}, true, Start, "nothing pressed keeps the current assignment"},
        {{{Ctrl}, {Ctrl, F1}}, false, {Ctrl, 0}, "combinations off: the second key is ignored"},
        {{{Shift}, {Shift, F1}, {Shift}, {Shift, A}}, true, {A, Shift}, "a new second key"},
        {{{Shift}, {Shift, F1}, {Shift}}, true, {F1, Shift}, "the key let go before the modifier"},
        {{{F1}, {F1}}, true, {F1, 0}, "a key held on stays captured"},
        {{{F1}, {A, Shift}}, true, {A, 0}, "two keys both new: the first listed starts over"},
        {{{Ctrl}, {}, {F1}}, true, {F1, 0}, "a release ends the combination"},
        {{{MouseLeft}}, true, Start, "a mouse button is no input here"},
        {{{MouseX, F1}}, true, {F1, 0}, "mouse motion is filtered out before the keys"},
        {{{PadButton2}}, true, {PadButton2, 0}, "joystick buttons are captured"},
        {{{Shift}, {Shift, PadButton2}}, true, {PadButton2, Shift}, "a modifier with a pad button"},
    };
    for (const CaptureCase& c : cases) {
        // The capture carries state from poll to poll, so each case starts with a new one and a
        // new engine.
        platform::ComPtr<tests::RecordingEngine> engine;
        ASSERT_EQ(platform::CreateComObject(engine.Put()), platform::result::Ok);
        KeyCapture capture(Start, c.allow_combination);
        for (const std::vector<KeyCode>& held : c.polls) {
            engine->Script().pressed_keys = held;
            capture.Poll(*engine.Get());
        }
        EXPECT_EQ(Keys(capture.Captured()), Keys(c.captured)) << c.why;
    }
}

TEST(KeyCapture, AsksForSixteenCodesWithoutTheMouseKinds) {
    platform::ComPtr<tests::RecordingEngine> engine;
    ASSERT_EQ(platform::CreateComObject(engine.Put()), platform::result::Ok);
    KeyCapture capture(Start, true);
    engine->Script().pressed_keys = {F1};
    // The return value says whether the shown text needs a refresh, not whether the poll
    // succeeded: an empty list gives false, as a failed poll does.
    EXPECT_TRUE(capture.Poll(*engine.Get())) << "a held key refreshes the field";
    ASSERT_FALSE(engine->Calls().empty());
    EXPECT_EQ(engine->Calls().front(), "GetPressedKeys(16, 0x3fc7)");
    engine->Script().pressed_keys = {};
    EXPECT_FALSE(capture.Poll(*engine.Get())) << "nothing held leaves the field as it is";
}

TEST(KeyCapture, AFailedPollChangesNothing) {
    struct FailureCase {
        bool count_minus_one;
        bool silent;
        const char* why;
    };
    // The two ways a failure can look to the caller. In the second the count still reads 16, so
    // code that trusted the count would take in sixteen zero codes.
    constexpr FailureCase failures[] = {
        {true, false, "the engine reports the failure with a count of -1"},
        {false, true, "E_FAIL with the count left as asked (16): not 16 keys of code 0"},
    };
    for (const FailureCase& c : failures) {
        platform::ComPtr<tests::RecordingEngine> engine;
        ASSERT_EQ(platform::CreateComObject(engine.Put()), platform::result::Ok);
        KeyCapture capture(Start, true);
        engine->Script().pressed_keys = {Ctrl};
        // A successful poll first, so that there is a captured key and a held modifier for the
        // failure to damage.
        capture.Poll(*engine.Get());
        engine->Script().pressed_keys_fail = c.count_minus_one;
        engine->Script().pressed_keys_fail_silently = c.silent;
        EXPECT_FALSE(capture.Poll(*engine.Get())) << c.why;
        EXPECT_EQ(Keys(capture.Captured()), Keys({Ctrl, 0})) << c.why;
        engine->Script().pressed_keys_fail = engine->Script().pressed_keys_fail_silently = false;
        // Ctrl is listed first here. Had the failure counted as a release, both keys would be new
        // and the first listed, Ctrl, would be captured alone; F1 with Ctrl proves that the hold
        // was remembered.
        engine->Script().pressed_keys = {Ctrl, F1};
        capture.Poll(*engine.Get());
        EXPECT_EQ(Keys(capture.Captured()), Keys({F1, Ctrl}))
            << "the held modifier survived the failure: " << c.why;
    }
}

} // namespace
} // namespace vorlan::shell
