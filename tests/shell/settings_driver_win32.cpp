// Drives a running vorlan.exe's settings sheet from outside its process, with the messages a
// user's input sends, for settings_check.py. One action per run; exit code 0 when it was done.
//   settings_driver open         the settings command to the main window, then the sheet is up
//   settings_driver volume N     the sound page's track bar to N hundredths of a decibel
//   settings_driver ch3          the options page's tree: sound, channel mask, ch3 clicked
//   settings_driver row N        the shortcut page shown; prints the screen point of the list row
//                                whose item data is N, for a real double click there
//   settings_driver assign       prints the capture dialog's new key text, then its "assign"
//   settings_driver ok           the sheet's OK, then the sheet is gone
//   settings_driver okpoint      prints the screen point of the sheet's OK button, for a real
//                                click there
//   settings_driver cancelpoint  the same for the Cancel button
//   settings_driver describe     prints the sheet's title, its category tree's item texts and
//                                whether a page is shown, one per line (UTF-8)
//   settings_driver ownpoint     prints a screen point of the sheet's own area (left of OK), for
//                                a real click there
//   settings_driver category N   the category tree's item N selected, as a click there does
//   settings_driver closed       the sheet is gone within 10 s
//   settings_driver tool         the first extension tool's menu command
// The tree's items live in the program's memory: their texts and rectangles are read through a
// block allocated there.
#include "platform/win32/windows_win32.h"
#include "resources/resource_ids.h"
#include "tests/support/wait.h"

#include <commctrl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <prsht.h>
#include <string>
#include <vector>

namespace {

using vorlan::tests::WaitUntil;

constexpr int SoundPage = 1;
constexpr int ShortcutPage = 4;
constexpr int OptionsPage = 7;

struct Found {
    HWND main = nullptr;
    HWND sheet = nullptr;
};

BOOL CALLBACK Visit(HWND window, LPARAM data) {
    Found& found = *reinterpret_cast<Found*>(data);
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    wchar_t kind[64] = {};
    GetClassNameW(window, kind, 64);
    if (!found.main && std::wcsncmp(text, L"VORLAN - ", 9) == 0 && std::wcscmp(kind, L"#32770"))
        found.main = window;
    else if (std::wcscmp(kind, L"#32770") == 0 && IsWindowVisible(window) &&
             GetWindow(window, GW_OWNER) && SendMessageW(window, PSM_GETTABCONTROL, 0, 0))
        found.sheet = window;
    return TRUE;
}

Found Look() {
    Found found;
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND ShowPage(HWND sheet, int page) {
    SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(page), 0);
    return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// A block in the program's memory for one tree item and its text.
class Remote {
public:
    explicit Remote(HWND window) {
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        m_process =
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, id);
        if (m_process)
            m_block = static_cast<char*>(
                VirtualAllocEx(m_process, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
    }
    ~Remote() {
        if (m_block)
            VirtualFreeEx(m_process, m_block, 0, MEM_RELEASE);
        if (m_process)
            CloseHandle(m_process);
    }
    Remote(const Remote&) = delete;
    Remote& operator=(const Remote&) = delete;

    bool Ready() const { return m_block != nullptr; }

    std::wstring Text(HWND tree, HTREEITEM item) {
        TVITEMW data = {};
        data.mask = TVIF_TEXT;
        data.hItem = item;
        data.pszText = reinterpret_cast<wchar_t*>(m_block + 1024);
        data.cchTextMax = 512;
        Write(&data, sizeof data);
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(m_block));
        wchar_t text[512] = {};
        ReadProcessMemory(m_process, m_block + 1024, text, sizeof text - 2, nullptr);
        return text;
    }
    LPARAM Flags(HWND tree, HTREEITEM item) {
        TVITEMW data = {};
        data.mask = TVIF_PARAM;
        data.hItem = item;
        Write(&data, sizeof data);
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(m_block));
        ReadProcessMemory(m_process, m_block, &data, sizeof data, nullptr);
        return data.lParam;
    }
    RECT TextRect(HWND tree, HTREEITEM item) {
        // TVM_GETITEMRECT takes the item in the rectangle's place.
        Write(&item, sizeof item);
        SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(m_block));
        RECT r = {};
        ReadProcessMemory(m_process, m_block, &r, sizeof r, nullptr);
        return r;
    }

