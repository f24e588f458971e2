// The end-to-end tests' client of a running vorlan.exe: finds its main window by class name,
// posts or sends commands, reads the window's state and the log window's text, and sends
// hand-over payloads (well-formed or hostile). One command per run; it prints one line (or the
// log's text) on standard output and never waits more than its time limits.
//
//   program_client count
//   program_client post ID...          posts WM_COMMAND ID to the newest main window
//   program_client ping                 WM_NULL within 5 s: "ALIVE 1" or "ALIVE 0"
//   program_client state                "STATE caption=0|1 menu=0|1 topmost=0|1 zoomed=0|1
//                                        window=L,T,R,B client=L,T,R,B screen=W,H title=TEXT"
//   program_client logtext              the text of the log window's control
//   program_client copydata KIND BYTES TEXT   BYTES "auto" is (length + 1) * 2; TEXT "@N"
//                                        is a path of N characters, "@none" no data at all
//   program_client front                "FRONT 1" when the main window is the foreground one
//   program_client activate             makes it the foreground window, as a click would
//   program_client menumode             "MENUMODE 1" while a menu of its thread is open
//   program_client frame                "FRAME style=HEX exstyle=HEX mode=W,H,BPP": the window's
//                                        styles and the display's current mode
//   program_client deafen               does what a second start does before it hands over
//                                        (DirectInput's keyboard and mouse acquired), then
//                                        ends by TerminateProcess while it holds them
// "--desktop NAME" first: the program runs in that Wine virtual desktop, and windows are found
// per desktop.
#include "platform/win32/windows_win32.h"
#include "shell/crash_guard.h"

#define DIRECTINPUT_VERSION 0x0500
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dinput.h>
#include <string>
#include <vector>

namespace {

BOOL CALLBACK CollectMainWindows(HWND window, LPARAM found) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 63);
    if (std::wcscmp(name, L"VORLAN_MainFrame") == 0)
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

// Top-level windows come in z-order, the newest instance's first unless another was raised.
std::vector<HWND> MainWindows() {
    std::vector<HWND> found;
    EnumWindows(&CollectMainWindows, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

std::wstring FromUtf8(const char* text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), L'\0');
    if (size > 1)
        MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), size);
    return out;
}

std::wstring WindowText(HWND window) {
    // WM_GETTEXT is carried across processes by the system; the timeout keeps a hung window
    // from holding the client.
    LRESULT length = 0;
    SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000,
                        reinterpret_cast<PDWORD_PTR>(&length));
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 5000, &copied);
    text.resize(copied);
    return text;
}

int State(HWND window) {
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::printf("STATE caption=%d menu=%d topmost=%d zoomed=%d window=%ld,%ld,%ld,%ld "
                "client=%ld,%ld,%ld,%ld screen=%d,%d title=%s\n",
                (style & WS_CAPTION) == WS_CAPTION, GetMenu(window) != nullptr,
                (extended & WS_EX_TOPMOST) != 0, IsZoomed(window) != FALSE, outer.left, outer.top,
                outer.right, outer.bottom, origin.x, origin.y, origin.x + client.right,
                origin.y + client.bottom, GetSystemMetrics(SM_CXSCREEN),
                GetSystemMetrics(SM_CYSCREEN), Utf8(WindowText(window)).c_str());
    return 0;
}

int Frame(HWND window) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    std::printf("FRAME style=%08lx exstyle=%08lx mode=%lu,%lu,%lu\n",
                static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_STYLE)),
                static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_EXSTYLE)),
                static_cast<unsigned long>(mode.dmPelsWidth),
                static_cast<unsigned long>(mode.dmPelsHeight),
                static_cast<unsigned long>(mode.dmBitsPerPel));
    return 0;
}

int LogText() {
    HWND log = FindWindowW(L"#32770", L"VORLAN Log");
    if (!log) {
        std::printf("NOLOG\n");
        return 1;
    }
    std::fputs(Utf8(WindowText(GetDlgItem(log, 1000))).c_str(), stdout);
    return 0;
}

