// The memory viewer's windows over the recording engine, in this process: four open at once
// from the main window's commands, typing through IEngineMemory, Tab routing, the address box,
// the settings written on close and read on the next opening, and stored values out of range.
#include "engine/settings/settings_block.h"
#include "platform/com/com_object.h"
#include "resources/resource_ids.h"
#include "shell/main_frame_win32.h"
#include "shell/memory_viewer_frame_win32.h"
#include "tests/support/display.h"
#include "tests/support/recording_engine.h"
#include "tests/support/recording_engine_factory.h"

#include <algorithm>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::shell {
namespace {

using tests::RecordingEngine;
using Model = MemoryViewerModel;

// The tests drive real windows and judge them by the engine's call log, the view's model and what
// the controls report back. ViewerFixture opens one MemoryViewerFrame over a RecordingEngine;
// whatever the viewer takes up on opening, such as stored settings or a refusal of memory, has to
// be scripted before Open. Input is mostly sent straight to the window procedures or to
// PreTranslate, so its effect can be checked on the next line, and ClearCalls cuts the log down to
// the step under test. The last test runs a whole MainFrame instead and reaches the engine through
// the factory's shared pointer.
constexpr const char* NeedsWindows = "windows cannot be created";

// Takes messages until the queue is empty and then returns, where GetMessageW would block. Posted
// messages wait for this call; sent ones do not need it.
void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Compares the whole logged text, arguments included, so a write of another value to the same
// address is not counted.
std::size_t CountCalls(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

std::vector<std::wstring> BoxEntries(HWND box) {
    std::vector<std::wstring> entries;
    const LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // CB_GETLBTEXT takes no buffer length, so an entry must fit 31 characters and its
        // terminator. The six-digit addresses do.
        wchar_t text[32] = {};
        SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

// The edit field of the drop-down box, where the user types.
HWND BoxEdit(HWND box) {
    COMBOBOXINFO info = {};
    // GetComboBoxInfo fails unless cbSize is set first. The structure starts zeroed, so a failure
    // comes back as a null handle, which the Tab test asserts against.
    info.cbSize = sizeof info;
    GetComboBoxInfo(box, &info);
    return info.hwndItem;
}

// The message is built by hand and not queued. Passing it to PreTranslate shows by the return
// value whether the loop takes the key before it would be dispatched.
MSG KeyDown(HWND window, WPARAM key) {
    return MSG{window, WM_KEYDOWN, key, 0, 0, {0, 0}};
}

// A frame of viewer 1 over the recording engine; the settings block is the main window's copy.
struct ViewerFixture : ::testing::Test {
    void SetUp() override {
        platform::CreateComObject(&engine);
        engine->Script().rom_loaded = true;
        // A small window that is never shown stands in for the main window, so the viewer has an
        // owner without a MainFrame being built.
        owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        // Comes last because it copies the owner handle and the engine pointer, which must exist
        // by then.
        context = UiContext{&settings, nullptr, nullptr, owner, engine};
    }
    // The order matters: the frame saves through the engine when it ends with its window open, so
    // it goes first. Destroying the owner would also destroy its owned windows, and the engine
    // must outlast both.
    void TearDown() override {
        frame.reset();
        DestroyWindow(owner);
        engine->Release();
    }
    // The frame object is made once and kept, so a second call after the window was closed reopens
    // the same object, as the reopening test needs. It returns a reference, which becomes invalid
    // once frame is reset.
    MemoryViewerFrame& Open() {
        if (!frame) {
            frame = std::make_unique<MemoryViewerFrame>(0, loop);
            frame->SetContext(context);
            frame->SetPlacementRecord(&settings.memory_viewer_position[0]);
        }
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_TRUE(frame->Open(owner, GetModuleHandleW(nullptr)));
        Pump();
        return *frame;
    }
    std::uint32_t References() { return engine->References(); }

    RecordingEngine* engine = nullptr;
    // Separate from engine->Settings(), which is where the tests put stored values and look for
    // saved ones.
    engine::SettingsBlock settings;
    // Declared before frame, so it is destroyed after the frame that was built on it.
    platform::MessageLoop loop;
    HWND owner = nullptr;
    UiContext context;
    std::unique_ptr<MemoryViewerFrame> frame;
};

TEST_F(ViewerFixture, AFreshViewerHasThePreferredSizeTopZeroAndAnEmptyBox) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    MemoryViewerFrame& viewer = Open();
    RECT client = {};
    GetClientRect(viewer.View().Handle(), &client);
    EXPECT_EQ(client.right, MemoryViewerView::PreferredClientWidth);
    EXPECT_EQ(client.bottom, MemoryViewerView::PreferredClientHeight);
    // 384 pixels are left below the first 32, and at 12 pixels a row they give 32 rows.
    EXPECT_EQ(viewer.View().Model().RowCount(), (416 - 32) / 12);
    EXPECT_EQ(viewer.View().Model().TopAddress(), 0u);
    EXPECT_EQ(SendMessageW(viewer.AddressBox(), CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(GetDlgCtrlID(viewer.AddressBox()), ControlMemoryViewerAddress);
    EXPECT_TRUE(viewer.View().IsRefreshing());
    EXPECT_EQ(GetWindow(viewer.Handle(), GW_OWNER), owner);
    EXPECT_NE(GetWindowLongW(viewer.Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    // GetScrollInfo fills in just the fields named by the mask, so nMax needs SIF_RANGE.
    info.fMask = SIF_RANGE;
    GetScrollInfo(viewer.View().Handle(), SB_VERT, &info);
    // The 24-bit address space has 0x1000000 bytes, which is 0x100000 rows of 16. Taking off the
    // 32 visible rows makes the last position show the final page full.
    EXPECT_EQ(info.nMax, 0x100000 - 32);
}

TEST_F(ViewerFixture, TypingANibbleWritesTheNewByteThroughTheEngine) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    // Both nibbles differ from the digits typed below, so each write shows which half was replaced
    // and that the other half was kept.
    engine->Script().memory[0x7E0010] = 0x2F;
    engine->Script().memory[0x7E0011] = 0x2F;
    MemoryViewerFrame& viewer = Open();
    viewer.JumpTo(0x7E0010);
    HWND view = viewer.View().Handle();
    // Drops the calls made by opening and jumping, so the log holds what the typing causes.
    engine->ClearCalls();
    SendMessageW(view, WM_CHAR, L'1', 0); // the high nibble of 7E0010
    SendMessageW(view, WM_CHAR, L'g', 0); // no hex digit: nothing
    SendMessageW(view, WM_CHAR, L'3', 0); // then its low nibble
    SendMessageW(view, WM_CHAR, L'a', 0); // a lower-case digit, on 7E0011's high nibble
    // The writes build on each other: 2F becomes 1F, then 1F becomes 13, and the next byte goes
    // from 2F to AF. The second result shows that the low nibble is put into the new value, not
    // the one read before typing.
    const std::vector<std::string> calls = engine->Calls();
    EXPECT_EQ(CountCalls(calls, "WriteByte(0x7e0010, 0x1f)"), 1u);
    EXPECT_EQ(CountCalls(calls, "WriteByte(0x7e0010, 0x13)"), 1u);
    EXPECT_EQ(CountCalls(calls, "WriteByte(0x7e0011, 0xaf)"), 1u);
    // Counts all writes by their prefix. Three in total proves that the letter g wrote nothing,
    // which the exact matches above could not show.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("WriteByte", 0) == 0; }),
              3);
    EXPECT_EQ(engine->Script().memory[0x7E0010], 0x13);
    EXPECT_EQ(viewer.View().Model().CursorColumn(), 3) << "the cursor moved on with each digit";

    // The view paints what the engine holds, from the top address.
    engine->ClearCalls();
    // RDW_UPDATENOW has the paint message handled before the call returns, so the read is already
    // in the log on the next line.
    RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // 528 bytes are one row more than the 32 that RowCount gives, read in a single block.
    EXPECT_EQ(CountCalls(engine->Calls(), "ReadBlock(0x7e0010, 528)"), 1u) << "33 rows of 16";
}

TEST_F(ViewerFixture, TabMovesBetweenTheBoxAndTheViewAndEnterJumps) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    MemoryViewerFrame& viewer = Open();
    HWND view = viewer.View().Handle();
    HWND edit = BoxEdit(viewer.AddressBox());
    ASSERT_NE(edit, nullptr);
    // Tab is routed between the two controls by focus, so the test needs a known starting point.
    SetFocus(view);

    MSG tab = KeyDown(view, VK_TAB);
    EXPECT_TRUE(loop.PreTranslate(tab));
    EXPECT_EQ(GetFocus(), edit) << "from the view to the box";
    tab = KeyDown(edit, VK_TAB);
    EXPECT_TRUE(loop.PreTranslate(tab));
    EXPECT_EQ(GetFocus(), view) << "from the box to the view";
    MSG outside = KeyDown(owner, VK_TAB);
    EXPECT_FALSE(loop.PreTranslate(outside)) << "keys of other windows are left alone";

    // Enter in the box jumps to the typed address; an empty or foreign text goes to 000000.
    SetWindowTextW(edit, L"7e0010");
    // The same message serves for both Enter presses, as the text is taken from the edit field and
    // not from the message.
    MSG enter = KeyDown(edit, VK_RETURN);
    EXPECT_TRUE(loop.PreTranslate(enter));
    EXPECT_EQ(viewer.View().Model().TopAddress(), 0x7E0010u);
    SetWindowTextW(edit, L"zz");
    EXPECT_TRUE(loop.PreTranslate(enter));
    EXPECT_EQ(viewer.View().Model().TopAddress(), 0u);
    // The latest jump stands first, and the jump to zero caused by the unreadable text is listed
    // like any other.
    EXPECT_EQ(BoxEntries(viewer.AddressBox()), (std::vector<std::wstring>{L"000000", L"7e0010"}));

    // Choosing an entry of the list jumps there and moves it to the front.
    SendMessageW(viewer.AddressBox(), CB_SETCURSEL, 1, 0);
    // CB_SETCURSEL sends no notification when a program makes the selection, so the test sends the
    // CBN_SELCHANGE that a user's choice would cause. Index 1 is 7e0010 at this point.
    SendMessageW(viewer.Handle(), WM_COMMAND,
                 MAKEWPARAM(MemoryViewerFrame::AddressBoxId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(viewer.AddressBox()));
    EXPECT_EQ(viewer.View().Model().TopAddress(), 0x7E0010u);
    EXPECT_EQ(BoxEntries(viewer.AddressBox()), (std::vector<std::wstring>{L"7e0010", L"000000"}));

    DestroyWindow(viewer.Handle());
    // The view's handle is stale by now and serves as a plain value in the message. A frame still
    // registered with the loop would take this key.
    tab = KeyDown(view, VK_TAB);
    EXPECT_FALSE(loop.PreTranslate(tab)) << "the closed viewer left the loop";
}

TEST_F(ViewerFixture, ClosingSavesTheSettingsAndReopeningRestoresThem) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    // Taken before opening, so the later checks compare against a baseline and do not depend on
    // how many references the fixture itself holds.
    const std::uint32_t references = References();
    MemoryViewerFrame& viewer = Open();
    EXPECT_GT(References(), references) << "the view holds IEngineMemory";
    viewer.JumpTo(0x1230);
    viewer.JumpTo(0x7E0040);
    // SWP_NOZORDER makes the null insert-after handle be ignored. Position 40, 50 with size 500 by
    // 520 is what gives the stored right edge of 540 and bottom edge of 570.
    SetWindowPos(viewer.Handle(), nullptr, 40, 50, 500, 520, SWP_NOZORDER);
    engine->ClearCalls();
    // This ends the window but not the frame object, so viewer stays valid and can be asked
    // whether it is open.
    DestroyWindow(viewer.Handle());
    EXPECT_FALSE(viewer.IsOpen());
    EXPECT_EQ(References(), references) << "IEngineMemory is released on close";

    // Read first, so that the engine's other settings survive, then handed back.
    const std::vector<std::string> calls = engine->Calls();
    const auto read = std::find(calls.begin(), calls.end(), "TransferSettings(0)");
    const auto written = std::find(calls.begin(), calls.end(), "TransferSettings(1)");
    // Both iterators point into the same vector, so their order is the order of the calls. A
    // missing read would be end(), which is not before written and fails the check too.
    EXPECT_TRUE(read < written && written != calls.end());
    const engine::SettingsBlock& stored = engine->Settings();
    EXPECT_EQ(stored.memory_viewer_address[0][0], 0x7E0040);
    EXPECT_EQ(stored.memory_viewer_address[0][1], 0x1230);
    EXPECT_EQ(stored.memory_viewer_address[0][2], -1) << "unused slots are left as they were";
    EXPECT_EQ(stored.memory_viewer_last_address[0], 0x7E0040);
    const engine::WindowPosition& place = stored.memory_viewer_position[0];
    EXPECT_EQ(place.left, 40);
    EXPECT_EQ(place.top, 50);
    EXPECT_EQ(place.right, 540);
    EXPECT_EQ(place.bottom, 570);
    EXPECT_EQ(stored.memory_viewer_address[1][0], -1) << "another viewer's section is untouched";

    MemoryViewerFrame& again = Open();
    // The top address comes from the saved last address, while the list below comes from the saved
    // history. Opening there leaves the list at two entries.
    EXPECT_EQ(again.View().Model().TopAddress(), 0x7E0040u);
    EXPECT_EQ(BoxEntries(again.AddressBox()), (std::vector<std::wstring>{L"7e0040", L"001230"}));
    RECT rect = {};
    GetWindowRect(again.Handle(), &rect);
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.top, 50);
    EXPECT_EQ(rect.right - rect.left, 500);
    EXPECT_TRUE(again.View().HasMemory()) << "asked for again on the new opening";

    // The object's end with the window still open saves as well.
    again.JumpTo(0x2000);
    // From here on viewer and again refer to a destroyed object, so the last checks go to the
    // engine alone.
    frame.reset();
    EXPECT_EQ(engine->Settings().memory_viewer_last_address[0], 0x2000);
    EXPECT_EQ(References(), references);
}

TEST_F(ViewerFixture, StoredValuesOutOfRangeOpenInRange) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    engine::SettingsBlock& stored = engine->Settings();
    // Set before Open, since the viewer takes its stored values from the engine on opening.
    stored.memory_viewer_last_address[0] = 0x7FFFFFF0;
    // Covers negative values, one far above the 24-bit range and one good address. The cast turns
    // 0xFFFFFFF0 into -16, as the slots are signed.
    const std::int32_t history[] = {-32, 0x7FFFFFF0, static_cast<std::int32_t>(0xFFFFFFF0), 0x10};
    std::copy(std::begin(history), std::end(history), stored.memory_viewer_address[0]);
    MemoryViewerFrame& viewer = Open();
    const Model& model = viewer.View().Model();
    // ScrollMax counts rows, so times 16 it is the highest address that may stand at the top with
    // a full page below it.
    EXPECT_LE(model.TopAddress(), static_cast<std::uint32_t>(model.ScrollMax()) * 16);
    for (std::uint32_t address : model.History())
        EXPECT_LE(address, Model::AddressMask) << std::hex << address;
    engine->ClearCalls();
    SendMessageW(viewer.View().Handle(), WM_CHAR, L'1', 0);
    for (const std::string& call : engine->Calls()) {
        if (call.rfind("WriteByte(0x", 0) == 0) {
            // The prefix is 12 characters long, so the substring starts at the address digits, and
            // stoul stops at the comma after them. "WriteByte(0x7e0010, 0x1f)" yields 0x7e0010.
            EXPECT_LE(std::stoul(call.substr(12), nullptr, 16), 0xFFFFFFul) << call;
        }
    }
    // Nothing is compared afterwards; painting from the corrected address just has to run through.
    RedrawWindow(viewer.View().Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

TEST_F(ViewerFixture, WithoutMemoryTheViewShowsZerosAndTypingWritesNothing) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    // Must precede Open, because the view asks for its memory while opening.
    engine->Script().refuse_memory = true;
    MemoryViewerFrame& viewer = Open();
    EXPECT_FALSE(viewer.View().HasMemory());
    engine->ClearCalls();
    SendMessageW(viewer.View().Handle(), WM_CHAR, L'1', 0);
    RedrawWindow(viewer.View().Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // rfind with position 0 gives 0 exactly when the text begins with WriteByte, so any other
    // result means the call was no write.
    for (const std::string& call : engine->Calls())
        EXPECT_NE(call.rfind("WriteByte", 0), 0u) << call;
}

TEST_F(ViewerFixture, TheViewTurnsKeysScrollingWheelAndClicksIntoModelMoves) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    MemoryViewerFrame& viewer = Open();
    HWND view = viewer.View().Handle();
    const Model& model = viewer.View().Model();
    const int max = model.ScrollMax();
    // Packs client coordinates as mouse messages carry them. In the table bytes start at x 52 and
    // are 18 pixels apart, and rows start at y 28 and are 12 apart. Byte 3 of row 2 is therefore
    // hit at 111, 55 and gives column 6, two columns a byte. Offset 14 within a byte's 18 pixels
    // falls into the gap and leaves the cursor alone.
    const auto at = [](int x, int y) { return MAKELPARAM(x, y); };
    // Holds a message and the state expected after it. A plain wheel notch of 120 moves 4 rows, so
    // 30 units make a row; 31 units still move 2 rows, from 64 to 62. Ctrl raises the notch to 64
    // rows, from 4 to 68.
    struct Step {
        const char* what;
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
        int position, row, column;
    };
    // One sequence: each step starts where the one before it left the view. Keys keep the
    // cursor on a byte's high nibble, Home and End only change the row.
    const Step steps[] = {
        {"Down", WM_KEYDOWN, VK_DOWN, 0, 0, 1, 0},
        {"Right", WM_KEYDOWN, VK_RIGHT, 0, 0, 1, 2},
        {"Page Down", WM_KEYDOWN, VK_NEXT, 0, 0, 17, 2},
        {"Page Up", WM_KEYDOWN, VK_PRIOR, 0, 0, 1, 2},
        {"End", WM_KEYDOWN, VK_END, 0, max, 31, 2},
        {"Home", WM_KEYDOWN, VK_HOME, 0, 0, 0, 2},
        {"a key of no meaning", WM_KEYDOWN, 'Q', 0, 0, 0, 2},
        {"line down", WM_VSCROLL, SB_LINEDOWN, 0, 1, 0, 2},
        {"page down", WM_VSCROLL, SB_PAGEDOWN, 0, 17, 0, 2},
        {"bottom", WM_VSCROLL, SB_BOTTOM, 0, max, 0, 2},
        {"top", WM_VSCROLL, SB_TOP, 0, 0, 0, 2},
        {"thumb released", WM_VSCROLL, SB_THUMBPOSITION, 0, 0, 0, 2},
        {"wheel one notch down", WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0, 4, 0, 2},
        {"wheel with Ctrl", WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -120), 0, 68, 0, 2},
        {"wheel with Shift", WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, 120), 0, 64, 0, 2},
        {"wheel, 31 up", WM_MOUSEWHEEL, MAKEWPARAM(0, 31), 0, 62, 0, 2},
        {"click on byte 3 of row 2", WM_LBUTTONDOWN, 0, at(52 + 18 * 3 + 5, 28 + 12 * 2 + 3), 62, 2,
         6},
        {"click in the gap", WM_LBUTTONDOWN, 0, at(52 + 18 * 5 + 14, 28 + 12 * 4), 62, 2, 6},
    };
    for (const Step& step : steps) {
        // SendMessageW runs the window procedure before it returns, so model and scroll bar can be
        // compared at once.
        SendMessageW(view, step.message, step.wparam, step.lparam);
        EXPECT_EQ(model.ScrollPosition(), step.position) << step.what;
        EXPECT_EQ(model.CursorRow(), step.row) << step.what;
        EXPECT_EQ(model.CursorColumn(), step.column) << step.what;
        EXPECT_EQ(GetScrollPos(view, SB_VERT), step.position) << step.what << ": the scroll bar";
    }
    EXPECT_EQ(GetFocus(), view) << "a click gives the view the focus";

