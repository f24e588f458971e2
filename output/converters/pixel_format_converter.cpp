// The Process shared by every pixel-format converter.
#include "output/converters/pixel_format_converter.h"

#include "output/image_surface.h"
#include "output/surface_views.h"
#include "platform/com/com_ptr.h"

namespace vorlan::output {

HResult PixelFormatConverter::Process(IDataBuffer** out, IDataBuffer* in,
                                      const StageRequest* request) {
    if (!request)
        return shell::result::InvalidArg;
    if (!out || !in)
        return shell::result::Pointer;
    DataDesc source;
    HResult hr = in->GetDesc(&source);
    if (shell::Failed(hr))
        return hr;
    if (!source.data)
        return shell::result::Fail;
    const DataKind target_kind = request->target.kind;

    if (CanConvertInPlace() && (request->flags & request_flags::MayWorkInPlace)) {
        shell::ComPtr<FormatView> view;
        hr = FormatView::Create(view.Put());
        if (shell::Failed(hr))
            return hr;
        view->SetSource(in);
        view->SetKindOverride(target_kind);
        DataDesc output;
        view->GetDesc(&output);
        ConvertLines(output, source);
        if (*out)
            (*out)->Release();
        *out = view.Detach();
        return shell::result::Ok;
    }

    shell::ComPtr<ImageSurface> surface;
    hr = ImageSurface::Create(surface.Put());
    if (shell::Failed(hr))
        return hr;
    surface->SetKind(target_kind);
    surface->SetSize(source.width, source.height, TargetBytesPerPixel());
    DataDesc output;
    if (shell::Failed(surface->GetDesc(&output)))
        return shell::result::OutOfMemory;
    ConvertLines(output, source);
    if (*out)
        (*out)->Release();
    *out = surface.Detach();
    return shell::result::Ok;
}

} // namespace vorlan::output
