// A copy of one picture onto another, or an alpha blend of a 32-bit overlay onto it (the
// on-screen text). Works over the part both pictures hold.
#pragma once

#include "output/stage.h"
#include "platform/com/com_object.h"

namespace vorlan::output {

class BlendStage final : public platform::ComObject<IStage> {
public:
    static HResult Create(BlendStage** out);

    // The input is the overlay, the output the picture underneath (by the stage output rule).
    // E_INVALIDARG for a blend of pictures that are not both 4 bytes a pixel, or a copy
    // between pictures of different pixel sizes.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    // With neither alpha in use (or per-pixel alpha alone on a picture that is not 32-bit),
    // the overlay is copied.
    void SetAlphaModes(bool constant_alpha, std::uint8_t alpha, bool pixel_alpha) {
        m_constant_alpha = constant_alpha;
        m_alpha = alpha;
        m_pixel_alpha = pixel_alpha;
    }

private:
    BlendStage() = default;
    ~BlendStage() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

    bool m_constant_alpha = false;
    bool m_pixel_alpha = false;
    std::uint8_t m_alpha = 255;
};

} // namespace vorlan::output
