// The PE export-table walk over plain bytes: DOS header, PE header, the optional header's
// export directory, the section table that places RVAs in the file, then the name table.
#include "platform/pe_exports.h"

#include <limits>
#include <optional>

namespace vorlan::platform {
namespace {

constexpr std::uint16_t DosSignature = 0x5A4D;       // "MZ"
constexpr std::uint32_t DosHeaderBytes = 0x40;
constexpr std::uint32_t NewHeaderOffset = 0x3C;      // e_lfanew
constexpr std::uint32_t PeSignature = 0x00004550;    // "PE\0\0"
constexpr std::uint32_t SectionCountOffset = 4 + 2;  // after the signature, in the file header
constexpr std::uint32_t OptionalBytesOffset = 4 + 16;
constexpr std::uint32_t OptionalHeaderOffset = 4 + 20;
constexpr std::uint16_t Pe32Magic = 0x10B;
constexpr std::uint16_t Pe32PlusMagic = 0x20B;
// Where the optional header keeps its count of data directories and the directories
// themselves; the export directory is the first one.
constexpr std::uint32_t Pe32DirectoryCount = 92;
constexpr std::uint32_t Pe32PlusDirectoryCount = 108;
constexpr std::uint32_t DataDirectoryBytes = 8;
constexpr std::uint32_t SectionHeaderBytes = 40;
constexpr std::uint32_t SectionVirtualSize = 8;
constexpr std::uint32_t SectionAddress = 12;
constexpr std::uint32_t SectionRawSize = 16;
constexpr std::uint32_t SectionRawOffset = 20;
constexpr std::uint32_t ExportDirectoryBytes = 40;
constexpr std::uint32_t ExportFunctionCount = 20;
constexpr std::uint32_t ExportNameCount = 24;
constexpr std::uint32_t ExportFunctions = 28;
constexpr std::uint32_t ExportNames = 32;
constexpr std::uint32_t ExportOrdinals = 36;

// Bytes at a file offset, and how many of them the section holding them has from there on.
struct Run {
    std::uint32_t offset = 0;
    std::uint32_t bytes = 0;
};

class Image {
public:
    explicit Image(std::span<const std::uint8_t> file)
        : m_data(file.data()), m_size(file.size() > std::numeric_limits<std::uint32_t>::max()
                                          ? std::numeric_limits<std::uint32_t>::max()
                                          : static_cast<std::uint32_t>(file.size())) {}

    std::uint32_t Size() const { return m_size; }
    // The form that cannot wrap: offset first, then what is left after it.
    bool Fits(std::uint32_t offset, std::uint32_t bytes) const {
        return offset <= m_size && bytes <= m_size - offset;
    }
    std::uint8_t U8(std::uint32_t offset) const { return m_data[offset]; }
    std::uint16_t U16(std::uint32_t offset) const {
        return static_cast<std::uint16_t>(m_data[offset] | m_data[offset + 1] << 8);
    }
    std::uint32_t U32(std::uint32_t offset) const {
        return static_cast<std::uint32_t>(m_data[offset]) |
               static_cast<std::uint32_t>(m_data[offset + 1]) << 8 |
               static_cast<std::uint32_t>(m_data[offset + 2]) << 16 |
               static_cast<std::uint32_t>(m_data[offset + 3]) << 24;
    }

