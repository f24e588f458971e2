// The gamma curve of the video chain: bytes 0-2 of each 32-bit pixel through a 256-entry table.
#pragma once

#include "output/stage.h"
#include "platform/com/com_object.h"

#include <array>

namespace vorlan::output {

class GammaStage final : public platform::ComObject<IStage> {
public:
    static HResult Create(GammaStage** out);

    // A gamma of exactly 1.0 hands back the input itself; otherwise the stage output rule,
    // then E_FAIL for pictures that are not 4 bytes a pixel.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    // Clamps to [0, 3] (not a number counts as 1.0) and rebuilds the table.
    void SetGamma(double gamma);
    double Gamma() const { return m_gamma; }
    const std::array<std::uint8_t, 256>& Table() const { return m_table; }

private:
    GammaStage();
    ~GammaStage() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

    double m_gamma = 1.0;
    std::array<std::uint8_t, 256> m_table{};
};

} // namespace vorlan::output
