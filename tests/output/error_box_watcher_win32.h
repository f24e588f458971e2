// Answers the DirectDraw error box for tests, which never wait for a person: a thread finds
// the box by its caption, keeps its text and presses OK.
#pragma once

#include "shell/win32/windows_win32.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorlan::tests {

class ErrorBoxWatcher {
public:
    ErrorBoxWatcher() : m_thread([this] { Watch(); }) {}
    ~ErrorBoxWatcher() {
        m_stop = true;
        m_thread.join();
    }
    std::vector<std::wstring> Texts() {
        std::lock_guard lock(m_mutex);
        return m_texts;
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
            HWND box = FindWindowW(L"#32770", L"DirectDraw Renderer Error");
            if (box && IsWindowVisible(box)) {
                std::wstring text;
                EnumChildWindows(box, &ErrorBoxWatcher::CollectText,
                                 reinterpret_cast<LPARAM>(&text));
                {
                    std::lock_guard lock(m_mutex);
                    m_texts.push_back(text);
                }
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                while (IsWindow(box) && !m_stop)
                    Sleep(10);
            }
            Sleep(20);
        }
    }

    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::wstring> m_texts;
    std::thread m_thread;
};

} // namespace vorlan::tests
