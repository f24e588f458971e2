// One running instance: a named 4-byte mapping holds the main window of the instance that
// receives hand-overs; a later start with "run_one_only" sends its file there and ends.
#pragma once

#include "platform/win32/windows_win32.h"

#include <string>

namespace vorlan::shell {

inline constexpr wchar_t SharedObjectName[] = L"VORLAN Shared Object";

class SharingManager {
public:
    SharingManager();
    ~SharingManager();
    SharingManager(const SharingManager&) = delete;
    SharingManager& operator=(const SharingManager&) = delete;

    // False when the mapping or its view could not be made: this instance then runs alone.
    bool Usable() const { return m_view != nullptr; }
    bool AlreadyRunning() const { return m_alreadyRunning; }
    // This instance becomes the receiver of later hand-overs.
    void SetReceiver(HWND window);
    // Brings the receiver to the front and sends it the path (blocks until it was handled).
    bool SendToRunning(const std::u16string& path);

private:
    HANDLE m_mapping = nullptr;
    volatile LONG* m_view = nullptr;
    bool m_alreadyRunning = false;
};

} // namespace vorlan::shell
