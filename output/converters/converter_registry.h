// The stage that converts any picture into the pixel format its request asks for, by the best
// converter it holds for the pair. Every registry holds the same converters, chosen once by the
// processor's features.
#pragma once

#include "output/converters/pixel_format_converter.h"
#include "platform/com/com_ptr.h"
#include "shell/cpu_features.h"

#include <vector>

namespace vorlan::output {

class ConverterRegistry final : public platform::ComObject<IStage> {
public:
    // With the features of this processor.
    static HResult Create(ConverterRegistry** out);
    // With a given feature set (the tests run every set a processor can have).
    static HResult Create(ConverterRegistry** out, const shell::CpuFeatureSet& features);

    // The input itself when it already has the target kind; E_INVALIDARG when no converter
    // does the pair (the out slot untouched); otherwise the chosen converter's Process.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    // The converter Process would use for the pair, or null.
    PixelFormatConverter* Choose(DataKind target, DataKind source) const;

    const std::vector<platform::ComPtr<PixelFormatConverter>>& Converters() const {
        return m_converters;
    }

private:
    explicit ConverterRegistry(const shell::CpuFeatureSet& features);
    ~ConverterRegistry() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

    std::vector<platform::ComPtr<PixelFormatConverter>> m_converters;
};

} // namespace vorlan::output