    // The list row whose item data is `data`, and its label's rectangle; -1 when none.
    int FindRow(HWND list, LPARAM data) {
        LVFINDINFOW find = {};
        find.flags = LVFI_PARAM;
        find.lParam = data;
        Write(&find, sizeof find);
        return static_cast<int>(SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(m_block)));
    }
    RECT RowRect(HWND list, int row) {
        RECT r = {};
        r.left = LVIR_LABEL;
        Write(&r, sizeof r);
        SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(m_block));
        ReadProcessMemory(m_process, m_block, &r, sizeof r, nullptr);
        return r;
    }

private:
    void Write(const void* data, std::size_t size) {
        WriteProcessMemory(m_process, m_block, data, size, nullptr);
    }

    HANDLE m_process = nullptr;
    char* m_block = nullptr;
};

HTREEITEM Child(Remote& remote, HWND tree, HTREEITEM parent, const std::wstring& text) {
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(
        tree, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(parent)));
    while (item && remote.Text(tree, item) != text)
        item = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
    return item;
}

bool Expanded(HWND tree, HTREEITEM item) {
    return (SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) &
            TVIS_EXPANDED) != 0;
}

// Presses and releases the mouse on the item's text, scrolled into view first; true once the
// tree has toggled or expanded it.
bool Click(Remote& remote, HWND tree, HTREEITEM item) {
    SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    const RECT r = remote.TextRect(tree, item);
    const LPARAM at = MAKELPARAM(r.left + 2, (r.top + r.bottom) / 2);
    const LPARAM before = remote.Flags(tree, item);
    const bool expanded = Expanded(tree, item);
    PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(tree, WM_LBUTTONUP, 0, at);
    return WaitUntil(
        [&] { return remote.Flags(tree, item) != before || Expanded(tree, item) != expanded; });
}

int Fail(const char* what) {
    std::fprintf(stderr, "settings_driver: %s\n", what);
    return 1;
}

int UncheckPath(HWND sheet, const std::wstring& path) {
    const HWND page = ShowPage(sheet, OptionsPage);
    const HWND tree = GetDlgItem(page, ControlOptionsTree);
    if (!tree)
        return Fail("no options tree");
    Remote remote(tree);
    if (!remote.Ready())
        return Fail("no block in the program's memory");
    HTREEITEM item = nullptr;
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t to = path.find(L'/', from);
        if (to == std::wstring::npos)
            to = path.size();
        item = Child(remote, tree, item, path.substr(from, to - from));
        if (!item)
            return Fail("no such tree item");
        if (!Click(remote, tree, item))
            return Fail("the tree did not answer a click");
        from = to + 1;
    }
    return 0;
}

int ShowRow(HWND sheet, int data) {
    const HWND list = GetDlgItem(ShowPage(sheet, ShortcutPage), ControlShortcutList);
    if (!list)
        return Fail("no shortcut list");
    Remote remote(list);
    if (!remote.Ready())
        return Fail("no block in the program's memory");
    const int row = remote.FindRow(list, data);
    if (row < 0)
        return Fail("no such row");
    SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    const RECT r = remote.RowRect(list, row);
    POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(list, &at);
    std::printf("%ld %ld\n", static_cast<long>(at.x), static_cast<long>(at.y));
    return 0;
}

// The capture dialog: a dialog owned by the sheet with the capture's edit.
HWND CaptureDialog(HWND sheet) {
    for (HWND window = GetWindow(GetDesktopWindow(), GW_CHILD); window;
         window = GetWindow(window, GW_HWNDNEXT)) {
        if (GetWindow(window, GW_OWNER) == sheet && GetDlgItem(window, ControlCaptureNew))
            return window;
    }
    return nullptr;
}

