// The sound stream's device on Windows: DirectSound at priority level, the primary buffer's
// format and one looping secondary buffer.
#pragma once

#include "output/sound_device.h"
#include "platform/win32/windows_win32.h"

#include <mmsystem.h> // the wave format, which the lean windows.h leaves out

namespace vorlan::output {

class DirectSoundDevice : public SoundDevice {
public:
    explicit DirectSoundDevice(HWND window) : m_window(window) {}

    std::unique_ptr<LoopingSoundBuffer> Open(std::uint32_t rate_hz, std::uint32_t bits_per_sample,
                                             std::uint32_t buffer_bytes) override;
    void SetStreamPriority(bool highest) override;

private:
    HWND m_window;
};

} // namespace vorlan::output
