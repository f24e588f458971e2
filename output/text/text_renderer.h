// What draws the on-screen texts into a picture: the Windows build uses GDI (and the theme's
// glass text where the system has it); tests use a fake.
#pragma once

#include "output/stage.h"

#include <string_view>

namespace vorlan::output {

class TextRenderer {
public:
    virtual ~TextRenderer() = default;
    // Draws text into image (XRGB8888, 4 bytes a pixel, every byte 0 on entry): colours in
    // bytes 0-2, coverage in byte 3 (0 transparent, 255 opaque). False when it cannot.
    virtual bool Render(std::u16string_view text, const DataDesc& image) = 0;
};

// A millisecond counter that wraps at 2^32 (timeGetTime on Windows).
class MillisecondClock {
public:
    virtual ~MillisecondClock() = default;
    virtual std::uint32_t NowMilliseconds() = 0;
};

} // namespace vorlan::output
