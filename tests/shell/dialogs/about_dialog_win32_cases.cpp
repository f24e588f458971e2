// The about box under each compositor set-up of dialogs.cmake: the plain texts with the
// separator (no dwmapi), the glass path over the stand-in compositor, Wine's own choice, and
// dragging the box by its body.
#include "resources/resource_ids.h"
#include "shell/about_dialog_win32.h"
#include "tests/support/drag_win32.h"
#include "tests/support/display.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <uxtheme.h>

namespace vorlan::shell {
namespace {

// The statics and their places in dialog units, as the template lays them out.
struct StaticPlace {
    int id;
    int x, y, width, height;
};
constexpr StaticPlace Statics[] = {
    {ControlAboutIcon, 10, 7, 20, 20},    {ControlAboutVersion, 30, 4, 116, 9},
    {ControlAboutDate, 36, 13, 110, 8},   {ControlAboutRights, 24, 22, 122, 9},
    {ControlAboutCredit1, 8, 35, 138, 8}, {ControlAboutCredit2, 8, 44, 138, 8},
    {ControlAboutCredit3, 8, 54, 138, 8},
};
constexpr int TextIds[] = {ControlAboutVersion, ControlAboutDate,    ControlAboutRights,
                           ControlAboutCredit1, ControlAboutCredit2, ControlAboutCredit3};

// Runs the box owned by a plain window; inspect runs once it is on screen, and the box is
// closed with OK afterwards. A box that never shows ends after five seconds.
struct AboutRun {
    AboutDialog dialog;
    std::function<void(HWND)> inspect;
    bool inspected = false;
    int ticks = 0;
    INT_PTR result = -2;
};
AboutRun* g_run = nullptr;

void CALLBACK OnAboutTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = g_run->dialog.Handle();
    if (++g_run->ticks > 100 && box) {
        KillTimer(nullptr, timer);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return;
    }
    if (!box || !IsWindowVisible(box) || g_run->inspected)
        return;
    KillTimer(nullptr, timer);
    g_run->inspected = true;
    UpdateWindow(box);
    g_run->inspect(box);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

HWND MakeOwner() {
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                                 600, 400, nullptr, nullptr, nullptr, nullptr);
    return owner;
}

void RunAbout(AboutRun& run) {
    g_run = &run;
    HWND owner = MakeOwner();
    SetTimer(nullptr, 0, 50, &OnAboutTimer);
    run.result = run.dialog.Run(owner);
    DestroyWindow(owner);
    g_run = nullptr;
}

RECT ClientRect(HWND box, int id) {
    RECT rect{};
    GetWindowRect(GetDlgItem(box, id), &rect);
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Where the dialog manager puts a control: each of the four values is converted on its own.
RECT Mapped(HWND box, const StaticPlace& place) {
    RECT units{place.x, place.y, place.width, place.height};
    MapDialogRect(box, &units);
    return {units.left, units.top, units.left + units.right, units.top + units.bottom};
}

// The box grows to its widest text (the face standing in for the template's may be wider), so
// every control but the icon keeps its distance from the right edge, and its top and bottom;
// a text's left edge moves to the icon or the margin. The icon keeps the template's corner (its
// control takes the icon's own size).
bool SamePlace(HWND box, const StaticPlace& place, RECT actual, RECT expected) {
    RECT client{};
    GetClientRect(box, &client);
    RECT template_client{0, 0, 155, 92};
    MapDialogRect(box, &template_client);
    if (place.id == ControlAboutIcon) // it stays where the template puts it
        return actual.left == expected.left && actual.top == expected.top;
    OffsetRect(&expected, client.right - template_client.right, 0);
    return actual.right == expected.right && actual.top == expected.top &&
           actual.bottom == expected.bottom;
}

void ExpectTextsFit(HWND box, int padding) {
    const RECT icon = ClientRect(box, ControlAboutIcon);
    for (int id : TextIds) {
        const RECT rect = ClientRect(box, id);
        if (padding == 0 && rect.top < icon.bottom && rect.bottom > icon.top) {
            EXPECT_GE(rect.left, icon.right) << id << " leaves the icon uncovered";
        }
        EXPECT_LE(AboutDialog::TextWidth(GetDlgItem(box, id)), rect.right - rect.left - 2 * padding)
            << id << " holds its line";
        EXPECT_GE(rect.left, 0) << id;
    }
}

std::u16string Text(HWND box, int id) {
    wchar_t text[256] = {};
    GetDlgItemTextW(box, id, text, 256);
    return platform::FromWide(text);
}

bool IsOwnerDrawn(HWND control) {
    return (GetWindowLongPtrW(control, GWL_STYLE) & SS_TYPEMASK) == SS_OWNERDRAW;
}

HWND Separator(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == 0xFFFF || GetDlgCtrlID(child) == -1)
            return child;
    }
    return nullptr;
}

