// Our archiver over random archives, with both zip rows' folder rules, and the same bytes as one
// member name: every member handed to the writer lies inside the extraction folder, under a name
// Windows cannot read as another place, ends in the command's extension, and is within the image
// limit. A broken rule ends the run.
#include "archiver/extraction.h"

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

void Written(void* context, const char* path, const std::uint8_t*, size_t size, int keep_folders) {
    const auto& command = *static_cast<const ArchiverCommand*>(context);
    if (size > ArchiverMaxMemberBytes || keep_folders != command.keep_folders)
        std::abort();
    CheckPath(command, path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (int keep_folders : {0, 1}) {
        ArchiverCommand command = {"C:\\a.zip", "", "sfc", keep_folders};
        std::memcpy(command.folder, Folder, sizeof Folder);
        ArchiverExtractMembers(&command, data, size, Written, &command);

        char path[ArchiverMaxPath];
        if (ArchiverMemberPath(&command, reinterpret_cast<const char*>(data), size, path,
                               sizeof path))
            CheckPath(command, path);
    }
    return 0;
}
