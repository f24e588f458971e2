// Defaults and small text helpers of the settings record.
#include "engine/settings/settings_block.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vorlan::engine {

void ApplyDefaults(SettingsBlock& block, std::u16string_view program_folder) {
    // Zero first so that the padding, which the user interface copies along with the record, is
    // defined as well; then the member initialisers give every field its default.
    std::memset(static_cast<void*>(&block), 0, sizeof(block));
    ::new (static_cast<void*>(&block)) SettingsBlock;
    CopySettingsText(block.program_folder, program_folder);
    CopySettingsText(block.last_dir, program_folder);
}

bool IsFolderSet(const char16_t* text) {
    return text[0] != u'\0' && !(text[0] == u'0' && text[1] == u'\0');
}

void CopySettingsText(SettingsText& field, std::u16string_view text) {
    const size_t chars = std::min(text.size(), SettingsTextChars - 1);
    std::copy_n(text.data(), chars, field);
    field[chars] = u'\0';
}

} // namespace vorlan::engine
