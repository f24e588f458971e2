// The export-table reader over random files: it reads only inside the file, ends, and names a
// function present only when the file holds the name's text with its terminating zero.
#include "platform/pe_exports.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

namespace {

// The entry points the plug-in scans look for, and a short one that random bytes often hold.
constexpr std::string_view Names[] = {"GetFilterInfo", "RenderPluginGetInfo",
                                      "RenderPluginOutput", "vorlan_mapper_plugin", "A"};

bool HoldsTerminated(std::span<const std::uint8_t> file, std::string_view name) {
    const std::span<const std::uint8_t> text(reinterpret_cast<const std::uint8_t*>(name.data()),
                                             name.size() + 1); // with its zero
    return std::search(file.begin(), file.end(), text.begin(), text.end()) != file.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::string_view name = Names[data[0] % std::size(Names)];
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    if (vorlan::platform::FindPeExport(file, name) == vorlan::platform::PeExport::Present &&
        !HoldsTerminated(file, name))
        std::abort();
    return 0;
}
