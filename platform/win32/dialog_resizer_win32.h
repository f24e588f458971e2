// A resize map for a dialog: each listed control is anchored to the dialog's edges, the dialog
// gets a size grip and cannot be made smaller than it was when the map was attached.
//
//     static constexpr ResizeEntry map[] = {
//         {IdPreview, AnchorSizeX | AnchorSizeY | AnchorRepaint},
//         {IdSave, AnchorMoveX | AnchorMoveY},
//     };
//     m_resizer.Attach(Handle(), map); // in WM_INITDIALOG, once the controls have their places
#pragma once

#include "platform/win32/window_win32.h"

#include <span>
#include <vector>

namespace vorlan::platform {

// How a control follows a change of the dialog's client size: a move follows the right or
// bottom edge, a size stretches the control with it. Without either it stays in place.
constexpr unsigned AnchorMoveX = 1;
constexpr unsigned AnchorMoveY = 2;
constexpr unsigned AnchorSizeX = 4;
constexpr unsigned AnchorSizeY = 8;
constexpr unsigned AnchorRepaint = 16; // repaint the control whole after each change

struct ResizeEntry {
    int control_id;
    unsigned anchors;
};

// The control's rectangle for a client size that changed by (dx, dy) from the first one.
RECT AnchoredRect(const RECT& initial, unsigned anchors, int dx, int dy);

// Subclasses the dialog to follow WM_SIZE and WM_GETMINMAXINFO; the dialog's own procedure
// still sees both. Lives as long as the dialog object that holds it.
class DialogResizer : public SubclassWindow<DialogResizer> {
public:
    // Records the client size, the window size as the minimum and each listed control's place
    // (ids the dialog lacks are skipped), and adds the size grip when asked. False when the
    // dialog is null or already has a resizer.
    bool Attach(HWND dialog, std::span<const ResizeEntry> map, bool size_grip = true);
    // The smallest window size the user can drag to.
    SIZE MinimumSize() const { return m_minimum; }

    static std::span<const MessageEntry<DialogResizer>> MessageMap();

private:
    struct Control {
        int id;
        unsigned anchors;
        RECT initial;
    };

    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnGetMinMaxInfo(WPARAM, LPARAM);
    void PlaceGrip(int width, int height);

    std::vector<Control> m_controls;
    SIZE m_initial_client = {};
    SIZE m_minimum = {};
    HWND m_grip = nullptr;
};

} // namespace vorlan::platform
