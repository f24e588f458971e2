// The picture road of the Windows program: the video chain with GDI texts and timeGetTime,
// blitting into the DirectDraw display part.
#pragma once

#include "output/renderer_parts.h"

#include <memory>

namespace vorlan::output {

// For CreateWindowsRenderer's road maker; null when a stage cannot be made.
std::unique_ptr<VideoRoad> CreateWindowsVideoRoad();

} // namespace vorlan::output
