/*
 * Builds the list of picture filters and puts the chosen one into the video chain. Init fills the
 * list and ends in Select, which turns the filter_type setting into a list index, reloads that
 * entry and registers it with the stage host if it is a loaded DLL. Settings, resources and host
 * therefore have to be set before Init. Registering and removing both go through Register, which
 * keeps m_registered up to date for RunDialog.
 */
#include "output/plugins/video_plugin_manager.h"

#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "output/plugins/builtin_video_plugin.h"
#include "output/plugins/filter_plugin_wrapper.h"
#include "output/plugins/module_loader.h"
#include "output/plugins/render_plugin_wrapper.h"

namespace vorlan::output {

VideoPluginManager::VideoPluginManager(ModuleLoader* loader)
    : m_loader(loader ? *loader : PlatformModuleLoader()) {}

// The current plug-in, the list (each wrapper frees its DLL) and the stage host, in that order.
VideoPluginManager::~VideoPluginManager() {
    m_current = nullptr;
    m_plugins.clear();
    m_host = nullptr;
}

void VideoPluginManager::SetEngine(engine::IEngine* engine) {
    SetStageHostSource(engine);
}

void VideoPluginManager::SetStageHostSource(platform::Unknown* source) {
    platform::ComPtr<engine::IStageHost> host;
    if (source)
        source->QueryInterface(engine::IStageHost::Iid, host.PutVoid());
    // A null source, or one that does not answer IStageHost, leaves the host empty. Nothing is
    // registered with the new host until the next Select.
    m_host = std::move(host);
    m_registered = false;
}

template <class Wrapper>
void VideoPluginManager::AppendWrappers(std::u16string_view folder, const char16_t* pattern) {
    for (const std::u16string& path : m_loader.ListFiles(folder, pattern)) {
        platform::ComPtr<Wrapper> wrapper;
        if (platform::Failed(Wrapper::Create(wrapper.Put(), m_loader)))
            continue;
        // A file that does not load gets no place in the list, which shifts later indexes: with
        // four built-ins and one of two filter DLLs loaded, the first render plug-in has index 5.
        if (wrapper->Load(path))
            m_plugins.emplace_back(wrapper.Get());
    }
}

bool VideoPluginManager::Init() {
    if (m_initialized)
        return true;
    m_plugins.clear();
    const std::u16string folder = m_settings ? m_settings->plugin_filter_dir : u"";
    // The built-ins go in first, so while all four can be created they keep indexes 0 to 3
    // whatever the folder holds.
    for (std::int32_t kind = 0; kind < 4; ++kind) {
        platform::ComPtr<BuiltinVideoPlugin> builtin;
        if (platform::Failed(BuiltinVideoPlugin::Create(
                builtin.Put(), static_cast<BuiltinFilter>(kind), m_resources)))
            continue;
        builtin->Load({});
        m_plugins.emplace_back(builtin.Get());
    }
    AppendWrappers<FilterPluginWrapper>(folder, u"*.dll");
    AppendWrappers<RenderPluginWrapper>(folder, u"*.rpi");
    m_initialized = true;
    Select();
    return true;
}

void VideoPluginManager::Register(VideoPlugin* plugin) {
    if (m_host)
        m_host->SetVideoStage(plugin, PluginStagePriority);
    m_registered = plugin != nullptr;
}

void VideoPluginManager::Detach() {
    Register(nullptr);
}

void VideoPluginManager::Select() {
    // The old stage leaves the chain before anything else, so Reload below does not free a DLL the
    // chain still calls, and an index outside the list ends with no plug-in registered.
    Detach();
    if (!m_settings)
        return;
    const std::int32_t index = m_settings->renderer.filter_type;
    if (index < 0 || index >= static_cast<std::int32_t>(m_plugins.size()))
        return;
    m_current = m_plugins[static_cast<std::size_t>(index)];
    m_current->Reload();
    if (m_current->IsLoaded() && m_current->IsExternal())
        Register(m_current.Get());
}

void VideoPluginManager::RunDialog(std::int32_t index, bool configure, void* window) {
    if (index < 0 || index >= static_cast<std::int32_t>(m_plugins.size()))
        return;
    VideoPlugin* plugin = m_plugins[static_cast<std::size_t>(index)].Get();
    if (!(configure ? plugin->HasConfigure() : plugin->HasInfo()))
        return;
    // The emulation thread must not run the DLL's filter while its dialog is open, and the
    // dialog cannot hold the wrapper's lock (its message loop may wait for that thread). The
    // removal is a sent command: once it returns the chain no longer calls the plug-in.
    const bool registered = m_registered && plugin == m_current.Get();
    if (registered)
        Register(nullptr);
    if (configure)
        plugin->Configure(window);
    else
        plugin->ShowInfo(window);
    // A plug-in that is no longer loaded after its dialog stays out of the chain.
    if (registered && plugin->IsLoaded())
        Register(plugin);
}

void VideoPluginManager::ShowInfo(std::int32_t index, void* window) {
    RunDialog(index, false, window);
}

void VideoPluginManager::Configure(std::int32_t index, void* window) {
    RunDialog(index, true, window);
}

} // namespace vorlan::output
