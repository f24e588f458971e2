// ImageSurface: sizing through the pool and row copies.
#include "output/image_surface.h"

#include "output/image_buffer_pool.h"

#include <cstring>

namespace vorlan::output {
namespace {
// Leaves room so that no byte count of a surface overflows a signed 32-bit pitch or size.
constexpr std::uint64_t MaxSurfaceBytes = 0x7FFF0000u;
} // namespace

HResult ImageSurface::Create(ImageSurface** out) {
    return platform::CreateComObject(out);
}

ImageSurface::~ImageSurface() {
    ReleaseBuffer();
}

void ImageSurface::FillOwnDesc(DataDesc* desc) const {
    *desc = {m_kind, m_pixels, m_width, m_height, m_pitch, m_bytes_per_pixel};
}

HResult ImageSurface::GetDesc(DataDesc* desc) {
    if (!desc)
        return platform::result::Pointer;
    // Covers a surface never sized, a refused size and a failed allocation; desc is left as it
    // was.
    if (!m_pixels)
        return platform::result::Fail;
    FillOwnDesc(desc);
    return platform::result::Ok;
}

bool ImageSurface::SetSize(std::int32_t width, std::int32_t height, std::int32_t bytes_per_pixel) {
    if (width == m_width && height == m_height && bytes_per_pixel == m_bytes_per_pixel)
        return false;
    // Stored before anything can fail, so a refused size counts as the current one too, and asking
    // for it again returns false.
    m_width = width;
    m_height = height;
    m_bytes_per_pixel = bytes_per_pixel;
    // Takes and drops the pool lock by itself. The mutex is not recursive, so this must be done
    // before the lock below is taken.
    ReleaseBuffer();

    // Sizes come from plug-ins and other stages too: refuse any that do not fit.
    if (width <= 0 || height <= 0 || bytes_per_pixel <= 0) {
        m_pitch = 0;
        m_size = 0;
        return true;
    }
    const std::uint64_t row_bytes = static_cast<std::uint64_t>(width) * bytes_per_pixel;
    // Rounds up to 16: 101 pixels of 3 bytes are 303 bytes and get a pitch of 304.
    const std::uint64_t pitch = (row_bytes + 15) & ~std::uint64_t{15};
    const std::uint64_t size = pitch * static_cast<std::uint64_t>(height);
    // The pitch is tested as well because a huge one times the height could wrap around 64 bits
    // and leave a small size.
    if (pitch > MaxSurfaceBytes || size > MaxSurfaceBytes) {
        m_pitch = 0;
        m_size = 0;
        return true;
    }
    m_pitch = static_cast<std::int32_t>(pitch);
    m_size = static_cast<std::uint32_t>(size);

    ImageBufferPool& pool = ImageBufferPool::Global();
    std::lock_guard lock(pool.Lock());
    // Only the byte count has to match: at 4 bytes per pixel, 64x32 and 32x64 both need 8192 bytes
    // and can share a recycled buffer.
    void* buffer = pool.Acquire(m_size);
    if (!buffer)
        buffer = pool.Allocate(m_size);
    m_pixels = buffer;
    return true;
}

void ImageSurface::ReleaseBuffer() {
    if (!m_pixels)
        return;
    ImageBufferPool& pool = ImageBufferPool::Global();
    std::lock_guard lock(pool.Lock());
    pool.Release(m_pixels);
    // Cleared so that the destructor or the next SetSize does not release a buffer that may by
    // then belong to another surface.
    m_pixels = nullptr;
}

void ImageSurface::CopyFrom(IDataBuffer* source) {
    DataDesc desc;
    if (!source || platform::Failed(source->GetDesc(&desc)))
        return;
    m_kind = desc.kind;
    // An unchanged size keeps the present buffer, and its pixels are overwritten in place.
    SetSize(desc.width, desc.height, desc.bytes_per_pixel);
    if (!m_pixels || !desc.data)
        return;
    // Leaves out the padding: the two pitches may differ, so each pointer steps by its own.
    const std::size_t row_bytes = static_cast<std::size_t>(m_width) * m_bytes_per_pixel;
    const auto* from = static_cast<const std::uint8_t*>(desc.data);
    auto* to = static_cast<std::uint8_t*>(m_pixels);
    for (std::int32_t row = 0; row < m_height; ++row) {
        std::memcpy(to, from, row_bytes);
        from += desc.pitch;
        to += m_pitch;
    }
}

} // namespace vorlan::output
