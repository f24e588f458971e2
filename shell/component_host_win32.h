// The extension-tool host: reads every registration file of "vrcom\rps\" through the MSXML
// DOM, loads each registered tool from "vrcom\bin\", hands it the engine and keeps the tools
// that accept. Tool DLLs are never freed. Everything runs on the user-interface thread, with
// COM initialised on it.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/win32/windows_win32.h"
#include "shell/component_repository.h"
#include "shell/extension_tool.h"

#include <optional>
#include <string>
#include <vector>

namespace vorlan::engine {
struct IEngine;
struct SettingsBlock;
} // namespace vorlan::engine

namespace vorlan::shell {

// The MSXML document class and its interface; ours, since the import libraries may lack them.
// {2933bf90-7b36-11d2-b20e-00c04f983e60}
inline constexpr platform::Guid DomDocumentClsid = {
    0x2933bf90, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
// {2933bf81-7b36-11d2-b20e-00c04f983e60}
inline constexpr platform::Guid DomDocumentIid = {
    0x2933bf81, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// The registrations of one repository file; none when the document cannot be made or loaded,
// or when it has a DTD (external entities and DTDs are never fetched).
std::vector<ComponentEntry> ReadRepositoryFile(const std::u16string& path);

class ComponentHost {
public:
    ComponentHost() = default;
    ~ComponentHost() { TerminateAll(); }
    ComponentHost(const ComponentHost&) = delete;
    ComponentHost& operator=(const ComponentHost&) = delete;

    // False when already initialised; otherwise loads every tool (each failure skips only its
    // file or entry) and returns true. The settings block must outlive the tools: they keep a
    // pointer to its "last_dir".
    bool Init(HWND main_window, engine::IEngine* engine, engine::SettingsBlock* settings);
    // False for an index at or beyond the count; else the zeroed block filled by the tool.
    bool GetInfo(std::size_t index, ExtensionToolInfo* info);
    // The tool's menu text, read within its info block.
    std::optional<std::u16string> MenuText(std::size_t index);
    // False for an index at or beyond the count; else runs the tool.
    bool Execute(std::size_t index);
    // Terminate on every tool in order, then every release; the list empties.
    void TerminateAll();
    std::size_t Count() const { return m_tools.size(); }

    const std::u16string& RegistrationFolder() const { return m_registrations; }
    const std::u16string& ComponentFolder() const { return m_components; }

private:
    void LoadTool(const ComponentEntry& entry);

    std::vector<platform::ComPtr<IExtensionTool>> m_tools;
    HWND m_window = nullptr;
    engine::IEngine* m_engine = nullptr;
    engine::SettingsBlock* m_settings = nullptr;
    std::u16string m_registrations;
    std::u16string m_components;
    bool m_initialised = false;
};

} // namespace vorlan::shell
