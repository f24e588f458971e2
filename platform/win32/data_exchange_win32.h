// Data exchange between a dialog's controls and the fields they edit, in one direction per
// pass: load fills the controls, save reads them back. A save stops at the first bad field
// (an edit that holds no number, a text that does not fit): the machine beeps, the focus goes
// to that field, and the fields after it keep their values.
//
//     DataExchange dx(Handle(), save);
//     dx.Check(ControlSpeedNormalAuto, block.renderer.normal_auto);
//     dx.Int(ControlSpeedNormalSkip, block.renderer.normal_skip);
//     if (dx.Failed()) ...
#pragma once

#include "platform/win32/windows_win32.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vorlan::platform {

class DataExchange {
public:
    DataExchange(HWND dialog, bool save) : m_dialog(dialog), m_save(save) {}

    bool Saving() const { return m_save; }
    // A save met a bad field; every exchange after it did nothing.
    bool Failed() const { return m_failed; }

    // A check box: saved true only when checked.
    void Check(int id, bool& value);
    void Check(int id, std::int32_t& value); // 1 or 0
    // The radio group that starts at first_id (its buttons follow in the dialog's order until
    // the next control with WS_GROUP): load checks the button at position value and clears
    // the others; save stores the checked button's position, -1 when none is.
    void Radio(int first_id, std::int32_t& value);
    // A signed number; an edit that holds none stores 0 and fails the save.
    void Int(int id, std::int32_t& value);
    // A terminated text of at most field.size() - 1 characters; a longer one keeps its start
    // and fails the save.
    void Text(int id, std::span<char16_t> field);

private:
    void Fail(int id);

    HWND m_dialog;
    bool m_save;
    bool m_failed = false;
};

} // namespace vorlan::platform
