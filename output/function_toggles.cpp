// The function-key stage.
#include "output/function_toggles.h"

#include "engine/engine_interfaces.h"
#include "output/default_settings.h"

namespace vorlan::output {

// Turns each poll's list of held keys into one on/off state per function and hands the list on
// untouched. Process works from the settings record of each function: the state either copies
// whether the key is held, or flips on a new press, found by comparing with the keys kept from the
// call before. It therefore has to see the polls in order.
HResult FunctionToggles::Create(FunctionToggles** out) {
    return platform::CreateComObject(out);
}

FunctionToggles::FunctionToggles() : m_settings(&DefaultRendererSettings()) {
    m_previous.reserve(64);
}

void FunctionToggles::SetSettings(const engine::RendererSettings* settings) {
    // Only the pointer is kept, so the settings must outlive their use here; states already
    // switched on stay on.
    m_settings = settings ? settings : &DefaultRendererSettings();
}

bool FunctionToggles::State(std::int32_t function) const {
    return function >= 0 && function < input_function::Count && m_state[function];
}

bool FunctionToggles::IsToggleMode(std::int32_t function) const {
    return function >= 0 && function < input_function::Count &&
           m_settings->function_keys[function].toggle;
}

HResult FunctionToggles::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest*) {
    if (!out)
        return platform::result::Pointer;
    PutOutput(out, in);
    const std::span<const std::uint32_t> keys = ReadValues(in);
    for (std::int32_t i = 0; i < input_function::Count; ++i) {
        const engine::FunctionKeyRecord& record = m_settings->function_keys[i];
        // Key 0 means unassigned: such a function reads as off, or never flips in toggle mode.
        const bool held = record.key != 0 && ContainsValue(keys, record.key);
        if (!record.toggle) {
            m_state[i] = held;
            continue;
        }
        // A key held for three polls flips the state on the first only.
        if (held && !ContainsValue(m_previous, record.key)) {
            m_state[i] = !m_state[i];
            ShowToggle(i, m_state[i]);
        }
    }
    // Has to follow the loop: replaced earlier, the list would make every held key look old and
    // nothing would flip.
    m_previous.assign(keys.begin(), keys.end());
    return platform::result::Ok;
}

void FunctionToggles::ShowToggle(std::int32_t function, bool on) {
    if (!m_sink)
        return;
    // Starts empty: without an engine sink GetText leaves the buffer as it was.
    char16_t text[TextChars] = {};
    m_sink->GetText(function, text, TextChars);
    text[TextChars - 1] = 0;
    std::int32_t length = 0;
    while (text[length])
        ++length;
    // Leaves the last place for the terminator, so a long text gets its suffix cut.
    for (const char16_t* suffix = on ? u" ON" : u" OFF"; *suffix && length < TextChars - 1;)
        text[length++] = *suffix++;
    text[length] = 0;
    m_sink->ShowText(text);
}

} // namespace vorlan::output
