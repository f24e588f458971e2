// Notices when the keyboard and mouse devices stop hearing the input that the system still
// receives, so that the input device acquires them again. Under Wine, DirectInput's keyboard
// and mouse learn of every key and move through a low-level hook, and a program that ends
// while it holds such a hook of its own (a second instance ended from outside) can leave the
// hook chain dead for every program on the desktop: the keys then never reach the devices
// again. Acquiring the devices again puts a live hook in front of the dead one.
#pragma once

#include <cstdint>

namespace vorlan::output {

class SilentInputWatch {
public:
    // Polls in a row that must pass after input the devices did not show before they are
    // acquired again: a key or move reaches the hook just before the system's input time, and
    // a poll may fall between the two.
    static constexpr std::uint32_t SilentPolls = 10;
    // Polls between two acquisitions, for a case the acquisition does not mend.
    static constexpr std::uint32_t PausePolls = 120;

    // One poll: the system's time of the last key or mouse input (milliseconds), whether the
    // keyboard or mouse state changed since the previous poll, and whether a key is held (one
    // the devices show held and the system holds too). True when the devices should be
    // acquired again. A held key keeps the watch quiet: the system's key repeat is input that
    // leaves the state as it was, and acquiring again would drop the key for a moment.
    bool Update(std::uint32_t last_input_ms, bool devices_changed, bool key_held);

private:
    bool m_started = false;
    std::uint32_t m_seen_input_ms = 0; // the input time the devices last kept up with
    std::uint32_t m_silent_polls = 0;  // polls since input the devices did not show
    std::uint32_t m_pause_polls = 0;
};

} // namespace vorlan::output
