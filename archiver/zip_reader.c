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

static int Inflate(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size) {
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
    inflateEnd(&stream);
    return status == Z_STREAM_END && stream.total_out == out_size;
}

int ZipForEachMember(const uint8_t* archive, size_t archive_size, size_t max_member_bytes,
                     ZipMemberSink sink, void* context) {
    const uint8_t* end = FindEnd(archive, archive_size);
    size_t offset, count, i;
    int result = ZipOk;
    if (end == NULL)
        return ZipMalformed;
    count = Le16(end + 10);
    offset = Le32(end + 16);
    if (offset > archive_size)
        return ZipMalformed;
    for (i = 0; i < count; ++i) {
        const uint8_t* record;
        const uint8_t* local;
        size_t name_length, extra_length, comment_length, local_offset, data_offset;
        size_t packed, size;
        uint32_t method, flags, crc;
        uint8_t* data;
        if (archive_size - offset < CentralRecordBytes)
            return ZipMalformed;
        record = archive + offset;
        if (Le32(record) != 0x02014b50u)
            return ZipMalformed;
        flags = Le16(record + 8);
        method = Le16(record + 10);
        crc = Le32(record + 16);
        packed = Le32(record + 20);
        size = Le32(record + 24);
        name_length = Le16(record + 28);
        extra_length = Le16(record + 30);
        comment_length = Le16(record + 32);
        local_offset = Le32(record + 42);
        if (archive_size - offset - CentralRecordBytes <
            name_length + extra_length + comment_length)
            return ZipMalformed;
        offset += CentralRecordBytes + name_length + extra_length + comment_length;

        if ((flags & 1) != 0 || (method != 0 && method != 8) || size > max_member_bytes ||
            (method == 0 && packed != size)) {
            result = result ? result : ZipUnsupported;
            continue;
        }
        if (local_offset > archive_size || archive_size - local_offset < LocalRecordBytes ||
            Le32(archive + local_offset) != 0x04034b50u) {
            result = result ? result : ZipMalformed;
            continue;
        }
        local = archive + local_offset;
        data_offset = LocalRecordBytes + Le16(local + 26) + Le16(local + 28);
        if (archive_size - local_offset < data_offset ||
            archive_size - local_offset - data_offset < packed) {
            result = result ? result : ZipMalformed;
            continue;
        }
        data = (uint8_t*)malloc(size ? size : 1);
        if (data == NULL)
            return ZipOutOfMemory;
        if (method == 0)
            memcpy(data, local + data_offset, size);
        else if (!Inflate(local + data_offset, packed, data, size)) {
            free(data);
            result = result ? result : ZipMalformed;
            continue;
        }
        if ((uint32_t)crc32(crc32(0L, Z_NULL, 0), data, (uInt)size) != crc) {
            free(data);
            result = result ? result : ZipBadCrc;
            continue;
        }
        if (sink(context, (const char*)record + CentralRecordBytes, name_length, data, size)) {
            free(data);
            return result;
        }
        free(data);
    }
    return result;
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

/* CON, PRN, AUX, NUL, COM0-9 and LPT0-9, with any extension: Windows opens the device instead
   of a file of that name in any folder. */
static int IsDeviceName(const char* part, size_t length) {
    static const char* const Devices[] = {"con", "prn", "aux", "nul"};
    size_t stem = 0, i;
    while (stem < length && part[stem] != '.')
        ++stem;
    while (stem > 0 && part[stem - 1] == ' ')
        --stem;
    if (stem == 4 && (part[3] >= '0' && part[3] <= '9')) {
        const char a = (char)LowerAscii(part[0]), b = (char)LowerAscii(part[1]),
                   c = (char)LowerAscii(part[2]);
        return (a == 'c' && b == 'o' && c == 'm') || (a == 'l' && b == 'p' && c == 't');
    }
    if (stem != 3)
        return 0;
    for (i = 0; i < sizeof Devices / sizeof Devices[0]; ++i)
        if (LowerAscii(part[0]) == Devices[i][0] && LowerAscii(part[1]) == Devices[i][1] &&
            LowerAscii(part[2]) == Devices[i][2])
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
