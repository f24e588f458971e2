// The copies of the settings block that are out of the engine (the main window's, a settings
// sheet's, an extension tool's) against the fields the engine itself changes while they are
// out: a copy written back must not undo a change it was taken before.
#pragma once

#include <array>
#include <cstdint>

namespace vorlan::engine {

struct SettingsBlock;

// controller_type (a ROM load returns it to the joypad) and windowing (a screen switch) are
// the user's and the engine's alike. A copy written back keeps the engine's value of such a
// field when the engine changed it after that copy was last taken out; otherwise the writer's
// value stands, its own change or not. Copies are told apart by the block they were taken
// into. The caller serialises every call (the engine holds its handler lock).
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
    struct Copy {
        const void* block = nullptr;
        std::uint64_t taken_at = 0;
    };
    // When the copy in that block was last taken out; 0 for a block never seen.
    std::uint64_t TakenAt(const void* copy) const;

    std::array<Copy, 8> m_copies{};
    std::uint64_t m_clock = 0;
    std::uint64_t m_controller_changed_at = 0;
    std::uint64_t m_windowing_changed_at = 0;
};

} // namespace vorlan::engine
