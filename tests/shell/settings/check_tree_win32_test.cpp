// The check tree on a real tree view: clicks anywhere on a row, the radio rule, hot images
// only with visual styles, the state images (the owner's from 9 up survive a rebuild, and a
// theme change rebuilds them), and the plain images drawn from the masks. These cases run once
// more without visual styles (shell_tests_plain_theme).
#include "platform/win32/visual_styles_win32.h"
#include "shell/settings/check_tree_win32.h"
#include "tests/support/display.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace vorlan::shell {
namespace {

using namespace check_tree;

// Drives a CheckTree attached to a live tree view and checks item flags, expansion and image-list
// pixels after mouse and theme messages. The CheckTreeControl fixture makes a popup host, the tree
// view inside it and an image list; Build then attaches the tree, has the state images drawn and
// adds the items. Clicks are posted and Pump delivers them, while mouse moves, leaves and theme
// changes are sent and take effect before the call returns. PlainThemeRun reads the environment to
// choose between themed and plain expectations.
bool PlainThemeRun() {
    const char* value = std::getenv("VORLAN_PLAIN_THEME");
    return value && *value == '1';
}

// Empties this thread's queue and returns without waiting for more, so the messages Click posts
// have been dispatched when it comes back.
void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The colour of one pixel of an image of the list, drawn on white.
COLORREF ImagePixel(HIMAGELIST images, int image, int x, int y) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC: a fresh memory DC holds a monochrome bitmap, and one compatible
    // with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all = {0, 0, 16, 16};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ImageList_Draw(images, image, dc, 0, 0, ILD_NORMAL);
    const COLORREF colour = GetPixel(dc, x, y);
    // The bitmap has to leave the DC first, because GDI does not delete a bitmap that is still
    // selected.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return colour;
}

// Returns a 16 by 16 bitmap of one colour that the caller must delete. It is selected out of the
// DC before the return, since an image list needs a bitmap that is not selected into one.
HBITMAP SolidBitmap(COLORREF colour) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT all = {0, 0, 16, 16};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

