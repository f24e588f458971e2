// The key-to-pad stage.
#include "output/key_to_pad.h"

#include "output/default_settings.h"

namespace vorlan::output {

// On success the caller receives the stage through out; FinalConstruct makes the list that Process
// fills.
HResult KeyToPad::Create(KeyToPad** out) {
    return platform::CreateComObject(out);
}

KeyToPad::KeyToPad()
    : m_keymap(DefaultRendererSettings().pad_buttons), m_settings(&DefaultRendererSettings()) {}

// Null goes back to the shared defaults, so m_settings is never null and Process reads it
// unchecked. The pointer is kept, not a copy: the settings must live as long as the stage uses
// them.
void KeyToPad::SetSettings(const engine::RendererSettings* settings) {
    m_settings = settings ? settings : &DefaultRendererSettings();
}

HResult KeyToPad::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest*) {
    if (!out)
        return platform::result::Pointer;
    // Cleared even when the stage is inactive, so that the output is then an empty list and not
    // the last frame's events.
    m_list->Clear();
    if (m_active || m_settings->accept_key_background) {
        const std::span<const std::uint32_t> keys = ReadValues(in);
        // Every button looks through all the keys, so one key assigned to several buttons presses
        // each of them.
        for (std::uint32_t pad = 0; pad < engine::PadCount; ++pad) {
            for (std::uint32_t button = 0; button < engine::PadButtonCount; ++button) {
                const KeyCode mapped = m_keymap[pad][button];
                if (mapped == 0)
                    continue; // an unassigned button
                for (const KeyCode key : keys) {
                    if (key == mapped)
                        m_list->Append(MakeInputEvent(input_event::PadButton, pad, button));
                }
            }
        }
        // A mouse event carries the axis where a button event carries the pad, and the entry's
        // index as its value.
        for (const KeyCode key : keys) {
            const KeyEntry entry = UnpackKey(key);
            const auto kind = static_cast<KeyKind>(entry.kind);
            std::uint32_t axis = 0;
            if (kind == KeyKind::MouseX)
                axis = 0;
            else if (kind == KeyKind::MouseY)
                axis = 1;
            else if (kind == KeyKind::MouseButton)
                axis = entry.device == 0 ? 2 : 3;
            else
                continue; // not a mouse input
            m_list->Append(MakeInputEvent(input_event::MouseValue, axis,
                                          static_cast<std::uint32_t>(entry.index)));
        }
    }
    PutOutput(out, m_list.Get());
    return platform::result::Ok;
}

} // namespace vorlan::output
