// The log window over the real rich edit control: history logged before it opens, reopening,
// lines without a newline, read-only text, its colours, and closing through the message loop.
#include "platform/win32/frame_window_win32.h"
#include "resources/resource_ids.h"
#include "shell/log_console_win32.h"
#include "shell/resource_manager_win32.h"
#include "tests/shell/shell_files_win32.h"
#include "tests/support/display.h"

#include <gtest/gtest.h>
#include <richedit.h>
#include <thread>

namespace vorlan::shell {
namespace {

using tests::PumpPending;
using tests::PumpUntil;

class LogConsoleTest : public testing::Test {
protected:
    void SetUp() override {
        if (!tests::HasDisplay())
            GTEST_SKIP() << "no DISPLAY: windows cannot be created";
        // As WinMain does before any dialog with a rich edit control is made.
        ASSERT_NE(LoadLibraryW(L"riched20.dll"), nullptr);
    }
    // The control's text with the control's paragraph ends read as "\n".
    static std::u16string Text(HWND dialog) {
        HWND edit = GetDlgItem(dialog, ControlLogEdit);
        const int length = GetWindowTextLengthW(edit);
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        GetWindowTextW(edit, text.data(), length + 1);
        text.resize(static_cast<std::size_t>(length));
        std::u16string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == L'\r') {
                out += u'\n';
                if (i + 1 < text.size() && text[i + 1] == L'\n')
                    ++i;
            } else {
                out += static_cast<char16_t>(text[i]);
            }
        }
        return out;
    }

    platform::MessageLoop m_loop;
};

TEST_F(LogConsoleTest, ShowsTheWholeHistoryOnceEachTimeItOpens) {
    LogConsole console(m_loop);
    std::thread early([&] {
        for (int i = 0; i < 50; ++i)
            console.Append(u"line " + std::u16string(1, u'A' + i % 26) + u"\n");
    });
    early.join();
    std::u16string expected;
    for (int i = 0; i < 50; ++i)
        expected += u"line " + std::u16string(1, u'A' + i % 26) + u"\n";

    HWND dialog = console.ShowOrFocus(nullptr, ResourceManager::OwnModule());
    ASSERT_NE(dialog, nullptr);
    PumpPending();
    EXPECT_EQ(Text(dialog), expected);
    wchar_t caption[64] = {};
    GetWindowTextW(dialog, caption, 64);
    EXPECT_STREQ(caption, L"VORLAN Log");
    EXPECT_EQ(console.ShowOrFocus(nullptr, ResourceManager::OwnModule()), dialog)
        << "a second 40009 focuses the open window";

    std::thread late([&] {
        console.Append(u"joined ");
        console.Append(u"here\n");
    });
    late.join();
    expected += u"joined here\n";
    EXPECT_TRUE(PumpUntil([&] { return Text(dialog) == expected; })) << "a line without \\n "
                                                                        "continues";

    // Esc through the thread's loop: the registered dialog gets IDCANCEL and goes away.
    MSG escape = {GetDlgItem(dialog, ControlLogEdit), WM_KEYDOWN, VK_ESCAPE, 0x00010001, 0, {}};
    EXPECT_TRUE(m_loop.PreTranslate(escape));
    PumpPending();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(console.Handle(), nullptr);
    console.Append(u"while closed\n");
    expected += u"while closed\n";

    HWND reopened = console.ShowOrFocus(nullptr, ResourceManager::OwnModule());
    ASSERT_NE(reopened, nullptr);
    PumpPending();
    EXPECT_EQ(Text(reopened), expected) << "the same history, once";
}

TEST_F(LogConsoleTest, TheUserCannotEditAndTheColoursAreSet) {
    LogConsole console(m_loop);
    console.Append(u"fixed\n");
    HWND dialog = console.ShowOrFocus(nullptr, ResourceManager::OwnModule());
    ASSERT_NE(dialog, nullptr);
    HWND edit = GetDlgItem(dialog, ControlLogEdit);
    wchar_t name[32] = {};
    GetClassNameW(edit, name, 32);
    EXPECT_STREQ(name, L"RichEdit20W");
    const LONG style = GetWindowLongW(edit, GWL_STYLE);
    // (The control keeps its border and scroll bar styles to itself.)
    for (LONG bit : {ES_MULTILINE, ES_READONLY, ES_AUTOHSCROLL})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;

    // The template's font, read back from the UTF-8 script: its face and the Shift-JIS set.
    LOGFONTW font = {};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, L"ＭＳ Ｐゴシック");
    // (Wine's dialog manager makes the font with the default character set; the template's
    // own is checked in DialogTemplate.LogDialogAsTheScriptDescribesIt.)

    SetFocus(edit);
    SendMessageW(edit, WM_CHAR, L'x', 1);
    SendMessageW(edit, WM_KEYDOWN, VK_BACK, 1);
    SendMessageW(edit, WM_CHAR, VK_BACK, 1);
    PumpPending();
    EXPECT_EQ(Text(dialog), u"fixed\n");

    // Setting the colour answers the one in place.
    EXPECT_EQ(
        static_cast<COLORREF>(SendMessageW(edit, EM_SETBKGNDCOLOR, 0, LogConsole::Background)),
        LogConsole::Background);
    CHARFORMAT2W format = {};
    format.cbSize = sizeof format;
    SendMessageW(edit, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    EXPECT_EQ(format.crTextColor, LogConsole::TextColour);

    // A selection the user made is cleared when the window is activated again.
    SendMessageW(edit, EM_SETSEL, 0, 3);
    SendMessageW(dialog, WM_ACTIVATE, WA_ACTIVE, 0);
    CHARRANGE range = {};
    SendMessageW(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.cpMin, range.cpMax);
}

} // namespace
} // namespace vorlan::shell
