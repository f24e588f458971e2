// One defaults record, built once.
#include "output/default_settings.h"

namespace vorlan::output {

const engine::RendererSettings& DefaultRendererSettings() {
    static const engine::RendererSettings defaults;
    return defaults;
}

} // namespace vorlan::output
