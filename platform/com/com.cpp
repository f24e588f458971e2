// Names of the COM results the program reports.
#include "platform/com/com.h"

namespace vorlan::platform {

// Matches the code as an unsigned value, because failure codes are negative as HResult:
// -2147467259 is found as 0x80004005. The names are string literals, so callers must not free
// them.
const char* CommonResultName(HResult hr) {
    switch (static_cast<std::uint32_t>(hr)) {
    case 0x00000000u: return "S_OK";
    case 0x00000001u: return "S_FALSE";
    case 0x80004001u: return "E_NOTIMPL";
    case 0x80004002u: return "E_NOINTERFACE";
    case 0x80004003u: return "E_POINTER";
    case 0x80004005u: return "E_FAIL";
    case 0x8000FFFFu: return "E_UNEXPECTED";
    case 0x8007000Eu: return "E_OUTOFMEMORY";
    case 0x80070057u: return "E_INVALIDARG";
    case 0x80040110u: return "CLASS_E_NOAGGREGATION";
    default: return nullptr;
    }
}

} // namespace vorlan::platform
