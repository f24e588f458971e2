/*
 * Lets program instances find each other through a small block of named shared memory that holds
 * one window handle. The constructor opens or creates the block, SetReceiver writes this
 * instance's window into it, and a later instance reads it and sends that window a path by
 * WM_COPYDATA. Without a view the methods do nothing or report no receiver.
 */
#include "shell/sharing_manager_win32.h"

namespace vorlan::shell {

SharingManager::SharingManager(const wchar_t* name) {
    m_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name);
    if (!m_mapping)
        return;
    // Must directly follow the creation: an existing mapping still returns a valid handle, and
    // only the last error tells the two cases apart.
    m_alreadyRunning = GetLastError() == ERROR_ALREADY_EXISTS;
    m_view = static_cast<volatile LONG*>(MapViewOfFile(m_mapping, FILE_MAP_WRITE, 0, 0, 4));
    if (!m_view)
        m_alreadyRunning = false;
}

SharingManager::~SharingManager() {
    // Needs the view, so it comes before the unmapping.
    ClearReceiver();
    if (m_view)
        UnmapViewOfFile(const_cast<LONG*>(m_view));
    if (m_mapping)
        CloseHandle(m_mapping);
}

HWND SharingManager::Receiver() const {
    if (!m_view)
        return nullptr;
    // Window handles fit in 32 bits even in 64-bit programs, so four bytes are enough; the cast
    // widens the value again.
    HWND running = reinterpret_cast<HWND>(static_cast<LONG_PTR>(*m_view));
    return running && IsWindow(running) ? running : nullptr;
}

bool SharingManager::HasRunningReceiver() const {
    return m_alreadyRunning && Receiver() != nullptr;
}

void SharingManager::SetReceiver(HWND window) {
    if (!m_view)
        return;
    m_ownReceiver = static_cast<LONG>(reinterpret_cast<LONG_PTR>(window));
    InterlockedExchange(m_view, m_ownReceiver);
}

void SharingManager::ClearReceiver() {
    if (m_view && m_ownReceiver)
        InterlockedCompareExchange(m_view, 0, m_ownReceiver);
    m_ownReceiver = 0;
}

bool SharingManager::SendToRunning(const std::u16string& path) {
    HWND running = Receiver();
    if (!running)
        return false;
    SetForegroundWindow(running);
    COPYDATASTRUCT data{};
    data.dwData = 0;
    // The size is in bytes and includes the terminator: 5 characters give (5 + 1) * 2 = 12.
    data.cbData = static_cast<DWORD>((path.size() + 1) * 2);
    data.lpData = const_cast<char16_t*>(path.c_str());
    SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    return true;
}

} // namespace vorlan::shell
