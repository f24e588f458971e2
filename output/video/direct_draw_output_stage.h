// The end of the video chain: what the display wants, and the blit of the finished picture.
#pragma once

#include "output/converters/converter_registry.h"
#include "output/video/frame_display.h"

#include <functional>
#include <vector>

namespace vorlan::output {

class DirectDrawOutputStage final : public platform::ComObject<IStage> {
public:
    static HResult Create(DirectDrawOutputStage** out);

    // Not owned; null: nothing is shown. A new display hears of every reason to skip again.
    void SetDisplay(FrameDisplay* display) {
        m_display = display;
        m_skip_reported = false;
        m_logged_reasons.clear();
    }
    // Gets "Video output: frame skipped: <why>" the first time a frame is skipped for a reason,
    // so that a window left black has its cause in the log without a line a frame.
    void SetLog(std::function<void(const char*)> log) { m_log = std::move(log); }

    // The target's size, pixel size and kind by the display's colour format; data null, the
    // pitch left as it was. E_FAIL without a display.
    HResult GetTargetDesc(DataDesc* desc) const;

    // Blits the frame when it is a picture in the display's format; a picture of another
    // format is converted when a converter does the pair, else the frame is skipped (and
    // reported once). A frame without data is skipped silently. The out slot and the request
    // are not used; always S_OK.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    HResult FinalConstruct() { return ConverterRegistry::Create(m_registry.Put()); }

private:
    DirectDrawOutputStage() = default;
    ~DirectDrawOutputStage() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

    void Skip(const char* why);

    FrameDisplay* m_display = nullptr;
    platform::ComPtr<ConverterRegistry> m_registry;
    bool m_skip_reported = false;
    std::function<void(const char*)> m_log;
    std::vector<const char*> m_logged_reasons; // the texts of Skip's callers, by address
};

// The kind a display colour format takes (None for an unknown one), and the pixel size of a
// kind (0 where it has none).
DataKind KindOfColorFormat(DisplayColorFormat format);
std::int32_t BytesPerPixelOf(DataKind kind);

} // namespace vorlan::output
