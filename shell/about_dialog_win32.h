// The about box: the program's icon, version line, build date, rights notice and credits, from
// the program's own dialog 100 whatever language is active. With the desktop compositor on,
// the upper part turns into glass and the texts are drawn with a glow.
#pragma once

#include "platform/win32/dialog_win32.h"

#include <string>

namespace vorlan::shell {

class AboutDialog final : public platform::Dialog<AboutDialog> {
public:
    // Tests once whether the compositor's library can be loaded.
    AboutDialog();

    // Runs the box modally, centred on parent; IDOK or IDCANCEL.
    INT_PTR Run(HWND parent);

    // While the box is open: whether the glass path was taken, and the glass band's height.
    bool IsGlass() const { return m_glass; }
    int GlassTop() const { return m_glass_top; }

    // The texts of the version, date, rights and credit statics, in the order of their ids.
    static std::u16string VersionLine();
    static std::u16string BuildDate();
    // The width of a static's text in its own font, in pixels: wider than the control, the
    // line wraps into the one below, where it is cut off.
    static int TextWidth(HWND control);

    static std::span<const platform::MessageEntry<AboutDialog>> MessageMap();

private:
    LRESULT OnInitDialog(WPARAM, LPARAM);
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnDrawItem(WPARAM, LPARAM);
    LRESULT OnLeftButtonDown(WPARAM, LPARAM);
    void OnClose(UINT id, UINT, HWND);

    void SetTexts();
    void FitTexts();
    bool TurnIntoGlass();
    void DrawGlowText(const DRAWITEMSTRUCT& item);

    bool m_compositor_found = false;
    bool m_glass = false;
    int m_glass_top = 0;
};

} // namespace vorlan::shell
