// Views over data objects that copy nothing: a rectangle of another object (`SurfaceView`), a
// surface narrowed to its own view (`ClippedSurface`, the emulator frame surface) and another
// object's pixels under another kind (`FormatView`, for conversions done where pixels lie).
#pragma once

#include "output/image_surface.h"
#include "platform/com/com_ptr.h"

namespace vorlan::output {

// Narrows a descriptor to the rectangle; right and bottom are exclusive edges, and a negative
// left or top counts as 0, so the data never points outside the source. When nothing of the
// rectangle lies inside, data becomes null (width or height may then be <= 0).
void ClipDesc(DataDesc& desc, std::int32_t left, std::int32_t top, std::int32_t right,
              std::int32_t bottom);

class SurfaceView : public platform::ComObject<IDataBuffer> {
public:
    static HResult Create(SurfaceView** out);

    // E_FAIL without a source, the source's failure when it has no descriptor; otherwise the
    // source's descriptor clipped to the rectangle.
    HResult VORLAN_COMCALL GetDesc(DataDesc* desc) override;

    HResult SetSource(IDataBuffer* source);
    void SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);

    std::int32_t Left() const { return m_left; }
    std::int32_t Top() const { return m_top; }
    std::int32_t Right() const { return m_right; }
    std::int32_t Bottom() const { return m_bottom; }

protected:
    SurfaceView() = default;
    ~SurfaceView() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

private:
    platform::ComPtr<IDataBuffer> m_source;
    std::int32_t m_left = 0;
    std::int32_t m_top = 0;
    std::int32_t m_right = 0;
    std::int32_t m_bottom = 0;
};

class ClippedSurface : public ImageSurface {
public:
    static HResult Create(ClippedSurface** out);

    // Its own pixels narrowed to the view; E_FAIL without pixels.
    HResult VORLAN_COMCALL GetDesc(DataDesc* desc) override;

    // The view rectangle becomes (0, 0, width, height).
    void SetViewSize(std::int32_t width, std::int32_t height);
    SurfaceView* View() const { return m_view.Get(); }

    HResult FinalConstruct();

protected:
    ClippedSurface() = default;
    ~ClippedSurface() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

private:
    platform::ComPtr<SurfaceView> m_view;
};

class FormatView : public platform::ComObject<IDataBuffer> {
public:
    static HResult Create(FormatView** out);

    HResult VORLAN_COMCALL GetDesc(DataDesc* desc) override;

    // Holds the new source and reports its descriptor from now on.
    HResult SetSource(IDataBuffer* source);
    // Reports this descriptor instead of the source's.
    void SetDesc(const DataDesc& desc);
    // DataKind::None reports the kind unchanged.
    void SetKindOverride(DataKind kind) { m_kind_override = kind; }

protected:
    FormatView() = default;
    ~FormatView() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

private:
    bool m_own_desc = false;
    DataDesc m_desc;
    platform::ComPtr<IDataBuffer> m_source;
    DataKind m_kind_override = DataKind::None;
};

} // namespace vorlan::output
