// The portable half of the extension-tool host: class-id text, the file-name rule, the walk
// over a registration document and the menu text of an unterminated info block.
#include "shell/component_repository.h"
#include "shell/extension_tool.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace vorlan::shell {
namespace {

// Checks the repository reader's pieces on data made in memory. Tables of texts go through
// ParseClsid and IsPlainFileName, a tree of Node objects stands for the parsed document that
// ReadRepository walks, and a filled info block goes to ReadMenuText. ToolId is the value that
// each accepted class-id text must produce.
constexpr platform::Guid ToolId = {
    0x1f6a07a3, 0x8ade, 0x416f, {0x87, 0xd8, 0xfc, 0x64, 0x12, 0x9a, 0x7c, 0x8e}};

struct ClsidCase {
    const char16_t* text;
    bool parses;
    const char* why;
};

// Positions count from 0, with { at 0 and } at 37, so a full text has 38 characters. The dashes at
// 19 and 24 are required, while those at 9 and 14 may be any character and text after 37 is
// ignored.
constexpr ClsidCase ClsidCases[] = {
    {u"{1F6A07A3-8ADE-416F-87D8-FC64129A7C8E}", true, "upper case"},
    {u"{1f6a07a3-8ade-416f-87d8-fc64129a7c8e}", true, "lower case"},
    {u"{1f6a07a3-8ade-416f-87d8-fc64129a7c8e} trailing", true, "text after 37"},
    {u"{1f6a07a3x8adey416f-87d8-fc64129a7c8e}", true, "9 and 14 not examined"},
    {u"{1f6a07a3-8ade-416f-87d8-fc64129a7c8e", false, "37 characters"},
    {u"{1f6a07a3-8ade-416f-87d8-fc64129a7c8e)", false, "no } at 37"},
    {u"{1f6a07a3-8ade-416f-g7d8-fc64129a7c8e}", false, "non-hex at 20"},
    {u"{1f6a07a3-8ade-416f+87d8-fc64129a7c8e}", false, "no - at 19"},
    {u"{1f6a07a3-8ade-416f-87d8+fc64129a7c8e}", false, "no - at 24"},
    {u"(1f6a07a3-8ade-416f-87d8-fc64129a7c8e}", false, "no { at 0"},
    {u"{1f6a07a3-8ade-416f-87d8-fc64129a7c8 }", false, "space in a digit"},
    {u"", false, "empty"},
};

TEST(ComponentRepository, ClsidParsesByFixedPositions) {
    for (const ClsidCase& c : ClsidCases) {
        const std::optional<platform::Guid> id = ParseClsid(c.text);
        EXPECT_EQ(id.has_value(), c.parses) << c.why;
        // The value is compared only where parsing was expected, and never read from an empty
        // optional.
        if (id && c.parses) {
            EXPECT_TRUE(*id == ToolId) << c.why;
        }
    }
}

// Either kind of slash, a colon, an empty name and the names . and .. are refused, since each
// could lead out of the folder or name no file. A dot inside a name is fine, as in my.tool.dll.
TEST(ComponentRepository, FileNameMustStayInTheComponentFolder) {
    const std::pair<const char16_t*, bool> cases[] = {
        {u"tool.dll", true}, {u"..\\x.dll", false},  {u"sub\\x.dll", false}, {u"C:\\x.dll", false},
        {u"/x.dll", false},  {u"..", false},         {u".", false},          {u"", false},
        {u"a:b.dll", false}, {u"my.tool.dll", true},
    };
    for (const auto& [name, plain] : cases)
        EXPECT_EQ(IsPlainFileName(name), plain) << testing::PrintToString(std::u16string(name));
}

// A hand-built tree: elements with a full name and attributes, or text nodes.
class Node final : public XmlNode {
public:
    static std::unique_ptr<Node> Element(std::u16string name,
                                         std::map<std::u16string, std::u16string> attributes = {}) {
        auto node = std::make_unique<Node>();
        node->m_element = true;
        node->m_name = std::move(name);
        node->m_attributes = std::move(attributes);
        return node;
    }
    // A default-made node is not an element and has no name or attributes, which is all a text
    // node needs here.
    static std::unique_ptr<Node> Text() { return std::make_unique<Node>(); }
    // The parent owns the child. The returned pointer stays valid while the parent lives, even
    // after more children are added, because the vector moves only the owning pointers and not the
    // nodes.
    Node* Add(std::unique_ptr<Node> child) {
        m_children.push_back(std::move(child));
        return m_children.back().get();
    }

    bool IsElement() const override { return m_element; }
    std::u16string Name() const override { return m_name; }
    // Cuts at the first colon: x:repository gives repository, and a name without a colon comes
    // back whole.
    std::u16string LocalName() const override {
        const std::size_t colon = m_name.find(u':');
        return colon == std::u16string::npos ? m_name : m_name.substr(colon + 1);
    }
    // An absent attribute gives nullopt, while one that is present but empty gives an empty
    // string, so a caller can tell them apart.
    std::optional<std::u16string> Attribute(std::u16string_view name) const override {
        const auto found = m_attributes.find(std::u16string(name));
        if (found == m_attributes.end())
            return std::nullopt;
        return found->second;
    }
    // The interface hands over ownership of the children, so this returns deep copies and leaves
    // the tree intact for another walk.
    std::vector<std::unique_ptr<XmlNode>> Children() const override {
        std::vector<std::unique_ptr<XmlNode>> copies;
        for (const std::unique_ptr<Node>& child : m_children)
            copies.push_back(child->Copy());
        return copies;
    }

