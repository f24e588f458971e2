// The input chain's value list.
#include "output/value_list.h"

namespace vorlan::output {

// Keeps the input chain's values in a vector and lets stages read a data object as a span of
// 32-bit values. ReadValues and IsValueList ask the object to describe itself and go by the kind
// it reports, so they do not need it to be a ValueList. The described pointer aliases the vector's
// own storage: an Append, Set or Assign that reallocates leaves earlier spans dangling.
HResult ValueList::Create(ValueList** out) {
    return platform::CreateComObject(out);
}

HResult ValueList::GetDesc(DataDesc* desc) {
    if (!desc)
        return platform::result::Pointer;
    desc->kind = DataKind::ValueList;
    desc->data = m_values.empty() ? nullptr : m_values.data();
    desc->width = static_cast<std::int32_t>(m_values.size());
    return platform::result::Ok;
}

void ValueList::Set(const DataDesc& desc) {
    if (!desc.data || desc.width <= 0) {
        m_values.clear();
        return;
    }
    const auto* values = static_cast<const std::uint32_t*>(desc.data);
    m_values.assign(values, values + desc.width);
}

std::span<const std::uint32_t> ReadValues(IDataBuffer* data) {
    if (!data)
        return {};
    DataDesc desc;
    if (platform::Failed(data->GetDesc(&desc)) || desc.kind != DataKind::ValueList || !desc.data ||
        desc.width <= 0)
        return {};
    return {static_cast<const std::uint32_t*>(desc.data), static_cast<std::size_t>(desc.width)};
}

bool IsValueList(IDataBuffer* data) {
    if (!data)
        return false;
    DataDesc desc;
    return platform::Succeeded(data->GetDesc(&desc)) && desc.kind == DataKind::ValueList;
}

bool ContainsValue(std::span<const std::uint32_t> values, std::uint32_t value) {
    for (const std::uint32_t v : values) {
        if (v == value)
            return true;
    }
    return false;
}

void PutOutput(IDataBuffer** out, IDataBuffer* value) {
    // The new reference is taken before the old one is dropped, so a slot that already holds this
    // object cannot destroy it in between.
    if (value)
        value->AddRef();
    if (*out)
        (*out)->Release();
    *out = value;
}

} // namespace vorlan::output
