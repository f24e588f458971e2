// One running instance: a named 4-byte mapping holds the main window of the instance that
// receives hand-overs; a later start with "run_one_only" sends its file there and ends. The
// receiver clears the handle when its window closes, and a handle that is no longer a window
// (an instance that ended without clearing it) counts as no instance.
#pragma once

#include "platform/win32/windows_win32.h"

#include <string>

namespace vorlan::shell {

inline constexpr wchar_t SharedObjectName[] = L"VORLAN Shared Object";

class SharingManager {
public:
    // The tests name a mapping of their own.
    explicit SharingManager(const wchar_t* name = SharedObjectName);
    ~SharingManager();
    SharingManager(const SharingManager&) = delete;
    SharingManager& operator=(const SharingManager&) = delete;

    // False when the mapping or its view could not be made: this instance then runs alone.
    bool Usable() const { return m_view != nullptr; }
    bool AlreadyRunning() const { return m_alreadyRunning; }
    // Another instance's window takes hand-overs: the mapping existed before this instance and
    // holds a live window.
    bool HasRunningReceiver() const;
    // This instance becomes the receiver of later hand-overs.
    void SetReceiver(HWND window);
    // The receiver's window closes: the mapping no longer names it (unless a later instance
    // took over meanwhile). Also done when the manager goes.
    void ClearReceiver();
    // Brings the receiver to the front and sends it the path (blocks until it was received;
    // the receiver opens it afterwards);
    // false when there is no live receiver.
    bool SendToRunning(const std::u16string& path);

private:
    HWND Receiver() const;

    HANDLE m_mapping = nullptr;
    volatile LONG* m_view = nullptr;
    bool m_alreadyRunning = false;
    LONG m_ownReceiver = 0;
};

} // namespace vorlan::shell
