/*
 * Runs a render plug-in DLL over one frame at a time. Load resolves both entries and copies the
 * plug-in's info record, whose flags later steer Process. Process picks a pixel format, converts
 * the frame if needed, has the DLL draw into the enlarged output surface and hands that back in
 * the input's format. When a step cannot be done, the input frame goes out instead. Load and
 * Process hold m_lock throughout, so module and flags stay the same during a frame.
 */
#include "output/plugins/render_plugin_wrapper.h"

#include <cstring>

namespace vorlan::output {
namespace {

namespace flags = plugin_abi::render_flags;

std::uint32_t FormatFlag(DataKind kind) {
    switch (kind) {
    case DataKind::Xrgb8888: return flags::Xrgb8888;
    case DataKind::Rgb565: return flags::Rgb565;
    default: return flags::Rgb555;
    }
}

} // namespace

HResult RenderPluginWrapper::Create(RenderPluginWrapper** out, ModuleLoader& loader) {
    return platform::CreateComObject(out, loader);
}

bool RenderPluginWrapper::Load(std::u16string_view path) {
    static constexpr const char* Entries[] = {"RenderPluginGetInfo", "RenderPluginOutput"};
    std::unique_lock<std::mutex> lock;
    if (!BeginLoad(path, lock, Entries, "proc RenderPluginGetInfo failed"))
        return false;
    m_get_info =
        reinterpret_cast<plugin_abi::RenderPluginGetInfoFunction>(FindEntry("RenderPluginGetInfo"));
    m_output_entry =
        reinterpret_cast<plugin_abi::RenderPluginOutputFunction>(FindEntry("RenderPluginOutput"));
    if (!m_get_info || !m_output_entry)
        return FailLoad("proc RenderPluginGetInfo failed");
    const plugin_abi::RenderPluginInfo* info = m_get_info();
    if (!info)
        return FailLoad("RenderPluginGetInfo failed.");
    // ClearEntries leaves this copy alone, so the name and flags stay readable after the module is
    // freed.
    std::memcpy(&m_info, info, sizeof m_info);
    if ((m_info.flags & flags::NeedsMmx) && !m_loader.Features().mmx)
        return FailLoad("MMX is not supported");
    return true;
}

std::u16string RenderPluginWrapper::GetName() {
    // The 60 bytes need not end in a terminator.
    const char* name = m_info.name;
    // A name that fills all 60 bytes has no zero: memchr returns null and the length is 60.
    const void* end = std::memchr(name, 0, sizeof m_info.name);
    const std::size_t length = end ? static_cast<const char*>(end) - name : sizeof m_info.name;
    return m_loader.Widen({name, length});
}

plugin_abi::RenderPluginInfo RenderPluginWrapper::Info() {
    const std::lock_guard lock(m_lock);
    return m_info;
}

HResult RenderPluginWrapper::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest*) {
    if (!out || !in)
        return platform::result::Pointer;
    const std::lock_guard lock(m_lock);
    DataDesc input;
    if (!m_module || !m_output_entry || platform::Failed(in->GetDesc(&input)))
        return PassThrough(out, in);

    const std::uint32_t accepts = m_info.flags;
    DataKind target = input.kind;
    switch (input.kind) {
    case DataKind::Xrgb8888:
        if (accepts & flags::Xrgb8888)
            break;
        if (accepts & flags::Rgb565)
            target = DataKind::Rgb565;
        else if (accepts & flags::Rgb555)
            target = DataKind::Rgb555;
        break; // with none of the three, XRGB8888 anyway
    case DataKind::Rgb565:
    case DataKind::Rgb555:
        if (accepts & FormatFlag(input.kind))
            break;
        // A 16-bit input can only go up to XRGB8888, not across: an RGB565 frame for a DLL that
        // takes just RGB555 is passed through.
        if (!(accepts & flags::Xrgb8888))
            return PassThrough(out, in);
        target = DataKind::Xrgb8888;
        break;
    default: return PassThrough(out, in);
    }
    platform::ComPtr<IDataBuffer> source(in);
    if (target != input.kind && !(source = Convert(in, target)))
        return PassThrough(out, in);
    DataDesc from;
    if (platform::Failed(source->GetDesc(&from)) || !from.data)
        return PassThrough(out, in);

    const std::int32_t scale = plugin_abi::RenderScale(m_info.flags);
    plugin_abi::RenderPluginOutputRecord record;
    record.format = FormatFlag(from.kind);
    record.source = from.data;
    record.source_pitch = from.pitch;
    record.source_width = from.width;
    record.source_height = from.height;
    record.output_width = from.width * scale;
    record.output_height = from.height * scale;
    // At scale 2, a 256 by 240 frame asks for 512 by 480. A width of 2049 would need 4098, above
    // the limit of 4096, so that frame goes out unscaled.
    if (!SizeOutput(from, record.output_width, record.output_height))
        return PassThrough(out, in);
    record.output = m_output->Pixels();
    record.output_pitch = m_output->Pitch();
    m_output_entry(&record);
    // Both sides must match the requested size before the drawn surface is used. Otherwise the
    // input goes out, and PassThrough's failure code is dropped so that the caller sees Ok.
    if (record.produced_width != record.output_width ||
        record.produced_height != record.output_height) {
        PassThrough(out, in);
        return platform::result::Ok;
    }
    return HandOver(out, in, input.kind);
}

} // namespace vorlan::output
