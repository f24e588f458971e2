/* The zip reader of our archiver: walks the central directory of an archive in
   memory and gives each member, stored or deflated, with its CRC checked. Portable C, so that
   its hostile-archive tests also run natively under the sanitizers. */
#ifndef VORLAN_ZIP_READER_H
#define VORLAN_ZIP_READER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum ZipResult {
    ZipOk = 0,
    ZipMalformed = 1,   /* a size or offset points outside the archive */
    ZipBadCrc = 2,      /* the member's bytes do not match its CRC */
    ZipUnsupported = 3, /* a method other than stored or deflated, or encryption */
    ZipOutOfMemory = 4,
};

/* Called for each member whose data came out whole and matched its CRC; name is not
   terminated. A non-zero return stops the walk. */
typedef int (*ZipMemberSink)(void* context, const char* name, size_t name_length,
                             const uint8_t* data, size_t size);

/* Members larger than max_member_bytes are skipped as unsupported. Returns ZipOk, or the
   first member's error (the walk goes on past a bad member; its error is kept). */
int ZipForEachMember(const uint8_t* archive, size_t archive_size, size_t max_member_bytes,
                     ZipMemberSink sink, void* context);

/* A member name that may be written below a folder: no drive or stream (no ':' at all), no
   control character, no empty part (so no leading, trailing or doubled separator), no part of
   dots and spaces alone (".." and what Windows reads as it) and no device name ("CON.sfc"). */
int ZipIsSafeName(const char* name, size_t length);

#ifdef __cplusplus
}
#endif

#endif
