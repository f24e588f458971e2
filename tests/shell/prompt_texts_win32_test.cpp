// The boxes that ask the user to choose say what they ask in every language: the language's
// caption and text where it has them, the program's own where it lacks them.
#include "resources/resource_ids.h"
#include "shell/prompt_texts_win32.h"
#include "shell/resource_manager_win32.h"
#include "tests/shell/shell_files_win32.h"

#include <functional>
#include <gtest/gtest.h>

namespace vorlan::shell {

namespace {

using platform::FromWide;

// Each prompt as its owner builds it; the create-folder box has no caption of its own.
struct PromptCase {
    const char* name;
    std::function<PromptTexts(ResourceManager*)> build;
    // Expected whenever the manager has no usable string of its own for the prompt, and also when
    // there is no manager at all.
    const char16_t* own_caption;
    const char16_t* own_text;
    const char16_t* translated_caption; // in lang_formats
    const char16_t* translated_text;
    const char* why;
};

// Caption and text fall back separately: in the replace case the caption is the translated
// "Confirm" while the question stays the program's own, because the translated format asks for %d
// where a file name has to go in.
const PromptCase PromptCases[] = {
    {"exit", [](ResourceManager* r) { return ExitPrompt(r); }, u"確認",
     u"VORLANを終了します。\nよろしいですか?", u"Confirm", u"Quit VORLAN?",
     "closing with confirm_exit set asks first"},
    {"replace", [](ResourceManager* r) { return ReplacePrompt(r, u"game.0.PNG"); }, u"確認",
     u"game.0.PNG は既に存在します。\n上書きしますか？", u"Confirm",
     u"game.0.PNG は既に存在します。\n上書きしますか？",
     "the capture's completed name exists; the translation's %d is not the file name"},
    {"create folder",
     [](ResourceManager* r) {
         // CreateFolderQuestion gives only the text, so an empty caption fills the other half and
         // the case can share the loops with the rest.
         return PromptTexts{u"", CreateFolderQuestion(r, u"C:\\games\\save")};
     },
     u"", u"C:\\games\\save は存在しません\nこのディレクトリを作成しますか？", u"",
     u"C:\\games\\save does not exist. Create it?",
     "the directory page's apply meets a missing folder"},
};

// A DLL that is not accepted leaves the manager on the program's own module, and the own-text
// expectations would then pass for the wrong reason. That is why both tests assert IsOwnModule is
// false before they go on.
std::unique_ptr<ResourceManager> Language(const wchar_t* fixture) {
    return std::make_unique<ResourceManager>(FromWide(tests::FixturePath(fixture).c_str()),
                                             LanguageProbeId, true);
}

} // namespace

TEST(PromptTexts, ALanguageWithoutThePromptsAsksInTheProgramsOwnWords) {
    const std::unique_ptr<ResourceManager> english = Language(L"lang_english.dll");
    ASSERT_FALSE(english->IsOwnModule());
    for (const PromptCase& c : PromptCases) {
        const PromptTexts prompt = c.build(english.get());
        EXPECT_EQ(prompt.caption, c.own_caption) << c.name << ": " << c.why;
        EXPECT_EQ(prompt.text, c.own_text) << c.name << ": " << c.why;
    }
    // The fall-back belongs to the prompts alone. LoadString on the same manager still gives an
    // empty text for the caption's string.
    EXPECT_EQ(english->LoadString(StringConfirm), u"") << "labels stay blank where it lacks them";
}

TEST(PromptTexts, TheLanguagesOwnPromptsWinAndTheProgramsStandWithoutOne) {
    const std::unique_ptr<ResourceManager> formats = Language(L"lang_formats.dll");
    ASSERT_FALSE(formats->IsOwnModule());
    ResourceManager own(u"", LanguageProbeId, false);
    for (const PromptCase& c : PromptCases) {
        const PromptTexts translated = c.build(formats.get());
        EXPECT_EQ(translated.caption, c.translated_caption) << c.name << ": " << c.why;
        EXPECT_EQ(translated.text, c.translated_text) << c.name << ": " << c.why;
        // A manager on the program's own module and a null pointer must give the same prompts, so
        // a box can still be asked when no manager exists.
        for (ResourceManager* program : {&own, static_cast<ResourceManager*>(nullptr)}) {
            const PromptTexts texts = c.build(program);
            EXPECT_EQ(texts.caption, c.own_caption) << c.name << (program ? "" : " (none)");
            EXPECT_EQ(texts.text, c.own_text) << c.name << (program ? "" : " (none)");
        }
    }
}

} // namespace vorlan::shell
