// Per-ROM save paths over random ROM paths and folder settings: the file named always lies in
// the folder chosen for its kind, or no file is named.
#include "engine/files/save_paths.h"
#include "engine/settings/settings_block.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

using namespace vorlan::engine;

namespace {

// Characters that matter to paths, so that random bytes often form hostile ones.
constexpr char16_t Alphabet[] = u"\\/:.a.b\\..C:/ x*?\"<>|\xE9\x65E5";

// Takes bytes off the front of the caller's data and size, so successive calls split one input
// into texts. 0xFF ends a text and is consumed; exhausted input gives an empty one.
std::u16string TakeText(const std::uint8_t*& data, std::size_t& size) {
    std::u16string text;
    while (size > 0) {
        const std::uint8_t byte = *data++;
        --size;
        if (byte == 0xFF)
            break;
        // The - 1 keeps the array's terminating zero out of the choice: of 23 characters, byte 24
        // picks index 1, the slash.
        text.push_back(Alphabet[byte % (sizeof(Alphabet) / sizeof(char16_t) - 1)]);
        if (text.size() >= 200)
            break;
    }
    return text;
}

// The colon counts because on Windows it can introduce a drive or an alternate stream.
bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/' || c == u':';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The block outlives each input, so the defaults are applied again before the input's settings
    // go in.
    static auto settings = std::make_unique<SettingsBlock>();
    ApplyDefaults(*settings, u"C:\\vorlan\\");
    const std::uint8_t switches = *data++;
    const std::int32_t kind = static_cast<std::int32_t>(*data++ % 6);
    size -= 2;
    settings->save_common_dir = switches & 1;
    settings->save_rom_dir = (switches >> 1) & 1;
    settings->save_sram_to_rom_dir = (switches >> 2) & 1;
    settings->save_state_to_rom_dir = (switches >> 3) & 1;
    settings->save_spc_to_rom_dir = (switches >> 4) & 1;
    CopySettingsText(settings->load_rom[0], TakeText(data, size));
    CopySettingsText(settings->last_dir, TakeText(data, size));
    CopySettingsText(settings->save_dir, TakeText(data, size));
    CopySettingsText(settings->save_sram_dir, TakeText(data, size));

    const std::u16string folder = SaveDirectory(*settings, settings->last_dir, kind);
    const std::u16string path = SaveFilePath(*settings, settings->load_rom[0], settings->last_dir,
                                             BatteryExtension(kind), kind);
    if (path.empty())
        return 0;
    // compare clamps to the path's length, so a path shorter than the folder differs and aborts
    // before substr.
    if (path.compare(0, folder.size(), folder) != 0)
        std::abort();
    const std::u16string name = path.substr(folder.size());
    if (name.empty() || name == u"." || name == u"..")
        std::abort();
    // This also requires folder to end in its separator: "C:\a" with "C:\a\x" would leave "\x" and
    // abort.
    for (char16_t c : name)
        if (IsSeparator(c))
            std::abort();
    return 0;
}
