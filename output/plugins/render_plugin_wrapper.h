// A render plug-in DLL (".rpi" exporting "RenderPluginGetInfo" and "RenderPluginOutput") as a
// VideoPlugin: it enlarges each frame by the scale its flags give.
#pragma once

#include "output/plugins/plugin_abi.h"
#include "output/plugins/plugin_wrapper_base.h"

namespace vorlan::output {

class RenderPluginWrapper final : public PluginWrapperBase {
public:
    static HResult Create(RenderPluginWrapper** out, ModuleLoader& loader);

    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;
    bool Load(std::u16string_view path) override;
    std::u16string GetName() override;

    plugin_abi::RenderPluginInfo Info();

private:
    explicit RenderPluginWrapper(ModuleLoader& loader) : PluginWrapperBase(loader) {}
    ~RenderPluginWrapper() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

    void ClearEntries() override {
        m_get_info = nullptr;
        m_output_entry = nullptr;
    }

    plugin_abi::RenderPluginInfo m_info;
    plugin_abi::RenderPluginGetInfoFunction m_get_info = nullptr;
    plugin_abi::RenderPluginOutputFunction m_output_entry = nullptr;
};

} // namespace vorlan::output
