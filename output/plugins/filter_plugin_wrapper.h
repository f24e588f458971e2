// A filter plug-in DLL (".dll" exporting "GetFilterInfo") as a VideoPlugin. Load, unload and
// every frame take the wrapper's lock; the dialogs do not (the manager takes the plug-in out of
// the chain while one runs).
#pragma once

#include "output/plugins/plugin_abi.h"
#include "output/plugins/plugin_wrapper_base.h"

namespace vorlan::output {

class FilterPluginWrapper final : public PluginWrapperBase {
public:
    static HResult Create(FilterPluginWrapper** out, ModuleLoader& loader);

    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;
    bool Load(std::u16string_view path) override;
    bool HasConfigure() override;
    bool HasInfo() override;
    std::u16string GetName() override { return m_name; }
    std::u16string GetAuthor() override { return m_author; }
    void ShowInfo(void* window) override;
    void Configure(void* window) override;

    // The record as the DLL last left it (tests).
    plugin_abi::FilterInfo Info();

private:
    explicit FilterPluginWrapper(ModuleLoader& loader) : PluginWrapperBase(loader) {}
    ~FilterPluginWrapper() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

    void ClearEntries() override { m_get_info = nullptr; }
    void RunDialog(bool configure, void* window);

    plugin_abi::FilterInfo m_info;
    plugin_abi::GetFilterInfoFunction m_get_info = nullptr;
    std::u16string m_name;
    std::u16string m_author;
};

} // namespace vorlan::output
