/*
 * Carries the engine's callbacks over to the user-interface side: after an argument check they
 * post, copy or queue instead of doing window work themselves. ShowMessage pushes a text and
 * posts; the user-interface thread later drains the queue through ShowWaiting, one box at a time.
 * The queue's lock covers short steps on its data and is free while a box is open.
 */
#include "shell/main_frame_sink.h"

#include "engine/settings/settings_block.h"
#include "shell/log_file.h"
#include "shell/shortcut_table.h"
#include "shell/string_source.h"

#include <algorithm>

namespace vorlan::shell {

using platform::HResult;
namespace result = platform::result;

namespace {

// Engine texts 8 ("%s に保存されました") and 9 are formats the engine fills in.
bool IsEngineFormat(std::int32_t index) {
    return index == 8 || index == 9;
}

} // namespace

bool MessageBoxQueue::Push(std::u16string_view text) {
    std::lock_guard lock(m_lock);
    if (std::find(m_waiting.begin(), m_waiting.end(), text) != m_waiting.end())
        return false;
    m_waiting.emplace_back(text);
    // Take does not lower this count, so a mark still differs after the new text has been shown.
    ++m_arrivals;
    return true;
}

std::uint64_t MessageBoxQueue::Mark() {
    std::lock_guard lock(m_lock);
    return m_arrivals;
}

std::optional<std::u16string> MessageBoxQueue::Take() {
    std::lock_guard lock(m_lock);
    if (m_waiting.empty())
        return std::nullopt;
    std::u16string text = std::move(m_waiting.front());
    m_waiting.pop_front();
    return text;
}

void MessageBoxQueue::ShowWaiting(const std::function<void(const std::u16string&)>& show_box) {
    if (m_showing)
        return;
    m_showing = true;
    // Take has released the lock before the box opens, so Push on another thread need not wait for
    // the user. Texts that arrive meanwhile are shown by this same loop.
    while (std::optional<std::u16string> text = Take())
        show_box(*text);
    m_showing = false;
}

HResult MainFrameSink::QueryInterface(const platform::Guid& iid, void** out) {
    if (!out)
        return result::Pointer;
    if (iid == platform::Unknown::Iid || iid == engine::IEngineSink::Iid) {
        *out = static_cast<engine::IEngineSink*>(this);
        // No AddRef is needed, as the count is fixed at 1 and the owner decides the lifetime.
        return result::Ok;
    }
    *out = nullptr;
    return result::NoInterface;
}

HResult MainFrameSink::RunShortcut(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= ShortcutTable.size())
        return result::Fail;
    bool accepted = false;
    if (m_inactiveFlag.load())
        accepted = m_settings && m_settings->renderer.accept_shortcut_background;
    else
        accepted = m_window.IsForeground() && m_window.IsEnabled();
    if (accepted)
        m_window.PostCommand(ShortcutTable[static_cast<std::size_t>(index)].command);
    return result::Ok;
}

HResult MainFrameSink::Log(const char16_t* line) {
    if (!line)
        return result::Ok;
    LogFile::Write(line);
    if (m_log)
        m_log->Append(line);
    return result::Ok;
}

HResult MainFrameSink::GetText(std::int32_t index, char16_t* buffer, std::int32_t size_chars) {
    if (index < 0 || static_cast<std::size_t>(index) >= EngineTextTable.size())
        return result::Fail;
    if (!buffer || size_chars <= 0)
        return result::Ok;
    const std::uint32_t id = EngineTextTable[static_cast<std::size_t>(index)];
    std::u16string text;
    if (m_strings)
        text = IsEngineFormat(index) ? m_strings->LoadFormat(id) : m_strings->LoadString(id);
    // One place is kept for the terminator: a size of 10 copies at most 9 characters. The check
    // above rules out 0, which would wrap here.
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size_chars) - 1);
    std::copy_n(text.begin(), count, buffer);
    buffer[count] = u'\0';
    return result::Ok;
}

HResult MainFrameSink::ShowMessage(const char16_t* text) {
    if (!text)
        return result::Ok;
    // For a text already waiting, the post made when it was first queued is enough.
    if (m_messages.Push(text))
        m_window.PostShowMessages();
    return result::Ok;
}

} // namespace vorlan::shell