int CopyData(HWND window, const char* kind, const char* bytes, const char* text) {
    std::wstring path;
    const bool no_data = std::strcmp(text, "@none") == 0;
    if (!no_data && text[0] == '@')
        path = L"C:\\" + std::wstring(std::strtoul(text + 1, nullptr, 10) - 3, L'x');
    else if (!no_data)
        path = FromUtf8(text);
    COPYDATASTRUCT data{};
    data.dwData = std::strtoul(kind, nullptr, 10);
    data.cbData = std::strcmp(bytes, "auto") == 0 ? DWORD((path.size() + 1) * 2)
                                                  : DWORD(std::strtoul(bytes, nullptr, 10));
    data.lpData = no_data ? nullptr : path.data();
    DWORD_PTR result = 0;
    const LRESULT sent = SendMessageTimeoutW(
        window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 30000, &result);
    std::printf("COPYDATA %d\n", sent != 0);
    return sent ? 0 : 1;
}

// Under Wine, DirectInput's acquired keyboard and mouse hold low-level hooks; a process ended
// from outside never takes them down, which left the running program's devices deaf.
int Deafen() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND window = CreateWindowExW(0, L"STATIC", L"deafen", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  instance, nullptr);
    IDirectInputW* input = nullptr;
    if (!window || FAILED(DirectInputCreateW(instance, 0x0500, &input, nullptr))) {
        std::printf("DEAFEN 0\n");
        return 1;
    }
    const GUID* devices[] = {&GUID_SysKeyboard, &GUID_SysMouse};
    const DIDATAFORMAT* formats[] = {&c_dfDIKeyboard, &c_dfDIMouse};
    bool acquired = true;
    for (int i = 0; i < 2; ++i) {
        IDirectInputDeviceW* device = nullptr;
        acquired =
            acquired && SUCCEEDED(input->CreateDevice(*devices[i], &device, nullptr)) &&
            SUCCEEDED(device->SetDataFormat(formats[i])) &&
            SUCCEEDED(device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND)) &&
            SUCCEEDED(device->Acquire());
    }
    std::printf("DEAFEN %d\n", acquired);
    std::fflush(stdout);
    Sleep(500); // the hooks are set on DirectInput's own thread
    TerminateProcess(GetCurrentProcess(), acquired ? 0 : 1);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    vorlan::shell::InstallCrashGuard();
    if (argc > 3 && std::strcmp(argv[1], "--desktop") == 0) {
        HDESK desktop = OpenDesktopW(FromUtf8(argv[2]).c_str(), 0, FALSE, GENERIC_ALL);
        if (!desktop || !SetThreadDesktop(desktop)) {
            std::printf("NODESKTOP\n");
            return 2;
        }
        argc -= 2;
        argv += 2;
    }
    if (argc < 2)
        return 2;
    const std::string command = argv[1];
    const std::vector<HWND> windows = MainWindows();
    if (command == "count") {
        std::printf("COUNT %u\n", unsigned(windows.size()));
        return 0;
    }
    if (command == "logtext")
        return LogText();
    if (command == "deafen")
        return Deafen();
    if (windows.empty()) {
        std::printf("NOWINDOW\n");
        return 1;
    }
    HWND window = windows.front();
    if (command == "post") {
        for (int i = 2; i < argc; ++i)
            PostMessageW(window, WM_COMMAND, std::strtoul(argv[i], nullptr, 10), 0);
        std::printf("POSTED\n");
        return 0;
    }
    if (command == "ping") {
        DWORD_PTR result = 0;
        const bool alive =
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
        std::printf("ALIVE %d\n", alive);
        return alive ? 0 : 1;
    }
    if (command == "state")
        return State(window);
    if (command == "front") {
        std::printf("FRONT %d\n", GetForegroundWindow() == window);
        return 0;
    }
    if (command == "activate") {
        std::printf("ACTIVATED %d\n", SetForegroundWindow(window) != FALSE);
        return 0;
    }
    if (command == "menumode") {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        const bool read = GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
        std::printf("MENUMODE %d\n", read && (info.flags & GUI_INMENUMODE) != 0);
        return 0;
    }
    if (command == "frame")
        return Frame(window);
    if (command == "copydata" && argc == 5)
        return CopyData(window, argv[2], argv[3], argv[4]);
    return 2;
}
