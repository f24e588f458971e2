// The DirectInput device under Wine without anyone at the keyboard: it opens, polls to an
// empty list, captures nothing, and a released or unopened device reports no input.
#include "output/direct_input_renderer_win32.h"
#include "platform/win32/frame_window_win32.h"
#include "tests/support/display.h"

#include <gtest/gtest.h>

namespace vorlan::output {
namespace {

// One device object is taken through its whole life on a plain window: polled while closed, opened
// twice, polled, cleared, released, polled again and reopened. Poll refreshes the list that Keys
// returns, so the closed states are checked by polling first and then expecting an empty list.
class InputFrame : public platform::FrameWindow<InputFrame> {
public:
    static const wchar_t* ClassName() { return L"VorlanDirectInputTest"; }
    static std::span<const platform::MessageEntry<InputFrame>> MessageMap() { return {}; }
};

// Counts keyboard entries only, so a mouse movement or a controller during the run does not fail
// the test.
bool HasKeyboardEntries(const std::vector<KeyEntry>& keys) {
    for (const KeyEntry& key : keys) {
        if (key.kind == static_cast<std::uint32_t>(KeyKind::Keyboard))
            return true;
    }
    return false;
}

TEST(DirectInputRenderer, OpensPollsAndReleases) {
    VORLAN_NEEDS_DISPLAY("DirectInput needs a window");
    InputFrame frame;
    ASSERT_NE(frame.CreateFrame(GetModuleHandleW(nullptr), L"input test"), nullptr);
    DirectInputRenderer input(frame.Handle(), GetModuleHandleW(nullptr));

    input.Poll();
    EXPECT_TRUE(input.Keys().empty()) << "an unopened device reports nothing";
    ASSERT_TRUE(input.Initialize());
    EXPECT_TRUE(input.Initialize()) << "a second Initialize does nothing";
    EXPECT_TRUE(input.HasMouse());
    EXPECT_LE(input.JoystickCount(), MaxJoysticks);

    input.Poll();
    EXPECT_FALSE(HasKeyboardEntries(input.Keys())) << "nobody presses a key here";
    // With nothing pressed the capture returns a default-constructed KeyEntry, which therefore
    // serves as the "no key" value.
    EXPECT_EQ(input.NextPressedKey(), KeyEntry{}) << "capture finds nothing";
    EXPECT_FALSE(input.FindKey({0, 0, 0x1E}));
    // Clear empties the list without a new poll and leaves the device open.
    input.Clear();
    EXPECT_TRUE(input.Keys().empty());

    input.Release();
    EXPECT_FALSE(input.IsInitialized());
    input.Poll();
    EXPECT_TRUE(input.Keys().empty()) << "a released device reports nothing";
    // The same object and window handle are used again, so Release must leave enough state for
    // another Initialize.
    ASSERT_TRUE(input.Initialize()) << "and opens again";
}

} // namespace
} // namespace vorlan::output
