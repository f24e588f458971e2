// The capture's pass-through stage of the video chain. It sits first in the chain, so it sees
// the console's own picture; on request the next frame that passes is converted to XRGB8888,
// doubled in height when it is much wider than tall, and kept under the frame lock until the
// user-interface side takes it.
#pragma once

#include "output/converters/converter_registry.h"
#include "output/image_surface.h"
#include "output/stage.h"
#include "output/stages/nearest_scaler.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"

#include <mutex>

namespace vorlan::shell {

class CaptureStage : public platform::ComObject<output::IStage> {
public:
    // Passes the input on (the out slot holds the input itself, with a reference). When a
    // capture was requested it takes this frame: E_FAIL when a step fails, the frame still
    // passed on and the request gone. Runs on the emulation thread.
    platform::HResult VORLAN_COMCALL Process(output::IDataBuffer** out, output::IDataBuffer* in,
                                             const output::StageRequest* request) override;

    // Asks for the next frame that passes.
    void RequestCapture();
    bool IsCaptureRequested();

    // The frame lock guards the request, the captured picture and every save; hold it while
    // reading Captured().
    std::mutex& FrameLock() { return m_frame_lock; }
    // The last captured picture (XRGB8888), or null before the first capture.
    output::ImageSurface* Captured() const { return m_captured ? m_surface.Get() : nullptr; }

    platform::HResult FinalConstruct();

protected:
    CaptureStage() = default;
    ~CaptureStage() override = default;

    // A frame was captured: called on the emulation thread with the frame lock held, so it
    // must only hand the news on (the dialog posts itself a message).
    virtual void OnFrameCaptured() = 0;

private:
    platform::HResult CaptureFrame(output::IDataBuffer* in);

    std::mutex m_frame_lock;
    bool m_requested = true;
    bool m_captured = false;
    platform::ComPtr<output::ConverterRegistry> m_converters;
    platform::ComPtr<output::NearestScaler> m_scaler;
    platform::ComPtr<output::ImageSurface> m_surface;
};

} // namespace vorlan::shell