// How many colours the box shows inside a control: text needs more than one.
std::size_t ColoursIn(HWND box, int id) {
    const RECT rect = ClientRect(box, id);
    HDC dc = GetDC(box);
    std::set<COLORREF> colours;
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x)
            colours.insert(GetPixel(dc, x, y));
    }
    ReleaseDC(box, dc);
    return colours.size();
}

void ExpectProgramTexts(HWND box) {
    EXPECT_EQ(Text(box, ControlAboutVersion), AboutDialog::VersionLine());
    EXPECT_EQ(Text(box, ControlAboutVersion).rfind(u"VORLAN Ver", 0), 0u);
    EXPECT_EQ(Text(box, ControlAboutDate), AboutDialog::BuildDate());
    EXPECT_NE(Text(box, ControlAboutRights).find(u"VORLAN"), std::u16string::npos);
    for (int id : {ControlAboutCredit1, ControlAboutCredit2, ControlAboutCredit3}) {
        const std::u16string credit = Text(box, id);
        EXPECT_NE(credit.find(u" : "), std::u16string::npos) << id << ": work : contributor";
        EXPECT_EQ(credit.find(u"Credit"), std::u16string::npos) << id << ": placeholder left";
    }
    wchar_t title[64] = {};
    GetWindowTextW(box, title, 64);
    EXPECT_STREQ(title, L"Version Information") << "the program's own dialog 100";
}

void ExpectReadable(HWND box) {
    for (int id : TextIds)
        EXPECT_GT(ColoursIn(box, id), 1u) << id << " shows its text";
}

TEST(AboutPlain, ShowsPlainTextsAndTheSeparator) {
    VORLAN_NEEDS_DISPLAY("about box");
    AboutRun run;
    run.inspect = [&](HWND box) {
        EXPECT_FALSE(run.dialog.IsGlass());
        ExpectProgramTexts(box);
        for (const StaticPlace& place : Statics) {
            HWND control = GetDlgItem(box, place.id);
            EXPECT_FALSE(IsOwnerDrawn(control)) << place.id;
            EXPECT_TRUE(SamePlace(box, place, ClientRect(box, place.id), Mapped(box, place)))
                << place.id << " keeps the template's place";
        }
        ExpectTextsFit(box, 0);
        EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(box, ControlAboutVersion), GWL_STYLE) & SS_TYPEMASK,
                  SS_RIGHT);
        HWND separator = Separator(box);
        ASSERT_NE(separator, nullptr);
        EXPECT_TRUE(IsWindowVisible(separator));
        EXPECT_EQ(GetWindowLongPtrW(separator, GWL_STYLE) & SS_TYPEMASK, SS_ETCHEDHORZ);
        ExpectReadable(box);
    };
    RunAbout(run);
    EXPECT_TRUE(run.inspected);
    EXPECT_EQ(run.result, IDOK);
}

typedef LONG(WINAPI* MarginsReader)(MARGINS*);

