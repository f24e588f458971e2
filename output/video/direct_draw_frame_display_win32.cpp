// DirectDrawFrameDisplay: the target and the blit of the DirectDraw device.
#include "output/video/direct_draw_frame_display_win32.h"

#include <string>

namespace vorlan::output {

// Passes the output stage's calls on to the DirectDraw device, translating between the two sides'
// structures, and words the line for a skipped frame. The device is held by reference and must
// outlive this object.
DisplayTargetInfo DirectDrawFrameDisplay::TargetInfo() const {
    const output::TargetInfo info = m_device.GetTargetInfo();
    return {info.width, info.height, info.bytes_per_pixel, info.color_format};
}

bool DirectDrawFrameDisplay::BlitFrame(const void* pixels, std::int32_t pitch, std::int32_t width,
                                       std::int32_t height) {
    return m_device.BlitFrame({pixels, pitch, width, height});
}

void DirectDrawFrameDisplay::ReportSkippedFrame(const char* why) {
    std::u16string line = u"Video output: frame skipped: ";
    // Bytes are widened one by one, through unsigned char so that one above 127 is not
    // sign-extended.
    for (const char* p = why; *p; ++p)
        line.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    line += u"\n";
    if (m_log)
        m_log(line.c_str());
    else
        OutputDebugStringW(reinterpret_cast<const wchar_t*>(line.c_str()));
}

} // namespace vorlan::output
