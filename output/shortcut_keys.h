// The input stage of the 62 shortcut keys: a row fires on a new press of its main key while
// its sub key (a modifier, or none) is held, and the engine runs the row's command. Of the rows
// that match, one with a sub key wins over a plain one, and a later row over an earlier one.
#pragma once

#include "output/key_code.h"
#include "output/value_list.h"

#include <cstdint>
#include <vector>

namespace vorlan::engine {
class SessionSink;
struct KeyPair;
struct RendererSettings;
} // namespace vorlan::engine

namespace vorlan::output {

class KeysHeldElsewhere;

class ShortcutKeys : public platform::ComObject<IStage> {
public:
    static constexpr std::int32_t RowCount = 62;

    static HResult Create(ShortcutKeys** out);

    // The keys pass through unchanged.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    void SetSink(engine::SessionSink* sink) { m_sink = sink; }
    void SetSettings(const engine::RendererSettings* settings);
    void SetActive(bool active) { m_active = active; }
    // Keys held since another window of ours had the keyboard. They still count when the
    // stage chooses its row, so a combination they are part of is never taken for a shorter
    // one; the row chosen fires only when every key it needs is held through keys pressed in
    // front. Null: none.
    void SetHeldElsewhere(const KeysHeldElsewhere* keys) { m_held_elsewhere = keys; }

    // key is in keys, or with merge its left or right modifier twin is.
    static bool IsKeyHeld(KeyCode key, std::span<const std::uint32_t> keys, bool merge);

protected:
    ShortcutKeys();
    ~ShortcutKeys() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

private:
    std::int32_t FindFiringRow(std::span<const std::uint32_t> keys) const;
    // Whether the row needs a key held since another window had the keyboard: its main key,
    // or a sub key held through no key pressed in front.
    bool NeedsAKeyHeldElsewhere(const engine::KeyPair& row,
                                std::span<const std::uint32_t> keys) const;

    engine::SessionSink* m_sink = nullptr;
    const engine::RendererSettings* m_settings;
    const KeysHeldElsewhere* m_held_elsewhere = nullptr;
    std::vector<KeyCode> m_previous;
    bool m_active = true;
};

} // namespace vorlan::output