TEST(AboutGlass, ExtendsTheFrameToNinePixelsAboveOkAndOwnerDrawsTheStatics) {
    VORLAN_NEEDS_DISPLAY("about box");
    AboutRun run;
    run.inspect = [&](HWND box) {
        ASSERT_TRUE(run.dialog.IsGlass()) << "the stand-in reports composition on";
        HMODULE stand_in = GetModuleHandleW(L"dwmapi.dll");
        ASSERT_NE(stand_in, nullptr);
        auto read = reinterpret_cast<MarginsReader>(
            reinterpret_cast<void*>(GetProcAddress(stand_in, "StandInLastMargins")));
        ASSERT_NE(read, nullptr) << "the stand-in, not the system's library, is loaded";
        MARGINS margins{};
        EXPECT_EQ(read(&margins), 1);
        const RECT ok = ClientRect(box, IDOK);
        EXPECT_EQ(margins.cyTopHeight, ok.top - 9);
        EXPECT_EQ(run.dialog.GlassTop(), ok.top - 9);
        EXPECT_EQ(margins.cxLeftWidth, 0);
        EXPECT_EQ(margins.cxRightWidth, 0);
        EXPECT_EQ(margins.cyBottomHeight, 0);

        ExpectProgramTexts(box);
        for (const StaticPlace& place : Statics) {
            EXPECT_TRUE(IsOwnerDrawn(GetDlgItem(box, place.id))) << place.id;
            RECT expected = Mapped(box, place);
            if (place.id != ControlAboutIcon)
                InflateRect(&expected, 10, 10);
            EXPECT_TRUE(SamePlace(box, place, ClientRect(box, place.id), expected))
                << place.id << (place.id == ControlAboutIcon ? " keeps its place" : " grows by 10");
        }
        ExpectTextsFit(box, 10);
        HWND separator = Separator(box);
        ASSERT_NE(separator, nullptr);
        EXPECT_TRUE(IsOwnerDrawn(separator)) << "not drawn on glass";

        HDC dc = GetDC(box);
        EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0x10, 0x10, 0x10)) << "the band's fill";
        EXPECT_NE(GetPixel(dc, 1, ok.top + 2), RGB(0x10, 0x10, 0x10)) << "below the band";
        ReleaseDC(box, dc);
        ExpectReadable(box);
    };
    RunAbout(run);
    EXPECT_TRUE(run.inspected);
}

// Wine may report composition on or off, by the Windows version its prefix claims; the box
// must be readable either way. The path is recorded in the test report.
TEST(AboutWine, IsReadableOnThePathWineTakes) {
    VORLAN_NEEDS_DISPLAY("about box");
    AboutRun run;
    run.inspect = [&](HWND box) {
        const bool glass = run.dialog.IsGlass();
        ::testing::Test::RecordProperty("about_path", glass ? "glass" : "plain");
        std::printf("Wine's about box path: %s\n", glass ? "glass" : "plain");
        ExpectProgramTexts(box);
        ExpectReadable(box);
        ExpectTextsFit(box, glass ? 10 : 0);
    };
    RunAbout(run);
    EXPECT_TRUE(run.inspected);
}

TEST(AboutPlain, PressOnTheBodyDragsTheBox) {
    VORLAN_NEEDS_DISPLAY("about box");
    AboutRun run;
    RECT before{};
    RECT after{};
    run.inspect = [&](HWND box) {
        GetWindowRect(box, &before);
        RECT ok{};
        GetWindowRect(GetDlgItem(box, IDOK), &ok);
        // Left of the OK button, below the separator: the dialog's own client area.
        tests::DragBy(box, {ok.left - 20, (ok.top + ok.bottom) / 2}, 40, 30);
        GetWindowRect(box, &after);
    };
    RunAbout(run);
    ASSERT_TRUE(run.inspected);
    EXPECT_EQ(after.left - before.left, 40);
    EXPECT_EQ(after.top - before.top, 30);
}

} // namespace
} // namespace vorlan::shell
