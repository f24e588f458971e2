// The system message along the bottom of the frame: opaque for three quarters of its lifetime,
// then fading out.
#pragma once

#include "output/text/text_overlay_stage.h"

namespace vorlan::output {

class OsdStage final : public TextOverlayStage {
public:
    static HResult Create(OsdStage** out, std::shared_ptr<TextRenderer> renderer);

    // Takes one frame off the remaining count and draws with its fade; S_OK and nothing drawn
    // when no frames remain.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    // Both the lifetime and the frames remaining.
    void SetLifetime(std::int32_t frames) {
        m_lifetime = frames;
        m_remaining = frames;
    }
    std::int32_t Remaining() const { return m_remaining; }

private:
    using TextOverlayStage::TextOverlayStage;
    ~OsdStage() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

    std::int32_t m_lifetime = 0;
    std::int32_t m_remaining = 0;
};

} // namespace vorlan::output
