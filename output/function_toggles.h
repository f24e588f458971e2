// The input stage of the eight function keys (the two fast-forward modes and auto-fire of
// pad 1's buttons), each acting while held or switched by each new press.
#pragma once

#include "output/key_code.h"
#include "output/value_list.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vorlan::engine {
class SessionSink;
struct RendererSettings;
} // namespace vorlan::engine

namespace vorlan::output {

namespace input_function {
constexpr std::int32_t FastForward = 0;
constexpr std::int32_t FastForward2 = 1;
constexpr std::int32_t AutoFireA = 2;
constexpr std::int32_t AutoFireB = 3;
constexpr std::int32_t AutoFireX = 4;
constexpr std::int32_t AutoFireY = 5;
constexpr std::int32_t AutoFireR = 6;
constexpr std::int32_t AutoFireL = 7;
constexpr std::int32_t Count = 8;
} // namespace input_function

class FunctionToggles : public platform::ComObject<IStage> {
public:
    static constexpr std::int32_t TextChars = 256;

    static HResult Create(FunctionToggles** out);

    // The keys pass through unchanged; the function states follow them.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    void SetSink(engine::SessionSink* sink) { m_sink = sink; }
    // Null: the defaults.
    void SetSettings(const engine::RendererSettings* settings);

    bool State(std::int32_t function) const;
    bool IsToggleMode(std::int32_t function) const;
    // Shows the function's engine text followed by " ON" or " OFF".
    void ShowToggle(std::int32_t function, bool on);

protected:
    FunctionToggles();
    ~FunctionToggles() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

private:
    engine::SessionSink* m_sink = nullptr;
    const engine::RendererSettings* m_settings;
    std::vector<KeyCode> m_previous;
    std::array<bool, input_function::Count> m_state{};
};

} // namespace vorlan::output
