// The engine sink into a real window: shortcuts post their command only while the window is
// in front and enabled, and user messages from another thread become message boxes, one at
// a time, without the sender waiting.
#include "platform/win32/frame_window_win32.h"
#include "shell/main_frame_sink.h"
#include "shell/sink_window_win32.h"
#include "tests/shell/shell_files_win32.h"
#include "tests/support/display.h"
#include "tests/support/message_box_watcher_win32.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace vorlan::shell {

namespace result = platform::result;

namespace {

using tests::BringToFront;
using tests::PumpPending;
using tests::PumpUntil;

// Runs the sink against a real frame window on the test's own thread, which plays the
// user-interface thread. The fixture ties m_sink to m_window and m_window to the frame. Sink
// calls, some made from a second thread, leave messages in the frame's queue, and its handlers
// record command ids or show the waiting messages only once the test pumps. The frame's sink
// pointer must therefore be set before the first pump.
class SinkTestFrame : public platform::FrameWindow<SinkTestFrame> {
public:
    static const wchar_t* ClassName() { return L"VorlanSinkTestFrame"; }
    static std::span<const platform::MessageEntry<SinkTestFrame>> MessageMap() {
        // Static, because the returned span only refers to the entries and they must outlive this
        // call.
        static constexpr platform::MessageEntry<SinkTestFrame> map[] = {
            platform::OnCommandRange(40001, 40181, &SinkTestFrame::OnShortcut),
            platform::OnMessage(Win32SinkWindow::MessageShowMessages,
                                &SinkTestFrame::OnShowMessages),
        };
        return map;
    }
    MainFrameSink* sink = nullptr;
    std::vector<UINT> commands;

private:
    void OnShortcut(UINT id, UINT, HWND) { commands.push_back(id); }
    LRESULT OnShowMessages(WPARAM, LPARAM) {
        // Dispatched on the thread that created the window, so the box opens there and not on the
        // sender's thread.
        ShowWaitingMessages(*sink, Handle());
        return 0;
    }
};

class SinkWindowTest : public testing::Test {
protected:
    void SetUp() override {
        if (!tests::HasDisplay())
            GTEST_SKIP() << "no DISPLAY: windows cannot be created";
        ASSERT_NE(m_frame.CreateFrame(GetModuleHandleW(nullptr), L"sink test"), nullptr);
        m_frame.sink = &m_sink;
        ShowWindow(m_frame.Handle(), SW_SHOW);
        ASSERT_TRUE(BringToFront(m_frame.Handle()));
        m_window.SetWindow(m_frame.Handle());
    }
    // gtest runs this even when SetUp skipped or failed, so the frame may never have been created.
    void TearDown() override {
        // Detached before the frame goes, so that the sink is not left with a destroyed window.
        m_window.SetWindow(nullptr);
        m_frame.Destroy();
    }

    SinkTestFrame m_frame;
    Win32SinkWindow m_window;
    std::atomic<bool> m_inactive{false};
    // Declared last because it is built from the two members above, and members are initialised in
    // declaration order.
    MainFrameSink m_sink{m_window, m_inactive};
};

TEST_F(SinkWindowTest, ShortcutPostsOnlyWhileInFrontAndEnabled) {
    // Joined before any pumping: a call that waited for the window's thread would hang here.
    std::thread emulation([&] { EXPECT_EQ(m_sink.RunShortcut(0), result::Ok); });
    emulation.join();
    PumpPending();
    EXPECT_EQ(m_frame.commands, std::vector<UINT>{40001});

    EnableWindow(m_frame.Handle(), FALSE); // a modal dialog of the program
    // Holding a shortcut back because of the window's state still gives Ok; index 62 below gives
    // Fail.
    EXPECT_EQ(m_sink.RunShortcut(6), result::Ok);
    EnableWindow(m_frame.Handle(), TRUE);
    ASSERT_TRUE(BringToFront(m_frame.Handle()));
    EXPECT_EQ(m_sink.RunShortcut(62), result::Fail);
    PumpPending();
    EXPECT_EQ(m_frame.commands, std::vector<UINT>{40001});

    SinkTestFrame other; // another of the program's windows in front
    ASSERT_NE(other.CreateFrame(GetModuleHandleW(nullptr), L"in front"), nullptr);
    ShowWindow(other.Handle(), SW_SHOW);
    ASSERT_TRUE(BringToFront(other.Handle()));
    EXPECT_EQ(m_sink.RunShortcut(6), result::Ok);
    PumpPending();
    EXPECT_EQ(m_frame.commands, std::vector<UINT>{40001});
    other.Destroy();
}

TEST_F(SinkWindowTest, MessageFromAnotherThreadShowsOneBoxAndDoesNotWait) {
    tests::MessageBoxWatcher watcher(L"Error");
    std::chrono::steady_clock::duration took{};
    std::thread emulation([&] {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(m_sink.ShowMessage(u"Could not write the battery file."), result::Ok);
        took = std::chrono::steady_clock::now() - start;
    });
    emulation.join();
    EXPECT_LT(took, std::chrono::milliseconds(500)) << "returned before any box was shown";
    EXPECT_EQ(watcher.Count(), 0u) << "the box is the user-interface thread's";
    EXPECT_TRUE(PumpUntil([&] { return watcher.Count() == 1; }));
    PumpPending();
    // Leaves time for a repeated box, which would add a second text to the list.
    Sleep(100);
    PumpPending();
    EXPECT_EQ(watcher.Texts(), std::vector<std::wstring>{L"Could not write the battery file."});
}

TEST_F(SinkWindowTest, EqualMessagesWhileABoxIsOpenGiveOneBox) {
    tests::MessageBoxWatcher watcher(L"Error", [&](const std::wstring& text) {
        if (text == L"first") {
            // Both are sent on sight of "first"; the expected list has them merged into one later
            // box.
            m_sink.ShowMessage(u"second");
            m_sink.ShowMessage(u"second");
        }
    });
    m_sink.ShowMessage(u"first");
    EXPECT_TRUE(PumpUntil([&] { return watcher.Count() == 2; }));
    Sleep(200);
    PumpPending();
    EXPECT_EQ(watcher.Texts(), (std::vector<std::wstring>{L"first", L"second"}));
}

} // namespace
} // namespace vorlan::shell