int Assign(HWND sheet) {
    const HWND dialog = CaptureDialog(sheet);
    if (!dialog)
        return Fail("no capture dialog");
    wchar_t text[128] = {};
    GetDlgItemTextW(dialog, ControlCaptureNew, text, 128);
    char narrow[256] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    std::printf("%s\n", narrow);
    PostMessageW(GetDlgItem(dialog, ControlCaptureAssign), BM_CLICK, 0, 0);
    return WaitUntil([&] { return !IsWindow(dialog); }) ? 0 : Fail("the capture dialog stayed");
}

// Selects the tree's top-level item `index`; the sheet learns of it as of a click.
int SelectCategory(HWND sheet, int index) {
    const HWND tree = FindWindowExW(sheet, nullptr, WC_TREEVIEWW, L"CategoryTree");
    if (!tree)
        return Fail("no category tree");
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    for (int i = 0; i < index && item; ++i)
        item = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
    if (!item)
        return Fail("no such category");
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    return SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0) == reinterpret_cast<LRESULT>(item)
               ? 0
               : Fail("the category was not selected");
}

std::string Utf8(const std::wstring& text) {
    std::string narrow(text.size() * 3 + 1, '\0');
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, narrow.data(),
                                           static_cast<int>(narrow.size()), nullptr, nullptr);
    narrow.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
    return narrow;
}

int Describe(HWND sheet) {
    const HWND tree = FindWindowExW(sheet, nullptr, WC_TREEVIEWW, L"CategoryTree");
    if (!tree)
        return Fail("no category tree");
    Remote remote(tree);
    if (!remote.Ready())
        return Fail("no block in the program's memory");
    wchar_t title[256] = {};
    GetWindowTextW(sheet, title, 256);
    std::wstring items;
    for (auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
         item; item = reinterpret_cast<HTREEITEM>(
                   SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item))))
        items += (items.empty() ? L"" : L",") + remote.Text(tree, item);
    const bool page = SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0) != 0;
    std::printf("%s\n%s\n%s\n", Utf8(title).c_str(), Utf8(items).c_str(),
                page ? "page" : "no page");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Fail("no action");
    const std::string action = argv[1];
    const Found found = Look();
    if (action == "open" || action == "tool") {
        if (!found.main)
            return Fail("no main window");
        PostMessageW(found.main, WM_COMMAND, action == "open" ? CommandSetting : CommandToolFirst,
                     0);
        if (action == "tool")
            return 0;
        return WaitUntil([] { return Look().sheet != nullptr; }) ? 0 : Fail("no sheet");
    }
    if (action == "closed")
        return WaitUntil([] { return Look().sheet == nullptr; }) ? 0 : Fail("the sheet stayed");
    if (!found.sheet)
        return Fail("no sheet");
    if (action == "volume" && argc > 2) {
        const HWND bar = GetDlgItem(ShowPage(found.sheet, SoundPage), ControlSoundVolume);
        if (!bar)
            return Fail("no volume bar");
        const int position = std::atoi(argv[2]);
        SendMessageW(bar, TBM_SETPOS, TRUE, position);
        SendMessageW(GetParent(bar), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position),
                     reinterpret_cast<LPARAM>(bar));
        return 0;
    }
    if (action == "ch3")
        return UncheckPath(found.sheet, L"サウンド/チャンネルマスク/ch3");
    if (action == "category" && argc > 2)
        return SelectCategory(found.sheet, std::atoi(argv[2]));
    if (action == "row" && argc > 2)
        return ShowRow(found.sheet, std::atoi(argv[2]));
    if (action == "assign")
        return Assign(found.sheet);
    if (action == "describe")
        return Describe(found.sheet);
    if (action == "okpoint" || action == "ownpoint" || action == "cancelpoint") {
        RECT button{};
        if (!GetWindowRect(GetDlgItem(found.sheet, action == "cancelpoint" ? IDCANCEL : IDOK),
                           &button))
            return Fail("no such button");
        const LONG x = action == "ownpoint" ? button.left - 20 : (button.left + button.right) / 2;
        std::printf("%ld %ld\n", static_cast<long>(x), (button.top + button.bottom) / 2);
        return 0;
    }
    if (action == "ok") {
        PostMessageW(found.sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        return WaitUntil([] { return Look().sheet == nullptr; }) ? 0 : Fail("the sheet stayed");
    }
    return Fail("unknown action");
}
