#include "shell/about_dialog_win32.h"

#include "platform/win32/client_drag_win32.h"
#include "platform/win32/visual_styles_win32.h"
#include "resources/resource_ids.h"
#include "shell/resource_manager_win32.h"
#include "shell/version.h"

#include <algorithm>
#include <cstdint>

namespace vorlan::shell {

using platform::Dwm;
using platform::OnMessage;
using platform::UxTheme;

namespace {

constexpr int GlowSize = 10;
// Statics grow by this much on every side, so that their glow is not clipped.
constexpr int GlassGrowth = 10;
constexpr int TextControls[] = {ControlAboutVersion, ControlAboutDate,    ControlAboutRights,
                                ControlAboutCredit1, ControlAboutCredit2, ControlAboutCredit3};

// Whether any pixel of a 32-bit picture has alpha: composited text drawing leaves some.
bool HasCoverage(const std::uint32_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (pixels[i] >> 24)
            return true;
    }
    return false;
}

bool IsStatic(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return lstrcmpiW(name, L"Static") == 0;
}

RECT ClientRectOf(HWND parent, HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void MoveBy(HWND parent, HWND child, int dx, int grow) {
    const RECT rect = ClientRectOf(parent, child);
    SetWindowPos(child, nullptr, rect.left + dx, rect.top, rect.right - rect.left + grow,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CentreOn(HWND window, HWND parent) {
    RECT own{};
    GetWindowRect(window, &own);
    RECT area{};
    if (!parent || !GetWindowRect(parent, &area))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

AboutDialog::AboutDialog() : m_compositor_found(Dwm::IsAvailable()) {}

INT_PTR AboutDialog::Run(HWND parent) {
    // Always the program's own template: a language DLL's dialog 100 is not the about box.
    return DoModal(parent, ResourceManager::OwnModule(), DialogAbout);
}

std::u16string AboutDialog::VersionLine() {
    return platform::FromWide(L"" VORLAN_VERSION_TEXT);
}

std::u16string AboutDialog::BuildDate() {
    return platform::FromWide(L"" __DATE__);
}

int AboutDialog::TextWidth(HWND control) {
    wchar_t text[256] = {};
    const int length = GetWindowTextW(control, text, 256);
    HDC dc = GetDC(control);
    if (!dc)
        return 0;
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text, length, &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

std::span<const platform::MessageEntry<AboutDialog>> AboutDialog::MessageMap() {
    static constexpr platform::MessageEntry<AboutDialog> map[] = {
        OnMessage(WM_INITDIALOG, &AboutDialog::OnInitDialog),
        OnMessage(WM_PAINT, &AboutDialog::OnPaint),
        OnMessage(WM_DRAWITEM, &AboutDialog::OnDrawItem),
        OnMessage(WM_LBUTTONDOWN, &AboutDialog::OnLeftButtonDown),
        platform::OnCommand(IDOK, &AboutDialog::OnClose),
        platform::OnCommand(IDCANCEL, &AboutDialog::OnClose),
    };
    return map;
}

LRESULT AboutDialog::OnInitDialog(WPARAM, LPARAM) {
    m_glass = false;
    m_glass_top = 0;
    // The texts are set on both paths: the glow drawing reads them back from the controls.
    SetTexts();
    FitTexts();
    CentreOn(m_window, GetParent(m_window));
    if (m_compositor_found)
        m_glass = TurnIntoGlass();
    return TRUE;
}

void AboutDialog::SetTexts() {
    const std::u16string texts[] = {
        VersionLine(),
        BuildDate(),
        u"Copyright (C) 2025-2026 " VORLAN_OWNER_TEXT,
        u"Console core : " VORLAN_OWNER_TEXT,
        u"Sound and coprocessors : " VORLAN_OWNER_TEXT,
        u"Front end : " VORLAN_OWNER_TEXT,
    };
    for (std::size_t i = 0; i < std::size(TextControls); ++i)
        SetDlgItemTextW(m_window, TextControls[i], platform::Wide(texts[i]));
}

// The template's face may not exist (under Wine it does not): the font that stands in for it
// can be wider, and a static's line that does not fit wraps into the line below, where it is
// cut off. The box then grows to the widest line, its texts still right-aligned: the icon
// stays, every other control moves right, the separator grows, and the texts reach left to
// the icon or the margin.
void AboutDialog::FitTexts() {
    // A line beside the icon starts right of it, the lines below it at the left margin.
    const auto left_bound = [this](HWND control) {
        RECT margin{8, 0, 0, 0};
        MapDialogRect(m_window, &margin);
        const HWND icon = Item(ControlAboutIcon);
        if (!icon)
            return static_cast<int>(margin.left);
        const RECT icon_place = ClientRectOf(m_window, icon);
        const RECT place = ClientRectOf(m_window, control);
        const bool beside = place.top < icon_place.bottom && place.bottom > icon_place.top;
        return static_cast<int>(beside ? icon_place.right + 2 : margin.left);
    };
    int excess = 0;
    for (const int id : TextControls) {
        if (const HWND control = Item(id)) {
            const int room =
                static_cast<int>(ClientRectOf(m_window, control).right) - left_bound(control);
            excess = std::max(excess, TextWidth(control) + 2 - room);
        }
    }
    if (excess <= 0)
        return;
    RECT box{};
    GetWindowRect(m_window, &box);
    SetWindowPos(m_window, nullptr, 0, 0, box.right - box.left + excess, box.bottom - box.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (HWND child = GetWindow(m_window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const bool separator =
            (GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ETCHEDHORZ && IsStatic(child);
        if (separator)
            MoveBy(m_window, child, 0, excess);
        else if (GetDlgCtrlID(child) != ControlAboutIcon)
            MoveBy(m_window, child, excess, 0);
    }
    for (const int id : TextControls) {
        const HWND control = Item(id);
        if (!control)
            continue;
        const RECT rect = ClientRectOf(m_window, control);
        const int left = left_bound(control);
        SetWindowPos(control, nullptr, left, rect.top, rect.right - left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

bool AboutDialog::TurnIntoGlass() {
    HWND ok = Item(IDOK);
    if (!ok || !Dwm::IsCompositionEnabled())
        return false;
    const int top = ClientRectOf(m_window, ok).top - 9;
    const MARGINS margins{0, 0, top, 0};
    if (FAILED(Dwm::ExtendFrameIntoClientArea(m_window, margins)))
        return false;
    m_glass_top = top;
    for (HWND child = GetWindow(m_window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsStatic(child))
            continue;
        const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
        SetWindowLongPtrW(child, GWL_STYLE, (style & ~LONG_PTR(SS_TYPEMASK)) | SS_OWNERDRAW);
        if (GetDlgCtrlID(child) == ControlAboutIcon)
            continue;
        RECT rect = ClientRectOf(m_window, child);
        InflateRect(&rect, GlassGrowth, GlassGrowth);
        SetWindowPos(child, nullptr, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The band is painted over the statics' places; they draw themselves after it.
    RedrawWindow(m_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return true;
}

LRESULT AboutDialog::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_window, &paint);
    if (m_glass && Dwm::IsCompositionEnabled()) {
        RECT client{};
        GetClientRect(m_window, &client);
        RECT band{0, 0, client.right, m_glass_top};
        // Black with a little colour reads as glass; an opaque text fill paints it in one go.
        SetBkColor(dc, RGB(0x10, 0x10, 0x10));
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &band, nullptr, 0, nullptr);
    }
    EndPaint(m_window, &paint);
    return 0;
}

LRESULT AboutDialog::OnDrawItem(WPARAM, LPARAM lparam) {
    const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
    if (item.CtlType != ODT_STATIC)
        return FALSE;
    switch (item.CtlID) {
    case ControlAboutVersion:
    case ControlAboutDate:
    case ControlAboutRights:
    case ControlAboutCredit1:
    case ControlAboutCredit2:
    case ControlAboutCredit3: DrawGlowText(item); break;
    case ControlAboutIcon:
        DrawIcon(item.hDC, item.rcItem.left, item.rcItem.top,
                 LoadIconW(ResourceManager::OwnModule(), MAKEINTRESOURCEW(MenuMain)));
        break;
    default: break; // the separator has no place on glass
    }
    return TRUE;
}

void AboutDialog::DrawGlowText(const DRAWITEMSTRUCT& item) {
    const int width = item.rcItem.right - item.rcItem.left;
    const int height = item.rcItem.bottom - item.rcItem.top;
    if (width <= 0 || height <= 0)
        return;
    wchar_t text[256] = {};
    GetWindowTextW(item.hwndItem, text, 256);
    constexpr UINT format = DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_EXPANDTABS | DT_NOPREFIX;
    HTHEME theme = UxTheme::Open(m_window, L"Window");
    // Without visual styles the glow cannot be drawn; plain light text on the dark band keeps
    // the box readable.
    auto draw_plain = [&] {
        RECT text_rect = item.rcItem;
        InflateRect(&text_rect, -GlowSize, 0);
        SetBkMode(item.hDC, TRANSPARENT);
        SetTextColor(item.hDC, RGB(0xFF, 0xFF, 0xFF));
        DrawTextW(item.hDC, text, -1, &text_rect, format);
    };
    if (!theme) {
        draw_plain();
        return;
    }

    HDC memory = CreateCompatibleDC(item.hDC);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(item.hDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!memory || !bitmap) {
        if (bitmap)
            DeleteObject(bitmap);
        if (memory)
            DeleteDC(memory);
        UxTheme::Close(theme);
        return;
    }
    HGDIOBJ old_bitmap = SelectObject(memory, bitmap);
    HGDIOBJ old_font = SelectObject(
        memory, reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));

    RECT text_rect{GlowSize, 0, width - GlowSize, height};
    DTTOPTS options{};
    options.dwSize = sizeof(options);
    options.dwFlags = DTT_GLOWSIZE | DTT_COMPOSITED;
    options.iGlowSize = GlowSize;
    UxTheme::DrawTextEx(theme, memory, 0, 0, text, -1, format, text_rect, options);
    UxTheme::Close(theme);
    GdiFlush();
    if (HasCoverage(static_cast<const std::uint32_t*>(bits), std::size_t(width) * height)) {
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        GdiAlphaBlend(item.hDC, item.rcItem.left, item.rcItem.top, width, height, memory, 0, 0,
                      width, height, blend);
    } else {
        // A theme library that draws no alpha would leave the text invisible.
        draw_plain();
    }

    SelectObject(memory, old_font);
    SelectObject(memory, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

LRESULT AboutDialog::OnLeftButtonDown(WPARAM, LPARAM lparam) {
    platform::DragByClientArea(m_window, lparam);
    return 0;
}

void AboutDialog::OnClose(UINT id, UINT, HWND) {
    End(id);
}

} // namespace vorlan::shell
