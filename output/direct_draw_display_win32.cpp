// The DirectDraw display part.
#include "output/direct_draw_display_win32.h"

namespace vorlan::output {

// Opens the DirectDraw device, turning a thrown failure into false plus a stored text, and passes
// a surface release on only once the device has been created.
bool DirectDrawDisplayDevice::Create() {
    try {
        m_device.Create();
        return true;
    } catch (const DirectDrawFailure& failure) {
        m_error = failure.what();
    } catch (const std::exception& failure) {
        m_error = failure.what();
    }
    return false;
}

void DirectDrawDisplayDevice::ReleaseSurfaces() {
    if (m_device.IsCreated())
        m_device.ReleaseSurfaces();
}

} // namespace vorlan::output
