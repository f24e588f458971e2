// NearestScaler: the sampling loops; a source row that repeats copies the previous output row.
// The source column of each output column is worked out once a picture, and an exact doubling
// (the chain's widening of a tall picture) widens 16 bytes a step where SSE2 is there.
#include "output/stages/nearest_scaler.h"

#include "output/image_surface.h"
#include "output/stages/picture_checks.h"
#include "output/stages/private/sse2_doubling.h"
#include "platform/com/com_ptr.h"

#include <cstring>

namespace vorlan::output {
namespace {

constexpr std::uint32_t DoublingStep = 0x8000; // half a source pixel per output pixel

template <class Pixel>
void SampleRow(const Pixel* from, Pixel* to, const std::vector<std::uint32_t>& columns) {
    const std::size_t width = columns.size();
    for (std::size_t i = 0; i < width; ++i)
        to[i] = from[columns[i]];
}

template <class Pixel> void DoubleRow(const Pixel* from, Pixel* to, std::int32_t width) {
    std::int32_t i = 0;
#ifdef __SSE2__
    constexpr std::int32_t step = 16 / sizeof(Pixel);
    for (; i + 2 * step <= width; i += 2 * step) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i / 2));
        __m128i low, high;
        DoublePixels<Pixel>(v, low, high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + step), high);
    }
#endif
    for (; i < width; ++i)
        to[i] = from[i >> 1];
}

template <class Pixel>
void ScaleRow(const Pixel* from, Pixel* to, std::uint32_t x_step,
              const std::vector<std::uint32_t>& columns) {
    if (x_step == DoublingStep)
        DoubleRow(from, to, static_cast<std::int32_t>(columns.size()));
    else
        SampleRow(from, to, columns);
}

} // namespace

HResult NearestScaler::Create(NearestScaler** out) {
    return platform::CreateComObject(out);
}

HResult NearestScaler::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest* request) {
    if (!out || !in)
        return platform::result::Pointer;
    if (!request)
        return platform::result::InvalidArg;
    DataDesc source;
    HResult hr = in->GetDesc(&source);
    if (platform::Failed(hr))
        return hr;
    const std::int32_t width = request->target.width;
    const std::int32_t height = request->target.height;
    // An empty target (a client area of zero height) has nothing to scale to.
    if ((source.width == width && source.height == height) || width <= 0 || height <= 0) {
        PutInSlot(out, in);
        return platform::result::Ok;
    }
    const std::int32_t bytes = source.bytes_per_pixel;
    if ((bytes != 2 && bytes != 4) || !IsPicture(source))
        return platform::result::InvalidArg;
    // The steps must fit 32 bits for the accumulators; no display is that large.
    if (source.width > 0x7FFF || source.height > 0x7FFF)
        return platform::result::InvalidArg;

    platform::ComPtr<ImageSurface> surface;
    hr = ImageSurface::Create(surface.Put());
    if (platform::Failed(hr))
        return hr;
    surface->SetKind(source.kind);
    surface->SetSize(width, height, bytes);
    DataDesc output;
    if (platform::Failed(surface->GetDesc(&output)))
        return platform::result::OutOfMemory;

    const auto x_step = static_cast<std::uint32_t>(
        (std::uint64_t{std::uint32_t(source.width)} << 16) / std::uint32_t(width));
    const auto y_step = static_cast<std::uint32_t>(
        (std::uint64_t{std::uint32_t(source.height)} << 16) / std::uint32_t(height));
    const std::size_t row_bytes = static_cast<std::size_t>(width) * bytes;
    // The accumulator wraps as it always did, so every column is the one it sampled before.
    m_columns.resize(static_cast<std::size_t>(width));
    std::uint32_t x_acc = 0;
    for (std::uint32_t& column : m_columns) {
        column = x_acc >> 16;
        x_acc += x_step;
    }
    std::uint32_t y_acc = 0;
    std::int32_t previous_row = -1;
    for (std::int32_t j = 0; j < height; ++j, y_acc += y_step) {
        const auto row = static_cast<std::int32_t>(y_acc >> 16);
        std::uint8_t* to = RowOf(output, j);
        if (row == previous_row) {
            std::memcpy(to, RowOf(output, j - 1), row_bytes);
            continue;
        }
        previous_row = row;
        if (bytes == 2) {
            ScaleRow(reinterpret_cast<const std::uint16_t*>(RowOf(source, row)),
                     reinterpret_cast<std::uint16_t*>(to), x_step, m_columns);
        } else {
            ScaleRow(reinterpret_cast<const std::uint32_t*>(RowOf(source, row)),
                     reinterpret_cast<std::uint32_t*>(to), x_step, m_columns);
        }
    }
    PutInSlot(out, surface.Get());
    return platform::result::Ok;
}

} // namespace vorlan::output
