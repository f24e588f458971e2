// The main window over the recording engine, in this process: start-up, commands, the timer,
// the hand-over message, closing and teardown, and a factory that fails.
#include "shell/log_file.h"
#include "tests/shell/main_frame_rig_win32.h"
#include "tests/support/message_box_watcher_win32.h"

#include <functional>

namespace vorlan::shell {

using platform::HResult;
namespace result = platform::result;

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
        platform::CreateComObject(&g_engine);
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
    platform::MessageLoop loop;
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
        // The sender is answered before the load, which runs from the queue afterwards, so
        // that a box the load shows never holds the sending process.
        data.dwData = 0;
        SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        EXPECT_FALSE(Called(g_engine->Calls(), "LoadRom(C:\\other.sfc)"));
        Pump();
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
    platform::MessageLoop loop;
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
    platform::MessageLoop loop;
    MainFrame frame(&MakeFrameTestFactory, loop, CommandLine());
    EXPECT_EQ(frame.Create(GetModuleHandleW(nullptr)), nullptr);
    EXPECT_FALSE(frame.Initialized());
    EXPECT_EQ(frame.Engine(), nullptr);
    for (int i = 0; i < 100 && boxes.Count() == 0; ++i)
        Sleep(10);
    EXPECT_EQ(boxes.Count(), 1u);
    Pump();
}

// Teardown with the test tool loaded, the engine's releases logged from the close on.
class FrameTeardown : public tests::FrameRig {
protected:
    void SetUp() override {
        FrameRig::SetUp();
        InstallTestTool();
        // "vorlan_log.txt" in the test's folder: the frame's log lines land there.
        ASSERT_TRUE(LogFile::Open());
    }
    void TearDown() override {
        FrameRig::TearDown();
        LogFile::Close();
    }
    std::string LogText() const { return tests::ReadWholeFile(m_temp / L"vorlan_log.txt"); }
    // The tool report at the engine's Shutdown, which also logs a line through its sink there.
    void WatchShutdown() {
        m_engine->Script().shutdown = [this](engine::IEngineSink* sink) {
            m_report_at_shutdown = ToolReport();
            ASSERT_NE(sink, nullptr);
            sink->Log(u"session ended\n");
        };
    }
    // From here the engine's releases are logged, and the rig's own reference is gone.
    void LetTheRigsReferenceGo() {
        m_engine->RecordReleases(true);
        m_engine->Release();
        m_engine = nullptr;
        tests::g_frame_engine = nullptr;
        m_calls.Take();
    }

    std::vector<std::string> m_report_at_shutdown;
};

TEST_F(FrameTeardown, TerminatesToolsWritesSettingsShutsDownAndLetsTheLastReferenceGo) {
    ASSERT_NE(Open(), nullptr);
    WatchShutdown();
    engine::IEngineSink* sink = m_engine->Sink();
    ASSERT_NE(sink, nullptr);
    sink->AddRef(); // as a late callback from the engine's side would hold it
    LetTheRigsReferenceGo(); // the frame, its video plug-ins and the tool hold the engine now

    Close();
    // The video plug-ins' stage host and the tool let go first; the frame's reference is the
    // last, and only the one its QueryInterface added is released with it.
    EXPECT_EQ(m_calls.Take(),
              (std::vector<std::string>{"Release(2)", "Release(1)", "TransferSettings(1)",
                                        "Shutdown()", "Release(1)", "~RecordingEngine()"}));
    EXPECT_EQ(
        m_report_at_shutdown,
        (std::vector<std::string>{"well:initialize last_dir=", "well:terminate", "well:destroyed"}))
        << "the tool ended before the engine was shut down";
    EXPECT_NE(LogText().find("session ended"), std::string::npos)
        << "a callback during Shutdown still reaches the frame: " << LogText();

    const std::string log_before = LogText();
    EXPECT_EQ(sink->Log(u"late line\n"), result::Ok);
    char16_t text[8] = {u'x', u'x', 0};
    EXPECT_EQ(sink->GetText(0, text, 8), result::Ok);
    EXPECT_EQ(std::u16string(text), u"xx") << "detached: the buffer stays";
    EXPECT_EQ(sink->RunShortcut(0), result::Ok);
    EXPECT_EQ(LogText(), log_before) << "a late line writes nothing";
    EXPECT_EQ(sink->Release(), 0u) << "the engine let its sink go when it ended";
}

// What a reference kept past the teardown answers: everything that needs the emulation thread
// fails, the key tables still work.
struct KeptCall {
    const char* name;
    std::function<HResult(engine::IEngine&)> call;
    HResult expected;
};

