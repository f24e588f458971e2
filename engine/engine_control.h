// The engine's internal face for the program itself, reached by QueryInterface and never
// handed to extension tools (whose IEngine slot order stays as it is).
#pragma once

#include "platform/com/com.h"

namespace vorlan::engine {

struct IEngineControl : platform::Unknown {
    // {e170871a-76c8-4e7a-b5e2-144bbee0c960}
    static constexpr platform::Guid Iid = {
        0xe170871a, 0x76c8, 0x4e7a, {0xb5, 0xe2, 0x14, 0x4b, 0xbe, 0xe0, 0xc9, 0x60}};
    // Ends the emulation thread and the session (the battery files are written) while other
    // references may still be held, as the main window's teardown needs. Afterwards every
    // method that needs the thread answers E_FAIL; the settings are written at the last
    // Release.
    virtual platform::HResult VORLAN_COMCALL Shutdown() = 0;

protected:
    ~IEngineControl() = default;
};

} // namespace vorlan::engine
