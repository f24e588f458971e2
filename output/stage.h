// The interfaces of the video and input chains: a stage (`IStage`) turns one data object
// (`IDataBuffer`) into another; a data object describes its contents by a `DataDesc`.
#pragma once

#include "platform/com/com.h"

#include <cstdint>

namespace vorlan::output {

using platform::Guid;
using platform::HResult;

enum class DataKind : std::uint32_t {
    Xrgb8888 = 0x10001,  // 32-bit word: blue bits 0-7, green 8-15, red 16-23
    Rgb888 = 0x10002,    // three bytes in memory order blue, green, red
    Rgb565 = 0x10004,    // red bits 11-15, green 5-10, blue 0-4
    Rgb555 = 0x10008,    // red bits 10-14, green 5-9, blue 0-4
    Bgr555 = 0x10010,    // the console's order: red bits 0-4, green 5-9, blue 10-14
    ValueList = 0x20000, // a list of 32-bit values (the input chain)
    None = 0x80000000u,  // not yet known
};

// Width and height are signed: a rectangle clipped away reports a width or height <= 0.
struct DataDesc {
    DataKind kind = DataKind::None;
    void* data = nullptr;
    std::int32_t width = 0; // pixels per row; entries of a list
    std::int32_t height = 0;
    std::int32_t pitch = 0; // bytes from one row to the next
    std::int32_t bytes_per_pixel = 0;
};

namespace request_flags {
constexpr std::uint32_t MayWorkInPlace = 1; // the output may be the input itself
constexpr std::uint32_t CallerOutput = 2;   // write into the object the caller put in the slot
constexpr std::uint32_t NewObject = 4;      // create a new output object
} // namespace request_flags

// What a caller asks of a stage: the target's kind, size and pixel size (its data and pitch
// are not read unless a stage says so).
struct StageRequest {
    std::uint32_t flags = 0;
    DataDesc target;
};

#if defined(__i386__)
static_assert(sizeof(DataDesc) == 24, "six 32-bit fields, shared with plug-ins");
static_assert(sizeof(StageRequest) == 28, "seven 32-bit fields, shared with plug-ins");
#endif

struct IDataBuffer : platform::Unknown {
    // {0d23b30e-bd7e-4ef1-9161-c7c9ecfb4f11}
    static constexpr Guid Iid = {
        0x0d23b30e, 0xbd7e, 0x4ef1, {0x91, 0x61, 0xc7, 0xc9, 0xec, 0xfb, 0x4f, 0x11}};
    // Fills *desc; a failure leaves it untouched.
    virtual HResult VORLAN_COMCALL GetDesc(DataDesc* desc) = 0;

protected:
    ~IDataBuffer() = default;
};

struct IStage : platform::Unknown {
    // {eec43a1e-5227-4c95-9691-f3da0b3a7878}
    static constexpr Guid Iid = {
        0xeec43a1e, 0x5227, 0x4c95, {0x96, 0x91, 0xf3, 0xda, 0x0b, 0x3a, 0x78, 0x78}};
    // Produces the output object in *out with a reference for the caller (the slot holds a
    // reference: whatever it held is released when the stage replaces it), or leaves the slot
    // as the caller placed it, by the request's flags. The request may be null.
    virtual HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                           const StageRequest* request) = 0;

protected:
    ~IStage() = default;
};

} // namespace vorlan::output
