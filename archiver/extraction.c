/* Our archiver's command lines and member rules. */
#include "archiver/extraction.h"

#include "archiver/zip_reader.h"

#include <stdlib.h>
#include <string.h>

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

int ArchiverParseCommand(const char* command, struct ArchiverCommand* out) {
    const char* pattern;
    if (command == NULL)
        return 0;
    pattern = strstr(command, "*.");
    if (pattern == NULL || !Quoted(command, 0, out->archive, sizeof out->archive) ||
        !Quoted(command, 1, out->folder, sizeof out->folder))
        return 0;
    while (strstr(pattern + 2, "*.") != NULL)
        pattern = strstr(pattern + 2, "*.");
    if (strlen(pattern + 2) >= sizeof out->extension)
        return 0;
    strcpy(out->extension, pattern + 2);
    out->keep_folders = strncmp(command, "x ", 2) == 0;
    return 1;
}

static char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

/* The name ends in "." and the extension, compared without case (ROM extensions are ASCII). */
static int EndsWithExtension(const char* name, size_t length, const char* extension) {
    const size_t extension_length = strlen(extension);
    size_t i;
    if (length <= extension_length + 1 || name[length - extension_length - 1] != '.')
        return 0;
    for (i = 0; i < extension_length; ++i)
        if (LowerAscii(name[length - extension_length + i]) != LowerAscii(extension[i]))
            return 0;
    return 1;
}

int ArchiverMemberPath(const struct ArchiverCommand* command, const char* name, size_t length,
                       char* path, size_t path_size) {
    const size_t folder_length = strlen(command->folder);
    size_t file_name = 0, start, i;
    if (!ZipIsSafeName(name, length))
        return 0;
    for (i = 0; i < length; ++i)
        if (name[i] == '/' || name[i] == '\\')
            file_name = i + 1;
    /* On the file's own name, so that "dir/.sfc" does not become a file named ".sfc". */
    if (!EndsWithExtension(name + file_name, length - file_name, command->extension))
        return 0;
    start = command->keep_folders ? 0 : file_name;
    if (path_size > ArchiverMaxPath)
        path_size = ArchiverMaxPath;
    if (folder_length >= path_size || length - start >= path_size - folder_length)
        return 0;
    memcpy(path, command->folder, folder_length);
    for (i = start; i < length; ++i)
        path[folder_length + i - start] = name[i] == '/' ? '\\' : name[i];
    path[folder_length + length - start] = 0;
    return 1;
}

static char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

/* The order in which a Windows folder listing gives the two paths below the folder: a file at
   the top level first (the engine lists only that), then by name with ASCII letters
   upper-cased, as the file system's own index sorts them. */
static int ListedBefore(const char* a, const char* b) {
    const int a_nested = strchr(a, '\\') != NULL, b_nested = strchr(b, '\\') != NULL;
    if (a_nested != b_nested)
        return b_nested;
    for (; *a != 0 && UpperAscii(*a) == UpperAscii(*b); ++a, ++b) {
    }
    return (unsigned char)UpperAscii(*a) < (unsigned char)UpperAscii(*b);
}

struct Selection {
    const struct ArchiverCommand* command;
    size_t folder_length;
    struct ArchiverCost cost;
    int result;
    int chosen;
    struct ZipMember member;
    char path[ArchiverMaxPath];
};

static void ConsiderMember(void* context, const struct ZipMember* member) {
    struct Selection* selection = (struct Selection*)context;
    char path[ArchiverMaxPath];
    ++selection->cost.members_looked_at;
    if (!ArchiverMemberPath(selection->command, member->name, member->name_length, path,
                            sizeof path))
        return;
    /* Only a member the command would write may say why nothing was: an unreadable readme
       beside the image is none of the command's business. */
    if (member->readable != ZipOk) {
        selection->result = selection->result ? selection->result : member->readable;
        return;
    }
    if (selection->chosen &&
        !ListedBefore(path + selection->folder_length, selection->path + selection->folder_length))
        return;
    selection->chosen = 1;
    selection->member = *member;
    strcpy(selection->path, path);
}

int ArchiverExtractMember(const struct ArchiverCommand* command, const uint8_t* archive,
                          size_t archive_size, ArchiverWriter writer, void* context,
                          struct ArchiverCost* cost) {
    struct Selection selection;
    uint8_t* data;
    int result;
    memset(&selection, 0, sizeof selection);
    selection.command = command;
    selection.folder_length = strlen(command->folder);
    result = ZipListMembers(archive, archive_size, ArchiverMaxMemberBytes, ArchiverMaxMembers,
                            ConsiderMember, &selection);
    if (result == ZipOk && selection.chosen) {
        data = (uint8_t*)malloc(selection.member.size ? selection.member.size : 1);
        if (data == NULL) {
            result = ZipOutOfMemory;
        } else {
            result = ZipReadMember(&selection.member, data, &selection.cost.inflated_bytes);
            if (result == ZipOk) {
                writer(context, selection.path, data, selection.member.size, command->keep_folders);
                selection.cost.written_bytes = selection.member.size;
            }
            free(data);
        }
    }
    if (cost != NULL)
        *cost = selection.cost;
    /* The member written, or why the one to write was not: its read error, else that of the
       first unreadable member of the command's extension. */
    return result != ZipOk || selection.chosen ? result : selection.result;
}
