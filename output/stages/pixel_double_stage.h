// Pixel doubling: every source pixel becomes a 2 x 2 block. It runs on every frame of the
// doubling filter, so it has 64- and 128-bit paths chosen by the processor's features.
#pragma once

#include "output/stage.h"
#include "platform/com/com_object.h"
#include "shell/cpu_features.h"

namespace vorlan::output {

class PixelDoubleStage final : public platform::ComObject<IStage> {
public:
    enum class Path { Plain, MmxExtensions, Sse2 };

    // With the features of this processor.
    static HResult Create(PixelDoubleStage** out);
    // With a given feature set (the tests force every path).
    static HResult Create(PixelDoubleStage** out, const shell::CpuFeatureSet& features);

    // The stage output rule at twice the width and height; E_INVALIDARG for a pixel size
    // other than 2 or 4, or an output of another pixel size.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    // SSE2 only for 4-byte pixels where both pictures' data and pitches are multiples of 16.
    Path ChoosePath(const DataDesc& source, const DataDesc& output) const;

private:
    explicit PixelDoubleStage(const shell::CpuFeatureSet& features) : m_features(features) {}
    ~PixelDoubleStage() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

    shell::CpuFeatureSet m_features;
};

} // namespace vorlan::output
