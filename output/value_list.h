// The data object of the input chain: a growable list of 32-bit values, `KeyCode`s up to the
// key mapping and `InputEvent`s after it.
#pragma once

#include "output/stage.h"
#include "platform/com/com_object.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vorlan::output {

// type << 24 | pad or axis << 16 | index (16 bits).
using InputEvent = std::uint32_t;

namespace input_event {
constexpr std::uint32_t None = 0;       // a removed event
constexpr std::uint32_t PadButton = 1;  // pad 0-4, button 0-11 in the pad record's order
constexpr std::uint32_t MouseValue = 2; // axis 0 horizontal, 1 vertical, 2 left, 3 right
constexpr std::uint32_t MouseAxisCount = 4;
} // namespace input_event

constexpr InputEvent MakeInputEvent(std::uint32_t type, std::uint32_t pad_or_axis,
                                    std::uint32_t index) {
    return type << 24 | (pad_or_axis & 0xFF) << 16 | (index & 0xFFFF);
}
constexpr std::uint32_t EventType(InputEvent event) {
    return event >> 24;
}
constexpr std::uint32_t EventPad(InputEvent event) {
    return (event >> 16) & 0xFF;
}
constexpr std::uint32_t EventIndex(InputEvent event) {
    return event & 0xFFFF;
}

class ValueList : public platform::ComObject<IDataBuffer> {
public:
    static HResult Create(ValueList** out);

    // Kind ValueList, data and width = the values and their count (null and 0 when empty);
    // the other fields are left as they are.
    HResult VORLAN_COMCALL GetDesc(DataDesc* desc) override;

    // Replaces the contents with desc.width values from desc.data.
    void Set(const DataDesc& desc);
    void Assign(std::span<const std::uint32_t> values) {
        m_values.assign(values.begin(), values.end());
    }
    void Append(std::uint32_t value) { m_values.push_back(value); }
    void Clear() { m_values.clear(); }

    std::span<std::uint32_t> Values() { return m_values; }
    std::span<const std::uint32_t> Values() const { return m_values; }

protected:
    ValueList() { m_values.reserve(64); }
    ~ValueList() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

private:
    std::vector<std::uint32_t> m_values;
};

// The values a data object holds when it is a value list; empty for null, a failing object or
// any other kind (a stage from outside may hand on anything).
std::span<const std::uint32_t> ReadValues(IDataBuffer* data);
bool IsValueList(IDataBuffer* data);
bool ContainsValue(std::span<const std::uint32_t> values, std::uint32_t value);

// Hands value to the caller's output slot with a reference, releasing what the slot held.
void PutOutput(IDataBuffer** out, IDataBuffer* value);

} // namespace vorlan::output
