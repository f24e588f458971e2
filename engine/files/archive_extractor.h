// Taking a ROM image out of an archive: the archiver DLLs are outside components, each reached
// through one exported function that takes a command line; the program relies only on what
// they leave in a private extraction folder. The loading and the call are the platform's
// (ArchiverLoader); the rows, the commands and the folder are portable.
#pragma once

#include "engine/files/rom_file.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace vorlan::engine {

class GameFileSystem;

struct ArchiverRow {
    std::u16string_view extension;
    std::u16string_view dll;
    std::string_view function;
    // Placeholders in order: the archive, the extraction folder (with its backslash), one ROM
    // extension.
    std::u16string_view command;
};

// Tried in this order; a zip goes to the first zip row, then the second.
inline constexpr std::array<ArchiverRow, 15> ArchiverTable = {{
    {u"7z", u"7-zip32.dll", "SevenZip", u"x \"%s\" -hide -y -o\"%s\" *.%s"},
    {u"zip", u"7-zip32.dll", "SevenZip", u"x \"%s\" -hide -y -o\"%s\" *.%s"},
    {u"zip", u"UnZip32.dll", "UnZip", u"-x -o -j --i \"%s\" \"%s\" *.%s"},
    {u"lzh", u"UnLha32.dll", "Unlha", u"e -n \"%s\" \"%s\" *.%s"},
    {u"rar", u"UnRAR32.dll", "Unrar", u"-x -o -y \"%s\" \"%s\" *.%s"},
    {u"cab", u"cab32.dll", "Cab", u"-x -i -o \"%s\" \"%s\" *.%s"},
    {u"gca", u"ungca32.dll", "UnGCA", u"e -sx0 \"%s\" \"%s\" *.%s"},
    {u"arj", u"unarj32.dll", "Unarj", u"e -i- \"%s\" \"%s\" *.%s"},
    {u"yz1", u"Yz1.dll", "Yz1", u"-x -i -y \"%s\" \"%s\" *.%s"},
    {u"tar", u"tar32.dll", "Tar", u"-x \"%s\" \"%s\" *.%s"},
    {u"tgz", u"tar32.dll", "Tar", u"-x \"%s\" \"%s\" *.%s"},
    {u"gz", u"tar32.dll", "Tar", u"-x \"%s\" \"%s\" *.%s"},
    {u"z", u"tar32.dll", "Tar", u"-x \"%s\" \"%s\" *.%s"},
    {u"bz2", u"tar32.dll", "Tar", u"-x \"%s\" \"%s\" *.%s"},
    {u"taz", u"tar32.dll", "Tar", u"-x \"%s\" \"%s\" *.%s"},
}};

// A row's archiver, loaded with its function found; destroying it frees the DLL.
class Archiver {
public:
    virtual ~Archiver() = default;
    // Calls the function with the ANSI command line; its result and output are not used.
    virtual void Run(const std::string& command) = 0;
};

class ArchiverLoader {
public:
    virtual ~ArchiverLoader() = default;
    // Null when the row's DLL does not load or lacks the row's function.
    virtual std::unique_ptr<Archiver> Load(const ArchiverRow& row) = 0;
};

// The archivers' command lines hold at most this many characters.
inline constexpr std::size_t ArchiverCommandChars = 4096;

// The row's template with the archive, the folder and the extension in its places; empty when
// that would pass ArchiverCommandChars (a cut command would name another file).
std::u16string FormatArchiverCommand(const ArchiverRow& row, std::u16string_view archive,
                                     std::u16string_view folder, std::u16string_view extension);

class ArchiveExtractor final : public ArchiveSource {
public:
    ArchiveExtractor(GameFileSystem& files, ArchiverLoader& loader);

    // The first ROM extension (in RomExtensions order) that a row's archiver extracts wins,
    // and within it the first name the folder's listing returns. The error reported is that
    // of the last row tried; a path that leaves no ANSI command line of ArchiverCommandChars
    // ends the extraction with PathNotAnsi. The extraction folder and all in it are removed on
    // every path.
    ReadResult Extract(const std::u16string& archive, LoadError& error,
                       std::vector<std::uint8_t>& bytes) override;

private:
    // The ANSI form of a path for a command line: the path itself, or its short name when it
    // does not convert without loss; false when neither does.
    bool AnsiPath(const std::u16string& path, std::u16string& usable);

    GameFileSystem& m_files;
    ArchiverLoader& m_loader;
};

} // namespace vorlan::engine
