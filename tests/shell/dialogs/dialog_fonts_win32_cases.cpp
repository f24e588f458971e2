// The faces our dialog templates name, and the memory viewer's face-less Japanese font, each
// draw Japanese and Latin glyphs in this prefix: a glyph the font lacks is drawn as the box of
// a character no font has. Under Wine the faces come through the links tools/wine_setup.sh
// writes, so a face added to a template without its link fails here.
#include "platform/win32/windows_win32.h"
#include "tests/support/display.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vorlan::shell {
namespace {

struct TemplateFont {
    std::wstring face;
    int points = 0;
    BYTE charset = DEFAULT_CHARSET;
};

// The font of a DIALOGEX template: after the fixed header, the menu, the class and the title
// (each a string or 0xFFFF and an ordinal), then points, weight, italic, charset and the face.
bool ReadTemplateFont(const BYTE* data, DWORD size, TemplateFont& font) {
    const auto* words = reinterpret_cast<const WORD*>(data);
    const DWORD count = size / 2;
    if (count < 13 || words[0] != 1 || words[1] != 0xFFFF)
        return false;
    const DWORD style = words[6] | DWORD{words[7]} << 16;
    if (!(style & DS_SETFONT))
        return false;
    DWORD at = 13;
    for (int field = 0; field < 3; ++field) { // menu, class, title
        if (at < count && words[at] == 0xFFFF && field < 2) {
            at += 2;
            continue;
        }
        while (at < count && words[at] != 0)
            ++at;
        ++at;
    }
    if (at + 3 >= count)
        return false;
    font.points = words[at];
    font.charset = static_cast<BYTE>(words[at + 2] >> 8);
    at += 3;
    while (at < count && words[at] != 0)
        font.face.push_back(static_cast<wchar_t>(words[at++]));
    return !font.face.empty();
}

BOOL CALLBACK CollectDialog(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR out) {
    HRSRC found = FindResourceW(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    TemplateFont font;
    if (data &&
        ReadTemplateFont(static_cast<const BYTE*>(data), SizeofResource(module, found), font))
        reinterpret_cast<std::vector<TemplateFont>*>(out)->push_back(font);
    return TRUE;
}

// The pixels of one character drawn black on white.
std::vector<COLORREF> Glyph(HFONT font, wchar_t character) {
    constexpr int Side = 32;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, Side, Side);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    const HGDIOBJ old_font = SelectObject(dc, font);
    RECT all{0, 0, Side, Side};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 2, 2, &character, 1);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old_font);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

// Japanese of the capture dialog's buttons and the settings pages, and Latin letters.
void ExpectGlyphs(HFONT font, const std::wstring& what) {
    const std::vector<COLORREF> missing = Glyph(font, L'\xE000'); // private use: no font has it
    for (const wchar_t character : std::wstring(L"保存設定キャA0")) {
        const std::vector<COLORREF> drawn = Glyph(font, character);
        EXPECT_TRUE(drawn != missing) << "U+" << std::hex << int(character) << " is a box in "
                                      << std::string(what.begin(), what.end());
        EXPECT_TRUE(drawn != std::vector<COLORREF>(drawn.size(), RGB(255, 255, 255)))
            << "U+" << std::hex << int(character) << ": nothing drawn";
    }
}

TEST(DialogFonts, EveryFaceOurTemplatesNameDrawsJapaneseAndLatin) {
    VORLAN_NEEDS_DISPLAY("fonts are drawn on the display's device");
    std::vector<TemplateFont> fonts;
    EnumResourceNamesW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(5), CollectDialog,
                       reinterpret_cast<LONG_PTR>(&fonts)); // RT_DIALOG
    ASSERT_GE(fonts.size(), 5u) << "the log, capture, about, settings and page templates";
    std::vector<std::wstring> faces;
    for (const TemplateFont& font : fonts) {
        bool seen = false;
        for (const std::wstring& face : faces)
            seen = seen || face == font.face;
        if (seen)
            continue;
        faces.push_back(font.face);
        LOGFONTW record{};
        record.lfHeight = -MulDiv(font.points, 96, 72);
        record.lfCharSet = font.charset;
        font.face.copy(record.lfFaceName, LF_FACESIZE - 1);
        HFONT made = CreateFontIndirectW(&record);
        ASSERT_NE(made, nullptr);
        ExpectGlyphs(made, font.face);
        DeleteObject(made);
    }
    EXPECT_GE(faces.size(), 3u)
        << "ＭＳ Ｐゴシック, Microsoft Sans Serif and MS Shell Dlg at least";

    // The memory viewer's font names no face: a fixed-pitch Shift-JIS font, 12 by 6.
    LOGFONTW viewer{};
    viewer.lfHeight = 12;
    viewer.lfWidth = 6;
    viewer.lfCharSet = SHIFTJIS_CHARSET;
    viewer.lfOutPrecision = OUT_TT_PRECIS;
    viewer.lfPitchAndFamily = FIXED_PITCH;
    HFONT made = CreateFontIndirectW(&viewer);
    ASSERT_NE(made, nullptr);
    ExpectGlyphs(made, L"the memory viewer's font");
    DeleteObject(made);
}

} // namespace
} // namespace vorlan::shell
