// The cursor rules' Windows side on a real window: the hit test at screen points (signed
// coordinates packed into the message), the foreground query and the display count, and the
// rules hiding the real cursor over the client area.
#include "engine/settings/settings_block.h"
#include "platform/win32/frame_window_win32.h"
#include "shell/cursor_platform_win32.h"
#include "tests/shell/shell_files_win32.h"
#include "tests/support/display.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

namespace vorlan::shell {
namespace {

class CursorTestFrame : public platform::FrameWindow<CursorTestFrame> {
public:
    static const wchar_t* ClassName() { return L"VorlanCursorTestFrame"; }
    static std::span<const platform::MessageEntry<CursorTestFrame>> MessageMap() { return {}; }
};

TEST(Win32CursorPlatform, HitTestForegroundAndDisplayCountOfARealWindow) {
    if (!tests::HasDisplay())
        GTEST_SKIP() << "no DISPLAY: windows cannot be created";
    CursorTestFrame frame;
    const RECT place = {40, 60, 440, 360};
    ASSERT_NE(frame.CreateFrame(GetModuleHandleW(nullptr), L"cursor test", nullptr,
                                WS_OVERLAPPEDWINDOW, 0, place),
              nullptr);
    ShowWindow(frame.Handle(), SW_SHOW);
    ASSERT_TRUE(tests::BringToFront(frame.Handle()));

    Win32CursorPlatform platform;
    RECT client = {};
    GetClientRect(frame.Handle(), &client);
    POINT centre = {client.right / 2, client.bottom / 2};
    ClientToScreen(frame.Handle(), &centre);
    RECT window = {};
    GetWindowRect(frame.Handle(), &window);
    EXPECT_TRUE(platform.IsClientArea(frame.Handle(), {centre.x, centre.y}));
    EXPECT_FALSE(platform.IsClientArea(frame.Handle(), {centre.x, window.top + 4}))
        << "the caption";
    EXPECT_FALSE(platform.IsClientArea(frame.Handle(), {-5, -7})) << "outside, negative";
    EXPECT_TRUE(platform.IsForeground(frame.Handle()));
    EXPECT_FALSE(platform.IsForeground(nullptr));

    const int count = platform.ShowCursor(true);
    EXPECT_EQ(platform.ShowCursor(false), count - 1);
    const std::uint32_t tick = platform.TickCount();
    Sleep(20);
    EXPECT_GE(platform.TickCount() - tick, 10u);

    // The rules on the real cursor: hidden over the client area with the mouse controller.
    tests::RecordingEngine* engine = nullptr;
    ASSERT_EQ(platform::CreateComObject(&engine), platform::result::Ok);
    engine->Script().running = true;
    engine::SettingsBlock settings;
    CursorAutoHide cursor(platform);
    cursor.SetContext({&settings, nullptr, nullptr, frame.Handle(), engine});
    SetCursorPos(centre.x, centre.y);
    tests::PumpPending();
    const CursorPoint at = platform.CursorPosition();
    EXPECT_EQ(at, (CursorPoint{centre.x, centre.y}));
    cursor.SetFocus(true);
    cursor.AddReason(CursorMouseController);
    EXPECT_LT(platform.ShowCursor(true), 1) << "hidden: the count was below zero";
    platform.ShowCursor(false);
    cursor.AddReason(CursorMenu);
    EXPECT_GE(platform.ShowCursor(false), -1) << "shown again for the menu";
    platform.ShowCursor(true);
    cursor.RemoveReason(CursorMouseController);
    frame.Destroy();
    engine->Release();
}

} // namespace
} // namespace vorlan::shell
