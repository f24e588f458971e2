/* The zip reader of our archiver. */
#include "archiver/zip_reader.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#define EndRecordBytes 22
#define CentralRecordBytes 46
#define LocalRecordBytes 30

static uint32_t Le16(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8);
}
static uint32_t Le32(const uint8_t* p) {
    return Le16(p) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* The end-of-central-directory record, searched back over the comment (at most 65535). */
static const uint8_t* FindEnd(const uint8_t* archive, size_t size) {
    size_t back;
    if (size < EndRecordBytes)
        return NULL;
    for (back = 0; back <= 65535 + 0u && back <= size - EndRecordBytes; ++back) {
        const uint8_t* p = archive + size - EndRecordBytes - back;
        if (Le32(p) == 0x06054b50u)
            return p;
    }
    return NULL;
}

/* Inflates at most out_size bytes; true when the data end exactly there. */
static int Inflate(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size,
                   size_t* inflated_bytes) {
    z_stream stream;
    int status;
    memset(&stream, 0, sizeof stream);
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return 0;
    stream.next_in = (Bytef*)in;
    stream.avail_in = (uInt)in_size;
    stream.next_out = out;
    stream.avail_out = (uInt)out_size;
    status = inflate(&stream, Z_FINISH);
    *inflated_bytes = out_size - stream.avail_out;
    inflateEnd(&stream);
    return status == Z_STREAM_END && stream.avail_out == 0;
}

/* A member and the bytes of the archive it takes: its local record and its data. */
struct Entry {
    struct ZipMember member;
    size_t start, end; /* end == 0: the record or data lie outside the archive */
};

/* Where the member's local record and data lie: before the central directory, or nowhere. */
static void PlaceData(const uint8_t* archive, size_t directory_offset, size_t local_offset,
                      struct Entry* entry) {
    const uint8_t* local = archive + local_offset;
    size_t header_bytes;
    entry->start = entry->end = 0;
    if (local_offset > directory_offset || directory_offset - local_offset < LocalRecordBytes ||
        Le32(local) != 0x04034b50u)
        return;
    header_bytes = LocalRecordBytes + Le16(local + 26) + Le16(local + 28);
    if (directory_offset - local_offset < header_bytes ||
        directory_offset - local_offset - header_bytes < entry->member.packed_size)
        return;
    entry->member.packed_data = local + header_bytes;
    entry->start = local_offset;
    entry->end = local_offset + header_bytes + entry->member.packed_size;
}

/* Reads one central record at offset, which the caller has checked lies inside the directory
   with its fixed part; false when its names and fields run past directory_end. */
static int ReadCentralRecord(const uint8_t* archive, size_t* offset, size_t directory_end,
                             size_t directory_offset, size_t max_member_bytes,
                             struct Entry* entry) {
    const uint8_t* record = archive + *offset;
    struct ZipMember* member = &entry->member;
    size_t name_length, more_bytes;
    uint32_t flags;
    if (Le32(record) != 0x02014b50u)
        return 0;
    name_length = Le16(record + 28);
    more_bytes = name_length + Le16(record + 30) + Le16(record + 32);
    if (directory_end - *offset - CentralRecordBytes < more_bytes)
        return 0;
    *offset += CentralRecordBytes + more_bytes;
    flags = Le16(record + 8);
    member->name = (const char*)record + CentralRecordBytes;
    member->name_length = name_length;
    member->method = Le16(record + 10);
    member->crc = Le32(record + 16);
    member->packed_size = Le32(record + 20);
    member->size = Le32(record + 24);
    member->packed_data = NULL;
    PlaceData(archive, directory_offset, Le32(record + 42), entry);
    if (entry->end == 0)
        member->readable = ZipMalformed;
    else if ((flags & 1) != 0 || (member->method != 0 && member->method != 8) ||
             member->size > max_member_bytes ||
             (member->method == 0 && member->packed_size != member->size))
        member->readable = ZipUnsupported;
    else
        member->readable = ZipOk;
    return 1;
}

static int ByStart(const void* a, const void* b) {
    const struct Entry* x = *(const struct Entry* const*)a;
    const struct Entry* y = *(const struct Entry* const*)b;
    return x->start < y->start ? -1 : x->start > y->start;
}

/* Every placed entry that shares a byte with another is no longer readable: in start order, an
   entry overlaps another exactly when it starts before an earlier one ends or the next one
   starts before it ends. */
static int MarkOverlaps(struct Entry* entries, size_t count) {
    struct Entry** placed = (struct Entry**)malloc((count ? count : 1) * sizeof *placed);
    size_t placed_count = 0, furthest_end = 0, i;
    if (placed == NULL)
        return 0;
    for (i = 0; i < count; ++i)
        if (entries[i].end != 0)
            placed[placed_count++] = &entries[i];
    qsort(placed, placed_count, sizeof *placed, ByStart);
    for (i = 0; i < placed_count; ++i) {
        struct Entry* entry = placed[i];
        const int overlaps = (i > 0 && entry->start < furthest_end) ||
                             (i + 1 < placed_count && placed[i + 1]->start < entry->end);
        if (entry->end > furthest_end)
            furthest_end = entry->end;
        if (overlaps && entry->member.readable == ZipOk)
            entry->member.readable = ZipOverlap;
    }
    free(placed);
    return 1;
}

int ZipListMembers(const uint8_t* archive, size_t archive_size, size_t max_member_bytes,
                   size_t max_members, ZipMemberVisitor visitor, void* context) {
    const uint8_t* end = FindEnd(archive, archive_size);
    size_t end_offset, count, directory_size, directory_offset, offset, i;
    struct Entry* entries;
    if (end == NULL)
        return ZipMalformed;
    end_offset = (size_t)(end - archive);
    count = Le16(end + 10);
    directory_size = Le32(end + 12);
    directory_offset = Le32(end + 16);
    if (directory_offset > end_offset || end_offset - directory_offset < directory_size)
        return ZipMalformed;
    /* Looked at before the records are, so that the count costs nothing beyond the limit. */
    if (count > max_members)
        return ZipTooManyMembers;
    if (count > directory_size / CentralRecordBytes)
        return ZipMalformed;
    entries = (struct Entry*)malloc((count ? count : 1) * sizeof *entries);
    if (entries == NULL)
        return ZipOutOfMemory;
    offset = directory_offset;
    for (i = 0; i < count; ++i) {
        if (directory_offset + directory_size - offset < CentralRecordBytes ||
            !ReadCentralRecord(archive, &offset, directory_offset + directory_size,
                               directory_offset, max_member_bytes, &entries[i])) {
            free(entries);
            return ZipMalformed;
        }
    }
    if (!MarkOverlaps(entries, count)) {
        free(entries);
        return ZipOutOfMemory;
    }
    for (i = 0; i < count; ++i)
        visitor(context, &entries[i].member);
    free(entries);
    return ZipOk;
}

int ZipReadMember(const struct ZipMember* member, uint8_t* out, size_t* inflated_bytes) {
    *inflated_bytes = 0;
    if (member->readable != ZipOk)
        return member->readable;
    if (member->method == 0) {
        memcpy(out, member->packed_data, member->size);
        *inflated_bytes = member->size;
    } else if (!Inflate(member->packed_data, member->packed_size, out, member->size,
                        inflated_bytes)) {
        return ZipMalformed;
    }
    if ((uint32_t)crc32(crc32(0L, Z_NULL, 0), out, (uInt)member->size) != member->crc)
        return ZipBadCrc;
    return ZipOk;
}

/* A part of the name that Windows reads as the parent, the folder itself or nothing: Windows
   drops trailing dots and spaces, so "...", ". ." and ".. " all count. */
static int IsDotsAndSpaces(const char* part, size_t length) {
    size_t i;
    for (i = 0; i < length; ++i)
        if (part[i] != '.' && part[i] != ' ')
            return 0;
    return 1;
}

static int LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

/* The stem is "com" or "lpt", without case. */
static int IsPortStem(const char* part) {
    const char a = (char)LowerAscii(part[0]), b = (char)LowerAscii(part[1]),
               c = (char)LowerAscii(part[2]);
    return (a == 'c' && b == 'o' && c == 'm') || (a == 'l' && b == 'p' && c == 't');
}

/* Windows counts the superscript digits as digits of a port: the ANSI byte (0xB9, 0xB2, 0xB3
   in the Western code pages) or the same characters in UTF-8. */
static int IsSuperscriptDigit(const char* text, size_t length) {
    const unsigned char* bytes = (const unsigned char*)text;
    const unsigned char last = bytes[length - 1];
    if (last != 0xB9 && last != 0xB2 && last != 0xB3)
        return 0;
    return length == 1 || (length == 2 && bytes[0] == 0xC2);
}

static int EqualsWithoutCase(const char* part, size_t length, const char* lower) {
    size_t i;
    for (i = 0; i < length; ++i)
        if (lower[i] == 0 || LowerAscii(part[i]) != lower[i])
            return 0;
    return lower[length] == 0;
}

/* CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9 (the superscript 1-3 too), with any
   extension: Windows opens the device instead of a file of that name in any folder. */
static int IsDeviceName(const char* part, size_t length) {
    static const char* const Devices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    size_t stem = 0, i;
    while (stem < length && part[stem] != '.')
        ++stem;
    while (stem > 0 && part[stem - 1] == ' ')
        --stem;
    if (stem >= 4 && IsPortStem(part)) {
        if (stem == 4 && part[3] >= '0' && part[3] <= '9')
            return 1;
        if (IsSuperscriptDigit(part + 3, stem - 3))
            return 1;
    }
    for (i = 0; i < sizeof Devices / sizeof Devices[0]; ++i)
        if (EqualsWithoutCase(part, stem, Devices[i]))
            return 1;
    return 0;
}

int ZipIsSafeName(const char* name, size_t length) {
    size_t start = 0, i;
    if (length == 0)
        return 0;
    for (i = 0; i < length; ++i)
        if (name[i] == ':' || (unsigned char)name[i] < 0x20)
            return 0;
    for (i = 0; i <= length; ++i) {
        if (i == length || name[i] == '/' || name[i] == '\\') {
            const size_t part_length = i - start;
            if (part_length == 0 || IsDotsAndSpaces(name + start, part_length) ||
                IsDeviceName(name + start, part_length))
                return 0;
            start = i + 1;
        }
    }
    return 1;
}
