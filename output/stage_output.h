// How a stage chooses its output object, and the call that runs one stage on a held object.
#pragma once

#include "output/stage.h"
#include "platform/com/com_ptr.h"

namespace vorlan::output {

// Runs stage on held. Only an exact S_OK with another object than held replaces it; a failing
// stage leaves held as it was. Returns the stage's result.
HResult ApplyStage(platform::ComPtr<IDataBuffer>& held, IStage* stage, const StageRequest* request);

// The output rule of a picture stage. Reads the input's descriptor into source; then, by the
// request: the input itself (flag 1), the object the caller placed in *out (neither 1 nor 4),
// or a new ImageSurface of the target's kind and size (no request: the source's), whose width
// and height are multiplied by the stage's factors first. On success output describes *out.
HResult PrepareStageOutput(IDataBuffer** out, IDataBuffer* in, const StageRequest* request,
                           DataDesc& source, DataDesc& output, std::int32_t width_factor = 1,
                           std::int32_t height_factor = 1);

} // namespace vorlan::output