    // Minimizing and restoring the frame keeps the cursor where it was.
    ShowWindow(viewer.Handle(), SW_MINIMIZE);
    // A minimized frame leaves its view next to no room. Fitting the cursor to that size would
    // pull it up to the first row, and restoring would not bring it back.
    ShowWindow(viewer.Handle(), SW_RESTORE);
    EXPECT_EQ(model.CursorRow(), 2);
    EXPECT_EQ(model.RowCount(), 32);
}

TEST_F(ViewerFixture, AViewerStoredMaximizedAsksToBeMaximized) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    engine->Settings().memory_viewer_position[0] = {30, 40, 530, 540, SW_SHOWMAXIMIZED};
    // Built here and not through the fixture's Open, which pumps the queue and would swallow the
    // posted request that this test looks for.
    MemoryViewerFrame viewer(0, loop);
    viewer.SetContext(context);
    viewer.SetPlacementRecord(&settings.memory_viewer_position[0]);
    ASSERT_TRUE(viewer.Open(owner, GetModuleHandleW(nullptr)));
    // Without a window manager (Xvfb) Wine restores a maximized window at once, so the test
    // looks for the request itself.
    MSG maximize = {};
    // The filter lets WM_SYSCOMMAND alone through, so other waiting messages stay queued and
    // cannot be mistaken for it.
    EXPECT_TRUE(PeekMessageW(&maximize, viewer.Handle(), WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE));
    EXPECT_EQ(maximize.wParam, static_cast<WPARAM>(SC_MAXIMIZE));
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    GetWindowPlacement(viewer.Handle(), &placement);
    // rcNormalPosition is the restored rectangle whatever the show state, so the stored edges must
    // appear here even for a maximized viewer.
    EXPECT_EQ(placement.rcNormalPosition.left, 30);
    EXPECT_EQ(placement.rcNormalPosition.bottom, 540);
}

