// The input stage of the 62 shortcut keys: a row fires on a new press of its main key while
// its sub key (a modifier, or none) is held, and the engine runs the row's command.
#pragma once

#include "output/key_code.h"
#include "output/value_list.h"

#include <cstdint>
#include <vector>

namespace vorlan::engine {
class SessionSink;
struct RendererSettings;
} // namespace vorlan::engine

namespace vorlan::output {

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

    // key is in keys, or with merge its left or right modifier twin is.
    static bool IsKeyHeld(KeyCode key, std::span<const std::uint32_t> keys, bool merge);

protected:
    ShortcutKeys();
    ~ShortcutKeys() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

private:
    std::int32_t FindFiringRow(std::span<const std::uint32_t> keys) const;

    engine::SessionSink* m_sink = nullptr;
    const engine::RendererSettings* m_settings;
    std::vector<KeyCode> m_previous;
    bool m_active = true;
};

} // namespace vorlan::output
