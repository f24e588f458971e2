// The captions and texts of the boxes that ask the user to choose: leaving the program,
// replacing a capture's file, creating a missing folder. A box with Yes and No must say what it
// asks, so where the language module lacks a caption or a text the program's own stands in
// (a label the language lacks stays blank).
#pragma once

#include <string>
#include <string_view>

namespace vorlan::shell {

class ResourceManager;

struct PromptTexts {
    std::u16string caption;
    std::u16string text;
};

// Each takes the current language module, or null for the program's own resources.

// The main window's close while "confirm_exit" is set (Yes closes).
PromptTexts ExitPrompt(ResourceManager* resources);
// The capture's save, for a name we completed that names an existing file (Yes replaces it);
// file_name is shown as given.
PromptTexts ReplacePrompt(ResourceManager* resources, std::u16string_view file_name);
// The directory page's apply, for a folder that does not exist (Yes creates it). Its box has
// no caption of its own: the system's stands there.
std::u16string CreateFolderQuestion(ResourceManager* resources, std::u16string_view folder);

} // namespace vorlan::shell
