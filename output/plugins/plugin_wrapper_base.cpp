/*
 * Loads and frees a plug-in DLL and moves frames between the plug-in's pixel format and the
 * caller's. RenderPluginWrapper::Load goes through BeginLoad and resolves its entries while still
 * holding m_lock; a failure on the way ends in FailLoad. Its Process has SizeOutput prepare the
 * surface, lets the DLL fill it and returns it through HandOver, or the input through PassThrough.
 * Because Unload takes the same lock, the module is not freed while a frame is inside the DLL.
 */
#include "output/plugins/plugin_wrapper_base.h"

namespace vorlan::output {

HResult PluginWrapperBase::FinalConstruct() {
    HResult hr = ImageSurface::Create(m_output.Put());
    if (platform::Failed(hr))
        return hr;
    return ConverterRegistry::Create(m_registry.Put(), m_loader.Features());
}

// FreeModule rather than Unload: Unload calls ClearEntries, which is pure virtual once the derived
// part is destroyed.
PluginWrapperBase::~PluginWrapperBase() {
    FreeModule();
}

void PluginWrapperBase::FreeModule() {
    if (m_module)
        m_loader.Free(m_module);
    m_module = nullptr;
}

bool PluginWrapperBase::Reload() {
    // The copy keeps the view given to Load from pointing into m_path, which BeginLoad assigns.
    const std::u16string path = m_path;
    return Load(path);
}

void PluginWrapperBase::Unload() {
    const std::lock_guard lock(m_lock);
    FreeModule();
    ClearEntries();
}

bool PluginWrapperBase::IsLoaded() {
    const std::lock_guard lock(m_lock);
    return m_module != nullptr;
}

bool PluginWrapperBase::FailLoad(const char* reason) {
    m_failure = reason;
    FreeModule();
    ClearEntries();
    return false;
}

bool PluginWrapperBase::BeginLoad(std::u16string_view path, std::unique_lock<std::mutex>& lock,
                                  std::span<const char* const> entries,
                                  const char* missing_reason) {
    // Unload takes m_lock itself and std::mutex is not recursive, so it must finish before the
    // lock is taken here.
    Unload();
    lock = std::unique_lock(m_lock);
    m_path = path;
    m_failure = "";
    for (const char* entry : entries) {
        switch (m_loader.FindExport(m_path, entry)) {
        case platform::PeExport::NotAnImage: return FailLoad("file LoadPlugin failed");
        case platform::PeExport::Absent: return FailLoad(missing_reason);
        case platform::PeExport::Present: break;
        }
    }
    m_module = m_loader.Load(m_path);
    if (!m_module)
        return FailLoad("file LoadPlugin failed");
    return true;
}

platform::ComPtr<IDataBuffer> PluginWrapperBase::Convert(IDataBuffer* in, DataKind target) {
    StageRequest request;
    request.target.kind = target;
    platform::ComPtr<IDataBuffer> converted;
    if (platform::Failed(m_registry->Process(converted.Put(), in, &request)))
        return nullptr;
    return converted;
}

HResult PluginWrapperBase::PassThrough(IDataBuffer** out, IDataBuffer* in) {
    // AddRef comes before Release: if *out already holds in, releasing first could destroy the
    // buffer being returned.
    in->AddRef();
    if (*out)
        (*out)->Release();
    *out = in;
    return platform::result::Fail;
}

HResult PluginWrapperBase::HandOver(IDataBuffer** out, IDataBuffer* in, DataKind input_kind) {
    platform::ComPtr<IDataBuffer> result(m_output.Get());
    if (m_output->Kind() != input_kind) {
        result = Convert(m_output.Get(), input_kind);
        if (!result)
            return PassThrough(out, in);
    }
    if (*out)
        (*out)->Release();
    *out = result.Detach();
    return platform::result::Ok;
}

bool PluginWrapperBase::SizeOutput(const DataDesc& source, std::int32_t width,
                                   std::int32_t height) {
    // A side of 4096 is accepted and 4097 refused, before the surface is touched.
    if (width < 1 || height < 1 || width > MaxPluginOutputSide || height > MaxPluginOutputSide)
        return false;
    m_output->SetKind(source.kind);
    m_output->SetSize(width, height, source.bytes_per_pixel);
    return m_output->Pixels() != nullptr && m_output->Width() == width &&
           m_output->Height() == height;
}

std::int32_t PluginBits(DataKind kind) {
    switch (kind) {
    case DataKind::Xrgb8888: return 32;
    case DataKind::Rgb565: return 16;
    default: return 15;
    }
}

} // namespace vorlan::output
