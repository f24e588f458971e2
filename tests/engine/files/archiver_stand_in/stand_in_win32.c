/* The stand-in archiver DLL of the tests: our own zip reader behind one row's exported
   function, taking that row's command line (archive, extraction folder, "*.ext"). Variants:
   STAND_IN_EXTRACTS_NOTHING answers without extracting; STAND_IN_RECORDING first appends the
   command line to the file VORLAN_ARCHIVER_LOG names; STAND_IN_PLANTED writes the marker file
   VORLAN_PLANTED_MARKER names as soon as it is loaded; STAND_IN_LEAVES_TREE leaves what a real
   archiver can leave: every file read-only, a read-only file two folders down, and a folder link
   to the folder VORLAN_ARCHIVER_LINK_TARGET names. The .def file gives the export's name.
   The build defines WIN32_LEAN_AND_MEAN. */
#include "zip_reader.h"

#include <windows.h>

#include <string.h>

#define MaxPath 1024
#define MaxMemberBytes (64u * 1024 * 1024)

struct Extraction {
    char folder[MaxPath];
    char extension[32];
    int keep_folders;
};

/* The n-th quoted text of the command line. */
static int Quoted(const char* command, int n, char* out, size_t size) {
    const char* at = command;
    int i;
    for (i = 0; i <= n; ++i) {
        const char* start = strchr(at, '"');
        const char* end;
        if (start == NULL)
            return 0;
        end = strchr(start + 1, '"');
        if (end == NULL)
            return 0;
        if (i == n) {
            const size_t length = (size_t)(end - start - 1);
            if (length >= size)
                return 0;
            memcpy(out, start + 1, length);
            out[length] = 0;
            return 1;
        }
        at = end + 1;
    }
    return 0;
}

static int EndsWithExtension(const char* name, size_t length, const char* extension) {
    const size_t extension_length = strlen(extension);
    if (length <= extension_length + 1 || name[length - extension_length - 1] != '.')
        return 0;
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name + length - extension_length,
                          (int)extension_length, extension, (int)extension_length) == CSTR_EQUAL;
}

static int WriteMember(void* context, const char* name, size_t length, const uint8_t* data,
                       size_t size) {
    struct Extraction* extraction = (struct Extraction*)context;
    char path[MaxPath];
    size_t folder_length = strlen(extraction->folder), i, start = 0;
    HANDLE file;
    DWORD written = 0;
    if (!ZipIsSafeName(name, length) || !EndsWithExtension(name, length, extraction->extension))
        return 0;
    if (!extraction->keep_folders)
        for (i = 0; i < length; ++i)
            if (name[i] == '/' || name[i] == '\\')
                start = i + 1;
    if (folder_length + (length - start) + 1 >= sizeof path)
        return 0;
    memcpy(path, extraction->folder, folder_length);
    for (i = start; i < length; ++i) {
        char c = name[i] == '/' ? '\\' : name[i];
        path[folder_length + i - start] = c;
        if (c == '\\') {
            path[folder_length + i - start] = 0;
            CreateDirectoryA(path, NULL);
            path[folder_length + i - start] = c;
        }
    }
    path[folder_length + length - start] = 0;
    file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    WriteFile(file, data, (DWORD)size, &written, NULL);
    CloseHandle(file);
#ifdef STAND_IN_LEAVES_TREE
    SetFileAttributesA(path, FILE_ATTRIBUTE_READONLY);
#endif
    return 0;
}

#ifdef STAND_IN_LEAVES_TREE
typedef BOOLEAN(WINAPI* MakeLink)(LPCSTR, LPCSTR, DWORD);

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

static int ReadArchive(const char* path, uint8_t** bytes, size_t* size) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD high = 0, low, got = 0;
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    low = GetFileSize(file, &high);
    if (high != 0 || low == INVALID_FILE_SIZE || low > MaxMemberBytes) {
        CloseHandle(file);
        return 0;
    }
    *bytes = (uint8_t*)HeapAlloc(GetProcessHeap(), 0, low ? low : 1);
    if (*bytes == NULL || !ReadFile(file, *bytes, low, &got, NULL) || got != low) {
        CloseHandle(file);
        return 0;
    }
    CloseHandle(file);
    *size = low;
    return 1;
}

int WINAPI Archiver(HWND window, LPCSTR command, LPSTR output, DWORD output_size) {
    struct Extraction extraction;
    char archive[MaxPath];
    const char* pattern;
    uint8_t* bytes = NULL;
    size_t size = 0;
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
    pattern = strstr(command, "*.");
    if (pattern == NULL || !Quoted(command, 0, archive, sizeof archive) ||
        !Quoted(command, 1, extraction.folder, sizeof extraction.folder))
        return 1;
    while (strstr(pattern + 2, "*.") != NULL)
        pattern = strstr(pattern + 2, "*.");
    if (strlen(pattern + 2) >= sizeof extraction.extension)
        return 1;
    strcpy(extraction.extension, pattern + 2);
    /* The first zip row's "x" keeps member folders; "-j" and the other rows drop them. */
    extraction.keep_folders = strncmp(command, "x ", 2) == 0;
    if (!ReadArchive(archive, &bytes, &size))
        return 2;
    result = ZipForEachMember(bytes, size, MaxMemberBytes, WriteMember, &extraction);
    HeapFree(GetProcessHeap(), 0, bytes);
#ifdef STAND_IN_LEAVES_TREE
    LeaveTree(extraction.folder);
#endif
    return result;
}
