/* The stand-in archiver DLLs of the tests: our archiver (archiver/) behind one row's exported
   function, taking that row's command line (archive, extraction folder, "*.ext"). Variants:
   STAND_IN_EXTRACTS_NOTHING answers without extracting; STAND_IN_RECORDING first appends the
   command line to the file VORLAN_ARCHIVER_LOG names; STAND_IN_PLANTED writes the marker file
   VORLAN_PLANTED_MARKER names as soon as it is loaded; STAND_IN_LEAVES_TREE leaves what a real
   archiver can leave: every file read-only, a read-only file two folders down, and a folder link
   to the folder VORLAN_ARCHIVER_LINK_TARGET names. The .def file gives the export's name.
   The build defines WIN32_LEAN_AND_MEAN. */
#include "archiver/archiver_win32.h"
#include "archiver/extraction.h"

#include <windows.h>

#include <string.h>

#define MaxPath 1024

#ifdef STAND_IN_LEAVES_TREE
typedef BOOLEAN(WINAPI* MakeLink)(LPCSTR, LPCSTR, DWORD);

/* Every file the extraction wrote made read-only. */
static void LockFiles(const char* folder) {
    char path[MaxPath];
    WIN32_FIND_DATAA found;
    HANDLE search;
    const size_t folder_length = strlen(folder);
    if (folder_length + 2 >= sizeof path)
        return;
    strcpy(path, folder);
    strcat(path, "*");
    search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            folder_length + strlen(found.cFileName) >= sizeof path)
            continue;
        strcpy(path + folder_length, found.cFileName);
        SetFileAttributesA(path, FILE_ATTRIBUTE_READONLY);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

static void LeaveTree(const char* folder) {
    char path[MaxPath], target[MaxPath];
    HANDLE file;
    DWORD length;
    MakeLink make_link;
    if (strlen(folder) + 32 >= sizeof path)
        return;
    strcpy(path, folder);
    strcat(path, "sub");
    CreateDirectoryA(path, NULL);
    strcat(path, "\\deeper");
    CreateDirectoryA(path, NULL);
    strcat(path, "\\locked.txt");
    file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_READONLY, NULL);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    length = GetEnvironmentVariableA("VORLAN_ARCHIVER_LINK_TARGET", target, sizeof target);
    make_link =
        (MakeLink)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateSymbolicLinkA");
    if (length == 0 || length >= sizeof target || make_link == NULL)
        return;
    strcpy(path, folder);
    strcat(path, "link");
    make_link(path, target, 1 /* a folder link */);
}
#endif

#ifdef STAND_IN_RECORDING
static void Record(const char* command) {
    char log_path[MaxPath];
    DWORD length = GetEnvironmentVariableA("VORLAN_ARCHIVER_LOG", log_path, sizeof log_path);
    HANDLE file;
    DWORD written = 0;
    if (length == 0 || length >= sizeof log_path)
        return;
    file = CreateFileA(log_path, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    WriteFile(file, command, (DWORD)strlen(command), &written, NULL);
    WriteFile(file, "\n", 1, &written, NULL);
    CloseHandle(file);
}
#endif

#ifdef STAND_IN_PLANTED
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    char marker[MaxPath];
    DWORD length;
    (void)instance;
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    length = GetEnvironmentVariableA("VORLAN_PLANTED_MARKER", marker, sizeof marker);
    if (length > 0 && length < sizeof marker) {
        HANDLE file =
            CreateFileA(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    return TRUE;
}
#endif

int WINAPI Archiver(HWND window, LPCSTR command, LPSTR output, DWORD output_size) {
    int result;
    (void)window;
    if (output != NULL && output_size > 0)
        output[0] = 0;
    if (command == NULL)
        return 1;
#ifdef STAND_IN_RECORDING
    Record(command);
#endif
#ifdef STAND_IN_EXTRACTS_NOTHING
    return 0;
#endif
    result = ArchiverRun(command);
#ifdef STAND_IN_LEAVES_TREE
    {
        struct ArchiverCommand parsed;
        if (ArchiverParseCommand(command, &parsed)) {
            LockFiles(parsed.folder);
            LeaveTree(parsed.folder);
        }
    }
#endif
    return result;
}
