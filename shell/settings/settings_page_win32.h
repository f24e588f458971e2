// The base of every page of the settings sheet: a property page over the page's own dialog
// template that acts on the UiContext the sheet hands it (the working copy of the settings,
// the language resources, the video plug-ins, the main window, the engine).
//
// A page plugs in like this:
//
//     class SoundPage final : public SettingsPage<SoundPage> {
//     public:
//         SoundPage() : SettingsPage(DialogSound) {}
//         static std::span<const MessageEntry<SoundPage>> MessageMap(); // WM_INITDIALOG,
//                                       // WM_COMMAND rows, OnNotify(PSN_APPLY, 0, &OnApply)
//     private:
//         LRESULT OnApply(NMHDR*) { ...write Settings()...; return ApplyToEngine(); }
//     };
//
// While it fills its controls a page holds an InitializingScope, so that the change
// notifications the controls send meanwhile do not mark the sheet as changed.
#pragma once

#include "platform/win32/property_sheet_win32.h"
#include "shell/ui_context.h"

#include <cstdint>
#include <string>

namespace vorlan::engine {
struct SettingsBlock;
struct IEngine;
} // namespace vorlan::engine

namespace vorlan::shell {

class SettingsPageBase : public platform::PropertyPageBase, public UiContextHolder {
public:
    UINT TemplateId() const { return m_template_id; }

protected:
    // The template loads from the program's own module until the sheet names the language
    // module in Record().hInstance.
    explicit SettingsPageBase(UINT template_id);

    engine::SettingsBlock& Settings() const { return *Context().settings; }
    engine::IEngine& Engine() const { return *Context().engine; }
    // A string of the current language module, or the program's own where it has none.
    std::u16string LoadText(std::uint32_t id) const;

    // PSM_CHANGED for this page, unless the page is initializing.
    void MarkChanged();
    // The end of a page's apply: the working copy goes to the engine (TransferSettings with
    // direction 1) and the page accepts.
    LRESULT ApplyToEngine();
    // The end of a refused apply: the working copy takes the engine's block back (direction
    // 0), so nothing of this page's edits stays in it, and the sheet stays open on the page.
    LRESULT RefuseApply();

    class InitializingScope {
    public:
        explicit InitializingScope(SettingsPageBase& page)
            : m_page(page), m_before(page.m_initializing) {
            page.m_initializing = true;
        }
        ~InitializingScope() { m_page.m_initializing = m_before; }
        InitializingScope(const InitializingScope&) = delete;
        InitializingScope& operator=(const InitializingScope&) = delete;

    private:
        SettingsPageBase& m_page;
        bool m_before;
    };

    bool m_initializing = false;

private:
    UINT m_template_id;
};

template <class Derived> class SettingsPage : public SettingsPageBase {
protected:
    using SettingsPageBase::SettingsPageBase;
    bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
        return platform::DispatchMessageMap<Derived>(
            static_cast<Derived&>(*this), Derived::MessageMap(), message, wparam, lparam, result);
    }
};

} // namespace vorlan::shell
