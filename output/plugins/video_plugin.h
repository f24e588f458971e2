// One choice of picture filter: a stage with a name, an author and optional information and
// configure dialogs. The built-in choices only name a step of the video chain; the DLL
// wrappers run the plug-in as the chain's stage at priority 16.
#pragma once

#include "output/stage.h"

#include <string>
#include <string_view>

namespace vorlan::output {

// The slots after IStage's, in this order; QueryInterface answers IUnknown and IStage.
struct VideoPlugin : IStage {
    static constexpr Guid Iid = IStage::Iid;

    virtual ~VideoPlugin() = default;
    virtual bool Load(std::u16string_view path) = 0;
    virtual bool Reload() = 0;
    virtual void Unload() = 0;
    virtual bool IsLoaded() = 0;
    virtual bool HasConfigure() = 0;
    virtual bool HasInfo() = 0;
    virtual bool IsExternal() = 0;
    virtual std::u16string GetName() = 0;
    virtual std::u16string GetAuthor() = 0;
    // window: the owner window (HWND on Windows), may be null.
    virtual void ShowInfo(void* window) = 0;
    virtual void Configure(void* window) = 0;
};

} // namespace vorlan::output
