/*
 * Runs a plug-in DLL's filter on each picture, and hands the input through unchanged when the
 * plug-in cannot take it. Load finds the entry point, lets the DLL fill m_info and turns it down
 * if the processor lacks a feature it needs. Process goes by the flags in that record to choose
 * the pixel format, asks the DLL again when the picture size changes, and then calls the filter.
 * The dialogs use the callbacks from the same record.
 */
#include "output/plugins/filter_plugin_wrapper.h"

#include <cstring>

namespace vorlan::output {
namespace {

namespace flags = plugin_abi::filter_flags;

// A DLL's name or author: null is empty, and no more than this many bytes are read.
constexpr std::size_t MaxFilterTextBytes = 256;

// Text with no zero byte within the limit is cut there, so nothing past the limit is read.
std::string_view BoundedText(const char* text, std::size_t limit) {
    if (!text)
        return {};
    const void* end = std::memchr(text, 0, limit);
    return {text, end ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : limit};
}

} // namespace

HResult FilterPluginWrapper::Create(FilterPluginWrapper** out, ModuleLoader& loader) {
    return platform::CreateComObject(out, loader);
}

bool FilterPluginWrapper::Load(std::u16string_view path) {
    static constexpr const char* Entries[] = {"GetFilterInfo"};
    // Declared here and passed to BeginLoad so that the lock taken there is held until Load
    // returns.
    std::unique_lock<std::mutex> lock;
    if (!BeginLoad(path, lock, Entries, "proc LoadPlugin failed"))
        return false;
    m_get_info = reinterpret_cast<plugin_abi::GetFilterInfoFunction>(FindEntry("GetFilterInfo"));
    if (!m_get_info)
        return FailLoad("proc LoadPlugin failed");
    m_get_info(&m_info);
    const shell::CpuFeatureSet features = m_loader.Features();
    if ((m_info.flags & flags::NeedsMmx) && !features.mmx)
        return FailLoad("MMX is not supported");
    if ((m_info.flags & flags::NeedsSse) && !features.sse)
        return FailLoad("SSE is not supported");
    if ((m_info.flags & flags::NeedsSse2) && !features.sse2)
        return FailLoad("SSE2 is not supported");
    // The texts are copied as wide strings, so GetName and GetAuthor do not read the DLL's memory.
    m_name = m_loader.Widen(BoundedText(m_info.name, MaxFilterTextBytes));
    m_author = m_loader.Widen(BoundedText(m_info.author, MaxFilterTextBytes));
    return true;
}

bool FilterPluginWrapper::HasConfigure() {
    return IsLoaded() && m_info.configure;
}

bool FilterPluginWrapper::HasInfo() {
    return IsLoaded() && m_info.info;
}

void FilterPluginWrapper::ShowInfo(void* window) {
    RunDialog(false, window);
}

void FilterPluginWrapper::Configure(void* window) {
    RunDialog(true, window);
}

// A plug-in that is not loaded is loaded again first; if that fails, no dialog opens.
void FilterPluginWrapper::RunDialog(bool configure, void* window) {
    if (!IsLoaded())
        Reload();
    if (!IsLoaded())
        return;
    // Not under the lock: the dialog's message loop may wait for the emulation thread.
    const plugin_abi::FilterDialogFunction callback = configure ? m_info.configure : m_info.info;
    if (callback)
        callback(window);
}

plugin_abi::FilterInfo FilterPluginWrapper::Info() {
    const std::lock_guard lock(m_lock);
    return m_info;
}

HResult FilterPluginWrapper::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest*) {
    if (!out || !in)
        return platform::result::Pointer;
    // Held across the call into the DLL, so that an unload cannot free the module in the middle of
    // a frame.
    const std::lock_guard lock(m_lock);
    DataDesc input;
    if (!m_module || !m_get_info || platform::Failed(in->GetDesc(&input)))
        return PassThrough(out, in);

    bool convert = false;
    switch (input.kind) {
    case DataKind::Xrgb8888:
        if (!(m_info.flags & flags::Xrgb8888))
            return PassThrough(out, in);
        break;
    case DataKind::Rgb565:
    case DataKind::Rgb555: {
        // A 16-bit picture goes in as it is only if the DLL takes that very layout. With flags
        // 0x0005 (Rgb555 and Xrgb8888) an Rgb565 picture is converted to Xrgb8888; with 0x0001
        // alone it is passed through.
        const std::uint16_t own = input.kind == DataKind::Rgb565 ? flags::Rgb565 : flags::Rgb555;
        if (m_info.flags & own)
            break;
        if (!(m_info.flags & flags::Xrgb8888))
            return PassThrough(out, in);
        convert = true;
        break;
    }
    default: return PassThrough(out, in);
    }
    platform::ComPtr<IDataBuffer> source(in);
    if (convert && !(source = Convert(in, DataKind::Xrgb8888)))
        return PassThrough(out, in);
    // Described anew, because a converted picture has another kind, data pointer and pitch than
    // the input.
    DataDesc from;
    if (platform::Failed(source->GetDesc(&from)) || !from.data)
        return PassThrough(out, in);

    // The DLL works out its output size from the source size, so it must be asked again before the
    // output is sized.
    if (from.width != m_info.source_width || from.height != m_info.source_height) {
        m_info.source_width = from.width;
        m_info.source_height = from.height;
        m_get_info(&m_info);
    }
    // The DLL may write anything at every query: sizes are checked each frame.
    if (!m_info.filter || !SizeOutput(from, m_info.output_width, m_info.output_height))
        return PassThrough(out, in);
    m_info.filter(from.width, from.height, from.data, from.pitch, m_output->Pixels(),
                  m_output->Pitch(), PluginBits(from.kind));
    // The input's own kind is passed, not from.kind, which is Xrgb8888 after a conversion.
    return HandOver(out, in, input.kind);
}

} // namespace vorlan::output
