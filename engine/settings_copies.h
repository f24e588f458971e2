// The copies of the settings block that are out of the engine (the main window's, a settings
// sheet's, an extension tool's) against the fields the engine itself changes while they are
// out: a copy written back must not undo a change it was taken before.
#pragma once

#include <cstdint>
#include <map>

namespace vorlan::engine {

struct SettingsBlock;

// controller_type (a ROM load returns it to the joypad) and windowing (a screen switch) are
// the user's and the engine's alike. A copy written back keeps the engine's value of such a
// field when the engine changed it after that copy was last taken out; otherwise the writer's
// value stands, its own change or not. Copies are told apart by the block they were taken
// into, however many there are; a block never taken out holds the writer's own values, which
// stand. The caller serialises every call (the engine holds its handler lock).
class SettingsCopies {
public:
    struct Shared {
        std::int32_t controller_type = 0;
        bool windowing = false;
        friend bool operator==(const Shared&, const Shared&) = default;
    };
    static Shared SharedOf(const SettingsBlock& block);

    void NoteTakenOut(const void* copy);
    // The shared fields before and after an engine command that may change them.
    void NoteEngineChange(const Shared& before, const Shared& after);
    void KeepEngineChanges(SettingsBlock& incoming, const SettingsBlock& current,
                           const void* copy) const;

private:
    // When the copy in each block was last taken out: one entry per address ever taken out
    // into. The main window, the sheet and the tools reuse a few blocks, and a freed block's
    // address, handed out again, takes its entry over.
    std::map<const void*, std::uint64_t> m_taken_at;
    std::uint64_t m_clock = 0;
    std::uint64_t m_controller_changed_at = 0;
    std::uint64_t m_windowing_changed_at = 0;
};

} // namespace vorlan::engine
