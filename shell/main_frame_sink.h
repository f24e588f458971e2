// What the main window does with the engine's callbacks, as portable rules over a small
// window interface: shortcuts become posted commands, log lines go to the file and the log
// window, engine texts come from the current language, and user messages are queued for
// message boxes on the user-interface thread. The callbacks arrive on the emulation thread.
#pragma once

#include "engine/engine_interfaces.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vorlan::engine {
struct SettingsBlock;
}

namespace vorlan::shell {

class StringSource;

// The main window as the callbacks see it; any thread may call these.
class SinkWindow {
public:
    virtual bool IsForeground() = 0;
    virtual bool IsEnabled() = 0;
    virtual void PostCommand(std::uint32_t command) = 0; // PostMessage WM_COMMAND
    virtual void PostShowMessages() = 0; // asks the UI thread to run ShowWaitingMessages

protected:
    ~SinkWindow() = default;
};

// Where log lines go after the file (the log window's queue).
class LineSink {
public:
    virtual void Append(std::u16string_view line) = 0;

protected:
    ~LineSink() = default;
};

// User messages waiting for their box, in arrival order; a text equal to one already waiting
// is not queued again.
class MessageBoxQueue {
public:
    // Any thread; false when an equal text was already waiting.
    bool Push(std::u16string_view text);
    // The user-interface thread: shows every waiting text one box at a time, in order. A call
    // made while a box is open (from its message loop) returns at once; the open one goes on.
    void ShowWaiting(const std::function<void(const std::u16string&)>& show_box);
    // How many texts have been queued so far: a caller compares two marks to learn whether
    // anything arrived between them.
    std::uint64_t Mark();

private:
    std::optional<std::u16string> Take();

    std::mutex m_lock;
    std::deque<std::u16string> m_waiting;
    std::uint64_t m_arrivals = 0;
    bool m_showing = false; // user-interface thread only
};

// The main window's sink face. It is not reference-counted on its own: the main window owns
// it and the engine reaches it through EngineSinkProxy.
class MainFrameSink final : public engine::IEngineSink {
public:
    MainFrameSink(SinkWindow& window, const std::atomic<bool>& inactive_flag)
        : m_window(window), m_inactiveFlag(inactive_flag) {}

    // Set on the user-interface thread before the engine gets the proxy.
    void SetSettings(const engine::SettingsBlock* settings) { m_settings = settings; }
    void SetStrings(StringSource* strings) { m_strings = strings; }
    void SetLog(LineSink* log) { m_log = log; }

    platform::HResult VORLAN_COMCALL QueryInterface(const platform::Guid& iid, void** out) override;
    std::uint32_t VORLAN_COMCALL AddRef() override { return 1; }
    std::uint32_t VORLAN_COMCALL Release() override { return 1; }

    // E_FAIL outside 0..61. While inactive a shortcut counts only with
    // "accept_shortcut_background"; while active only when the main window is in front and
    // enabled. A counted one posts its command.
    platform::HResult VORLAN_COMCALL RunShortcut(std::int32_t index) override;
    // The file first (when open), then the log window.
    platform::HResult VORLAN_COMCALL Log(const char16_t* line) override;
    // E_FAIL outside 0..11 with the buffer untouched; nothing written for a size of 0 or less;
    // otherwise the text cut to size - 1 characters and terminated.
    platform::HResult VORLAN_COMCALL GetText(std::int32_t index, char16_t* buffer,
                                             std::int32_t size_chars) override;
    // Queues a copy and posts; never waits (the emulation thread calls it).
    platform::HResult VORLAN_COMCALL ShowMessage(const char16_t* text) override;

    // The user-interface thread, on the posted message.
    void ShowWaitingMessages(const std::function<void(const std::u16string&)>& show_box) {
        m_messages.ShowWaiting(show_box);
    }
    // Around a ROM load on the user-interface thread: an unchanged mark after a failed load
    // means the engine queued no box of its own.
    std::uint64_t MessageMark() { return m_messages.Mark(); }

private:
    SinkWindow& m_window;
    const std::atomic<bool>& m_inactiveFlag;
    const engine::SettingsBlock* m_settings = nullptr;
    StringSource* m_strings = nullptr;
    LineSink* m_log = nullptr;
    MessageBoxQueue m_messages;
};

} // namespace vorlan::shell
