// The export-table reader over small PE images built here byte by byte: one with the export,
// one without, cut short at every length, and with hostile offsets, sizes and counts.
#include "platform/pe_exports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using vorlan::platform::FindPeExport;
using vorlan::platform::PeExport;

namespace {

// A DLL as a linker lays it out: DOS header, PE header, optional header, one section that
// holds the export directory, the function table, the sorted name table, the ordinals, then
// the names' text in the order given (so the last name given is the last thing in the file).
struct PeImage {
    // File offsets that build on one another: the file header is at 0x44 and the optional header
    // at 0x58. With 0xE0 bytes of optional header the section header spans 0x138 to 0x160, and
    // with 0xF0 it ends at 0x170, both below the section's data at 0x200.
    static constexpr std::uint32_t PeHeader = 0x40;
    static constexpr std::uint32_t FileHeader = PeHeader + 4;
    static constexpr std::uint32_t Optional = FileHeader + 20;
    static constexpr std::uint32_t SectionRva = 0x1000;
    static constexpr std::uint32_t SectionData = 0x200;
    static constexpr std::uint32_t Directory = SectionData;
    static constexpr std::uint32_t Functions = Directory + 40;

    // The initialisers use optional_bytes for section, so it has to stay declared before it. The
    // tables are sized from the name count: three names put the name table at 0x234, the ordinals
    // at 0x240 and the text at 0x246.
    explicit PeImage(std::vector<std::string> names, bool pe32_plus = false)
        : optional_bytes(pe32_plus ? 0xF0 : 0xE0), section(Optional + optional_bytes),
          directories(Optional + (pe32_plus ? 112 : 96)) {
        const std::uint32_t count = static_cast<std::uint32_t>(names.size());
        names_table = Functions + 4 * count;
        ordinals = names_table + 4 * count;
        bytes.assign(ordinals + 2 * count, 0);
        Put16(0, 0x5A4D); // "MZ"
        Put32(0x3C, PeHeader);
        Put32(PeHeader, 0x00004550); // "PE\0\0"
        Put16(FileHeader, pe32_plus ? 0x8664 : 0x014C);
        Put16(FileHeader + 2, 1);
        Put16(FileHeader + 16, static_cast<std::uint16_t>(optional_bytes));
        Put16(Optional, pe32_plus ? 0x20B : 0x10B);
        // The directory count sits directly before the directories in both formats; the export
        // directory is entry 0.
        Put32(directories - 4, 16);
        Put32(directories, SectionRva);
        // Function i at 0x2000 + 16 i, named in text order; the name table is sorted.
        std::vector<std::uint32_t> text_rva;
        // The function addresses lie outside the section. They need to be non-zero, as a zero
        // entry means that no function is there. A text's address is taken before the text is
        // appended, while the size of bytes is still its start.
        for (std::uint32_t i = 0; i < count; ++i) {
            Put32(Functions + 4 * i, 0x2000 + 16 * i);
            text_rva.push_back(Rva(static_cast<std::uint32_t>(bytes.size())));
            bytes.insert(bytes.end(), names[i].begin(), names[i].end());
            bytes.push_back(0);
        }
        // Sorts indices and leaves the names where they are, because the ordinals must lead back
        // to the functions. Alpha, Omega, GetFilterInfo gives the order 0, 2, 1: slot 1 of the
        // name table is GetFilterInfo, and its ordinal 2 selects the third function.
        std::vector<std::uint32_t> order(count);
        for (std::uint32_t i = 0; i < count; ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
        for (std::uint32_t slot = 0; slot < count; ++slot) {
            Put32(names_table + 4 * slot, text_rva[order[slot]]);
            Put16(ordinals + 2 * slot, static_cast<std::uint16_t>(order[slot]));
        }
        Put32(Directory + 20, count);
        Put32(Directory + 24, count);
        Put32(Directory + 28, Rva(Functions));
        Put32(Directory + 32, Rva(names_table));
        Put32(Directory + 36, Rva(ordinals));
        // Computed after the text is in place, so the section ends with the file. For the three
        // names above that is 0x260 - 0x200 = 0x60 bytes.
        const std::uint32_t data_bytes = static_cast<std::uint32_t>(bytes.size()) - SectionData;
        Put32(directories + 4, data_bytes);
        std::copy_n(".edata", 6, bytes.begin() + section);
        Put32(section + 8, data_bytes);
        Put32(section + 12, SectionRva);
        Put32(section + 16, data_bytes);
        Put32(section + 20, SectionData);
    }

    // Maps a file offset in the section to its address in the loaded image: 0x228 becomes 0x1028.
    // Offsets in the headers have no meaning here.
    static std::uint32_t Rva(std::uint32_t offset) { return offset - SectionData + SectionRva; }
    // Writes the low byte first, as PE files store numbers: 0x5A4D becomes 4D 5A. The bytes must
    // already exist, since nothing here grows the image.
    void Put16(std::uint32_t at, std::uint16_t value) {
        bytes[at] = static_cast<std::uint8_t>(value);
        bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    void Put32(std::uint32_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    PeExport Find(const char* name) const { return FindPeExport(bytes, name); }

    std::uint32_t optional_bytes;
    std::uint32_t section;
    std::uint32_t directories;
    std::uint32_t names_table = 0;
    std::uint32_t ordinals = 0;
    std::vector<std::uint8_t> bytes;
};

// The wanted name comes last, so its terminating zero is the last byte of the file, yet it sorts
// into the middle of the name table. The cut and hostile tests rely on both.
const std::vector<std::string> WithEntry = {"Alpha", "Omega", "GetFilterInfo"};

// The longer and the shorter name share their beginning with the wanted one, so a comparison that
// stops at the end of either string would wrongly find it.
TEST(PeExports, FindsANamedFunctionOnlyWhereTheTableHasIt) {
    struct Case {
        std::vector<std::string> names;
        bool pe32_plus;
        const char* wanted;
        PeExport expected;
        const char* why;
    };
    const Case cases[] = {
        {WithEntry, false, "GetFilterInfo", PeExport::Present, "the filter's entry, among others"},
        {WithEntry, true, "GetFilterInfo", PeExport::Present, "a 64-bit image's table"},
        {WithEntry, false, "Alpha", PeExport::Present, "the first name of the sorted table"},
        {{"Alpha", "Omega"}, false, "GetFilterInfo", PeExport::Absent, "another kind's DLL"},
        {{"GetFilterInfoEx"}, false, "GetFilterInfo", PeExport::Absent, "a longer name"},
        {{"GetFilter"}, false, "GetFilterInfo", PeExport::Absent, "a shorter name"},
        {{}, false, "GetFilterInfo", PeExport::Absent, "an empty name table"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeImage(c.names, c.pe32_plus).Find(c.wanted), c.expected) << c.why;
}

TEST(PeExports, AnImageCutShortNeverExportsTheName) {
    const PeImage whole(WithEntry);
    ASSERT_EQ(whole.Find("GetFilterInfo"), PeExport::Present);
    // The section header is 40 bytes, so this is 0x138 + 40 = 0x160. Cuts from 0 to 0x15F bytes
    // must give NotAnImage, and those from 0x160 to 0x25F Absent.
    const std::uint32_t headers_end = whole.section + 40;
    // Stops one byte short of the full size, where the name has lost just its terminator.
    for (std::size_t size = 0; size < whole.bytes.size(); ++size) {
        SCOPED_TRACE("cut to " + std::to_string(size) + " bytes");
        const std::vector<std::uint8_t> cut(whole.bytes.begin(), whole.bytes.begin() + size);
        const PeExport found = FindPeExport(cut, "GetFilterInfo");
        EXPECT_NE(found, PeExport::Present) << "the name's own text is the file's last bytes";
        if (size < headers_end)
            EXPECT_EQ(found, PeExport::NotAnImage) << "the headers or the section table are cut";
        else
            EXPECT_EQ(found, PeExport::Absent) << "the headers are whole, the exports are not";
    }
}

// Damage to the headers or the section table's extent must give NotAnImage, while damage further
// in leaves a valid image whose export cannot be reached, which is Absent.
TEST(PeExports, HostileOffsetsSizesAndCountsAreRefused) {
    using Edit = std::function<void(PeImage&)>;
    struct Case {
        Edit edit;
        PeExport expected;
        const char* why;
    };
    // In the directory, +20 is the function count, +24 the name count, and +28, +32 and +36 the
    // addresses of the function, name and ordinal tables. A count of 0x40000000 times 4 bytes is
    // 2^32, which is 0 in 32 bits and would slip past a size check. A function count of 2 allows
    // ordinals 0 and 1, and the wanted name has 2.
    const std::uint32_t directory = PeImage::Directory;
    const Case cases[] = {
        {[](PeImage& p) { p.Put16(0, 0x5A4E); }, PeExport::NotAnImage, "no MZ signature"},
        {[](PeImage& p) { p.Put32(0x3C, 0xFFFFFFF0); }, PeExport::NotAnImage,
         "a PE header offset near 4 GB would wrap a sum"},
        {[](PeImage& p) { p.Put32(PeImage::PeHeader, 0x00004551); }, PeExport::NotAnImage,
         "no PE signature"},
        {[](PeImage& p) { p.Put16(PeImage::Optional, 0x107); }, PeExport::NotAnImage,
         "an optional header of neither kind"},
        {[](PeImage& p) { p.Put16(PeImage::FileHeader + 16, 0xFFFF); }, PeExport::NotAnImage,
         "an optional header larger than the file"},
        {[](PeImage& p) { p.Put16(PeImage::FileHeader + 16, 90); }, PeExport::NotAnImage,
         "an optional header too short for its directory count"},
        {[](PeImage& p) { p.Put16(PeImage::FileHeader + 2, 0xFFFF); }, PeExport::NotAnImage,
         "a section table past the file's end"},
        {[](PeImage& p) { p.Put32(p.directories - 4, 0); }, PeExport::Absent,
         "no data directories"},
        {[](PeImage& p) { p.Put32(p.directories, 0); }, PeExport::Absent, "no export directory"},
        {[](PeImage& p) { p.Put32(p.directories, 0x9000); }, PeExport::Absent,
         "an export directory outside every section"},
        {[](PeImage& p) { p.Put32(p.directories, 0xFFFFFFFF); }, PeExport::Absent,
         "an export directory RVA at the top of the address space"},
        {[](PeImage& p) { p.Put32(p.section + 20, 0xFFFFFF00); }, PeExport::Absent,
         "section data that would wrap past 4 GB"},
        {[](PeImage& p) {
             // With a virtual size of 0 the raw size alone gives the section's extent, and the
             // file's end then has to limit it. In the case after this one, 0x40 bytes end the
             // section exactly where the ordinal table begins.
             p.Put32(p.section + 8, 0);
             p.Put32(p.section + 16, 0xFFFFFFFF);
         },
         PeExport::Present, "a raw size beyond the file is cut to the file"},
        {[](PeImage& p) { p.Put32(p.section + 8, 0x40); }, PeExport::Absent,
         "a virtual size that leaves the tables outside the section"},
        {[=](PeImage& p) { p.Put32(directory + 24, 0xFFFFFFFF); }, PeExport::Absent,
         "four thousand million names"},
        {[=](PeImage& p) { p.Put32(directory + 24, 0x40000000); }, PeExport::Absent,
         "a name count whose table size wraps at 32 bits"},
        {[=](PeImage& p) { p.Put32(directory + 32, 0xFFFFFFFC); }, PeExport::Absent,
         "a name table RVA outside the image"},
        {[=](PeImage& p) { p.Put32(directory + 36, 0xFFFFFFFE); }, PeExport::Absent,
         "an ordinal table RVA outside the image"},
        {[=](PeImage& p) { p.Put32(directory + 28, 0xFFFFFFFC); }, PeExport::Absent,
         "a function table RVA outside the image"},
        {[=](PeImage& p) { p.Put32(directory + 20, 2); }, PeExport::Absent,
         "the name's ordinal beyond the function count"},
        {[](PeImage& p) { p.Put32(PeImage::Functions + 8, 0); }, PeExport::Absent,
         "a name with no function behind it"},
        {[](PeImage& p) { p.Put32(p.names_table + 4, 0x7FFFFFFF); }, PeExport::Absent,
         "a name RVA outside the image, where the search looks first"},
        {[](PeImage& p) { p.bytes.back() = 'x'; }, PeExport::Absent,
         "the last name without its terminating zero"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so one edit does not carry over into the next.
        PeImage image(WithEntry);
        c.edit(image);
        EXPECT_EQ(image.Find("GetFilterInfo"), c.expected) << c.why;
    }
}

} // namespace
