/* Reads the archive a command names and writes the members the rules let through. The build
   defines WIN32_LEAN_AND_MEAN. */
#include "archiver/archiver_win32.h"

#include "archiver/extraction.h"

#include <windows.h>

#include <string.h>

/* Makes the folders on the way to path, below the extraction folder (whose length is
   folder_length), one level at a time. */
static void MakeFolders(char* path, size_t folder_length) {
    size_t i;
    for (i = folder_length; path[i] != 0; ++i) {
        if (path[i] == '\\') {
            path[i] = 0;
            CreateDirectoryA(path, NULL);
            path[i] = '\\';
        }
    }
}

struct Target {
    size_t folder_length;
};

static void WriteMember(void* context, const char* member_path, const uint8_t* data, size_t size,
                        int keep_folders) {
    const struct Target* target = (const struct Target*)context;
    char path[ArchiverMaxPath];
    HANDLE file;
    DWORD written = 0;
    strcpy(path, member_path);
    if (keep_folders)
        MakeFolders(path, target->folder_length);
    file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    if (!WriteFile(file, data, (DWORD)size, &written, NULL) || written != size) {
        /* A member cut short is no member: the engine would read it as a whole image. */
        CloseHandle(file);
        DeleteFileA(path);
        return;
    }
    CloseHandle(file);
}

static int ReadArchive(const char* path, uint8_t** bytes, size_t* size) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD high = 0, low, got = 0;
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    low = GetFileSize(file, &high);
    if (high != 0 || low == INVALID_FILE_SIZE || low > ArchiverMaxArchiveBytes) {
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

int ArchiverRun(const char* command) {
    struct ArchiverCommand parsed;
    struct Target target;
    uint8_t* bytes = NULL;
    size_t size = 0;
    int result;
    if (!ArchiverParseCommand(command, &parsed))
        return 1;
    if (!ReadArchive(parsed.archive, &bytes, &size)) {
        if (bytes != NULL)
            HeapFree(GetProcessHeap(), 0, bytes);
        return 2;
    }
    target.folder_length = strlen(parsed.folder);
    result = ArchiverExtractMember(&parsed, bytes, size, WriteMember, &target, NULL);
    HeapFree(GetProcessHeap(), 0, bytes);
    return result;
}