// --- Through the main window ---

RecordingEngine*& g_engine = tests::RecordingEngineFactory::engine;

// Owned windows are still top-level, so a search below the desktop finds them. Each search
// continues after the window found last and ends at null. The result follows the stacking order,
// not the viewer numbers.
std::vector<HWND> ViewerWindows() {
    std::vector<HWND> found;
    for (HWND window = nullptr;
         (window = FindWindowExW(nullptr, window, MemoryViewerFrame::ClassName(), nullptr));)
        found.push_back(window);
    return found;
}

std::wstring TitleOf(HWND window) {
    wchar_t text[64] = {};
    GetWindowTextW(window, text, 64);
    return text;
}

TEST(MemoryViewerCommands, FourViewersOpenAtOnceAndAnOpenOneOnlyTakesTheFocus) {
    VORLAN_NEEDS_DISPLAY(NeedsWindows);
    platform::CreateComObject(&g_engine);
    // The factory's members are static and shared between tests, so the state is set here and not
    // assumed.
    tests::RecordingEngineFactory::fails = false;
    g_engine->Settings().run_one_only = false;
    g_engine->Settings().renderer.windowing = true;
    platform::MessageLoop loop;
    {
        MainFrame frame(&tests::RecordingEngineFactory::Make, loop,
                        CommandLine({u"vorlan.exe"}, u"C:\\games"));
        HWND window = frame.Create(GetModuleHandleW(nullptr));
        ASSERT_NE(window, nullptr);
        // The four command identifiers follow one another, so an offset of 0 to 3 selects viewers
        // 1 to 4.
        for (UINT n = 0; n < 4; ++n)
            SendMessageW(window, WM_COMMAND, CommandMemoryViewer1 + n, 0);
        Pump();
        std::vector<HWND> viewers = ViewerWindows();
        ASSERT_EQ(viewers.size(), 4u);
        std::vector<std::wstring> titles;
        for (HWND viewer : viewers) {
            titles.push_back(TitleOf(viewer));
            EXPECT_EQ(GetWindow(viewer, GW_OWNER), window);
            EXPECT_TRUE(IsWindowVisible(viewer));
        }
        // Sorted because the windows were collected in stacking order.
        std::sort(titles.begin(), titles.end());
        EXPECT_EQ(titles, (std::vector<std::wstring>{L"メモリビューア 1", L"メモリビューア 2",
                                                     L"メモリビューア 3", L"メモリビューア 4"}));

        SendMessageW(window, WM_COMMAND, CommandMemoryViewer1 + 2, 0);
        Pump();
        EXPECT_EQ(ViewerWindows().size(), 4u) << "no second window for an open viewer";
        HWND third = FindWindowW(MemoryViewerFrame::ClassName(), L"メモリビューア 3");
        // The focus may sit on the viewer or on one of its child controls, so both are accepted
        // below.
        HWND focus = GetFocus();
        EXPECT_TRUE(focus == third || IsChild(third, focus));

        // Closing the main window closes the viewers, each saving its own section.
        DestroyWindow(viewers[0]);
        // One viewer is closed on its own first; the other three have to go with the main window
        // at the end of the scope.
        EXPECT_EQ(ViewerWindows().size(), 3u);
    }
    EXPECT_TRUE(ViewerWindows().empty());
    // The one reference left is the test's own, given back on the next line.
    EXPECT_EQ(g_engine->References(), 1u) << "every viewer let IEngineMemory go";
    g_engine->Release();
    // The pointer is the factory's static one, so clearing it keeps a later test from meeting a
    // released engine.
    g_engine = nullptr;
}

} // namespace
} // namespace vorlan::shell
