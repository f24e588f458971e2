// Keys whose press belongs to another window: a key pressed while a menu, a dialog or another
// window of this program had the keyboard (Esc closing a menu, Enter ending the open dialog)
// is not the main window's: until it is released and pressed again while the main window is
// in front it switches no function key and fires no shortcut row it takes part in, nor the
// shorter row a combination with it would otherwise leave (Ctrl held from a dialog, then F:
// neither Ctrl+F nor F). The pads see it all the same.
#pragma once

#include "output/key_code.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vorlan::output {

// Where the keyboard was at a poll.
enum class KeyboardOwner {
    MainWindow,
    OtherWindowOfOurs, // a menu of the main window, a dialog, a tool window
    OtherProgram,      // the background rules of the shortcut and pad stages apply
};

class KeysHeldElsewhere {
public:
    KeysHeldElsewhere() { m_keys.reserve(64); }

    // One poll: the keys held and where the keyboard was. A released key leaves the set; every
    // key held while another window of ours has the keyboard joins it, and so does every key
    // still held at the first poll after the main window took the keyboard back (the press
    // that closed a menu may reach the poll only after the menu has gone).
    void Update(std::span<const std::uint32_t> keys, KeyboardOwner owner);

    bool IsEmpty() const { return m_keys.empty(); }
    bool Contains(KeyCode key) const;

private:
    std::vector<KeyCode> m_keys;
    KeyboardOwner m_last_owner = KeyboardOwner::MainWindow;
};

} // namespace vorlan::output
