// The auto-fire stage.
#include "output/auto_fire.h"

namespace vorlan::output {

namespace {

// Rewrites the pad input once per frame so that selected buttons flicker. Process copies the
// incoming values into m_list, advances the frame counter, lets ApplyFunction edit the list for
// each table entry in turn, and hands the list out. The counter's lowest bit is shared by all the
// functions, so they press and release in step.
struct AutoFireButton {
    std::int32_t function;
    std::uint32_t button; // index in the pad record
};

// The order in which the functions are applied.
constexpr AutoFireButton AutoFireButtons[] = {
    {input_function::AutoFireA, 11}, {input_function::AutoFireB, 7},
    {input_function::AutoFireX, 10}, {input_function::AutoFireY, 6},
    {input_function::AutoFireL, 9},  {input_function::AutoFireR, 8},
};

} // namespace

HResult AutoFire::Create(AutoFire** out) {
    return platform::CreateComObject(out);
}

HResult AutoFire::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest*) {
    if (!out)
        return platform::result::Pointer;
    m_list->Assign(ReadValues(in));
    // Counts even when no function is on. The first call gives 1, an odd frame, and wrapping from
    // 4294967295 to 0 still alternates odd and even.
    ++m_frame_counter;
    const bool odd_frame = (m_frame_counter & 1) != 0;
    for (const AutoFireButton& entry : AutoFireButtons)
        ApplyFunction(entry.function, entry.button, odd_frame);
    PutOutput(out, m_list.Get());
    return platform::result::Ok;
}

void AutoFire::ApplyFunction(std::int32_t function, std::uint32_t button, bool odd_frame) {
    if (!m_toggles || !m_toggles->State(function))
        return;
    const InputEvent event = MakeInputEvent(input_event::PadButton, 0, button);
    std::uint32_t* found = nullptr;
    for (std::uint32_t& value : m_list->Values()) {
        if (value == event) {
            found = &value;
            break;
        }
    }
    // Even frames release the button in both modes. The entry is blanked in place, so the list
    // keeps its length. With AutoFireA on in hold mode, calls 1 and 3 show button 11 and call 2
    // hides it.
    if (!odd_frame) {
        if (found)
            *found = input_event::None;
        return;
    }
    // Odd frame: in hold mode the button reads pressed without being held.
    if (!m_toggles->IsToggleMode(function) && !found)
        m_list->Append(event);
}

} // namespace vorlan::output
