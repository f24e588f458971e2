// The archive rows, their commands and the extraction folder.
#include "engine/files/archive_extractor.h"

#include "engine/files/engine_text.h"
#include "engine/files/game_file_system.h"

namespace vorlan::engine {
namespace {

// Removes the extraction folder however the extraction ends.
class FolderGuard {
public:
    FolderGuard(GameFileSystem& files, std::u16string folder)
        : m_files(files), m_folder(std::move(folder)) {}
    ~FolderGuard() {
        // An empty name means no folder was made, so there is nothing to remove.
        if (!m_folder.empty())
            m_files.RemoveFolderTree(m_folder);
    }
    // A copy would remove the same folder a second time, perhaps while it is still in use.
    FolderGuard(const FolderGuard&) = delete;
    FolderGuard& operator=(const FolderGuard&) = delete;

private:
    GameFileSystem& m_files;
    std::u16string m_folder;
};

} // namespace

std::u16string FormatArchiverCommand(const ArchiverRow& row, std::u16string_view archive,
                                     std::u16string_view folder, std::u16string_view extension) {
    // The limit passed is one over the real one, so that a cut shows: a command of 4096 characters
    // comes back whole, while one of 5000 comes back as 4097 and is emptied below.
    std::u16string command =
        FillText(row.command, {archive, folder, extension}, ArchiverCommandChars + 1);
    if (command.size() > ArchiverCommandChars)
        command.clear();
    return command;
}

ArchiveExtractor::ArchiveExtractor(GameFileSystem& files, ArchiverLoader& loader)
    : m_files(files), m_loader(loader) {}

bool ArchiveExtractor::AnsiPath(const std::u16string& path, std::u16string& usable) {
    bool lossless = false;
    m_files.ToAnsi(path, &lossless);
    if (lossless) {
        usable = path;
        return true;
    }
    usable = m_files.ShortPath(path);
    if (usable.empty())
        return false;
    // A short name can itself hold characters that ANSI cannot express, so it has to pass the same
    // test.
    m_files.ToAnsi(usable, &lossless);
    return lossless;
}

ReadResult ArchiveExtractor::Extract(const std::u16string& archive, LoadError& error,
                                     std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    error = {};
    const std::u16string folder = m_files.MakePrivateFolder();
    // Declared ahead of the archivers, so it is destroyed after them: a DLL is freed before the
    // folder it wrote to is removed.
    FolderGuard guard(m_files, folder);
    if (folder.empty()) {
        error.code = LoadError::NoImage;
        return ReadResult::Missing;
    }
    const std::u16string extension = LowerExtension(archive);
    std::u16string found_name;
    for (const ArchiverRow& row : ArchiverTable) {
        if (row.extension != extension)
            continue;
        std::unique_ptr<Archiver> archiver = m_loader.Load(row);
        if (!archiver) {
            error = {LoadError::ArchiverMissing, std::u16string(row.dll)};
            // A later row may serve the same extension: a zip without 7-zip32.dll goes on to
            // UnZip32.dll.
            continue;
        }
        std::u16string archive_text;
        std::u16string folder_text;
        if (!AnsiPath(archive, archive_text) || !AnsiPath(folder, folder_text)) {
            // The archive is tested again on its own to tell which of the two paths the error must
            // name.
            error = {LoadError::PathNotAnsi, AnsiPath(archive, archive_text) ? folder : archive};
            return ReadResult::Missing;
        }
        for (std::u16string_view rom_extension : RomExtensions) {
            const std::u16string command =
                FormatArchiverCommand(row, archive_text, folder_text, rom_extension);
            if (command.empty()) {
                error = {LoadError::PathNotAnsi, archive};
                return ReadResult::Missing;
            }
            // Both paths have already converted without loss, so no loss flag is asked for.
            // Whether the run worked is judged by the listing alone.
            archiver->Run(m_files.ToAnsi(command, nullptr));
            const std::vector<std::u16string> names =
                m_files.ListFiles(folder + u"*." + std::u16string(rom_extension));
            if (!names.empty()) {
                found_name = names.front();
                break;
            }
        }
        if (!found_name.empty()) {
            // An earlier row may have left its error here, and the check after the loop would turn
            // this find into Missing.
            error = {};
            break;
        }
        error = {LoadError::NoImage, u""};
    }
    if (error.code != LoadError::None)
        return ReadResult::Missing;
    // No error and no name means that no row matched the extension.
    if (found_name.empty()) {
        error.code = LoadError::NoImage;
        return ReadResult::Missing;
    }
    // The name is one the folder's own listing returned, so the read stays inside it.
    const ReadResult read = ReadWholeFile(m_files, folder + found_name, RomFileLimitBytes, bytes);
    // TooLarge goes back with the error still None, so the caller must tell it by the result.
    if (read == ReadResult::Read || read == ReadResult::TooLarge)
        return read;
    error.code = LoadError::NoImage;
    return ReadResult::Missing;
}

} // namespace vorlan::engine
