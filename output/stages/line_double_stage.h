// Line doubling: every source row twice, for a hi-res picture that is wide but not tall.
#pragma once

#include "output/stage.h"
#include "platform/com/com_object.h"

namespace vorlan::output {

class LineDoubleStage final : public platform::ComObject<IStage> {
public:
    static HResult Create(LineDoubleStage** out);

    // The stage output rule at twice the height, any pixel size; E_INVALIDARG for an output of
    // another pixel size.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

private:
    LineDoubleStage() = default;
    ~LineDoubleStage() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);
};

} // namespace vorlan::output
