#include "shell/prompt_texts_win32.h"

#include "platform/win32/windows_win32.h"
#include "resources/resource_ids.h"
#include "shell/resource_manager_win32.h"

#include <cwchar>

namespace vorlan::shell {

namespace {

// The format's one "%s" filled with the argument. The format's conversions are the program's
// own (LoadFormat checks a translation's), so the argument is the only one read.
std::u16string FillFormat(const std::u16string& format, std::u16string_view argument) {
    const std::u16string value(argument);
    std::wstring text(format.size() + value.size() + 1, L'\0');
    _snwprintf(text.data(), text.size() - 1, platform::Wide(format), platform::Wide(value));
    return platform::FromWide(text.c_str());
}

// A question's format: the language's when its conversions are the program's, the program's
// own where the language has another or none. A box with Yes and No must say what it asks,
// whereas a label the language lacks stays blank.
std::u16string QuestionFormat(ResourceManager& strings, std::uint32_t id) {
    std::u16string format = strings.LoadFormat(id);
    if (format.empty())
        format = strings.LoadStringOrOwn(id);
    return format;
}

// Runs choose with the given module, or with the program's own when there is none.
template <class Choose> auto WithResources(ResourceManager* resources, Choose choose) {
    if (resources)
        return choose(*resources);
    ResourceManager own(u"", LanguageProbeId, false);
    return choose(own);
}

} // namespace

PromptTexts ExitPrompt(ResourceManager* resources) {
    return WithResources(resources, [](ResourceManager& strings) {
        return PromptTexts{strings.LoadStringOrOwn(StringConfirm),
                           strings.LoadStringOrOwn(StringConfirmExit)};
    });
}

PromptTexts ReplacePrompt(ResourceManager* resources, std::u16string_view file_name) {
    return WithResources(resources, [file_name](ResourceManager& strings) {
        return PromptTexts{strings.LoadStringOrOwn(StringConfirm),
                           FillFormat(QuestionFormat(strings, StringConfirmReplace), file_name)};
    });
}

std::u16string CreateFolderQuestion(ResourceManager* resources, std::u16string_view folder) {
    return WithResources(resources, [folder](ResourceManager& strings) {
        return FillFormat(QuestionFormat(strings, StringCreateFolder), folder);
    });
}

} // namespace vorlan::shell
