// The Process shared by every pixel-format converter.
#include "output/converters/pixel_format_converter.h"

#include "output/image_surface.h"
#include "output/surface_views.h"
#include "platform/com/com_ptr.h"

namespace vorlan::output {

// Converts a picture either over its own pixels or into a new surface, leaving the pixel loop to
// the derived class through ConvertLines. Both paths obtain a target description, convert, and
// only then replace *out, so an earlier failure leaves the caller's old object in place.
HResult PixelFormatConverter::Process(IDataBuffer** out, IDataBuffer* in,
                                      const StageRequest* request) {
    if (!request)
        return platform::result::InvalidArg;
    if (!out || !in)
        return platform::result::Pointer;
    DataDesc source;
    HResult hr = in->GetDesc(&source);
    if (platform::Failed(hr))
        return hr;
    if (!source.data)
        return platform::result::Fail;
    const DataKind target_kind = request->target.kind;

    // Both the converter and the request must agree. Going from 2 to 4 bytes a pixel could not
    // work this way: writing pixel 0 would overwrite source pixel 1 before it is read.
    if (CanConvertInPlace() && (request->flags & request_flags::MayWorkInPlace)) {
        platform::ComPtr<FormatView> view;
        hr = FormatView::Create(view.Put());
        if (platform::Failed(hr))
            return hr;
        view->SetSource(in);
        view->SetKindOverride(target_kind);
        DataDesc output;
        view->GetDesc(&output);
        ConvertLines(output, source);
        // Released only after the conversion, since the old object may be the input whose pixels
        // were just read.
        if (*out)
            (*out)->Release();
        *out = view.Detach();
        return platform::result::Ok;
    }

    platform::ComPtr<ImageSurface> surface;
    hr = ImageSurface::Create(surface.Put());
    if (platform::Failed(hr))
        return hr;
    surface->SetKind(target_kind);
    surface->SetSize(source.width, source.height, TargetBytesPerPixel());
    DataDesc output;
    // Any failure here is returned as OutOfMemory, whatever code GetDesc gave.
    if (platform::Failed(surface->GetDesc(&output)))
        return platform::result::OutOfMemory;
    ConvertLines(output, source);
    if (*out)
        (*out)->Release();
    *out = surface.Detach();
    return platform::result::Ok;
}

} // namespace vorlan::output
