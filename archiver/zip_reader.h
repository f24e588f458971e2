/* The zip reader of our archiver: walks the central directory of an archive in memory, giving
   each member's name and whether its data may be read, before anything is inflated; then reads
   the members asked for, stored or deflated, with their CRCs checked. Portable C, so that its
   hostile-archive tests also run natively under the sanitizers. */
#ifndef VORLAN_ZIP_READER_H
#define VORLAN_ZIP_READER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum ZipResult {
    ZipOk = 0,
    ZipMalformed = 1,   /* a size or offset points outside the archive or its member data */
    ZipBadCrc = 2,      /* the member's bytes do not match its CRC */
    ZipUnsupported = 3, /* a method other than stored or deflated, encryption, or too large */
    ZipOutOfMemory = 4,
    ZipOverlap = 5,        /* the member's data share bytes with another member's */
    ZipTooManyMembers = 6, /* the central directory states more members than are looked at */
};

/* One member as the central directory states it. Its pointers point into the archive, so a
   copy stays good as long as the archive. */
struct ZipMember {
    const char* name; /* not terminated */
    size_t name_length;
    size_t size;  /* as stated: reading inflates at most this many bytes */
    int readable; /* ZipOk when its data may be read; otherwise why not */
    const uint8_t* packed_data;
    size_t packed_size;
    uint32_t method;
    uint32_t crc;
};

typedef void (*ZipMemberVisitor)(void* context, const struct ZipMember* member);

/* Gives every member of the central directory to the visitor in directory order, inflating
   nothing. A member is readable when it is stored or deflated without encryption, states no
   more than max_member_bytes, and its record and data lie inside the archive before the central
   directory, sharing no byte with another member's. Returns ZipMalformed for a directory that
   does not lie whole inside the archive, ZipTooManyMembers for one stating more than
   max_members, ZipOutOfMemory (no member visited in these three), or ZipOk. */
int ZipListMembers(const uint8_t* archive, size_t archive_size, size_t max_member_bytes,
                   size_t max_members, ZipMemberVisitor visitor, void* context);

/* Reads a readable member into out, which holds member->size bytes (at least 1): ZipOk, or
   ZipMalformed for data that do not inflate to exactly the stated size, or ZipBadCrc.
   *inflated_bytes is what came out of the data, never more than the stated size. */
int ZipReadMember(const struct ZipMember* member, uint8_t* out, size_t* inflated_bytes);

/* A member name that may be written below a folder: no drive or stream (no ':' at all), no
   control character, no empty part (so no leading, trailing or doubled separator), no part of
   dots and spaces alone (".." and what Windows reads as it) and no device name ("CON.sfc",
   "COM\xB9.sfc", "CONIN$"). */
int ZipIsSafeName(const char* name, size_t length);

#ifdef __cplusplus
}
#endif

#endif
