// The log window's record of every line of the run: lines arrive from any thread, and the
// window takes the ones it has not shown yet on the user-interface thread.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::shell {

class LogQueue {
public:
    // Any thread.
    void Append(std::u16string_view line);
    // The lines from `shown` to the end, in arrival order; `shown` moves to the end.
    std::vector<std::u16string> TakeNew();
    // The next TakeNew returns the whole history again (a newly opened window).
    void Rewind();

private:
    std::mutex m_lock;
    std::vector<std::u16string> m_lines;
    std::size_t m_shown = 0;
};

} // namespace vorlan::shell
