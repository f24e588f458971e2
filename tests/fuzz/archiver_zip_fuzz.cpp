// Our archiver over random archives, with both zip rows' folder rules, and the same bytes as one
// member name: at most one member a command reaches the writer, inside the extraction folder,
// under a name Windows cannot read as another place, ending in the command's extension, within
// the image limit; no more is inflated than that one member states; and the listing gives no
// two readable members that share a byte, nor one outside the archive. A broken rule ends the
// run.
#include "archiver/extraction.h"
#include "archiver/zip_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr char Folder[] = "C:\\t\\x\\";

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A part Windows reads as the folder itself or its parent once trailing dots and spaces go.
bool IsOnlyDotsAndSpaces(std::string_view part) {
    return part.find_first_not_of(". ") == std::string_view::npos;
}

void CheckPath(const ArchiverCommand& command, const char* path) {
    const std::string_view text(path);
    if (text.size() >= ArchiverMaxPath || text.substr(0, sizeof Folder - 1) != Folder)
        std::abort();
    const std::string_view member = text.substr(sizeof Folder - 1);
    const std::size_t last_separator = member.rfind('\\');
    const std::string_view file_name =
        last_separator == std::string_view::npos ? member : member.substr(last_separator + 1);
    if (file_name.size() < 5 || member.find(':') != std::string_view::npos ||
        member.find('/') != std::string_view::npos)
        std::abort();
    if (!command.keep_folders && member.find('\\') != std::string_view::npos)
        std::abort();
    const std::string_view extension = member.substr(member.size() - 4);
    if (extension[0] != '.' || Lower(extension[1]) != 's' || Lower(extension[2]) != 'f' ||
        Lower(extension[3]) != 'c')
        std::abort();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= member.size(); ++i) {
        if (i < member.size() && member[i] != '\\')
            continue;
        const std::string_view part = member.substr(start, i - start);
        if (part.empty() || IsOnlyDotsAndSpaces(part))
            std::abort();
        for (char c : part)
            if (static_cast<unsigned char>(c) < 0x20)
                std::abort();
        start = i + 1;
    }
}

struct Extraction {
    const ArchiverCommand* command;
    int writes;
};

void Written(void* context, const char* path, const std::uint8_t*, size_t size, int keep_folders) {
    auto& extraction = *static_cast<Extraction*>(context);
    if (size > ArchiverMaxMemberBytes || keep_folders != extraction.command->keep_folders ||
        ++extraction.writes > 1)
        std::abort();
    CheckPath(*extraction.command, path);
}

struct Listing {
    const std::uint8_t* archive;
    std::size_t archive_size;
    std::size_t members;
    // The packed data of the first 64 readable members: [start, end) offsets in the archive.
    std::size_t starts[64];
    std::size_t ends[64];
    std::size_t readable;
};

void Listed(void* context, const ZipMember* member) {
    auto& listing = *static_cast<Listing*>(context);
    if (++listing.members > ArchiverMaxMembers)
        std::abort();
    if (member->readable != ZipOk)
        return;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(listing.archive);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(member->packed_data);
    if (at < first || at - first > listing.archive_size ||
        member->packed_size > listing.archive_size - (at - first) ||
        member->size > ArchiverMaxMemberBytes)
        std::abort();
    const std::size_t start = at - first, end = start + member->packed_size;
    for (std::size_t i = 0; i < listing.readable; ++i)
        if (start < listing.ends[i] && listing.starts[i] < end)
            std::abort();
    if (listing.readable < 64) {
        listing.starts[listing.readable] = start;
        listing.ends[listing.readable++] = end;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (int keep_folders : {0, 1}) {
        ArchiverCommand command = {"C:\\a.zip", "", "sfc", keep_folders};
        std::memcpy(command.folder, Folder, sizeof Folder);
        Extraction extraction = {&command, 0};
        ArchiverCost cost = {};
        ArchiverExtractMember(&command, data, size, Written, &extraction, &cost);
        if (cost.inflated_bytes > ArchiverMaxMemberBytes ||
            cost.written_bytes > cost.inflated_bytes || cost.members_looked_at > ArchiverMaxMembers)
            std::abort();

        char path[ArchiverMaxPath];
        if (ArchiverMemberPath(&command, reinterpret_cast<const char*>(data), size, path,
                               sizeof path))
            CheckPath(command, path);
    }
    Listing listing = {data, size, 0, {}, {}, 0};
    ZipListMembers(data, size, ArchiverMaxMemberBytes, ArchiverMaxMembers, Listed, &listing);
    return 0;
}
