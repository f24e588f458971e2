// The small modal dialog that learns one key, or a key with a modifier, by polling the engine
// for the held inputs while its capture field has the focus. The shortcut page and the
// controller page's function keys use it.
#pragma once

#include "platform/win32/dialog_win32.h"
#include "shell/settings/key_capture.h"

#include <optional>
#include <span>
#include <string>

namespace vorlan::shell {

class KeyCaptureDialog final : public platform::Dialog<KeyCaptureDialog> {
public:
    // pair: in the current assignment, out the new one. toggle: the function key's toggle flag,
    // or null when the assignment has none.
    KeyCaptureDialog(engine::IEngine& engine, engine::KeyPair& pair, bool* toggle,
                     bool allow_combination);

    // 1 when the user assigned or deleted, 0 when the dialog was closed.
    INT_PTR Run(HWND owner, HINSTANCE module);

    // The modifier's name, " + ", then the main key's; the main key's name alone without one.
    static std::u16string KeyPairText(engine::IEngine& engine, const engine::KeyPair& pair,
                                      bool merge_left_right);

    static std::span<const platform::MessageEntry<KeyCaptureDialog>> MessageMap();

private:
    LRESULT OnInitDialog(WPARAM, LPARAM);
    LRESULT OnTimer(WPARAM, LPARAM);
    LRESULT OnControlColor(WPARAM, LPARAM);
    LRESULT OnClose(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    void OnAssign(UINT, UINT, HWND);
    void OnDelete(UINT, UINT, HWND);
    void OnSwallowed(UINT, UINT, HWND) {}
    void OnEditChanged(UINT id, UINT code, HWND control);
    void ShowCaptured();

    engine::IEngine& m_engine;
    engine::KeyPair& m_pair;
    bool* m_toggle;
    KeyCapture m_capture;
};

} // namespace vorlan::shell
