// A data object that owns one pixel buffer from the global ImageBufferPool. Every row starts on
// a 16-byte boundary and the pitch is the row length rounded up to 16 bytes, so 64- and
// 128-bit code may touch whole groups of pixels up to the end of a row's pitch.
#pragma once

#include "output/stage.h"
#include "platform/com/com_object.h"

namespace vorlan::output {

class ImageSurface : public platform::ComObject<IDataBuffer> {
public:
    static HResult Create(ImageSurface** out);

    // E_FAIL without pixels.
    HResult VORLAN_COMCALL GetDesc(DataDesc* desc) override;

    // Re-sizes the buffer (its contents are whatever a recycled buffer held); false, and
    // nothing changed, when all three values are the current ones. A size that cannot be had
    // (no memory, or more than the address space holds) leaves the surface without pixels.
    bool SetSize(std::int32_t width, std::int32_t height, std::int32_t bytes_per_pixel);
    // Takes the source's kind, size and pixels.
    void CopyFrom(IDataBuffer* source);
    void SetKind(DataKind kind) { m_kind = kind; }

    std::int32_t Width() const { return m_width; }
    std::int32_t Height() const { return m_height; }
    std::int32_t Pitch() const { return m_pitch; }
    std::uint32_t Size() const { return m_size; }
    std::int32_t BytesPerPixel() const { return m_bytes_per_pixel; }
    void* Pixels() const { return m_pixels; }
    DataKind Kind() const { return m_kind; }

protected:
    ImageSurface() = default;
    ~ImageSurface() override;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

    void FillOwnDesc(DataDesc* desc) const;

private:
    void ReleaseBuffer();

    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_pitch = 0;
    std::uint32_t m_size = 0;
    std::int32_t m_bytes_per_pixel = 0;
    void* m_pixels = nullptr;
    DataKind m_kind = DataKind::None;
};

} // namespace vorlan::output
