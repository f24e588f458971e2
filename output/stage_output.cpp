// ApplyStage and the common output rule of picture stages.
#include "output/stage_output.h"

#include "output/image_surface.h"

namespace vorlan::output {

// Runs one stage on a held object and sets up a picture stage's source and output. ApplyStage
// hands the stage an empty slot and swaps the result into held only on an exact Ok.
// PrepareStageOutput fills both descriptors before any pixel is touched, so a stage can check them
// first.
HResult ApplyStage(platform::ComPtr<IDataBuffer>& held, IStage* stage,
                   const StageRequest* request) {
    if (!stage)
        return platform::result::Pointer;
    platform::ComPtr<IDataBuffer> out;
    const HResult hr = stage->Process(out.Put(), held.Get(), request);
    if (hr == platform::result::Ok && out && out.Get() != held.Get())
        held = out;
    return hr;
}

HResult PrepareStageOutput(IDataBuffer** out, IDataBuffer* in, const StageRequest* request,
                           DataDesc& source, DataDesc& output, std::int32_t width_factor,
                           std::int32_t height_factor) {
    if (!out || !in)
        return platform::result::Pointer;
    HResult hr = in->GetDesc(&source);
    if (platform::Failed(hr))
        return hr;

    // NewObject outranks MayWorkInPlace: with both flags set, a new surface is made.
    if (request && !(request->flags & request_flags::NewObject)) {
        if (request->flags & request_flags::MayWorkInPlace) {
            // The reference is taken before the slot's is released, because the slot may already
            // hold this same object.
            in->AddRef();
            if (*out)
                (*out)->Release();
            *out = in;
        }
        if (!*out)
            return platform::result::Pointer;
        return (*out)->GetDesc(&output);
    }

    ImageSurface* surface = nullptr;
    hr = ImageSurface::Create(&surface);
    if (platform::Failed(hr))
        return hr;
    const DataDesc& shape = request ? request->target : source;
    surface->SetKind(shape.kind);
    surface->SetSize(shape.width * width_factor, shape.height * height_factor,
                     shape.bytes_per_pixel);
    if (*out)
        (*out)->Release();
    *out = surface;
    // The slot already owns the new surface here, even when this call fails.
    hr = surface->GetDesc(&output);
    return platform::Failed(hr) ? platform::result::OutOfMemory : hr;
}

} // namespace vorlan::output
