// What the filter and render plug-in wrappers share: the lock, the module and the path it was
// loaded from, the output surface and the converter registry.
#pragma once

#include "output/converters/converter_registry.h"
#include "output/image_surface.h"
#include "output/plugins/module_loader.h"
#include "output/plugins/video_plugin.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"

#include <mutex>
#include <span>

namespace vorlan::output {

// Output sizes a DLL may ask for, per side: larger ones would exhaust a 32-bit process.
inline constexpr std::int32_t MaxPluginOutputSide = 4096;

class PluginWrapperBase : public platform::ComObject<VideoPlugin> {
public:
    HResult FinalConstruct();

    bool Reload() override;
    void Unload() override;
    bool IsLoaded() override;
    bool HasConfigure() override { return false; }
    bool HasInfo() override { return false; }
    bool IsExternal() override { return true; }
    std::u16string GetAuthor() override { return {}; }
    void ShowInfo(void*) override {}
    void Configure(void*) override {}

    const std::u16string& Path() const { return m_path; }
    // Why the last Load failed ("file LoadPlugin failed", ...); empty after a success.
    const char* FailureReason() const { return m_failure; }

protected:
    explicit PluginWrapperBase(ModuleLoader& loader) : m_loader(loader) {}
    ~PluginWrapperBase() override;

    // Clears the entry addresses of the module being freed (under the lock).
    virtual void ClearEntries() = 0;
    // Under the lock: frees the module and returns false.
    bool FailLoad(const char* reason);
    // Unload, then the path stored and the module loaded under the lock (which the caller
    // holds afterwards). The file loads only when its export table names every one of entries,
    // so a DLL of another kind in the plug-in folder runs none of its code: false, with
    // missing_reason, when one is not there; false, with the file reason, when the file is no
    // image or does not load.
    bool BeginLoad(std::u16string_view path, std::unique_lock<std::mutex>& lock,
                   std::span<const char* const> entries, const char* missing_reason);
    void* FindEntry(const char* name) { return m_loader.Find(m_module, name); }
    // Converts in into the target kind with the registry (flags 0); null on failure.
    platform::ComPtr<IDataBuffer> Convert(IDataBuffer* in, DataKind target);
    // The input in the out slot, E_FAIL.
    static HResult PassThrough(IDataBuffer** out, IDataBuffer* in);
    // The output surface in the out slot, converted back to input_kind first when it differs;
    // S_OK. A failed conversion passes the input through.
    HResult HandOver(IDataBuffer** out, IDataBuffer* in, DataKind input_kind);
    // The output surface sized and of the source's kind; false when it holds no pixels.
    bool SizeOutput(const DataDesc& source, std::int32_t width, std::int32_t height);

    std::mutex m_lock;
    ModuleLoader& m_loader;
    ModuleLoader::Module m_module = nullptr;
    platform::ComPtr<ImageSurface> m_output;
    platform::ComPtr<ConverterRegistry> m_registry;

private:
    void FreeModule();

    std::u16string m_path;
    const char* m_failure = "";
};

// bits per pixel the DLLs are told: 32, 16 or 15.
std::int32_t PluginBits(DataKind kind);

} // namespace vorlan::output