// Gives each test its own windows, list and tree. No items exist until Build is called, which lets
// a test fill the image list before the state images are first drawn.
struct CheckTreeControl : ::testing::Test {
    void SetUp() override {
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&classes);
        host = CreateWindowExW(0, L"Static", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300,
                               nullptr, nullptr, nullptr, nullptr);
        window = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, 0, 0,
                                 300, 300, host, nullptr, nullptr, nullptr);
        images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 12, 1);
    }
    void TearDown() override {
        // Detached while the window still exists. Destroying the host takes its child tree view
        // along, and the list goes last because a tree view does not free the list it uses.
        tree.Detach();
        DestroyWindow(host);
        ImageList_Destroy(images);
    }
    // A heading with a check item and three radio items under it, expanded.
    void Build() {
        ASSERT_TRUE(tree.Attach(window));
        tree.BuildStateImages(images);
        heading = tree.InsertItem(nullptr, L"heading", FirstGroupIcon).item;
        check = tree.InsertItem(heading, L"check", CheckedImage).item;
        tree.SetItemFlags(check, CheckItem | Checked);
        for (HTREEITEM& radio : radios)
            radio = tree.AddRadioItem(heading, L"radio").item;
        // Needs the children in place, and must come before a click on them: the rectangle of an
        // item under a collapsed heading cannot be fetched.
        TreeView_Expand(window, heading, TVE_EXPAND);
    }
    // A press and release a few pixels right of the item's text, inside its row.
    void Click(HTREEITEM item, bool on_text = false) {
        RECT r = {};
        // TRUE asks for the rectangle of the text alone, not of the whole row, so r.right + 20
        // lands beyond the text.
        TreeView_GetItemRect(window, item, &r, TRUE);
        const LPARAM at = MAKELPARAM(on_text ? r.left + 2 : r.right + 20, (r.top + r.bottom) / 2);
        // Posted, so the release is already queued when the control handles the press and looks
        // for what the mouse does next.
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(window, WM_LBUTTONUP, 0, at);
        Pump();
    }
    // A fast double click: the second press arrives as WM_LBUTTONDBLCLK.
    void DoubleClick(HTREEITEM item) {
        RECT r = {};
        TreeView_GetItemRect(window, item, &r, TRUE);
        const LPARAM at = MAKELPARAM(r.left + 2, (r.top + r.bottom) / 2);
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(window, WM_LBUTTONUP, 0, at);
        PostMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        PostMessageW(window, WM_LBUTTONUP, 0, at);
        Pump();
    }
    bool Expanded(HTREEITEM item) {
        return (TreeView_GetItemState(window, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    }
    int Image(HTREEITEM item) {
        TVITEMW data = {};
        data.mask = TVIF_IMAGE;
        data.hItem = item;
        TreeView_GetItem(window, &data);
        return data.iImage;
    }

    HWND host = nullptr;
    HWND window = nullptr;
    HIMAGELIST images = nullptr;
    CheckTree tree;
    HTREEITEM heading = nullptr;
    HTREEITEM check = nullptr;
    HTREEITEM radios[3] = {};
};

TEST_F(CheckTreeControl, ClicksToggleRowsAndKeepOneRadioSelected) {
    VORLAN_NEEDS_DISPLAY("trees cannot be created");
    Build();
    EXPECT_EQ(tree.IsThemed(), !PlainThemeRun());
    EXPECT_FALSE(tree.IsChecked(radios[0]));
    EXPECT_TRUE(tree.IsChecked(radios[2])) << "the last radio added is the selected one";

    struct Step {
        HTREEITEM* item;
        int radio_selected; // which radio is selected afterwards
        bool check_checked;
        const char* why;
    };
    // The steps build on each other: the check item starts checked and the third radio selected,
    // so the first click gives false and the second true.
    const Step steps[] = {
        {&check, 2, false, "a click right of the text unchecks"},
        {&check, 2, true, "and checks again"},
        {&radios[0], 0, true, "another radio takes the selection"},
        {&radios[0], 0, true, "a selected radio stays selected"},
        {&radios[1], 1, true, ""},
    };
    for (const Step& s : steps) {
        Click(*s.item);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(tree.IsChecked(radios[i]), i == s.radio_selected) << s.why << " " << i;
        EXPECT_EQ(tree.IsChecked(check), s.check_checked) << s.why;
        EXPECT_EQ(tree.LastClicked(), *s.item);
    }
    EXPECT_EQ(Image(check), CheckedImage) << "the image follows the flags";
    EXPECT_EQ(Image(radios[0]), RadioClearImage);

    Click(check, true);
    EXPECT_FALSE(tree.IsChecked(check)) << "a click on the text toggles too";
    Click(heading, true);
    EXPECT_FALSE(TreeView_GetItemState(window, heading, TVIS_EXPANDED) & TVIS_EXPANDED)
        << "a click on a heading collapses it";
    Click(heading, true);
    EXPECT_TRUE(TreeView_GetItemState(window, heading, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_EQ(tree.ItemFlags(heading), 0u) << "headings carry no flags";
}

TEST_F(CheckTreeControl, ADoubleClickActsAsTwoClicks) {
    VORLAN_NEEDS_DISPLAY("trees cannot be created");
    Build();
    DoubleClick(check);
    EXPECT_TRUE(tree.IsChecked(check)) << "unchecked and checked again, not toggled once";
    DoubleClick(radios[0]);
    EXPECT_TRUE(tree.IsChecked(radios[0])) << "a radio selected by either press stays selected";
    EXPECT_FALSE(tree.IsChecked(radios[2]));
    DoubleClick(heading);
    EXPECT_TRUE(Expanded(heading)) << "collapsed and expanded again";
    Click(heading, true);
    EXPECT_FALSE(Expanded(heading)) << "the double click left the heading's clicks in step";
    // Starts collapsed. A tree view's own answer to a double click is to toggle the item, which on
    // top of two clicks would leave it expanded.
    DoubleClick(heading);
    EXPECT_FALSE(Expanded(heading)) << "expanded and collapsed again, not a third time";
}

TEST_F(CheckTreeControl, HotImagesFollowTheMouseOnlyWhenThemed) {
    VORLAN_NEEDS_DISPLAY("trees cannot be created");
    Build();
    RECT r = {};
    TreeView_GetItemRect(window, check, &r, TRUE);
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 2, (r.top + r.bottom) / 2));
    const bool themed = !PlainThemeRun();
    EXPECT_EQ((tree.ItemFlags(check) & Hot) != 0, themed);
    EXPECT_EQ(Image(check), themed ? CheckedHotImage : CheckedImage);
    EXPECT_EQ(tree.ItemFlags(radios[0]) & Hot, 0u);
    // Sent by hand, as the system posts it only after a tracking request and a real mouse leaving.
    SendMessageW(window, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(tree.ItemFlags(check) & Hot, 0u) << "leaving the tree clears it";
    EXPECT_EQ(Image(check), CheckedImage);
}

TEST_F(CheckTreeControl, StateImagesAreRebuiltAndTheOwnersSurvive) {
    VORLAN_NEEDS_DISPLAY("trees cannot be created");
    // Build is not used here, since it would draw the state images before the owner's icons are in
    // the list.
    ASSERT_TRUE(tree.Attach(window));
    // The owner's icons at 9 to 11 before the first build: blue, green, red.
    const COLORREF owners[] = {RGB(0, 0, 255), RGB(0, 255, 0), RGB(255, 0, 0)};
    HBITMAP blank = SolidBitmap(RGB(1, 2, 3));
    // Images are numbered in the order they are added, so nine fillers at 0 to 8 put the owner's
    // three at 9 to 11. The filler colour shows later whether a state image was drawn over it.
    for (int i = 0; i < 9; ++i)
        ImageList_Add(images, blank, nullptr);
    for (COLORREF colour : owners) {
        HBITMAP bitmap = SolidBitmap(colour);
        ImageList_Add(images, bitmap, nullptr);
        // The list keeps its own copy, so the bitmap can go at once.
        DeleteObject(bitmap);
    }
    EXPECT_EQ(tree.BuildStateImages(images), nullptr) << "no list before";
    // Still 12: the state images took the places of the fillers instead of being added behind.
    EXPECT_EQ(ImageList_GetImageCount(images), 12);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ImagePixel(images, 9 + i, 8, 8), owners[i]) << 9 + i;
    EXPECT_NE(ImagePixel(images, UncheckedImage, 8, 8), RGB(1, 2, 3)) << "drawn over";
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(window, TVM_GETIMAGELIST, TVSIL_NORMAL, 0)),
              images);
    EXPECT_EQ(ImageList_GetBkColor(images), GetSysColor(COLOR_WINDOW));

    // Exact pixels are checked just for the plain images, as the theme decides how the others
    // look.
    if (PlainThemeRun()) {
        // The plain box: ink on the frame, window colour inside and outside.
        EXPECT_EQ(ImagePixel(images, UncheckedImage, 1, 1), GetSysColor(COLOR_BTNTEXT));
        EXPECT_EQ(ImagePixel(images, UncheckedImage, 7, 7), GetSysColor(COLOR_WINDOW));
        EXPECT_EQ(ImagePixel(images, UncheckedImage, 15, 15), GetSysColor(COLOR_WINDOW));
        // The dot covers 6 to 9 both ways, so 7,7 is ink here and window colour in the clear ring
        // below.
        EXPECT_EQ(ImagePixel(images, RadioSelectedImage, 7, 7), GetSysColor(COLOR_BTNTEXT));
        EXPECT_EQ(ImagePixel(images, RadioClearImage, 7, 7), GetSysColor(COLOR_WINDOW));
    }

    // A theme change draws the state images again over whatever they became.
    HBITMAP spoiled = SolidBitmap(RGB(255, 0, 255));
    // Magenta spoils the checked image, so a theme change that drew nothing would leave it
    // showing.
    ImageList_Replace(images, CheckedImage, spoiled, nullptr);
    DeleteObject(spoiled);
    SendMessageW(window, WM_THEMECHANGED, 0, 0);
    EXPECT_NE(ImagePixel(images, CheckedImage, 8, 8), RGB(255, 0, 255));
    EXPECT_EQ(ImagePixel(images, 10, 8, 8), owners[1]);
    DeleteObject(blank);
}

} // namespace
} // namespace vorlan::shell
