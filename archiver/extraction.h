/* What our archiver does with one command line, without the file system: the command's archive,
   folder and extension, which members of a zip may be written and where, and the size limits.
   Portable C; the DLL (archiver_win32.c) reads the archive and writes what this decides. */
#ifndef VORLAN_ARCHIVER_EXTRACTION_H
#define VORLAN_ARCHIVER_EXTRACTION_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ArchiverMaxPath 1024
#define ArchiverMaxExtension 32
/* The engine reads no ROM image beyond 32 MB, so a larger member is never inflated. */
#define ArchiverMaxMemberBytes (32u * 1024 * 1024)
/* An archive is read whole into memory: a ROM image and its zip structure fit in this. */
#define ArchiverMaxArchiveBytes (64u * 1024 * 1024)
/* A ROM archive holds a few members; a directory stating more is refused before any record of
   it is looked at. */
#define ArchiverMaxMembers 4096u

struct ArchiverCommand {
    char archive[ArchiverMaxPath];
    char folder[ArchiverMaxPath]; /* with its trailing backslash, as the engine gives it */
    char extension[ArchiverMaxExtension];
    int keep_folders;
};

/* The engine's zip command lines: the archive and the folder are the first two quoted texts,
   the extension follows the last "*.". "x ..." (the first zip row) keeps member folders; "-j"
   and the other rows drop them. False for a line that lacks one of them or is too long. */
int ArchiverParseCommand(const char* command, struct ArchiverCommand* out);

/* The path a member is written to: the folder and the member's name (its folders dropped unless
   the command keeps them), '/' made '\'. False when the member is not written: a name that is
   not safe (ZipIsSafeName), another extension, or a path of ArchiverMaxPath or more. */
int ArchiverMemberPath(const struct ArchiverCommand* command, const char* name, size_t length,
                       char* path, size_t path_size);

/* Writes one member's bytes to path; folders on the way are the writer's to make when the
   command keeps them. Its result is not used: a member that cannot be written is left out. */
typedef void (*ArchiverWriter)(void* context, const char* path, const uint8_t* data, size_t size,
                               int keep_folders);

/* What one extraction cost: the members of the central directory looked at, the bytes that
   came out of inflating (or copying) a member, and the bytes handed to the writer. */
struct ArchiverCost {
    size_t members_looked_at;
    size_t inflated_bytes;
    size_t written_bytes;
};

/* Writes the one member the engine will load, or nothing, looking at every member's name before
   anything is inflated: of the readable members within ArchiverMaxMemberBytes whose path
   ArchiverMemberPath gives, the one a folder listing would return first (a member left at the
   folder's top level before one in a folder below, then the path's name in Windows' listing
   order, ASCII letters upper-cased; the earlier entry on a tie). Only that member is inflated,
   at most to its stated size; it reaches the writer when it comes out whole with its CRC, and
   no other member is tried when it does not. So one command inflates and writes at most one
   image. Returns ZipListMembers' result when that is not ZipOk; else the result of the member
   written (ZipOk, or why it did not come out whole); else, with no member to write, the error
   of the first unreadable member whose path ArchiverMemberPath gives, or ZipOk. Members the
   command would not write never decide the result. cost (may be null) is filled in. */
int ArchiverExtractMember(const struct ArchiverCommand* command, const uint8_t* archive,
                          size_t archive_size, ArchiverWriter writer, void* context,
                          struct ArchiverCost* cost);

#ifdef __cplusplus
}
#endif

#endif
