// The user-interface threads' handles as the wait sees them: up to 63 (the wait covers the
// start-up thread's message queue as its 64th object), slots 0 to count - 1 in use, no gaps.
#pragma once

#include <array>
#include <cstdint>

namespace vorlan::shell {

template <class Handle> class ThreadSlots {
public:
    static constexpr std::uint32_t Capacity = 63;
    bool Full() const { return m_count == Capacity; }
    std::uint32_t Count() const { return m_count; }
    const Handle* Data() const { return m_handles.data(); }
    Handle At(std::uint32_t i) const { return m_handles[i]; }
    bool Add(Handle handle) {
        if (Full())
            return false;
        m_handles[m_count++] = handle;
        return true;
    }
    // The last handle moves into slot i (unless i is the last).
    void Remove(std::uint32_t i) {
        if (i >= m_count)
            return;
        --m_count;
        if (i != m_count)
            m_handles[i] = m_handles[m_count];
        m_handles[m_count] = Handle{};
    }

private:
    std::array<Handle, Capacity> m_handles{};
    std::uint32_t m_count = 0;
};

} // namespace vorlan::shell
