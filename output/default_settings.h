// The renderer settings every output part reads until the engine hands it the real ones.
#pragma once

#include "engine/settings/settings_block.h"

namespace vorlan::output {

const engine::RendererSettings& DefaultRendererSettings();

} // namespace vorlan::output
