// Under Wine the exit code of a crashed program is unreliable (sometimes 0), so the windows
// build ends the process from an unhandled-exception filter with a code of its own.
#include "tests/support/crash_guard.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#endif

namespace vorlan::tests {

#ifdef _WIN32
namespace {
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* info) {
    std::fprintf(stderr, "crash: exception 0x%08lx\n",
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}
} // namespace

void InstallCrashGuard() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(EndOnCrash);
}
#else
void InstallCrashGuard() {}
#endif

} // namespace vorlan::tests
