// The hand-over payload parse over random payloads and sizes, against a plain reading of its
// rule: for dwData 0, floor(size / 2) units up to the first NUL, none when that is empty or longer
// than MaxHandOverPath. The first byte chooses dwData (mostly 0); a difference ends the run.
#include "shell/main_frame_rules.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

using namespace vorlan::shell;

namespace {

std::optional<std::u16string> PlainReading(std::uintptr_t kind, const std::uint8_t* data,
                                           std::size_t size) {
    if (kind != 0)
        return std::nullopt;
    std::u16string path;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0)
            break;
        path.push_back(unit);
    }
    if (path.empty() || path.size() > MaxHandOverPath)
        return std::nullopt;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uintptr_t kind = data[0] < 0xF0 ? 0 : data[0] - 0xEF;
    const std::uint8_t* payload = data + 1;
    const std::size_t payload_bytes = size - 1;
    if (HandOverPath(kind, payload, static_cast<std::uint32_t>(payload_bytes)) !=
        PlainReading(kind, payload, payload_bytes))
        std::abort();
    return 0;
}