    // The constructors are public because make_unique has to reach them.
    Node() = default;
    // Written by hand because the owned children make the class uncopyable by default. It and Copy
    // call each other down to the leaves, so a copy shares no node with its source.
    Node(const Node& other)
        : XmlNode(), m_element(other.m_element), m_name(other.m_name),
          m_attributes(other.m_attributes) {
        for (const std::unique_ptr<Node>& child : other.m_children)
            m_children.push_back(child->Copy());
    }
    std::unique_ptr<Node> Copy() const { return std::make_unique<Node>(*this); }

private:
    bool m_element = false;
    std::u16string m_name;
    std::map<std::u16string, std::u16string> m_attributes;
    std::vector<std::unique_ptr<Node>> m_children;
};

const char16_t* const Id1 = u"{00000001-0000-0000-0000-000000000001}";
const char16_t* const Id2 = u"{00000002-0000-0000-0000-000000000002}";

// The two names are matched differently. A repository counts by its local name, so x:repository is
// entered, but a comclass needs its full name, so x:comclass is skipped. Both are case-sensitive,
// and a comclass outside a repository does not count. Of the eleven comclass elements only a.dll,
// g.dll and h.dll remain.
TEST(ComponentRepository, WalkTakesComclassElementsOfRepositoriesInOrder) {
    Node document;
    Node* repository = document.Add(Node::Element(u"repository"));
    repository->Add(Node::Element(
        u"comclass", {{u"file", u"a.dll"}, {u"clsid", Id1}, {u"description", u"first"}}));
    repository->Add(Node::Text());
    repository->Add(Node::Element(u"comclass", {{u"clsid", Id1}}));     // no file
    repository->Add(Node::Element(u"comclass", {{u"file", u"b.dll"}})); // no clsid
    repository->Add(Node::Element(u"comclass", {{u"file", u"c.dll"}, {u"clsid", u"{bad}"}}));
    repository->Add(Node::Element(u"comclass", {{u"file", u"..\\d.dll"}, {u"clsid", Id1}}));
    repository->Add(Node::Element(u"ComClass", {{u"file", u"e.dll"}, {u"clsid", Id1}}));
    repository->Add(Node::Element(u"x:comclass", {{u"file", u"f.dll"}, {u"clsid", Id1}}));
    repository->Add(Node::Element(u"comclass", {{u"file", u"g.dll"}, {u"clsid", Id2}}));
    Node* prefixed = document.Add(Node::Element(u"x:repository"));
    prefixed->Add(Node::Element(u"comclass", {{u"file", u"h.dll"}, {u"clsid", Id2}}));
    Node* other = document.Add(Node::Element(u"Repository"));
    other->Add(Node::Element(u"comclass", {{u"file", u"i.dll"}, {u"clsid", Id2}}));
    document.Add(Node::Element(u"comclass", {{u"file", u"j.dll"}, {u"clsid", Id2}})); // top level

    const std::vector<ComponentEntry> entries = ReadRepository(document);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].file, u"a.dll");
    EXPECT_EQ(entries[0].description, u"first");
    // The first group of Id1, 00000001, becomes data1.
    EXPECT_EQ(entries[0].clsid.data1, 1u);
    EXPECT_EQ(entries[1].file, u"g.dll");
    EXPECT_EQ(entries[1].description, u"") << "a missing description still loads";
    // The last byte of the text, 02 in Id2, lands in the last element of data4.
    EXPECT_EQ(entries[1].clsid.data4[7], 2u);
    EXPECT_EQ(entries[2].file, u"h.dll") << "prefix of the repository ignored";
}

TEST(ComponentRepository, MenuTextStopsAtTheBlocksEnd) {
    auto info = std::make_unique<ExtensionToolInfo>();
    std::memset(info->bytes, 0, sizeof info->bytes);
    const char16_t name[] = u"Tool";
    // sizeof name counts the terminator too: five units of two bytes, so ten bytes are copied.
    std::memcpy(info->bytes + ExtensionToolMenuTextOffset, name, sizeof name);
    EXPECT_EQ(ReadMenuText(*info), u"Tool");

    // Writes each UTF-16 unit low byte first, over the old terminator and on to the block's last
    // byte. No zero unit is left to stop the read, so only the block's size can.
    for (std::size_t i = ExtensionToolMenuTextOffset; i < sizeof info->bytes; i += 2) {
        info->bytes[i] = 'A';
        info->bytes[i + 1] = 0;
    }
    // Under the sanitizer build a read past the heap block fails here.
    EXPECT_EQ(ReadMenuText(*info), std::u16string(ExtensionToolMenuTextChars, u'A'));
}

} // namespace
} // namespace vorlan::shell