TEST_F(FrameTeardown, AReferenceKeptPastTheToolsEndFindsTheEngineShutDown) {
    ASSERT_NE(Open(), nullptr);
    WatchShutdown();
    // The test plays a tool that keeps the engine after its Terminate.
    engine::IEngine* kept = nullptr;
    ASSERT_EQ(m_engine->QueryInterface(engine::IEngine::Iid, reinterpret_cast<void**>(&kept)),
              result::Ok);
    LetTheRigsReferenceGo();

    Close();
    // Asserted: had the frame released past its own reference, the kept one would be dangling.
    ASSERT_EQ(m_calls.Take(),
              (std::vector<std::string>{"Release(3)", "Release(2)", "TransferSettings(1)",
                                        "Shutdown()", "Release(2)", "Release(1)"}))
        << "shut down, and released once: the kept reference stays valid";
    EXPECT_EQ(m_report_at_shutdown.size(), 3u);
    EXPECT_NE(LogText().find("session ended"), std::string::npos);

    char16_t text[16] = {};
    std::uint8_t byte = 7;
    std::int32_t count = 4;
    output::KeyCode keys[4] = {};
    output::KeyCode key = 0;
    std::uint32_t modes = 0;
    engine::SettingsBlock block;
    const KeptCall calls[] = {
        {"LoadRom", [](engine::IEngine& e) { return e.LoadRom(u"C:\\a.sfc"); }, result::Fail},
        {"Reset", [](engine::IEngine& e) { return e.Reset(1); }, result::Fail},
        {"Resume", [](engine::IEngine& e) { return e.Resume(); }, result::Fail},
        {"Pause", [](engine::IEngine& e) { return e.Pause(); }, result::Fail},
        {"IsRunning", [](engine::IEngine& e) { return e.IsRunning(); }, result::Fail},
        {"IsRomLoaded", [](engine::IEngine& e) { return e.IsRomLoaded(); }, result::Fail},
        {"SaveState", [](engine::IEngine& e) { return e.SaveState(0); }, result::Fail},
        {"GetRomName", [&](engine::IEngine& e) { return e.GetRomName(text, 16); }, result::Fail},
        {"ShowText", [](engine::IEngine& e) { return e.ShowText(u"x"); }, result::Fail},
        {"SaveSram", [](engine::IEngine& e) { return e.SaveSram(); }, result::Fail},
        {"Initialize", [](engine::IEngine& e) { return e.Initialize(nullptr); }, result::Fail},
        {"IsInitialized", [](engine::IEngine& e) { return e.IsInitialized(); }, result::Fail},
        {"TransferSettings", [&](engine::IEngine& e) { return e.TransferSettings(&block, 0); },
         result::Fail},
        {"GetPressedKeys", [&](engine::IEngine& e) { return e.GetPressedKeys(keys, &count, ~0u); },
         result::Fail},
        {"GetPressedKey", [&](engine::IEngine& e) { return e.GetPressedKey(&key); }, result::Fail},
        {"GetDisplayModes", [&](engine::IEngine& e) { return e.GetDisplayModes(nullptr, &modes); },
         result::Fail},
        {"SwitchScreen", [](engine::IEngine& e) { return e.SwitchScreen(0); }, result::Fail},
        {"ReadByte",
         [&](engine::IEngine& e) {
             engine::IEngineMemory* memory = nullptr;
             if (e.QueryInterface(engine::IEngineMemory::Iid, reinterpret_cast<void**>(&memory)) !=
                 result::Ok)
                 return result::NoInterface;
             const HResult hr = memory->ReadByte(&byte, 0x7E0000);
             memory->Release();
             return hr;
         },
         result::Fail},
        {"Shutdown again",
         [](engine::IEngine& e) {
             engine::IEngineControl* control = nullptr;
             if (e.QueryInterface(engine::IEngineControl::Iid,
                                  reinterpret_cast<void**>(&control)) != result::Ok)
                 return result::NoInterface;
             const HResult hr = control->Shutdown();
             control->Release();
             return hr;
         },
         result::Fail},
        {"TestKeyKind", [](engine::IEngine& e) { return e.TestKeyKind(0x2A, 1); }, result::Ok},
        {"GetKeyName", [&](engine::IEngine& e) { return e.GetKeyName(text, 16, 0x1E, 0); },
         result::Ok},
    };
    for (const KeptCall& c : calls)
        EXPECT_EQ(c.call(*kept), c.expected) << c.name;
    EXPECT_EQ(byte, 7) << "nothing read";
    EXPECT_EQ(count, 4) << "nothing polled";
    m_calls.Take();
    EXPECT_EQ(kept->Release(), 0u);
    EXPECT_EQ(m_calls.Take(), std::vector<std::string>{"~RecordingEngine()"});
}

} // namespace
} // namespace vorlan::shell
