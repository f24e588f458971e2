// Descriptor rules of the view objects.
#include "output/surface_views.h"

#include <algorithm>

namespace vorlan::output {

void ClipDesc(DataDesc& desc, std::int32_t left, std::int32_t top, std::int32_t right,
              std::int32_t bottom) {
    // A negative left or top would move the data before the source's first pixel.
    left = std::max(left, 0);
    top = std::max(top, 0);
    // Together with the lines above this intersects the rectangle with the source. On a 320x240
    // source, (-8, 16, 100, 300) becomes left 0, top 16, right 100, bottom 240, which is a 100x224
    // view starting 16 rows down.
    const std::int32_t r = std::min(desc.width, right);
    const std::int32_t b = std::min(desc.height, bottom);
    const bool inside = left < r && top < b;
    if (inside && desc.data) {
        // The pitch stays that of the source, so the view's rows still step over the pixels left
        // out at either side.
        desc.data = static_cast<std::uint8_t*>(desc.data) +
                    static_cast<std::ptrdiff_t>(top) * desc.pitch +
                    static_cast<std::ptrdiff_t>(left) * desc.bytes_per_pixel;
    } else {
        desc.data = nullptr;
    }
    desc.width = r - left;
    desc.height = b - top;
}

HResult SurfaceView::Create(SurfaceView** out) {
    return platform::CreateComObject(out);
}

HResult SurfaceView::GetDesc(DataDesc* desc) {
    if (!desc)
        return platform::result::Pointer;
    if (!m_source)
        return platform::result::Fail;
    // A failed source filled nothing: clipping the caller's descriptor would hand out a view
    // of memory nobody described.
    const HResult hr = m_source->GetDesc(desc);
    if (platform::Failed(hr))
        return hr;
    // Only a descriptor the source has just filled is clipped, so the rectangle is relative to the
    // source's current size at each call.
    ClipDesc(*desc, m_left, m_top, m_right, m_bottom);
    return hr;
}

HResult SurfaceView::SetSource(IDataBuffer* source) {
    m_source = platform::ComPtr<IDataBuffer>(source);
    return platform::result::Ok;
}

void SurfaceView::SetRect(std::int32_t left, std::int32_t top, std::int32_t right,
                          std::int32_t bottom) {
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

HResult ClippedSurface::Create(ClippedSurface** out) {
    return platform::CreateComObject(out);
}

HResult ClippedSurface::FinalConstruct() {
    // This view gets no source here; it serves as the holder of the rectangle that GetDesc reads.
    // Its edges start at 0, so the surface reports null data until a rectangle is set.
    return SurfaceView::Create(m_view.Put());
}

HResult ClippedSurface::GetDesc(DataDesc* desc) {
    if (!desc)
        return platform::result::Pointer;
    if (!Pixels())
        return platform::result::Fail;
    FillOwnDesc(desc);
    ClipDesc(*desc, m_view->Left(), m_view->Top(), m_view->Right(), m_view->Bottom());
    return platform::result::Ok;
}

void ClippedSurface::SetViewSize(std::int32_t width, std::int32_t height) {
    m_view->SetRect(0, 0, width, height);
}

HResult FormatView::Create(FormatView** out) {
    return platform::CreateComObject(out);
}

HResult FormatView::GetDesc(DataDesc* desc) {
    if (!desc)
        return platform::result::Pointer;
    HResult hr = platform::result::Ok;
    if (m_own_desc) {
        // A descriptor without data is accepted as long as a source is held; with neither there is
        // nothing to report.
        if (!m_source && !m_desc.data)
            return platform::result::Fail;
        *desc = m_desc;
    } else {
        if (!m_source)
            return platform::result::Fail;
        hr = m_source->GetDesc(desc);
    }
    // Only the label changes: data, pitch and pixel size stay as reported.
    if (m_kind_override != DataKind::None)
        desc->kind = m_kind_override;
    return hr;
}

HResult FormatView::SetSource(IDataBuffer* source) {
    // The last setter called wins. A kind override survives both.
    m_own_desc = false;
    m_source = platform::ComPtr<IDataBuffer>(source);
    return platform::result::Ok;
}

void FormatView::SetDesc(const DataDesc& desc) {
    // The source is not let go here, so an object set earlier stays referenced while its pixels
    // are reported through this descriptor.
    m_own_desc = true;
    m_desc = desc;
}

} // namespace vorlan::output
