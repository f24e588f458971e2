// The program's own COM basics, usable without windows.h: result codes, interface ids and the
// IUnknown-shaped base of every program-defined interface. The vtable layout matches COM, so
// these interfaces cross DLL boundaries (plug-ins, extension tools) unchanged.
#pragma once

#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define VORLAN_COMCALL __attribute__((stdcall))
#else
#define VORLAN_COMCALL
#endif

namespace vorlan::platform {

// HRESULT is a 32-bit signed value; on Windows it is `long`, so our methods override the
// platform's own interfaces' signatures exactly.
#ifdef _WIN32
using HResult = long;
#else
using HResult = std::int32_t;
#endif

namespace result {
constexpr HResult Ok = 0;
constexpr HResult False = 1;
constexpr HResult NotImplemented = static_cast<HResult>(0x80004001u);
constexpr HResult NoInterface = static_cast<HResult>(0x80004002u);
constexpr HResult Pointer = static_cast<HResult>(0x80004003u);
constexpr HResult Fail = static_cast<HResult>(0x80004005u);
constexpr HResult Unexpected = static_cast<HResult>(0x8000FFFFu);
constexpr HResult OutOfMemory = static_cast<HResult>(0x8007000Eu);
constexpr HResult InvalidArg = static_cast<HResult>(0x80070057u);
constexpr HResult NoAggregation = static_cast<HResult>(0x80040110u); // CLASS_E_NOAGGREGATION
} // namespace result

constexpr bool Succeeded(HResult hr) {
    return hr >= 0;
}
constexpr bool Failed(HResult hr) {
    return hr < 0;
}

// The symbolic name of the common COM results, or null for any other code.
const char* CommonResultName(HResult hr);

// Same layout as the platform's GUID (16 bytes).
struct Guid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];

    friend constexpr bool operator==(const Guid& a, const Guid& b) {
        if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
            return false;
        for (int i = 0; i < 8; ++i) {
            if (a.data4[i] != b.data4[i])
                return false;
        }
        return true;
    }
};
static_assert(sizeof(Guid) == 16);

// The first three methods of every COM interface. No virtual destructor: that would add a
// vtable slot and break the layout other modules rely on.
struct Unknown {
    // {00000000-0000-0000-C000-000000000046}
    static constexpr Guid Iid = {
        0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    virtual HResult VORLAN_COMCALL QueryInterface(const Guid& iid, void** out) = 0;
    virtual std::uint32_t VORLAN_COMCALL AddRef() = 0;
    virtual std::uint32_t VORLAN_COMCALL Release() = 0;

protected:
    ~Unknown() = default;
};

// The class factory interface with the platform's layout and id.
struct ClassFactory : Unknown {
    // {00000001-0000-0000-C000-000000000046}
    static constexpr Guid Iid = {
        0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    virtual HResult VORLAN_COMCALL CreateInstance(Unknown* outer, const Guid& iid, void** out) = 0;
    virtual HResult VORLAN_COMCALL LockServer(std::int32_t lock) = 0;

protected:
    ~ClassFactory() = default;
};

} // namespace vorlan::platform
