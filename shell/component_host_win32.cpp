/*
 * Reads XML registration files through MSXML and loads the extension tools they name from DLLs.
 * Init derives two folders from the settings and passes each file to ReadRepositoryFile, which
 * wraps the document in an MsxmlNode for the portable reader; LoadTool then handles each entry.
 * Tools that initialise are kept in m_tools, and a position in that list is the index the other
 * methods take. TerminateAll empties the list and allows another Init. COM must be initialised on
 * the calling thread, or the files yield no entries.
 */
#include "shell/component_host_win32.h"

#include "engine/settings/settings_block.h"
#include "platform/win32/window_win32.h"
#include "shell/program_files_win32.h"

#include <memory>
#include <msxml2.h>

namespace vorlan::shell {
namespace {

// {2933bf86-7b36-11d2-b20e-00c04f983e60}: the element face of a node, for its attributes.
constexpr platform::Guid DomElementIid = {
    0x2933bf86, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
// {2933bf95-7b36-11d2-b20e-00c04f983e60}: the document face that takes parser properties.
constexpr platform::Guid DomDocument2Iid = {
    0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Takes ownership: the BSTR is freed here and must not be used afterwards. Null gives an empty
// string, and SysFreeString accepts it too.
std::u16string TakeBstr(BSTR text) {
    std::u16string result = text ? platform::FromWide(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return result;
}

// One DOM node behind the portable walk.
class MsxmlNode final : public XmlNode {
public:
    explicit MsxmlNode(IXMLDOMNode* node) : m_node(node) {} // takes the reference
    ~MsxmlNode() override {
        if (m_node)
            m_node->Release();
    }
    // Two copies would release the same reference twice.
    MsxmlNode(const MsxmlNode&) = delete;
    MsxmlNode& operator=(const MsxmlNode&) = delete;

    bool IsElement() const override {
        DOMNodeType type = NODE_INVALID;
        return SUCCEEDED(m_node->get_nodeType(&type)) && type == NODE_ELEMENT;
    }
    std::u16string Name() const override {
        BSTR name = nullptr;
        if (FAILED(m_node->get_nodeName(&name)))
            return {};
        return TakeBstr(name);
    }
    // The name without its namespace prefix: for "a:tool" this gives "tool", while Name gives
    // "a:tool".
    std::u16string LocalName() const override {
        BSTR name = nullptr;
        if (FAILED(m_node->get_baseName(&name)))
            return {};
        return TakeBstr(name);
    }
    // Only elements have the interface asked for here, so other nodes answer with none.
    std::optional<std::u16string> Attribute(std::u16string_view name) const override {
        IXMLDOMElement* element = nullptr;
        if (FAILED(m_node->QueryInterface(platform::ToGuid(DomElementIid),
                                          reinterpret_cast<void**>(&element))))
            return std::nullopt;
        const std::u16string key(name);
        BSTR key_text = SysAllocString(platform::Wide(key));
        VARIANT value;
        VariantInit(&value);
        const HRESULT hr = element->getAttribute(key_text, &value);
        SysFreeString(key_text);
        element->Release();
        std::optional<std::u16string> result;
        // A missing attribute gives S_FALSE and no string, so it ends as none; an attribute that
        // is present but empty gives an empty string.
        if (hr == S_OK && value.vt == VT_BSTR)
            result = platform::FromWide(value.bstrVal, SysStringLen(value.bstrVal));
        // Frees the attribute's string, so it has to follow the copy above.
        VariantClear(&value);
        return result;
    }
    std::vector<std::unique_ptr<XmlNode>> Children() const override {
        std::vector<std::unique_ptr<XmlNode>> children;
        IXMLDOMNodeList* list = nullptr;
        if (FAILED(m_node->get_childNodes(&list)) || !list)
            return children;
        // Stays 0 if the length cannot be read, which leaves the result empty.
        long count = 0;
        list->get_length(&count);
        for (long i = 0; i < count; ++i) {
            IXMLDOMNode* child = nullptr;
            // get_item hands over a reference, and the new MsxmlNode releases it when it is
            // destroyed.
            if (SUCCEEDED(list->get_item(i, &child)) && child)
                children.push_back(std::make_unique<MsxmlNode>(child));
        }
        list->Release();
        return children;
    }

private:
    IXMLDOMNode* m_node;
};

// A registration file is a plain list: it needs no DTD, and nothing it names is fetched.
// External entities and DTDs stay unread, and a parser that loads a DTD anyway (a property
// it does not know is ignored) still sees the file refused once loaded.
void ProhibitDtds(IXMLDOMDocument* document) {
    document->put_validateOnParse(VARIANT_FALSE);
    document->put_resolveExternals(VARIANT_FALSE);
    // A parser without this interface keeps just the two settings above; ReadRepositoryFile still
    // calls HasDoctype after loading.
    IXMLDOMDocument2* properties = nullptr;
    if (FAILED(document->QueryInterface(platform::ToGuid(DomDocument2Iid),
                                        reinterpret_cast<void**>(&properties))) ||
        !properties)
        return;
    BSTR name = SysAllocString(L"ProhibitDTD");
    VARIANT on;
    VariantInit(&on);
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    if (name)
        properties->setProperty(name, on);
    SysFreeString(name);
    properties->Release();
}

bool HasDoctype(IXMLDOMDocument* document) {
    IXMLDOMDocumentType* doctype = nullptr;
    // A document without a DOCTYPE can answer with a success code and a null pointer, so the
    // pointer has to be tested as well.
    if (FAILED(document->get_doctype(&doctype)) || !doctype)
        return false;
    doctype->Release();
    return true;
}

using GetClassObjectFunction = HRESULT(WINAPI*)(const platform::Guid& clsid,
                                                const platform::Guid& iid, void** out);

} // namespace

// A file that cannot be read or parsed, or that has a DOCTYPE, gives the same empty list as one
// that registers nothing, so Init simply goes on to the next file.
std::vector<ComponentEntry> ReadRepositoryFile(const std::u16string& path) {
    IXMLDOMDocument* document = nullptr;
    if (FAILED(CoCreateInstance(platform::ToGuid(DomDocumentClsid), nullptr, CLSCTX_INPROC_SERVER,
                                platform::ToGuid(DomDocumentIid),
                                reinterpret_cast<void**>(&document))) ||
        !document)
        return {};
    std::vector<ComponentEntry> entries;
    // With asynchronous loading off, load returns only when parsing is over, so its result and the
    // document are final when they are checked below.
    document->put_async(VARIANT_FALSE);
    ProhibitDtds(document);
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(platform::Wide(path));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // HasDoctype stands last because the document type is known only after a successful load.
    if (source.bstrVal && document->load(source, &loaded) == S_OK && loaded == VARIANT_TRUE &&
        !HasDoctype(document)) {
        document->AddRef(); // the node wrapper's own reference
        entries = ReadRepository(MsxmlNode(document));
    }
    // load takes the variant by value and does not take over the path string, so it is freed here.
    VariantClear(&source);
    document->Release();
    return entries;
}

bool ComponentHost::Init(HWND main_window, engine::IEngine* engine,
                         engine::SettingsBlock* settings) {
    // A second call changes nothing until TerminateAll has run, so no tool is loaded twice. The
    // settings pointer is used without a test and must not be null.
    if (m_initialised)
        return false;
    m_window = main_window;
    m_engine = engine;
    m_settings = settings;
    // The setting ends in a separator: the folders follow it directly.
    const std::u16string base = MakeAbsolutePath(std::u16string_view(settings->plugin_vr_dir));
    m_registrations = base + u"vrcom\\rps\\";
    m_components = base + u"vrcom\\bin\\";
    // Drops the final separator for the folder listing: a base of "C:\emu\" gives
    // "C:\emu\vrcom\rps".
    const std::u16string folder = m_registrations.substr(0, m_registrations.size() - 1);
    for (const std::u16string& file : ListFilesWithDirectory(folder, u"*.xml")) {
        for (const ComponentEntry& entry : ReadRepositoryFile(file))
            LoadTool(entry);
    }
    // Set even when no tool could be loaded: true from Init means that the registrations were gone
    // through.
    m_initialised = true;
    return true;
}

// A failure at any step drops this one entry without a report, and Init carries on with the next.
void ComponentHost::LoadTool(const ComponentEntry& entry) {
    // Never freed, whatever happens below: a tool's objects may outlive any reference we see.
    const std::u16string path = m_components + entry.file;
    HMODULE dll = LoadLibraryW(platform::Wide(path));
    if (!dll)
        return;
    auto get_class_object = reinterpret_cast<GetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    if (!get_class_object)
        return;
    // The calls for the factory, the object and its initialisation all run in here. A return
    // inside leaves only the lambda.
    platform::RunGuarded("extension tool", [&] {
        platform::ComPtr<platform::ClassFactory> factory;
        if (FAILED(get_class_object(entry.clsid, platform::ClassFactory::Iid, factory.PutVoid())) ||
            !factory)
            return;
        platform::ComPtr<IExtensionTool> tool;
        if (FAILED(factory->CreateInstance(nullptr, IExtensionTool::Iid, tool.PutVoid())) || !tool)
            return;
        // The context is a local, so the pointer given to Initialize is good only during that
        // call; a tool has to copy what it wants to keep.
        ExtensionToolContext context{m_engine, m_settings->last_dir};
        // Only Ok itself admits a tool, not another success code. One that is turned away is
        // released without Terminate. Dropped entries leave no gap, so an index in m_tools is not
        // the entry's position in its file.
        if (tool->Initialize(&context) == platform::result::Ok)
            m_tools.push_back(std::move(tool));
    });
}

bool ComponentHost::GetInfo(std::size_t index, ExtensionToolInfo* info) {
    // A bad index or null info returns before anything is written. Otherwise info is reset first,
    // so nothing from an earlier tool remains in it, and true means that the tool was asked.
    if (index >= m_tools.size() || !info)
        return false;
    *info = {};
    m_tools[index]->GetInfo(info);
    return true;
}

std::optional<std::u16string> ComponentHost::MenuText(std::size_t index) {
    auto info = std::make_unique<ExtensionToolInfo>();
    if (!GetInfo(index, info.get()))
        return std::nullopt;
    return ReadMenuText(*info);
}

bool ComponentHost::Execute(std::size_t index) {
    if (index >= m_tools.size())
        return false;
    ExtensionToolCommand command = {};
    // Window handles have only 32 significant bits, even in a 64-bit process, so the narrowing
    // loses nothing.
    command.window = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(m_window));
    m_tools[index]->Execute(&command);
    // Reports that the tool was called, not how its command ended.
    return true;
}

void ComponentHost::TerminateAll() {
    // Every tool is told to terminate before the first reference is released by the clear below.
    for (platform::ComPtr<IExtensionTool>& tool : m_tools)
        tool->Terminate();
    // Earlier indexes are invalid from here on. The DLLs stay loaded, so a later Init gets the
    // modules that are already in memory.
    m_tools.clear();
    m_initialised = false;
}

} // namespace vorlan::shell
