// Start-up and shut-down of the settings store.
#include "engine/settings/settings.h"

#include "engine/settings/profile_store.h"
#include "engine/settings/settings_paths.h"

#include <algorithm>

namespace vorlan::engine {
namespace {

void Clamp(int32_t& value, int32_t low, int32_t high) {
    value = std::clamp(value, low, high);
}

} // namespace

void ClampLoadedSettings(SettingsBlock& block) {
    using namespace SettingRange;
    RendererSettings& r = block.renderer;
    for (int32_t* fps : {&r.normal_fps, &r.fast_fps, &r.fast_fps2})
        Clamp(*fps, MinFps, MaxFps);
    for (int32_t* skip : {&r.normal_skip, &r.fast_skip, &r.fast_skip2})
        Clamp(*skip, MinSkip, MaxSkip);
    Clamp(r.sound_sampling_rate, MinSamplingRateHz, MaxSamplingRateHz);
    Clamp(r.sound_buffer_length, MinSoundBufferMs, MaxSoundBufferMs);
    Clamp(r.sound_volume, MinSoundVolume, MaxSoundVolume);
    // Zero and below keep their meaning: no history, only the newest recent file.
    block.save_state_rotate_num = std::min(block.save_state_rotate_num, MaxStateRotation);
    block.load_history_num = std::min(block.load_history_num, MaxRecentRoms);
    Clamp(block.settings_last_page, MinSettingsPage, MaxSettingsPage);
    Clamp(block.cpu_priority, MinCpuPriority, MaxCpuPriority);
}

Settings::Settings(ProfileStore& store, FolderAccess& folders, std::u16string_view program_folder)
    : m_block(std::make_unique<SettingsBlock>()) {
    // Every field holds its default before the file is read, so a stored text that does not
    // parse leaves a defined value; the defaults record also supplies the default texts, among
    // them last_dir's, which is the program folder.
    ApplyDefaults(*m_block, program_folder);
    const auto defaults = std::make_unique<SettingsBlock>();
    ApplyDefaults(*defaults, program_folder);

    m_registry = std::make_unique<SettingsRegistry>(RegisterSettings(*m_block, *defaults), store);
    const bool persistent = !program_folder.empty() && program_folder.size() < SettingsTextChars;
    const std::u16string folder(m_block->program_folder);
    if (persistent) {
        m_ini_path = folder + SettingsFileName;
        m_registry->LoadAll(m_ini_path);
    }

    if (!m_block->save_screen_mode)
        m_block->renderer.windowing = true;
    ClampLoadedSettings(*m_block);
    if (!persistent)
        return;

    // Only these four are created up front; the other folders are met when a file is opened.
    for (const char16_t* path : {m_block->save_dir, m_block->plugin_lng_dir,
                                 m_block->plugin_mapper_dir, m_block->plugin_filter_dir})
        folders.EnsureFolder(path);
    // EnsureFolder may have moved the current directory; relative paths used elsewhere resolve
    // against the program folder.
    folders.EnterFolder(folder);
}

Settings::~Settings() {
    Save();
}

bool Settings::Save() {
    if (!IsPersistent() || m_registry->SaveAll(m_ini_path) == 0)
        return true;
    if (m_failure_log)
        m_failure_log(u"Could not write the settings to " + m_ini_path + u"\n");
    return false;
}

} // namespace vorlan::engine
