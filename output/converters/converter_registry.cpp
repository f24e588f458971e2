// Converter choice by priority.
#include "output/converters/converter_registry.h"

#include "output/converters/private/converters.h"

namespace vorlan::output {

// Holds a fixed set of converters, built from the processor's features, and sends each picture to
// one of them. Process reads the source kind from the input, passes a picture already in the
// target kind straight through, and otherwise asks Choose for a converter and delegates to it.
ConverterRegistry::ConverterRegistry(const shell::CpuFeatureSet& features) {
    CreateConverters(features, m_converters);
}

HResult ConverterRegistry::Create(ConverterRegistry** out) {
    return Create(out, shell::CpuFeatures::Detected());
}

HResult ConverterRegistry::Create(ConverterRegistry** out, const shell::CpuFeatureSet& features) {
    return platform::CreateComObject(out, features);
}

// The result is borrowed: m_converters keeps the reference. Since best starts at 0 and equality is
// accepted, even a converter of priority 0 can be chosen. Priorities 2, 4, 4 select the third.
PixelFormatConverter* ConverterRegistry::Choose(DataKind target, DataKind source) const {
    PixelFormatConverter* choice = nullptr;
    std::uint32_t best = 0;
    for (const auto& converter : m_converters) {
        // ">=": a later converter wins a tie.
        if (converter->CanConvert(target, source) && converter->Priority() >= best) {
            choice = converter.Get();
            best = converter->Priority();
        }
    }
    return choice;
}

HResult ConverterRegistry::Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) {
    if (!request)
        return platform::result::InvalidArg;
    if (!out || !in)
        return platform::result::Pointer;
    DataDesc source;
    const HResult hr = in->GetDesc(&source);
    if (platform::Failed(hr))
        return hr;
    if (source.kind == request->target.kind) {
        // The new reference comes before the old one is released, because *out may already be this
        // same object and hold its last reference.
        in->AddRef();
        if (*out)
            (*out)->Release();
        *out = in;
        return platform::result::Ok;
    }
    PixelFormatConverter* converter = Choose(request->target.kind, source.kind);
    if (!converter)
        return platform::result::InvalidArg;
    return converter->Process(out, in, request);
}

} // namespace vorlan::output
