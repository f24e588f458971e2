// The pad-state stage.
#include "output/pad_state.h"

#include <cstring>

namespace vorlan::output {

HResult PadState::Create(PadState** out) {
    return platform::CreateComObject(out);
}

HResult PadState::Process(IDataBuffer**, IDataBuffer* in, const StageRequest*) {
    // Nothing carries over from the last frame: a button or axis without an event reads as 0.
    std::memset(m_buttons, 0, sizeof(m_buttons));
    std::memset(m_mouse, 0, sizeof(m_mouse));
    for (const InputEvent event : ReadValues(in)) {
        const std::uint32_t pad = EventPad(event);
        const std::uint32_t index = EventIndex(event);
        switch (EventType(event)) {
        case input_event::PadButton:
            // The range check keeps an event with a pad or button number too large from writing
            // outside the table.
            if (pad < engine::PadCount && index < engine::PadButtonCount)
                m_buttons[pad][index] = 1;
            break;
        case input_event::MouseValue:
            // For a mouse event the pad field holds the axis and the index field the value: axis 2
            // with value 1 sets m_mouse[2] to 1. A later event for the same axis replaces the
            // earlier one.
            if (pad < input_event::MouseAxisCount)
                m_mouse[pad] = index;
            break;
        default: break;
        }
    }
    return platform::result::Ok;
}

} // namespace vorlan::output
