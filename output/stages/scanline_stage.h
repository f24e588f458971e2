// Scanlines: every source row followed by a darker copy of itself, at twice the width unless
// keep-width is set (a hi-res picture is wide enough already).
#pragma once

#include "output/stage.h"
#include "platform/com/com_object.h"

namespace vorlan::output {

class ScanlineStage final : public platform::ComObject<IStage> {
public:
    static HResult Create(ScanlineStage** out);

    // The stage output rule with twice the height (and width without keep-width). E_INVALIDARG
    // for a pixel size other than 2 or 4, or one that does not match the kind; a kind other
    // than XRGB8888, RGB565 and RGB555 leaves the output unwritten and succeeds.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    void SetKeepWidth(bool keep_width) { m_keep_width = keep_width; }
    bool KeepWidth() const { return m_keep_width; }

    // Each channel keeps three quarters, rounded down at its own precision.
    static constexpr std::uint32_t DarkMaskXrgb8888 = 0x3F3F3F;
    static constexpr std::uint32_t DarkMaskRgb565 = 0x39E7;
    static constexpr std::uint32_t DarkMaskRgb555 = 0x1CE7;

private:
    ScanlineStage() = default;
    ~ScanlineStage() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

    bool m_keep_width = false;
};

} // namespace vorlan::output
