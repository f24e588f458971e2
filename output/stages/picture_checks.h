// Checks a picture stage makes on the descriptors it is handed before it writes: pictures come
// from plug-ins and other stages too, so a size, pitch or pixel size is never trusted. Also the
// hand-over of an object through a stage's out slot.
#pragma once

#include "output/stage.h"

#include <algorithm>
#include <cstdint>

namespace vorlan::output {

// Data, positive sizes and a pitch that holds a whole row.
inline bool IsPicture(const DataDesc& desc) {
    return desc.data && desc.width > 0 && desc.height > 0 && desc.bytes_per_pixel > 0 &&
           desc.pitch > 0 &&
           static_cast<std::int64_t>(desc.width) * desc.bytes_per_pixel <= desc.pitch;
}

// The rectangle both pictures hold, in pixels of the source.
struct Overlap {
    std::int32_t width;
    std::int32_t height;
};
inline Overlap OverlapOf(const DataDesc& source, const DataDesc& output,
                         std::int32_t width_factor = 1, std::int32_t height_factor = 1) {
    return {std::min(source.width, output.width / width_factor),
            std::min(source.height, output.height / height_factor)};
}

inline std::uint8_t* RowOf(const DataDesc& desc, std::int32_t y) {
    return static_cast<std::uint8_t*>(desc.data) + static_cast<std::ptrdiff_t>(y) * desc.pitch;
}

// Puts object in the out slot with a reference for the caller, releasing what the slot held.
inline void PutInSlot(IDataBuffer** out, IDataBuffer* object) {
    object->AddRef();
    if (*out)
        (*out)->Release();
    *out = object;
}

} // namespace vorlan::output
