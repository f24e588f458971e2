// The portable half of the extension-tool host: reading registrations from a repository
// document through a small node interface (MSXML stands behind it on Windows), the class-id
// text, the file-name rule and the menu text of a tool's info block.
#pragma once

#include "platform/com/com.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::shell {

struct ExtensionToolInfo;

// One registration: the DLL's file name in the component folder, its class, a free text.
struct ComponentEntry {
    std::u16string file;
    platform::Guid clsid{};
    std::u16string description;
};

// One node of a parsed XML document.
class XmlNode {
public:
    virtual ~XmlNode() = default;
    virtual bool IsElement() const = 0;
    virtual std::u16string Name() const = 0;      // with its prefix ("x:repository")
    virtual std::u16string LocalName() const = 0; // without it ("repository")
    virtual std::optional<std::u16string> Attribute(std::u16string_view name) const = 0;
    virtual std::vector<std::unique_ptr<XmlNode>> Children() const = 0;
};

// Every "comclass" element (by its full name) of every child of the document whose local
// name is "repository", in document order. An entry without "file" or "clsid", with a class
// id that does not parse or with a file that is not a plain name is skipped. Names are
// compared case-sensitively.
std::vector<ComponentEntry> ReadRepository(const XmlNode& document);

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" by fixed positions: at least 38 characters, "{" at
// 0, "}" at 37, "-" at 19 and 24, hex digits of either case; 9, 14 and anything after 37 are
// not examined.
std::optional<platform::Guid> ParseClsid(std::u16string_view text);

// A registration may name only a file inside the component folder: no "\", "/" or ":", and
// neither empty, "." nor "..".
bool IsPlainFileName(std::u16string_view name);

// The menu text at byte 516, read at most to the block's end even when the tool left no
// terminator.
std::u16string ReadMenuText(const ExtensionToolInfo& info);

} // namespace vorlan::shell
