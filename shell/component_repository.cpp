/*
 * Turns an XML repository document into a list of tool registrations and reads the menu text from
 * a tool's info block. ReadRepository walks two levels of the node tree and passes each comclass
 * through the file-name and class-id checks, so a bad entry costs only itself. Nothing here keeps
 * state between calls.
 */
#include "shell/component_repository.h"

#include "shell/extension_tool.h"
#include "shell/text_format.h"

#include <cstring>

namespace vorlan::shell {
namespace {

// digits hex digits from position first; false on any other character.
bool ReadHex(std::u16string_view text, std::size_t first, std::size_t digits, std::uint32_t& out) {
    // The caller guarantees the range: ParseClsid has checked for 38 characters, and its furthest
    // read ends at index 36. On failure out holds a partial value.
    out = 0;
    for (std::size_t i = first; i < first + digits; ++i) {
        const int value = HexDigitValue(text[i]);
        if (value < 0)
            return false;
        // Each digit shifts the earlier ones up by four bits, so "7b36" builds 0x7, 0x7b, 0x7b3,
        // 0x7b36.
        out = out << 4 | static_cast<std::uint32_t>(value);
    }
    return true;
}

} // namespace

std::optional<platform::Guid> ParseClsid(std::u16string_view text) {
    if (text.size() < 38 || text[0] != u'{' || text[37] != u'}' || text[19] != u'-' ||
        text[24] != u'-')
        return std::nullopt;
    platform::Guid id{};
    std::uint32_t value = 0;
    if (!ReadHex(text, 1, 8, value))
        return std::nullopt;
    id.data1 = value;
    if (!ReadHex(text, 10, 4, value))
        return std::nullopt;
    id.data2 = static_cast<std::uint16_t>(value);
    if (!ReadHex(text, 15, 4, value))
        return std::nullopt;
    id.data3 = static_cast<std::uint16_t>(value);
    // The last eight bytes are read in text order, two digits each; the step from 22 to 25 jumps
    // the dash at 24. "b20e" at 20 gives 0xb2, then 0x0e.
    constexpr std::size_t byte_positions[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (std::size_t i = 0; i < 8; ++i) {
        if (!ReadHex(text, byte_positions[i], 2, value))
            return std::nullopt;
        id.data4[i] = static_cast<std::uint8_t>(value);
    }
    return id;
}

bool IsPlainFileName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..")
        return false;
    return name.find_first_of(u"\\/:") == std::u16string_view::npos;
}

std::vector<ComponentEntry> ReadRepository(const XmlNode& document) {
    std::vector<ComponentEntry> entries;
    for (const std::unique_ptr<XmlNode>& repository : document.Children()) {
        if (!repository->IsElement() || repository->LocalName() != u"repository")
            continue;
        for (const std::unique_ptr<XmlNode>& node : repository->Children()) {
            if (!node->IsElement() || node->Name() != u"comclass")
                continue;
            std::optional<std::u16string> file = node->Attribute(u"file");
            const std::optional<std::u16string> clsid_text = node->Attribute(u"clsid");
            if (!file || !clsid_text || !IsPlainFileName(*file))
                continue;
            const std::optional<platform::Guid> clsid = ParseClsid(*clsid_text);
            if (!clsid)
                continue;
            entries.push_back(
                {std::move(*file), *clsid, node->Attribute(u"description").value_or(u"")});
        }
    }
    return entries;
}

std::u16string ReadMenuText(const ExtensionToolInfo& info) {
    std::u16string text;
    for (std::size_t i = 0; i < ExtensionToolMenuTextChars; ++i) {
        char16_t c;
        // Copied bytewise because the block is a plain byte array. The last round, i = 8703, reads
        // bytes 17922 and 17923, the end of the block.
        std::memcpy(&c, info.bytes + ExtensionToolMenuTextOffset + 2 * i, sizeof c);
        if (c == u'\0')
            break;
        text += c;
    }
    return text;
}

} // namespace vorlan::shell
