// The keys held since another window had the keyboard.
#include "output/keys_held_elsewhere.h"

#include "output/value_list.h"

#include <algorithm>

namespace vorlan::output {

void KeysHeldElsewhere::Update(std::span<const std::uint32_t> keys, KeyboardOwner owner) {
    std::erase_if(m_keys, [&](KeyCode key) { return !ContainsValue(keys, key); });
    // True also when the keyboard comes back from another program, and for one poll only:
    // m_last_owner, overwritten last because this line needs the old value, is MainWindow at the
    // next.
    const bool taken_back =
        owner == KeyboardOwner::MainWindow && m_last_owner != KeyboardOwner::MainWindow;
    if (owner == KeyboardOwner::OtherWindowOfOurs || taken_back) {
        // Contains keeps a key held over many polls from being added again.
        for (const std::uint32_t key : keys)
            if (!Contains(key))
                m_keys.push_back(key);
    }
    m_last_owner = owner;
}

bool KeysHeldElsewhere::Contains(KeyCode key) const {
    return std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end();
}

} // namespace vorlan::output
