// Whole-file reads and the safe replace.
#include "engine/files/whole_file.h"

#include "engine/files/game_file_system.h"

#include <algorithm>

namespace vorlan::engine {
namespace {

// Temporary names beside the target: "<target>.~0" and so on, the first that does not exist.
constexpr int TemporaryNameTries = 16;

// Goes on after a partial write. A write that reports success but no bytes counts as a failure, or
// the loop would never end, and a count above size would wrap the remainder.
bool WriteAll(WritableFile& file, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        std::size_t written = 0;
        if (!file.Write(bytes, size, written) || written == 0 || written > size)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

} // namespace

ReadResult ReadWholeFile(GameFileSystem& files, const std::u16string& path, std::uint64_t limit,
                         std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::unique_ptr<ReadableFile> file = files.OpenForReading(path);
    if (!file)
        return ReadResult::Missing;
    const std::uint64_t size = file->Size();
    if (size == 0)
        return ReadResult::Missing;
    if (size > limit)
        return ReadResult::TooLarge;
    // The limit has been checked by now, so the size in the file cannot force an allocation larger
    // than the caller allows. A file of exactly limit bytes is read.
    bytes.resize(static_cast<std::size_t>(size));
    if (!file->Read(bytes.data(), bytes.size())) {
        bytes.clear();
        return ReadResult::Failed;
    }
    return ReadResult::Read;
}

bool ReadFileStart(GameFileSystem& files, const std::u16string& path, std::uint64_t limit,
                   std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::unique_ptr<ReadableFile> file = files.OpenForReading(path);
    if (!file)
        return false;
    // A longer file is cut at limit rather than refused, which is the difference from
    // ReadWholeFile.
    const std::uint64_t size = std::min(file->Size(), limit);
    if (size == 0)
        return false;
    bytes.resize(static_cast<std::size_t>(size));
    if (!file->Read(bytes.data(), bytes.size())) {
        bytes.clear();
        return false;
    }
    return true;
}

std::u16string WriteTemporaryFile(GameFileSystem& files, const std::uint8_t* bytes,
                                  std::size_t size, const std::u16string& path) {
    std::u16string temporary;
    std::unique_ptr<WritableFile> file;
    for (int i = 0; i < TemporaryNameTries && !file; ++i) {
        // From 10 on the tens digit follows the units: 10 gives ".~01" and 15 ".~51", so all
        // sixteen names differ.
        temporary = path + u".~" + static_cast<char16_t>(u'0' + i % 10) +
                    (i >= 10 ? std::u16string(1, static_cast<char16_t>(u'0' + i / 10)) : u"");
        file = files.CreateNewFile(temporary);
    }
    if (!file)
        return u"";
    bool written = WriteAll(*file, bytes, size) && file->Flush();
    // Close stands first so that it also runs after a failed write; its own failure makes the file
    // count as unwritten.
    written = file->Close() && written;
    // The file object is gone before the file is removed here or moved by the caller.
    file.reset();
    if (written)
        return temporary;
    files.RemoveFile(temporary);
    return u"";
}

bool WriteWholeFile(GameFileSystem& files, const std::uint8_t* bytes, std::size_t size,
                    const std::u16string& path) {
    const std::u16string temporary = WriteTemporaryFile(files, bytes, size, path);
    if (temporary.empty())
        return false;
    // The target is touched only here, when the new bytes are already complete under the other
    // name.
    if (files.MoveReplacing(temporary, path))
        return true;
    files.RemoveFile(temporary);
    return false;
}

} // namespace vorlan::engine
