// GDI+ for the capture's image files, through its flat API: whether the library is installed
// is tested once, each function is bound on first use, the library is started when the
// encoder list is first read and shut down when the process ends. Without it the program
// still runs and saves BMP files of its own.
#pragma once

#include "platform/win32/windows_win32.h"
#include "shell/capture/capture_rules.h"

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
    // Saves a device-independent bitmap (no palette) to path with the encoder; false on any
    // error the library reports.
    static bool Save(HBITMAP bitmap, const std::u16string& path, const CLSID& encoder);
};

} // namespace vorlan::shell
