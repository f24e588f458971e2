// One memory viewer: a tool window owned by the main window, with an address box (and its
// history) in a rebar strip over the hex view. The main window holds four for its whole life
// and opens them with commands 40111 to 40114; each keeps its last address, history and place
// in the settings section "memory_viewer<n + 1>".
#pragma once

#include "platform/win32/frame_window_win32.h"
#include "shell/memory_viewer_view_win32.h"
#include "shell/ui_context.h"
#include "shell/window_placement_win32.h"

#include <cstdint>

namespace vorlan::shell {

class MemoryViewerFrame final : public platform::FrameWindow<MemoryViewerFrame>,
                                public platform::MessageFilter,
                                public platform::IdleHandler,
                                public UiContextHolder,
                                public WindowPlacementMixin {
public:
    static const wchar_t* ClassName() { return L"VORLAN_MemoryViewerFrame"; }
    static constexpr int AddressBoxId = 1001; // ControlMemoryViewerAddress
    static constexpr int AddressTextLimit = 1024;

    // number: 0 to 3 (the user sees 1 to 4). The frame registers with the loop while its
    // window exists.
    MemoryViewerFrame(int number, platform::MessageLoop& loop);
    ~MemoryViewerFrame() override;

    // Creates the window when there is none (titled with the string 243 + number, owned by
    // owner), shows it and starts the view's refresh; else gives the open window the focus.
    bool Open(HWND owner, HINSTANCE instance);
    bool IsOpen() const { return m_window != nullptr; }
    int Number() const { return m_number; }

    // Scrolls the view to the address and puts it at the front of the history.
    void JumpTo(std::int64_t address);

    MemoryViewerView& View() { return m_view; }
    HWND AddressBox() const { return m_address_box; }

    bool PreTranslateMessage(MSG& message) override;
    bool OnIdle() override { return false; }

    static std::span<const platform::MessageEntry<MemoryViewerFrame>> MessageMap();

private:
    LRESULT OnCreate(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnSetFocus(WPARAM, LPARAM);
    void OnAddressBox(UINT, UINT code, HWND);

    bool CreateStrip();
    void LayoutView();
    void FillAddressBox(bool select_first);
    void JumpToTyped();
    bool IsInFrame(HWND window) const;
    bool IsAddressEdit(HWND window) const;
    // Writes history, last address and place back to the engine and lets IEngineMemory go;
    // only once per opening.
    void SaveSettings();
    void ReadSettings();
    void WriteSettings();

    int m_number;
    platform::MessageLoop& m_loop;
    HINSTANCE m_instance = nullptr;
    MemoryViewerView m_view;
    HWND m_rebar = nullptr;
    HWND m_address_box = nullptr;
    HFONT m_label_font = nullptr;
    bool m_created = false;
    bool m_active = false;
    bool m_registered = false;
};

} // namespace vorlan::shell
