// Makes a crash end the process with a non-zero exit code. Under Wine the exit code of a
// crashed program is unreliable (sometimes 0), so every windows-build executable (the program
// and each test) calls InstallCrashGuard first thing in main.
#pragma once

namespace vorlan::shell {

// The exit code of a process that the crash guard ended.
constexpr int CrashExitCode = 3;

#ifdef _WIN32
// Installs a process-wide unhandled-exception filter that prints the exception code to stderr
// and ends the process with CrashExitCode, and turns off the system's crash dialogs.
void InstallCrashGuard();
#else
// Elsewhere a crash already ends the process with a signal, which callers see as a failure.
inline void InstallCrashGuard() {}
#endif

} // namespace vorlan::shell
