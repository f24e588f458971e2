// The program's entry point: the process-wide services every window needs, then the
// user-interface threads until the last main window has closed.
#include "engine/engine.h"
#include "engine/windows_engine_environment_win32.h"
#include "platform/win32/system_library_win32.h"
#include "platform/win32/windows_win32.h"
#include "shell/crash_guard.h"
#include "shell/log_file.h"
#include "shell/thread_manager_win32.h"
#include "shell/version.h"

#include <commctrl.h>
#include <shellapi.h>

namespace {

using vorlan::platform::FromWide;
using vorlan::shell::LogFile;

// True when an argument is exactly "-l"; wcscmp is case-sensitive, so "-L" or "-log" does not
// count. A null array from a failed parse gives false.
bool HasLogSwitch() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    bool found = false;
    for (int i = 0; arguments && i < count; ++i)
        found = found || wcscmp(arguments[i], L"-l") == 0;
    // CommandLineToArgvW returns the pointers and their strings as one block, so a single
    // LocalFree releases them.
    if (arguments)
        LocalFree(arguments);
    return found;
}

void WriteLog(const wchar_t* text) {
    LogFile::Write(FromWide(text));
}

std::u16string CurrentFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, folder);
    // When the buffer is too small, the call returns the size needed, terminator included: a
    // 300-character path gives 301, above MAX_PATH (260), and the result is empty, as on failure
    // (0).
    if (length == 0 || length > MAX_PATH)
        return {};
    return FromWide(folder);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show_command) {
    vorlan::shell::InstallCrashGuard();
    vorlan::platform::RemoveCurrentFolderFromDllSearch();
    if (HasLogSwitch()) {
        LogFile::Close();
        if (LogFile::Open())
            WriteLog(L"\n\n" VORLAN_VERSION_TEXT "\n" __DATE__ "\n" VORLAN_OWNER_TEXT "\n\n");
    }
    WriteLog(L"Initializing ATL/WTL.\n");
    CoInitialize(nullptr);
    WriteLog(L"CoInitialize(NULL) ... OK\n");

    WriteLog(L"Initializing Rich Edit Control ... ");
    // Loading this DLL registers the Rich Edit window class, so the handle is kept until the
    // threads have finished. A failed load is reported, but start-up goes on.
    HMODULE rich_edit = vorlan::platform::LoadSystemLibrary(L"RICHED32.DLL");
    if (!rich_edit) {
        MessageBoxW(nullptr, L"Rich Edit Control initialization failed.", L"Error", MB_OK);
        WriteLog(L"Failed\n");
    } else {
        WriteLog(L"OK\n");
    }
    DefWindowProcW(nullptr, 0, 0, 0);
    INITCOMMONCONTROLSEX controls{sizeof(controls), 0x5FF};
    InitCommonControlsEx(&controls);
    WriteLog(L"Initializing ATL::_Module ... ");
    WriteLog(L"OK\n");

    // The engines made by the class factory run over the platform's services.
    vorlan::engine::WindowsEngineEnvironment environment;
    // The installed pointer refers to a local object, so it is replaced by null after Run returns
    // and before the object goes out of scope.
    vorlan::engine::InstallEngineEnvironment(&environment);
    vorlan::shell::ThreadManager threads(instance, &vorlan::engine::CreateEngineClassFactory,
                                         CurrentFolder());
    // Run gets the whole command line, switches included, and its result becomes the exit code.
    const std::uint32_t result = threads.Run(FromWide(GetCommandLineW()), show_command);
    vorlan::engine::InstallEngineEnvironment(nullptr);

    CoUninitialize();
    if (rich_edit)
        FreeLibrary(rich_edit);
    return static_cast<int>(result);
}
