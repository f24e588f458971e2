// The five things every front-end object that acts for the user needs, handed out by the main
// window as one record, and the base class through which those objects receive it.
#pragma once

namespace vorlan::engine {
struct SettingsBlock;
struct IEngine;
} // namespace vorlan::engine
namespace vorlan::output {
class VideoPluginManager;
}

namespace vorlan::shell {

class ResourceManager;

// None of the pointers owns; all stay valid for as long as the main window lives.
struct UiContext {
    engine::SettingsBlock* settings = nullptr; // the main window's copy
    ResourceManager* resources = nullptr;
    output::VideoPluginManager* videoPlugins = nullptr;
    void* mainWindow = nullptr; // the main window's handle
    engine::IEngine* engine = nullptr;
};

// A new holder's context is all null: it acts on nothing until SetContext has run.
class UiContextHolder {
public:
    // Copies the five pointers; nothing is referenced or owned. An override may do more.
    virtual void SetContext(const UiContext& context) { m_context = context; }

protected:
    UiContextHolder() = default;
    ~UiContextHolder() = default;
    UiContextHolder(const UiContextHolder&) = default;
    UiContextHolder& operator=(const UiContextHolder&) = default;

    const UiContext& Context() const { return m_context; }

private:
    UiContext m_context;
};

// The same base for objects destroyed through it (the settings pages).
class VirtualUiContextHolder : public UiContextHolder {
public:
    virtual ~VirtualUiContextHolder() = default;
};

} // namespace vorlan::shell
