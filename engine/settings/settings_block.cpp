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

void TerminateSettingsTexts(SettingsBlock& block) {
    SettingsText* const texts[] = {
        &block.program_folder,    &block.last_dir,          &block.save_dir,
        &block.save_sram_dir,     &block.save_state_dir,    &block.save_spc_dir,
        &block.rom_name,          &block.plugin_lng_dir,    &block.plugin_mapper_dir,
        &block.plugin_filter_dir, &block.plugin_vr_dir,     &block.dll_name,
        &block.filter_n_dll_name, &block.recently_saved_image_dir,
    };
    for (SettingsText* text : texts)
        (*text)[SettingsTextChars - 1] = u'\0';
    for (SettingsText& recent : block.load_rom)
        recent[SettingsTextChars - 1] = u'\0';
}

} // namespace vorlan::engine
