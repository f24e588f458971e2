// Nearest-neighbour scaling to the request's target size, in 16.16 fixed-point steps.
#pragma once

#include "output/stage.h"
#include "platform/com/com_object.h"

#include <cstdint>
#include <vector>

namespace vorlan::output {

class NearestScaler final : public platform::ComObject<IStage> {
public:
    static HResult Create(NearestScaler** out);

    // Its own output rule: the input itself when it already has the target's size or the
    // target is empty; otherwise a new surface of the source's kind and pixel size at the
    // target's size. E_INVALIDARG without a request, or for a pixel size other than 2 or 4.
    // The request is not written; callers read the output's descriptor.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

private:
    NearestScaler() = default;
    ~NearestScaler() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

    std::vector<std::uint32_t> m_columns; // the source column of each output column
};

} // namespace vorlan::output
