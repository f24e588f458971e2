// GDI+ for the capture's image files, through its flat API: whether the library is installed
// is tested once, each function is bound on first use, the library is started when the
// encoder list is first read and shut down when the process ends. Without it the program
// still runs and saves BMP files of its own.
#pragma once

#include "platform/win32/windows_win32.h"
#include "shell/capture/capture_rules.h"

#include <cstdint>
#include <vector>

namespace vorlan::shell {

struct GdiPlusEncoder {
    ImageEncoder names; // the format's description and its file-name extensions
    CLSID clsid;
};

class GdiPlus {
public:
    // Whether gdiplus.dll can be loaded (tested once: loaded and freed).
    static bool IsInstalled();
    // The image encoders; empty without GDI+ or when it cannot be started.
    static std::vector<GdiPlusEncoder> Encoders();
    // A device-independent bitmap (no palette) as the encoder writes it, in memory, for the
    // capture's safe replace; empty on any error the library reports.
    static std::vector<std::uint8_t> Encode(HBITMAP bitmap, const CLSID& encoder);
};

} // namespace vorlan::shell
