// The list of picture filters the user chooses from (the four built-ins, then the filter DLLs,
// then the render plug-ins of the plug-in folder), and the chosen one made to take effect:
// a DLL is registered as the video stage at priority 16 through the engine's stage host.
// Runs on the user-interface thread.
#pragma once

#include "output/plugins/video_plugin.h"
#include "platform/com/com_ptr.h"

#include <cstdint>
#include <vector>

namespace vorlan::engine {
struct SettingsBlock;
struct IEngine;
struct IStageHost;
} // namespace vorlan::engine
namespace vorlan::platform {
struct Unknown;
} // namespace vorlan::platform
namespace vorlan::shell {
class StringSource;
} // namespace vorlan::shell

namespace vorlan::output {

class ModuleLoader;

// The stage-host priority of the chosen DLL.
inline constexpr std::int32_t PluginStagePriority = 16;

class VideoPluginManager {
public:
    // A null loader means the platform's.
    explicit VideoPluginManager(ModuleLoader* loader = nullptr);
    ~VideoPluginManager();
    VideoPluginManager(const VideoPluginManager&) = delete;
    VideoPluginManager& operator=(const VideoPluginManager&) = delete;

    // Neither is owned; both are set before Init. The settings give "plugin_filter_dir" and
    // "filter_type"; the resources (the ResourceManager) the built-ins' names.
    void SetSettings(engine::SettingsBlock* settings) { m_settings = settings; }
    void SetResources(shell::StringSource* resources) { m_resources = resources; }
    // Holds the engine's stage host (or nothing) in place of the previous one.
    void SetEngine(engine::IEngine* engine);
    // The same for any object that may answer IStageHost.
    void SetStageHostSource(platform::Unknown* source);

    // Builds the list once, then Select; later calls change nothing. True.
    bool Init();
    // Makes the entry at "filter_type" current; a loaded DLL is registered at priority 16.
    void Select();
    // Removes the stage at priority 16.
    void Detach();
    // By list index; outside the list, or without the dialog, nothing happens. The registered
    // plug-in is taken out of the chain while its dialog runs.
    void ShowInfo(std::int32_t index, void* window);
    void Configure(std::int32_t index, void* window);

    const std::vector<platform::ComPtr<VideoPlugin>>& Plugins() const { return m_plugins; }

private:
    template <class Wrapper>
    void AppendWrappers(std::u16string_view folder, const char16_t* pattern);
    void RunDialog(std::int32_t index, bool configure, void* window);
    void Register(VideoPlugin* plugin);

    ModuleLoader& m_loader;
    engine::SettingsBlock* m_settings = nullptr;
    shell::StringSource* m_resources = nullptr;
    platform::ComPtr<engine::IStageHost> m_host;
    std::vector<platform::ComPtr<VideoPlugin>> m_plugins;
    platform::ComPtr<VideoPlugin> m_current;
    bool m_registered = false; // m_current is the stage at priority 16
    bool m_initialized = false;
};

} // namespace vorlan::output
