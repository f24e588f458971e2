/* Our archiver's extraction on Windows: one command line of the engine's zip rows run against
   the file system. The DLL's export (unzip32_win32.c) and the tests' stand-in variants call it. */
#ifndef VORLAN_ARCHIVER_WIN32_H
#define VORLAN_ARCHIVER_WIN32_H

#ifdef __cplusplus
extern "C" {
#endif

/* 0 when the archive was read (members that failed are left out), 1 for a command line it
   cannot use, 2 for an archive it cannot read, or the zip reader's first error. */
int ArchiverRun(const char* command);

#ifdef __cplusplus
}
#endif

#endif
