// The main window over the recording engine, in this process: start-up, commands, the timer,
// the hand-over message, closing and teardown, and a factory that fails.
#include "tests/shell/main_frame_rig_win32.h"
#include "tests/support/message_box_watcher_win32.h"

namespace vorlan::shell {
namespace {

using tests::Called;
using tests::MakeFrameTestFactory;
using tests::RecordingEngine;

RecordingEngine* g_engine = nullptr;

// Runs the thread's messages until the queue is empty (or the quit message arrives).
bool Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            return false;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

struct FrameFixture : ::testing::Test {
    void SetUp() override {
        CreateComObject(&g_engine);
        tests::g_frame_engine = g_engine;
        // Another instance elsewhere must not take this window's start-up.
        g_engine->Settings().run_one_only = false;
        g_engine->Settings().renderer.windowing = true;
        tests::g_frame_factory_fails = false;
    }
    void TearDown() override {
        g_engine->Release();
        g_engine = nullptr;
        tests::g_frame_engine = nullptr;
    }
};

TEST_F(FrameFixture, StartsRunsCommandsAndTearsDownInOrder) {
    g_engine->Script().rom_name = u"demo";
    MessageLoop loop;
    {
        MainFrame frame(&MakeFrameTestFactory, loop,
                        CommandLine({u"vorlan.exe", u"game.sfc"}, u"C:\\games"));
        HWND window = frame.Create(GetModuleHandleW(nullptr));
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(frame.Initialized());
        wchar_t class_name[64] = {};
        GetClassNameW(window, class_name, 63);
        EXPECT_STREQ(class_name, MainFrame::ClassName());
        EXPECT_EQ(GetClassLongPtrW(window, GCL_STYLE) & CS_DBLCLKS, UINT(CS_DBLCLKS));
        EXPECT_NE(GetMenu(window), nullptr) << "menu 128 is set";
        EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
        const std::vector<std::string> startup = g_engine->Calls();
        EXPECT_TRUE(Called(startup, "LoadRom(C:\\games\\game.sfc)")) << "made absolute";
        wchar_t title[128] = {};
        GetWindowTextW(window, title, 127);
        EXPECT_STREQ(title, L"VORLAN - demo");

        struct Case {
            UINT command;
            std::vector<std::string> expected;
        };
        const Case cases[] = {
            {40002, {"Reset(0)"}},
            {40085, {"Reset(1)"}},
            {40011, {"DumpSpc()"}},
            {40115 + 3, {"ShowText(セーブスロット範囲30～39が選択されました)"}},
            {40073 + 7, {"ShowText(スロット37番が選択されました)"}},
            {40083, {"SaveState(37)", "ShowText(スロット37に状態を保存しました)"}},
            {40130, {"RestoreState(3, 1)", "ShowText(スロット3から状態を復元しました)"}},
        };
        for (const Case& c : cases) {
            g_engine->ClearCalls();
            SendMessageW(window, WM_COMMAND, c.command, 0);
            const std::vector<std::string> calls = g_engine->Calls();
            for (const std::string& call : c.expected)
                EXPECT_TRUE(Called(calls, call)) << c.command << ": " << call;
        }

        g_engine->ClearCalls();
        SendMessageW(window, WM_TIMER, 2, 0);
        EXPECT_TRUE(Called(g_engine->Calls(), "SaveSram()"));

        // A hand-over with dwData 1 is refused; a well-formed one loads.
        const std::u16string path = u"C:\\other.sfc";
        COPYDATASTRUCT data{1, DWORD((path.size() + 1) * 2), const_cast<char16_t*>(path.c_str())};
        g_engine->ClearCalls();
        SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        EXPECT_FALSE(Called(g_engine->Calls(), "LoadRom(C:\\other.sfc)"));
        data.dwData = 0;
        SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        EXPECT_TRUE(Called(g_engine->Calls(), "LoadRom(C:\\other.sfc)"));

        g_engine->ClearCalls();
        PostMessageW(window, WM_COMMAND, CommandExit, 0);
        for (int i = 0; i < 200 && Pump(); ++i)
            Sleep(5);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_TRUE(Called(g_engine->Calls(), "Pause()"));
        g_engine->ClearCalls();
    }
    const std::vector<std::string> teardown = g_engine->Calls();
    EXPECT_TRUE(Called(teardown, "TransferSettings(1)")) << "the settings go back";
    // The engine still holds the proxy; a late callback reaches no frame.
    ASSERT_NE(g_engine->Sink(), nullptr);
    char16_t text[8] = {u'x', u'x', 0};
    g_engine->Sink()->GetText(0, text, 8);
    EXPECT_EQ(std::u16string(text), u"xx") << "detached";
    EXPECT_EQ(g_engine->References(), 1u) << "only the test's own reference is left";
}

// Command 40030 runs the about box owned by the active window; the timer closes it.
HWND g_about_box = nullptr;
HWND g_about_owner = nullptr;
void CALLBACK CloseAboutBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = FindWindowW(L"#32770", L"Version Information");
    if (!box)
        return;
    KillTimer(nullptr, timer);
    g_about_box = box;
    g_about_owner = GetWindow(box, GW_OWNER);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

TEST_F(FrameFixture, OpensTheCaptureDialogOnceAndTheAboutBox) {
    MessageLoop loop;
    MainFrame frame(&MakeFrameTestFactory, loop, CommandLine());
    HWND window = frame.Create(GetModuleHandleW(nullptr));
    ASSERT_NE(window, nullptr);

    g_engine->ClearCalls();
    SendMessageW(window, WM_COMMAND, CommandScreenCapture, 0);
    EXPECT_EQ(g_engine->Calls(), std::vector<std::string>{"SetVideoStage(stage, 0)"});
    HWND capture = FindWindowW(L"#32770", L"スクリーンキャプチャ");
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(GetWindow(capture, GW_OWNER), window);
    // Open already: the command asks for the next frame and opens nothing more.
    SendMessageW(window, WM_COMMAND, CommandScreenCapture, 0);
    EXPECT_EQ(g_engine->Calls().size(), 1u);

    g_about_box = g_about_owner = nullptr;
    SetActiveWindow(window);
    SetTimer(nullptr, 0, 50, &CloseAboutBox);
    SendMessageW(window, WM_COMMAND, CommandAbout, 0);
    EXPECT_NE(g_about_box, nullptr) << "the box ran and was closed";
    EXPECT_EQ(g_about_owner, window) << "owned by the active window";
    EXPECT_FALSE(IsWindow(g_about_box));

    g_engine->ClearCalls();
    PostMessageW(window, WM_COMMAND, CommandExit, 0);
    for (int i = 0; i < 200 && Pump(); ++i)
        Sleep(5);
    EXPECT_FALSE(IsWindow(capture));
    EXPECT_TRUE(Called(g_engine->Calls(), "SetVideoStage(null, 0)")) << "the stage leaves";
}

TEST_F(FrameFixture, AFailingFactoryFailsTheWindowCleanly) {
    tests::g_frame_factory_fails = true;
    tests::MessageBoxWatcher boxes(L"Error");
    MessageLoop loop;
    MainFrame frame(&MakeFrameTestFactory, loop, CommandLine());
    EXPECT_EQ(frame.Create(GetModuleHandleW(nullptr)), nullptr);
    EXPECT_FALSE(frame.Initialized());
    EXPECT_EQ(frame.Engine(), nullptr);
    for (int i = 0; i < 100 && boxes.Count() == 0; ++i)
        Sleep(10);
    EXPECT_EQ(boxes.Count(), 1u);
    Pump();
}

} // namespace
} // namespace vorlan::shell
