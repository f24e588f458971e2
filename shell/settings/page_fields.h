// What a settings page's controls hold, as the portable half of a page reads and writes them:
// the Windows page answers through its dialog, the tests through a table of control values.
#pragma once

#include <cstdint>
#include <optional>

namespace vorlan::shell {

class PageFields {
public:
    virtual bool IsChecked(int control_id) const = 0;
    virtual void SetChecked(int control_id, bool checked) = 0;
    // The edit's text as a signed integer; nothing when it does not hold one.
    virtual std::optional<std::int32_t> ReadInt(int control_id) const = 0;
    virtual void WriteInt(int control_id, std::int32_t value) = 0;

protected:
    ~PageFields() = default;
};

} // namespace vorlan::shell
