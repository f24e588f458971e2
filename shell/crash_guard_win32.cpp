// The windows build's crash guard: an unhandled-exception filter that ends the process with a
// code of its own, so a crash is never mistaken for success.
#include "platform/win32/windows_win32.h"
#include "shell/crash_guard.h"

#include <csignal>
#include <cstdio>

namespace vorlan::shell {
namespace {

LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* info) {
    std::fprintf(stderr, "crash: exception 0x%08lx at %p\n",
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                 info->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), CrashExitCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// abort() (an uncaught exception, a failed assert) raises SIGABRT; ending here keeps the C
// runtime from offering its dialog and gives the same exit code as a crash.
void EndOnAbort(int) {
    std::fputs("crash: abort\n", stderr);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), CrashExitCode);
}

} // namespace

void InstallCrashGuard() {
    // No message boxes for critical errors or faults: nobody is there to close them.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    std::signal(SIGABRT, EndOnAbort);
    SetUnhandledExceptionFilter(EndOnCrash);
}

} // namespace vorlan::shell
