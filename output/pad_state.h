// The last stage of the input chain: the pad and mouse records the console reads each frame.
#pragma once

#include "engine/settings/key_defaults.h"
#include "output/value_list.h"

#include <cstdint>

namespace vorlan::output {

class PadState : public platform::ComObject<IStage> {
public:
    static HResult Create(PadState** out);

    // Rebuilds both records from the input's events (anything but a value list: every button
    // released); out is not touched.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    // 5 pads x 12 buttons, 0 or 1, in the pad record's button order.
    std::uint32_t* Buttons() { return &m_buttons[0][0]; }
    // {horizontal, vertical, left, right}.
    std::uint32_t* Mouse() { return m_mouse; }
    std::uint32_t Button(std::uint32_t pad, std::uint32_t button) const {
        return m_buttons[pad][button];
    }
    std::uint32_t MouseValue(std::uint32_t axis) const { return m_mouse[axis]; }

protected:
    PadState() = default;
    ~PadState() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

private:
    std::uint32_t m_buttons[engine::PadCount][engine::PadButtonCount] = {};
    std::uint32_t m_mouse[input_event::MouseAxisCount] = {};
};

} // namespace vorlan::output
