// GammaStage: the table and its pixel loop.
#include "output/stages/gamma_stage.h"

#include "output/stage_output.h"
#include "output/stages/picture_checks.h"

#include <cmath>
#include <cstring>

namespace vorlan::output {

HResult GammaStage::Create(GammaStage** out) {
    return platform::CreateComObject(out);
}

GammaStage::GammaStage() {
    SetGamma(1.0);
}

void GammaStage::SetGamma(double gamma) {
    if (std::isnan(gamma))
        gamma = 1.0;
    m_gamma = std::clamp(gamma, 0.0, 3.0);
    for (int i = 0; i < 256; ++i) {
        // The factor is the double nearest 1/255, multiplied: the table must match stored
        // captures made with this curve bit for bit.
        const double v = std::pow(i * 0.00392156862745098, m_gamma) * 255 + 0.5;
        m_table[i] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
    }
}

HResult GammaStage::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest* request) {
    if (m_gamma == 1.0) {
        if (!out || !in)
            return platform::result::Pointer;
        PutInSlot(out, in);
        return platform::result::Ok;
    }
    DataDesc source, output;
    const HResult hr = PrepareStageOutput(out, in, request, source, output);
    if (platform::Failed(hr))
        return hr;
    if (source.bytes_per_pixel != 4 || output.bytes_per_pixel != 4 || !IsPicture(source) ||
        !IsPicture(output))
        return platform::result::Fail;
    const Overlap size = OverlapOf(source, output);
    // A pixel at a time as one word: three look-ups, and the output's fourth byte kept.
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* from = RowOf(source, y);
        std::uint8_t* to = RowOf(output, y);
        for (std::int32_t x = 0; x < size.width; ++x) {
            std::uint32_t v, kept;
            std::memcpy(&v, from + 4 * x, 4);
            std::memcpy(&kept, to + 4 * x, 4);
            const std::uint32_t mapped =
                (kept & 0xFF000000u) | std::uint32_t{m_table[(v >> 16) & 255]} << 16 |
                std::uint32_t{m_table[(v >> 8) & 255]} << 8 | m_table[v & 255];
            std::memcpy(to + 4 * x, &mapped, 4);
        }
    }
    return platform::result::Ok;
}

} // namespace vorlan::output