    void SetSections(std::uint32_t table, std::uint32_t count) {
        m_sections = table;
        m_section_count = count;
    }
    // Where the loader would find the bytes at rva, taken from the file: the first section
    // that covers it, cut to the section's raw data that the file really holds.
    Run Map(std::uint32_t rva) const {
        for (std::uint32_t i = 0; i < m_section_count; ++i) {
            const std::uint32_t header = m_sections + i * SectionHeaderBytes;
            const std::uint32_t address = U32(header + SectionAddress);
            const std::uint32_t raw_offset = U32(header + SectionRawOffset);
            if (rva < address || raw_offset > m_size)
                continue;
            std::uint32_t extent = U32(header + SectionRawSize);
            const std::uint32_t virtual_size = U32(header + SectionVirtualSize);
            if (virtual_size != 0 && virtual_size < extent)
                extent = virtual_size; // the loader maps no more than the section's size
            if (extent > m_size - raw_offset)
                extent = m_size - raw_offset;
            const std::uint32_t delta = rva - address;
            if (delta < extent)
                return {raw_offset + delta, extent - delta};
        }
        return {};
    }

private:
    const std::uint8_t* m_data;
    std::uint32_t m_size;
    std::uint32_t m_sections = 0;
    std::uint32_t m_section_count = 0;
};

// strcmp of the name stored at text against name; nothing when the stored name runs past its
// section without its terminating zero.
std::optional<int> CompareName(const Image& image, Run text, std::string_view name) {
    for (std::uint32_t k = 0; k < text.bytes; ++k) {
        const std::uint8_t stored = image.U8(text.offset + k);
        const std::uint8_t wanted = k < name.size() ? static_cast<std::uint8_t>(name[k]) : 0;
        if (stored != wanted)
            return stored < wanted ? -1 : 1;
        if (stored == 0)
            return 0;
    }
    return std::nullopt;
}

// The offset of the section table, with the image's export directory RVA; nothing when the
// headers are not those of a PE image.
struct Headers {
    std::uint32_t sections = 0;
    std::uint32_t section_count = 0;
    std::uint32_t export_rva = 0; // 0: the image has no export directory
};

std::optional<Headers> ReadHeaders(const Image& image) {
    if (!image.Fits(0, DosHeaderBytes) || image.U16(0) != DosSignature)
        return std::nullopt;
    const std::uint32_t pe = image.U32(NewHeaderOffset);
    if (!image.Fits(pe, OptionalHeaderOffset + 2) || image.U32(pe) != PeSignature)
        return std::nullopt;
    const std::uint32_t optional = pe + OptionalHeaderOffset;
    const std::uint32_t optional_bytes = image.U16(pe + OptionalBytesOffset);
    if (!image.Fits(optional, optional_bytes))
        return std::nullopt;
    std::uint32_t count_at = 0;
    switch (image.U16(optional)) {
    case Pe32Magic: count_at = Pe32DirectoryCount; break;
    case Pe32PlusMagic: count_at = Pe32PlusDirectoryCount; break;
    default: return std::nullopt;
    }
    const std::uint32_t directories_at = count_at + 4;
    if (optional_bytes < directories_at)
        return std::nullopt;
    Headers headers;
    headers.sections = optional + optional_bytes;
    headers.section_count = image.U16(pe + SectionCountOffset);
    if (headers.section_count > (image.Size() - headers.sections) / SectionHeaderBytes)
        return std::nullopt;
    const bool has_export_directory = image.U32(optional + count_at) > 0 &&
                                      optional_bytes - directories_at >= DataDirectoryBytes;
    if (has_export_directory)
        headers.export_rva = image.U32(optional + directories_at);
    return headers;
}

} // namespace

PeExport FindPeExport(std::span<const std::uint8_t> file, std::string_view name) {
    Image image(file);
    const std::optional<Headers> headers = ReadHeaders(image);
    if (!headers)
        return PeExport::NotAnImage;
    if (headers->export_rva == 0)
        return PeExport::Absent;
    image.SetSections(headers->sections, headers->section_count);

    const Run directory = image.Map(headers->export_rva);
    if (directory.bytes < ExportDirectoryBytes)
        return PeExport::Absent;
    const std::uint32_t name_count = image.U32(directory.offset + ExportNameCount);
    const std::uint32_t function_count = image.U32(directory.offset + ExportFunctionCount);
    const Run names = image.Map(image.U32(directory.offset + ExportNames));
    const Run ordinals = image.Map(image.U32(directory.offset + ExportOrdinals));
    if (name_count > names.bytes / 4 || name_count > ordinals.bytes / 2)
        return PeExport::Absent;

    std::uint32_t low = 0;
    std::uint32_t high = name_count;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const Run text = image.Map(image.U32(names.offset + middle * 4));
        const std::optional<int> order = CompareName(image, text, name);
        if (!order)
            return PeExport::Absent;
        if (*order < 0) {
            low = middle + 1;
        } else if (*order > 0) {
            high = middle;
        } else {
            // A name is exported only with a function behind it, as the loader finds it.
            const std::uint32_t ordinal = image.U16(ordinals.offset + middle * 2);
            const Run functions = image.Map(image.U32(directory.offset + ExportFunctions));
            if (ordinal >= function_count || ordinal >= functions.bytes / 4)
                return PeExport::Absent;
            return image.U32(functions.offset + ordinal * 4) != 0 ? PeExport::Present
                                                                  : PeExport::Absent;
        }
    }
    return PeExport::Absent;
}

} // namespace vorlan::platform
