/*
 * Passes each picture on as the same buffer and takes the filter's display name from the string
 * table in Load, before which GetName is empty.
 */
#include "output/plugins/builtin_video_plugin.h"

#include "shell/string_source.h"

namespace vorlan::output {

HResult BuiltinVideoPlugin::Create(BuiltinVideoPlugin** out, BuiltinFilter kind,
                                   shell::StringSource* resources) {
    return platform::CreateComObject(out, kind, resources);
}

HResult BuiltinVideoPlugin::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest*) {
    if (!out || !in)
        return platform::result::Pointer;
    // Before the release, because *out may already be this same buffer.
    in->AddRef();
    if (*out)
        (*out)->Release();
    *out = in;
    return platform::result::Ok;
}

bool BuiltinVideoPlugin::Load(std::u16string_view) {
    const auto index = static_cast<std::size_t>(m_kind);
    // The kind is the index into the id table: Nearest, 2, gives id 228.
    m_name = m_resources ? m_resources->LoadString(BuiltinFilterNameIds[index]) : std::u16string();
    return true;
}

} // namespace vorlan::output
