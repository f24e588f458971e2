// Test pictures for the picture stages: pixels in a buffer of canary bytes with any pitch and
// start, behind a FormatView, so a test sees every byte a stage writes outside the picture
// (between rows and in a guard row after the last).
#pragma once

#include "output/surface_views.h"
#include "platform/com/com_ptr.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace vorlan::output::testing {

constexpr std::uint8_t Canary = 0xCD;

inline std::uint32_t ReadPixel(const std::uint8_t* p, std::int32_t bytes) {
    std::uint32_t v = 0;
    for (std::int32_t i = 0; i < bytes; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}
inline void WritePixel(std::uint8_t* p, std::int32_t bytes, std::uint32_t v) {
    for (std::int32_t i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint32_t PixelAt(const DataDesc& d, std::int32_t x, std::int32_t y) {
    return ReadPixel(static_cast<const std::uint8_t*>(d.data) +
                         static_cast<std::ptrdiff_t>(y) * d.pitch + x * d.bytes_per_pixel,
                     d.bytes_per_pixel);
}

class TestPicture {
public:
    // extra_bytes: padding after each row; offset_bytes: the start past a 16-byte boundary.
    TestPicture(DataKind kind, std::int32_t width, std::int32_t height, std::int32_t bytes,
                std::int32_t extra_bytes = 0, std::int32_t offset_bytes = 0)
        : m_offset(offset_bytes) {
        const std::int32_t pitch = width * bytes + extra_bytes;
        m_bytes.assign(static_cast<std::size_t>(pitch) * (height + 1) + offset_bytes + 32, Canary);
        m_desc = {kind, Start(), width, height, pitch, bytes};
        FormatView::Create(m_view.Put());
        m_view->SetDesc(m_desc);
    }

    void Randomise(std::mt19937& random) {
        for (std::int32_t y = 0; y < m_desc.height; ++y)
            for (std::int32_t x = 0; x < m_desc.width; ++x)
                Set(x, y, static_cast<std::uint32_t>(random()));
    }
    void Set(std::int32_t x, std::int32_t y, std::uint32_t v) {
        WritePixel(Row(y) + x * m_desc.bytes_per_pixel, m_desc.bytes_per_pixel, v);
    }
    std::uint32_t At(std::int32_t x, std::int32_t y) const { return PixelAt(m_desc, x, y); }

    // True when no byte outside the pixels of the rows changed.
    bool GuardsIntact() const {
        const std::int32_t row_bytes = m_desc.width * m_desc.bytes_per_pixel;
        for (std::size_t i = 0; i < m_bytes.size(); ++i) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) - StartOffset();
            const bool in_rows = at >= 0 && at < std::ptrdiff_t{m_desc.pitch} * m_desc.height;
            if (in_rows && at % m_desc.pitch < row_bytes)
                continue;
            if (m_bytes[i] != Canary)
                return false;
        }
        return true;
    }

    const DataDesc& Desc() const { return m_desc; }
    IDataBuffer* Buffer() const { return m_view.Get(); }

private:
    std::ptrdiff_t StartOffset() const {
        return static_cast<std::uint8_t*>(m_desc.data) - m_bytes.data();
    }
    std::uint8_t* Start() {
        const auto address = reinterpret_cast<std::uintptr_t>(m_bytes.data());
        const std::size_t to_boundary = (16 - (address & 15)) & 15;
        return m_bytes.data() + to_boundary + m_offset;
    }
    std::uint8_t* Row(std::int32_t y) {
        return static_cast<std::uint8_t*>(m_desc.data) +
               static_cast<std::ptrdiff_t>(y) * m_desc.pitch;
    }

    std::vector<std::uint8_t> m_bytes;
    std::int32_t m_offset;
    DataDesc m_desc;
    platform::ComPtr<FormatView> m_view;
};

} // namespace vorlan::output::testing
