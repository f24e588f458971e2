// Answers message boxes for tests, which never wait for a person: a thread finds every box
// with the given caption, keeps its text, runs an optional hook while the box is open (to
// send more work from another thread), then presses OK (or the button given).
#pragma once

#include "platform/win32/windows_win32.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorlan::tests {

class MessageBoxWatcher {
public:
    using Hook = std::function<void(const std::wstring& text)>;

    explicit MessageBoxWatcher(std::wstring caption, Hook hook = nullptr, int answer = IDOK)
        : m_caption(std::move(caption)), m_hook(std::move(hook)), m_answer(answer),
          m_thread([this] { Watch(); }) {}
    ~MessageBoxWatcher() {
        m_stop = true;
        m_thread.join();
    }
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    std::vector<std::wstring> Texts() {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }
    std::size_t Count() {
        std::lock_guard lock(m_mutex);
        return m_texts.size();
    }

private:
    static BOOL CALLBACK CollectText(HWND child, LPARAM context) {
        wchar_t name[32] = {};
        GetClassNameW(child, name, 32);
        if (lstrcmpiW(name, L"Static") != 0)
            return TRUE;
        wchar_t text[1024] = {};
        GetWindowTextW(child, text, 1024);
        auto* out = reinterpret_cast<std::wstring*>(context);
        if (text[0] && out->empty())
            *out = text;
        return TRUE;
    }
    void Watch() {
        while (!m_stop) {
            HWND box = FindWindowW(L"#32770", m_caption.c_str());
            if (box && IsWindowVisible(box)) {
                std::wstring text;
                EnumChildWindows(box, &MessageBoxWatcher::CollectText,
                                 reinterpret_cast<LPARAM>(&text));
                {
                    std::lock_guard lock(m_mutex);
                    m_texts.push_back(text);
                }
                if (m_hook)
                    m_hook(text);
                PostMessageW(box, WM_COMMAND, m_answer, 0);
                while (IsWindow(box) && !m_stop)
                    Sleep(5);
            }
            Sleep(10);
        }
    }

    std::wstring m_caption;
    Hook m_hook;
    int m_answer;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::wstring> m_texts;
    std::thread m_thread;
};

} // namespace vorlan::tests
