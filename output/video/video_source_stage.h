// The start of the video chain: the frame surface lent to the console each frame, and the weave
// of interlaced fields into full frames.
#pragma once

#include "output/surface_views.h"
#include "output/video/interlace_stage.h"

namespace vorlan::ppu {
struct VideoFrame;
}

namespace vorlan::output {

class VideoSourceStage final : public platform::ComObject<IStage> {
public:
    static HResult Create(VideoSourceStage** out);

    // Sizes the frame surface to the record's width and height (BGR555, 2 bytes a pixel) and
    // writes its pixels, pitch and pixel size into the record. Null pixels when the size
    // cannot be had: the console then skips the frame.
    void GetFrameSurface(ppu::VideoFrame& frame);
    // After the console drew: the view becomes (0, 0, width, height) of the record, and its
    // interlace and field bytes are kept.
    void SetFrameInfo(const ppu::VideoFrame& frame);
    // Fills the whole frame buffer with zero bytes.
    void ClearFrame();

    // The frame, woven with the previous field when it is one field of an interlaced picture
    // (the request goes to the weave). Always S_OK.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    ClippedSurface* FrameSurface() const { return m_frame.Get(); }

    HResult FinalConstruct();

private:
    VideoSourceStage() = default;
    ~VideoSourceStage() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

    platform::ComPtr<ClippedSurface> m_frame;
    platform::ComPtr<InterlaceStage> m_interlace;
    std::uint8_t m_interlaced = 0;
    std::uint8_t m_field = 0;
};

} // namespace vorlan::output
