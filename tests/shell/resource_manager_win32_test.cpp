// The program's string table read back under Windows, and the language DLLs: first-start
// choice, the language menu, the switch rule, resources from a DLL mapped as data, and no
// DllMain of a language DLL ever running.
#include "engine/settings/settings_block.h"
#include "resources/resource_ids.h"
#include "shell/resource_manager_win32.h"
#include "tests/shell/shell_files_win32.h"
#include "tests/support/display.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace vorlan::shell {

using platform::FromWide;

namespace {

using tests::FileExists;
using tests::TempFolder;

// Points the language folder at dir (with its trailing separator).
std::unique_ptr<engine::SettingsBlock> SettingsFor(const std::wstring& dir) {
    // The rest of the block keeps its defaults. In particular dll_name still holds
    // FirstLoadMarker, which the first-start tests below rely on.
    auto settings = std::make_unique<engine::SettingsBlock>();
    engine::CopySettingsText(settings->plugin_lng_dir, FromWide((dir + L"\\").c_str()));
    return settings;
}

// FALSE for each message leaves the handling to the system's dialog procedure, which is enough to
// create the window and read its caption.
INT_PTR CALLBACK PlainDialogProcedure(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// The item is taken by position because submenus have no command to look them up by. The buffer
// starts zeroed, so a position that does not exist reads as an empty text.
std::u16string MenuText(HMENU menu, UINT position) {
    wchar_t text[256] = {};
    GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
    return FromWide(text);
}

TEST(StringTable, TextsReadBackAsTheirUtf8Source) {
    // A script compiled in another code page gives other characters for every one of these.
    const std::pair<std::uint32_t, const char16_t*> cases[] = {
        {128, u"VORLAN - %s"},
        {129, u"Internal"},
        {157, u"VORLANを終了します。\nよろしいですか?"},
        {213, u"ファイルのオープンに失敗しました。\n詳細は\"オプション->ログ表示\"の\nログメッセ"
              u"ージを参照してください。"},
        {247, u"セーブスロット範囲%d～%dが選択されました"},
        {257, u"現在のセーブスロット範囲を90～99に変更"},
        {271, u"%s は存在しません\nこのディレクトリを作成しますか？"},
        {273, u"%s は既に存在します。\n上書きしますか？"},
        {201, u"フィルタ無し"},
        {228, u"拡大：最近傍法"},
        {266, u"%s に保存されました"},
    };
    ResourceManager own(u"", LanguageProbeId, true);
    EXPECT_TRUE(own.IsOwnModule());
    for (const auto& [id, text] : cases)
        EXPECT_EQ(own.LoadString(id), text) << "string " << id;
    // An id without a string gives an empty text, not an error.
    EXPECT_EQ(own.LoadString(146), u"") << "a gap in the table";
}

// Reads a DLGTEMPLATEEX field by field.
class TemplateReader {
public:
    // The reader only moves forward: each call consumes its field, so fields must be asked for in
    // the template's order, and those of no interest still have to be read to reach the next.
    explicit TemplateReader(const std::uint8_t* data) : m_data(data) {}
    std::uint8_t Byte() { return m_data[m_at++]; }
    // The value is put together from single bytes, low byte first, so the data needs no particular
    // alignment: the bytes 34 12 give 0x1234.
    std::uint16_t Word() {
        const std::uint16_t value =
            static_cast<std::uint16_t>(m_data[m_at] | m_data[m_at + 1] << 8);
        m_at += 2;
        return value;
    }
    std::uint32_t Dword() {
        // The low word is read in a statement of its own because C++ does not fix the order in
        // which the operands of | are evaluated; with both calls in one expression the halves
        // could be swapped.
        const std::uint32_t low = Word();
        return low | static_cast<std::uint32_t>(Word()) << 16;
    }
    // The closing zero is consumed as well, which leaves the offset at the field after the text.
    std::u16string Text() {
        std::u16string text;
        for (std::uint16_t c = Word(); c != 0; c = Word())
            text += static_cast<char16_t>(c);
        return text;
    }
    // Rounds the offset up to a multiple of 4: 5 becomes 8, and 8 stays 8. The offset counts from
    // the start of the template.
    void AlignDword() { m_at = (m_at + 3) & ~std::size_t{3}; }

private:
    const std::uint8_t* m_data;
    std::size_t m_at = 0;
};

TEST(DialogTemplate, LogDialogAsTheScriptDescribesIt) {
    HMODULE own = ResourceManager::OwnModule();
    HRSRC found = FindResourceW(own, MAKEINTRESOURCEW(DialogLog), MAKEINTRESOURCEW(5)); // RT_DIALOG
    ASSERT_NE(found, nullptr);
    // The pointer is into the loaded module itself, so there is nothing to release and it stays
    // valid as long as the module is loaded.
    TemplateReader t(static_cast<const std::uint8_t*>(LockResource(LoadResource(own, found))));
    EXPECT_EQ(t.Word(), 1u);      // dlgVer
    EXPECT_EQ(t.Word(), 0xFFFFu); // signature: DIALOGEX
    t.Dword();                    // help id
    t.Dword();                    // extended style
    const std::uint32_t style = t.Dword();
    // Only these bits are compared, so the template may carry other style bits without failing the
    // test. The font fields read further down are present only in a template whose style includes
    // DS_SETFONT.
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU),
              static_cast<std::uint32_t>(WS_POPUP | WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(t.Word(), 1u); // one control
    t.Word();
    t.Word();
    EXPECT_EQ(t.Word(), 249u);
    EXPECT_EQ(t.Word(), 227u);
    // Menu and class are each a single zero word when absent. Any other value would mean an
    // ordinal or a name follows, and everything after it would be read from the wrong offset.
    EXPECT_EQ(t.Word(), 0u); // no menu
    EXPECT_EQ(t.Word(), 0u); // the dialog class
    EXPECT_EQ(t.Text(), u"VORLAN Log");
    EXPECT_EQ(t.Word(), 9u); // points
    t.Word();                // weight
    t.Byte();                // italic
    EXPECT_EQ(t.Byte(), SHIFTJIS_CHARSET);
    EXPECT_EQ(t.Text(), u"ＭＳ Ｐゴシック");
    // Each control's entry begins on a 4-byte boundary, while the font name before it can end on
    // any even offset.
    t.AlignDword();
    t.Dword(); // help id
    t.Dword(); // extended style
    const std::uint32_t control_style = t.Dword();
    const std::uint32_t control_bits[] = {ES_MULTILINE, ES_READONLY, ES_AUTOHSCROLL,
                                          WS_BORDER,    WS_VSCROLL,  WS_CHILD};
    // One bit at a time, so that a failure names the style that is missing.
    for (std::uint32_t bit : control_bits)
        EXPECT_EQ(control_style & bit, bit) << std::hex << bit;
    EXPECT_EQ(t.Word(), 2u); // x
    EXPECT_EQ(t.Word(), 3u); // y
    EXPECT_EQ(t.Word(), 244u);
    EXPECT_EQ(t.Word(), 221u);
    // In the extended template a control's id takes 4 bytes, not the 2 of the older format;
    // reading a Word here would shift the class name that follows.
    EXPECT_EQ(t.Dword(), static_cast<std::uint32_t>(ControlLogEdit));
    // windres stores class names in capitals; window classes match without regard to case.
    const std::u16string control_class = t.Text();
    EXPECT_EQ(
        CompareStringOrdinal(platform::Wide(control_class.c_str()), -1, L"RichEdit20W", -1, TRUE),
        CSTR_EQUAL)
        << testing::PrintToString(control_class);
}

// Each case fills a fresh folder and goes through a whole start: the choice of a language, the
// creation of the resources, then the menu built from them. The settings made by one step are the
// input of the next.
TEST(LanguageFolder, FirstStartChoiceByFolderContents) {
    struct Case {
        std::vector<std::pair<std::wstring, std::wstring>> files; // fixture, name in the folder
        bool uses_dll;
        std::size_t menu_items;
        const char* why;
    };
    // Eleven accepted copies are one more than the menu takes: the last case expects ten items.
    std::vector<std::pair<std::wstring, std::wstring>> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.push_back({L"lang_english.dll", L"english" + std::to_wstring(i) + L".dll"});
    const Case cases[] = {
        {{}, false, 0, "empty folder"},
        {{{L"lang_unnamed.dll", L"unnamed.dll"}}, false, 0, "no string 129"},
        {{{L"lang_english.dll", L"english.dll"}, {L"lang_formats.dll", L"formats.dll"}},
         true,
         2,
         "two accepted"},
        {eleven, true, 10, "eleven accepted"},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        const std::wstring dir = temp.MakeFolder(L"lang");
        for (const auto& [fixture, name] : c.files)
            ASSERT_TRUE(temp.CopyFixture(fixture, L"lang\\" + name)) << c.why;
        const auto engine_copy = SettingsFor(dir); // what the engine keeps
        // Two separate blocks are needed to show that the choice is written only to the one passed
        // in. The other must still hold the marker afterwards, or the next start would no longer
        // count as a first one.
        auto settings = std::make_unique<engine::SettingsBlock>(*engine_copy);

        ChooseFirstStartLanguage(*settings);
        const std::vector<std::u16string> listed = ListLanguageFiles(*settings);
        std::u16string expected_name = FirstLoadMarker;
        if (c.uses_dll) {
            ASSERT_FALSE(listed.empty());
            // The settings keep the bare file name without its folder: a listed path ending in
            // \lang\english0.dll is stored as english0.dll.
            expected_name = listed[0].substr(listed[0].rfind(u'\\') + 1);
        }
        // dll_name is a character array, so it is made a string first; the comparison is then of
        // the text and not of addresses.
        EXPECT_EQ(std::u16string(settings->dll_name), expected_name) << c.why;
        EXPECT_EQ(std::u16string(engine_copy->dll_name), FirstLoadMarker)
            << c.why << ": the marker stays for the next start";

        std::unique_ptr<ResourceManager> resources = CreateLanguageResources(*settings);
        EXPECT_EQ(resources->IsOwnModule(), !c.uses_dll) << c.why;
        EXPECT_TRUE(resources->IsGlobal());

        HMENU popup = CreatePopupMenu();
        // The program's own language is a fixed item at position 0 that the update checks or
        // unchecks but does not create. The DLLs' items follow it, hence the + 1 in the counts and
        // positions below.
        AppendMenuW(popup, MF_STRING, CommandLanguageOwn, L"日本語(&I)");
        std::vector<std::u16string> language_files;
        UpdateLanguageMenu(popup, *resources, *settings, language_files);
        // A second update must leave the same number of items. If it appended to the old ones, the
        // case with two DLLs would end with 5 items and not 3.
        UpdateLanguageMenu(popup, *resources, *settings, language_files); // rebuilt, not added
        EXPECT_EQ(language_files.size(), c.menu_items) << c.why;
        EXPECT_EQ(GetMenuItemCount(popup), static_cast<int>(c.menu_items) + 1) << c.why;
        EXPECT_EQ(GetMenuState(popup, CommandLanguageOwn, MF_BYCOMMAND) & MF_CHECKED,
                  c.uses_dll ? 0u : static_cast<UINT>(MF_CHECKED))
            << c.why;
        if (c.menu_items > 0) {
            EXPECT_EQ(MenuText(popup, 1), u"English") << c.why;
            EXPECT_EQ(language_files[0], listed[0]) << c.why;
            // The item of the DLL in use is checked (both fixtures of the pair are accepted,
            // the English one names itself "English").
            const std::u16string current = resources->LoadString(LanguageProbeId);
            for (std::size_t k = 0; k < c.menu_items; ++k) {
                const bool checked =
                    GetMenuState(popup, CommandLanguageFirst + static_cast<UINT>(k), MF_BYCOMMAND) &
                    MF_CHECKED;
                // The check mark goes by the language's name, not by its file. In the case of
                // eleven copies each item reads "English" and so does the language in use, so all
                // ten are expected to be checked.
                EXPECT_EQ(checked, MenuText(popup, static_cast<UINT>(k + 1)) == current)
                    << c.why << " item " << k;
            }
        }
        DestroyMenu(popup);
    }
}

TEST(LanguageSwitch, ChoosesEntriesAndFallsBackToOwnResources) {
    TempFolder temp;
    const std::wstring dir = temp.MakeFolder(L"lang");
    ASSERT_TRUE(temp.CopyFixture(L"lang_english.dll", L"lang\\english.dll"));
    ASSERT_TRUE(temp.CopyFixture(L"lang_formats.dll", L"lang\\formats.dll"));
    auto settings = SettingsFor(dir);
    engine::CopySettingsText(settings->dll_name, u"");
    std::unique_ptr<ResourceManager> resources = CreateLanguageResources(*settings);
    EXPECT_TRUE(resources->IsOwnModule()) << "an empty name: own resources, no search";

    HMENU popup = CreatePopupMenu();
    std::vector<std::u16string> files;
    UpdateLanguageMenu(popup, *resources, *settings, files);
    ASSERT_EQ(files.size(), 2u);
    // Which of the two files is listed first is not assumed; the command is worked out from the
    // place where english.dll was found.
    const std::size_t english = files[0].find(u"english.dll") != std::u16string::npos ? 0 : 1;
    const UINT english_command = CommandLanguageFirst + static_cast<UINT>(english);

    // The result tells whether a DLL is now in use: true here, and false both for the program's
    // own language and for a choice that could not be carried out.
    EXPECT_TRUE(SwitchLanguage(*resources, files, english_command, *settings));
    EXPECT_EQ(std::u16string(settings->dll_name), u"english.dll");
    EXPECT_EQ(resources->LoadString(138), u"Untitled");
    EXPECT_EQ(resources->LoadString(130), u"") << "no fall-back to our own strings";

    EXPECT_FALSE(SwitchLanguage(*resources, files, CommandLanguageOwn, *settings));
    EXPECT_EQ(std::u16string(settings->dll_name), u"");
    EXPECT_TRUE(resources->IsOwnModule());
    EXPECT_EQ(resources->LoadString(138), u"無題");

    // The list has two entries, so only indexes 0 and 1 are valid. Index 5 must be turned down
    // without reading past the end.
    EXPECT_FALSE(SwitchLanguage(*resources, files, CommandLanguageFirst + 5, *settings))
        << "an item past the list";
    EXPECT_TRUE(resources->IsOwnModule());

    // Deleted between the listing and the click: our own resources and an empty name.
    ASSERT_TRUE(DeleteFileW(platform::Wide(files[english])));
    // A name is planted first, because the setting is already empty at this point and clearing it
    // would otherwise not show.
    engine::CopySettingsText(settings->dll_name, u"stale.dll");
    EXPECT_FALSE(SwitchLanguage(*resources, files, english_command, *settings));
    EXPECT_TRUE(resources->IsOwnModule());
    EXPECT_EQ(std::u16string(settings->dll_name), u"");
    DestroyMenu(popup);
}

TEST(LanguageSwitch, TranslatedFormatsWithOtherConversionsAreNotUsed) {
    TempFolder temp;
    ASSERT_TRUE(temp.CopyFixture(L"lang_formats.dll", L"formats.dll"));
    ResourceManager resources(FromWide((temp / L"formats.dll").c_str()), LanguageProbeId, true);
    ASSERT_FALSE(resources.IsOwnModule());
    // LoadString gives the translated text as it is, while LoadFormat first compares its
    // conversions with those of the program's own format. Here %s stands where %d is needed, and
    // passing a number to it would make the formatting read it as a pointer.
    EXPECT_EQ(resources.LoadString(StringStateSaved), u"Saved to %s");
    EXPECT_EQ(resources.LoadFormat(StringStateSaved), u"スロット%dに状態を保存しました");
    // The same single %d as in our own format, so the translation is used.
    EXPECT_EQ(resources.LoadFormat(StringStateRestored), u"Slot %d restored");
    EXPECT_EQ(resources.LoadFormat(StringSlotRangeSelected),
              u"セーブスロット範囲%d～%dが選択されました");
}

TEST(LanguageSwitch, NoLanguageDllCodeRunsWhetherProbedListedOrChosen) {
    TempFolder temp;
    const std::wstring dir = temp.MakeFolder(L"lang");
    ASSERT_TRUE(temp.CopyFixture(L"lang_code.dll", L"lang\\code.dll"));
    const std::wstring marker = temp / L"lang_code_marker.txt";
    auto settings = SettingsFor(dir);

    ChooseFirstStartLanguage(*settings); // probed
    EXPECT_EQ(std::u16string(settings->dll_name), u"code.dll");
    std::unique_ptr<ResourceManager> resources = CreateLanguageResources(*settings); // chosen
    EXPECT_EQ(resources->LoadString(LanguageProbeId), u"Code");
    HMENU popup = CreatePopupMenu();
    std::vector<std::u16string> files;
    UpdateLanguageMenu(popup, *resources, *settings, files); // listed
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(SwitchLanguage(*resources, files, CommandLanguageFirst, *settings)); // clicked
    DestroyMenu(popup);
    EXPECT_FALSE(FileExists(marker));

    // The manager is dropped first so that the DLL is no longer held as data when it is loaded as
    // code.
    resources.reset();
    // This is the control for the check above. Without proof that the DLL leaves a marker when its
    // code does run, the missing marker would show nothing.
    HMODULE as_code = LoadLibraryW((dir + L"\\code.dll").c_str());
    ASSERT_NE(as_code, nullptr);
    EXPECT_TRUE(FileExists(marker)) << "the fixture's DllMain leaves its marker when it runs";
    FreeLibrary(as_code);
}

TEST(LanguageSwitch, MenuAndDialogLoadFromTheMappedDll) {
    TempFolder temp;
    ASSERT_TRUE(temp.CopyFixture(L"lang_english.dll", L"english.dll"));
    ResourceManager resources(FromWide((temp / L"english.dll").c_str()), LanguageProbeId, true);
    ASSERT_FALSE(resources.IsOwnModule());
    HMENU menu = LoadMenuW(resources.Module(), MAKEINTRESOURCEW(MenuMain));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuText(menu, 0), u"&File");
    EXPECT_EQ(MenuText(menu, 1), u"&Options");
    HMENU options = GetSubMenu(menu, 1);
    EXPECT_EQ(MenuText(GetSubMenu(options, 4), 0), u"日本語(&I)");
    // Destroying the menu destroys its submenus too, so options needs no call of its own.
    DestroyMenu(menu);

    // The skip comes after the menu checks because loading a menu needs no display; those checks
    // still count on a machine without one.
    if (!tests::HasDisplay())
        GTEST_SKIP() << "no DISPLAY: the dialog cannot be created";
    // The log's template has a RichEdit20W control, and this library registers that window class
    // when it loads. Without it the dialog could not be created.
    LoadLibraryW(L"riched20.dll");
    HWND dialog = CreateDialogParamW(resources.Module(), MAKEINTRESOURCEW(DialogLog), nullptr,
                                     &PlainDialogProcedure, 0);
    ASSERT_NE(dialog, nullptr);
    wchar_t caption[64] = {};
    GetWindowTextW(dialog, caption, 64);
    EXPECT_STREQ(caption, L"VORLAN Log (English)");
    DestroyWindow(dialog);
}

// What the English fixture lacks comes from the program where a window must stay usable:
// dialogs always, strings only through LoadStringOrOwn.
TEST(LanguageSwitch, ADialogOrLabelTheDllLacksIsTheProgramsOwn) {
    ResourceManager resources(FromWide(tests::FixturePath(L"lang_english.dll").c_str()),
                              LanguageProbeId, true);
    ASSERT_FALSE(resources.IsOwnModule());
    EXPECT_EQ(resources.DialogModule(DialogLog), resources.Module()) << "the DLL's own log";
    // The fixture has no sound dialog, so the module to load it from is the program's. The choice
    // is made for each dialog, not once for the whole language.
    EXPECT_EQ(resources.DialogModule(DialogSound), ResourceManager::OwnModule());
    // The static form also takes a null manager, for callers that may have none.
    EXPECT_EQ(ResourceManager::ModuleWithDialog(nullptr, DialogSound),
              ResourceManager::OwnModule());
    EXPECT_EQ(resources.LoadStringOrOwn(LanguageProbeId), u"English");
    EXPECT_EQ(resources.LoadStringOrOwn(StringSettings), u"設定");
    EXPECT_EQ(resources.LoadString(StringSettings), u"") << "no fall-back for plain strings";
    EXPECT_EQ(resources.LoadStringOrOwn(146), u"") << "a gap in both tables";
}

// One thread reads a string without pause while this one switches back and forth, so reads fall
// before, during and after the changes. The reader touches only the manager and the atomics;
// settings and files belong to this thread.
TEST(LanguageSwitch, StringsStayReadableWhileTheLanguageSwitches) {
    TempFolder temp;
    ASSERT_TRUE(temp.CopyFixture(L"lang_english.dll", L"english.dll"));
    const std::vector<std::u16string> files = {FromWide((temp / L"english.dll").c_str())};
    ResourceManager resources(u"", LanguageProbeId, true);
    engine::SettingsBlock settings;
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, strange{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const std::u16string name = resources.LoadString(LanguageProbeId);
            // Each read must give one language's name whole. An empty or mixed text would mean
            // that a read met the manager halfway through a switch.
            if (name != u"Internal" && name != u"English")
                ++strange;
            ++reads;
        }
    });
    // Even rounds choose the DLL and odd ones our own resources, so each of the 200 calls is a
    // real change of module.
    for (int i = 0; i < 200; ++i)
        SwitchLanguage(resources, files, i % 2 ? CommandLanguageOwn : CommandLanguageFirst,
                       settings);
    stop = true;
    reader.join();
    EXPECT_EQ(strange.load(), 0);
    // Without at least one read the count of strange names would be 0 for no reason.
    EXPECT_GT(reads.load(), 0);
}

} // namespace
} // namespace vorlan::shell
