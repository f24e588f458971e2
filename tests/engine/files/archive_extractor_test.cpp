// The archive rows and the extraction road, with fake archiver functions that extract by the
// command line they receive.
#include "archiver/extraction.h"
#include "engine/files/archive_extractor.h"
#include "tests/support/native_game_file_system.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace vorlan::engine {
namespace {

namespace fs = std::filesystem;

// The quoted texts of a command line and the extension after its last "*.".
struct ParsedCommand {
    std::vector<std::string> quoted;
    std::string extension;
};

ParsedCommand Parse(const std::string& command) {
    ParsedCommand parsed;
    for (std::size_t at = command.find('"'); at != std::string::npos;) {
        const std::size_t end = command.find('"', at + 1);
        if (end == std::string::npos)
            break;
        parsed.quoted.push_back(command.substr(at + 1, end - at - 1));
        at = command.find('"', end + 1);
    }
    parsed.extension = command.substr(command.rfind("*.") + 2);
    return parsed;
}

// An archiver that "extracts" the members of its archive whose names end in the extension.
class FakeArchiver final : public Archiver {
public:
    // The file system and the command log are held by reference and must outlive the archiver; the
    // members and the extra step are its own.
    FakeArchiver(tests::NativeGameFileSystem& files, std::map<std::string, std::string> members,
                 std::vector<std::string>& commands,
                 std::function<void(const std::u16string&)> extra)
        : m_files(files), m_members(std::move(members)), m_commands(commands),
          m_extra(std::move(extra)) {}
    void Run(const std::string& command) override {
        m_commands.push_back(command);
        const ParsedCommand parsed = Parse(command);
        // The second quoted text is the folder. It ends in a backslash, so member names are
        // appended directly. A command with fewer than two quoted texts makes at() throw.
        const std::u16string folder = m_files.FromAnsi(parsed.quoted.at(1));
        // The size test comes first so the subtraction cannot wrap below zero. For "g.sfc" and
        // "sfc" the suffix starts at 5 - 3 - 1 = 1 and is ".sfc", so the dot must match too.
        for (const auto& [name, bytes] : m_members)
            if (name.size() > parsed.extension.size() &&
                name.substr(name.size() - parsed.extension.size() - 1) == "." + parsed.extension)
                m_files.PutFile(folder + m_files.FromAnsi(name), bytes);
        // Runs after every command, even one that matched no member. The check is needed because
        // calling an empty std::function throws.
        if (m_extra)
            m_extra(folder);
    }

private:
    tests::NativeGameFileSystem& m_files;
    std::map<std::string, std::string> m_members;
    std::vector<std::string>& m_commands;
    std::function<void(const std::u16string&)> m_extra;
};

class FakeLoader final : public ArchiverLoader {
public:
    explicit FakeLoader(tests::NativeGameFileSystem& files) : m_files(files) {}
    std::unique_ptr<Archiver> Load(const ArchiverRow& row) override {
        // Logged before the lookup, so the list also shows the DLLs that were tried and found
        // absent.
        loaded.push_back(std::u16string(row.dll));
        const auto found = dlls.find(std::u16string(row.dll));
        if (found == dlls.end())
            return nullptr;
        // Members and extra are copied here, so a test must set them before it calls Extract. The
        // command log is shared by all archivers this loader makes.
        return std::make_unique<FakeArchiver>(m_files, found->second, commands, extra);
    }
    // DLL name -> the members its archiver extracts; a DLL not named is absent.
    std::map<std::u16string, std::map<std::string, std::string>> dlls;
    std::function<void(const std::u16string&)> extra;
    std::vector<std::u16string> loaded;
    std::vector<std::string> commands;

private:
    tests::NativeGameFileSystem& m_files;
};

// Members are built in declaration order: the loader needs the files, and the extractor needs
// both. Moving them would hand out references to objects not yet built.
struct Rig {
    Rig() : loader(files), extractor(files, loader) {}
    ReadResult Extract(const std::u16string& archive) {
        return extractor.Extract(archive, error, bytes);
    }
    std::string Bytes() const { return std::string(bytes.begin(), bytes.end()); }
    // What is left in the temporary folder after an extraction; the tests expect nothing, on
    // success and on failure.
    std::vector<std::string> TemporaryNames() const {
        return files.FolderNames(tests::NativeGameFileSystem::TemporaryFolder);
    }

    tests::NativeGameFileSystem files;
    FakeLoader loader;
    ArchiveExtractor extractor;
    LoadError error;
    std::vector<std::uint8_t> bytes;
};

TEST(ArchiveExtractor, KnowsArchivesByTheirLowerCasedExtension) {
    struct Case {
        const char16_t* path;
        bool archive;
    };
    // Only the text after the last dot of the file name counts: game.sfc.zip is an archive, while
    // the dot in the folder name of C:\r.zip\game does not make one.
    const Case cases[] = {
        {u"C:\\roms\\GAME.ZIP", true}, {u"C:\\roms\\game.bin", false},
        {u"C:\\roms\\game", false},    {u"C:\\roms\\game.Z", true},
        {u"C:\\roms\\game.tgz", true}, {u"C:\\roms\\game.sfc.zip", true},
        {u"C:\\r.zip\\game", false},   {u"C:\\roms\\game.7z", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsArchivePath(c.path), c.archive) << fs::path(std::u16string(c.path)).string();
}

TEST(ArchiveExtractor, FormatsEveryRowsCommand) {
    const char16_t* expected[] = {
        u"x \"C:\\a.7z\" -hide -y -o\"C:\\t\\\" *.sfc",
        u"x \"C:\\a.7z\" -hide -y -o\"C:\\t\\\" *.sfc",
        u"-x -o -j --i \"C:\\a.7z\" \"C:\\t\\\" *.sfc",
        u"e -n \"C:\\a.7z\" \"C:\\t\\\" *.sfc",
        u"-x -o -y \"C:\\a.7z\" \"C:\\t\\\" *.sfc",
        u"-x -i -o \"C:\\a.7z\" \"C:\\t\\\" *.sfc",
        u"e -sx0 \"C:\\a.7z\" \"C:\\t\\\" *.sfc",
        u"e -i- \"C:\\a.7z\" \"C:\\t\\\" *.sfc",
        u"-x -i -y \"C:\\a.7z\" \"C:\\t\\\" *.sfc",
        u"-x \"C:\\a.7z\" \"C:\\t\\\" *.sfc",
        u"-x \"C:\\a.7z\" \"C:\\t\\\" *.sfc",
        u"-x \"C:\\a.7z\" \"C:\\t\\\" *.sfc",
        u"-x \"C:\\a.7z\" \"C:\\t\\\" *.sfc",
        u"-x \"C:\\a.7z\" \"C:\\t\\\" *.sfc",
        u"-x \"C:\\a.7z\" \"C:\\t\\\" *.sfc",
    };
    // Texts and rows are paired by index, so a row added to or moved in ArchiverTable needs its
    // text at the same place in the list above.
    for (std::size_t i = 0; i < ArchiverTable.size(); ++i)
        EXPECT_EQ(FormatArchiverCommand(ArchiverTable[i], u"C:\\a.7z", u"C:\\t\\", u"sfc"),
                  expected[i])
            << "row " << i;
}

TEST(ArchiveExtractor, TheFirstRomExtensionWins) {
    Rig rig;
    // The names sort with a.sfc first, yet b.smc must win: the order of the ROM extensions
    // decides, not the order of the members.
    rig.loader.dlls[u"7-zip32.dll"] = {{"a.sfc", "AAAA"}, {"b.smc", "BBBB"}, {"c.fig", "CC"}};
    ASSERT_EQ(rig.Extract(u"C:\\roms\\GAME.ZIP"), ReadResult::Read);
    EXPECT_EQ(rig.Bytes(), "BBBB");
    EXPECT_EQ(rig.error.code, LoadError::None);
    // One command is enough: smc is asked for first and finds a file, so the other extensions are
    // never tried.
    ASSERT_EQ(rig.loader.commands.size(), 1u);
    EXPECT_EQ(Parse(rig.loader.commands[0]).quoted.at(0), "C:\\roms\\GAME.ZIP");
    EXPECT_TRUE(rig.TemporaryNames().empty());
}

TEST(ArchiveExtractor, TriesTheRowsInOrderAndReportsTheLastOne) {
    struct Case {
        const char* name;
        std::map<std::u16string, std::map<std::string, std::string>> dlls;
        const char16_t* archive;
        ReadResult result;
        LoadError error;
        std::vector<std::u16string> loaded;
    };
    // A .zip has two rows, and a later row's outcome replaces an earlier one's: if 7-zip32.dll
    // finds nothing and UnZip32.dll is absent, the report is ArchiverMissing, not NoImage. NoImage
    // needs the last row to have run. The .LZH case shows that an installed archiver is not used
    // for an extension without a row for it.
    const Case cases[] = {
        {"first absent, second works",
         {{u"UnZip32.dll", {{"g.sfc", "ROM"}}}},
         u"C:\\g.zip",
         ReadResult::Read,
         {},
         {u"7-zip32.dll", u"UnZip32.dll"}},
        {"both absent",
         {},
         u"C:\\g.zip",
         ReadResult::Missing,
         {LoadError::ArchiverMissing, u"UnZip32.dll"},
         {u"7-zip32.dll", u"UnZip32.dll"}},
        {"first extracts nothing, second absent",
         {{u"7-zip32.dll", {{"readme.txt", "x"}}}},
         u"C:\\g.zip",
         ReadResult::Missing,
         {LoadError::ArchiverMissing, u"UnZip32.dll"},
         {u"7-zip32.dll", u"UnZip32.dll"}},
        {"both extract nothing",
         {{u"7-zip32.dll", {}}, {u"UnZip32.dll", {}}},
         u"C:\\g.zip",
         ReadResult::Missing,
         {LoadError::NoImage, u""},
         {u"7-zip32.dll", u"UnZip32.dll"}},
        {"lzh archiver absent",
         {{u"7-zip32.dll", {{"g.sfc", "ROM"}}}},
         u"C:\\g.LZH",
         ReadResult::Missing,
         {LoadError::ArchiverMissing, u"UnLha32.dll"},
         {u"UnLha32.dll"}},
        {"a tar row",
         {{u"tar32.dll", {{"g.048", "ROM"}}}},
         u"C:\\g.taz",
         ReadResult::Read,
         {},
         {u"tar32.dll"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so the load log and the bytes start empty.
        Rig rig;
        rig.loader.dlls = c.dlls;
        EXPECT_EQ(rig.Extract(c.archive), c.result);
        EXPECT_EQ(rig.error.code, c.error.code);
        EXPECT_EQ(rig.error.detail, c.error.detail);
        // Compares the whole list, so a row that is skipped, repeated or tried after a success
        // fails the case.
        EXPECT_EQ(rig.loader.loaded, c.loaded);
        EXPECT_EQ(rig.Bytes(), c.result == ReadResult::Read ? "ROM" : "");
        EXPECT_TRUE(rig.TemporaryNames().empty());
    }
}

TEST(ArchiveExtractor, RemovesTheFolderAndAllInItButNeverFollowsALink) {
    // Cleanup must work on both ways out: after an image was read and after none was found.
    for (bool with_rom : {true, false}) {
        SCOPED_TRACE(with_rom);
        Rig rig;
        rig.files.PutFile(u"C:\\outside\\keep.txt", "keep");
        const fs::path outside = rig.files.Native(u"C:\\outside");
        rig.loader.dlls[u"7-zip32.dll"] = with_rom
                                              ? std::map<std::string, std::string>{{"g.sfc", "ROM"}}
                                              : std::map<std::string, std::string>{};
        // Leaves a read-only file, a nested folder and a link. It can run more than once for one
        // archive when no extension matches, so a link that already exists, or that the system
        // refuses to make, is ignored.
        rig.loader.extra = [&](const std::u16string& folder) {
            rig.files.PutFile(folder + u"locked.bin", "x");
            fs::permissions(rig.files.Native(folder + u"locked.bin"), fs::perms::owner_read);
            rig.files.PutFile(folder + u"sub\\deeper\\f.sfc.txt", "y");
            std::error_code ignored;
            fs::create_directory_symlink(outside, rig.files.Native(folder + u"link"), ignored);
        };
        // The result is not checked, since this test is about what remains afterwards.
        rig.Extract(u"C:\\g.7z");
        EXPECT_TRUE(rig.TemporaryNames().empty());
        // The link itself must go, but a removal that walked through it would have deleted this
        // file.
        EXPECT_EQ(rig.files.FileText(u"C:\\outside\\keep.txt"), "keep");
    }
}

// Our archiver's extraction as the first zip row: it writes the members of the real archive that
// its rules let through, read-only, and leaves a read-only file two folders down and a folder link
// to `outside`.
class ZipArchiver final : public Archiver {
public:
    ZipArchiver(tests::NativeGameFileSystem& files, fs::path outside)
        : m_files(files), m_outside(std::move(outside)) {}
    void Run(const std::string& command) override {
        ArchiverCommand parsed;
        // ASSERT_TRUE returns from Run alone. The test goes on, but is already marked as failed.
        ASSERT_TRUE(ArchiverParseCommand(command.c_str(), &parsed)) << command;
        // This string must live until ArchiverExtractMember returns, because the bytes pointer
        // below points into it.
        const std::string archive = m_files.FileText(m_files.FromAnsi(parsed.archive));
        const std::u16string folder = m_files.FromAnsi(parsed.folder);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(archive.data());
        // Passing this as the context lets the static Write callback reach the archiver again.
        ArchiverExtractMember(&parsed, bytes, archive.size(), &ZipArchiver::Write, this, nullptr);
        m_files.PutFile(folder + u"sub\\deeper\\locked.txt", "x");
        fs::permissions(m_files.Native(folder + u"sub\\deeper\\locked.txt"), fs::perms::owner_read);
        std::error_code ignored;
        fs::create_directory_symlink(m_outside, m_files.Native(folder + u"link"), ignored);
    }

private:
    static void Write(void* context, const char* path, const std::uint8_t* data, size_t size,
                      int /*keep_folders*/) {
        auto* self = static_cast<ZipArchiver*>(context);
        // The path already includes the extraction folder, so nothing is put in front of it.
        const std::u16string target = self->m_files.FromAnsi(path);
        self->m_files.PutFile(target, std::string(reinterpret_cast<const char*>(data), size));
        fs::permissions(self->m_files.Native(target), fs::perms::owner_read);
    }

    tests::NativeGameFileSystem& m_files;
    fs::path m_outside;
};

class ZipLoader final : public ArchiverLoader {
public:
    ZipLoader(tests::NativeGameFileSystem& files, fs::path outside)
        : m_files(files), m_outside(std::move(outside)) {}
    std::unique_ptr<Archiver> Load(const ArchiverRow& row) override {
        // Compares the text, not the pointer. Every other row counts as an absent DLL.
        if (std::u16string(row.dll) != u"7-zip32.dll")
            return nullptr;
        return std::make_unique<ZipArchiver>(m_files, m_outside);
    }

private:
    tests::NativeGameFileSystem& m_files;
    fs::path m_outside;
};

TEST(ArchiveExtractor, RemovesWhatTheZipReaderLeftButNeverFollowsALink) {
    tests::NativeGameFileSystem files;
    files.PutFile(u"C:\\outside\\keep.txt", "keep");
    ZipLoader loader(files, files.Native(u"C:\\outside"));
    ArchiveExtractor extractor(files, loader);
    const std::string fixtures = VORLAN_ARCHIVER_FIXTURES;
    // A file that cannot be opened gives an empty string and no error, which is why the size of
    // the ROM is asserted below.
    auto fixture = [&](const char* name) {
        std::ifstream in(fixtures + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string rom = fixture("game.sfc");
    ASSERT_EQ(rom.size(), 65536u);
    // Zip data under a .7z name: that extension leads to the 7-zip32.dll row alone. As a .zip, the
    // archive without a ROM would go on to UnZip32.dll, which this loader lacks, and report
    // ArchiverMissing instead of NoImage.
    files.PutFile(u"C:\\roms\\game.7z", fixture("game.zip"));
    files.PutFile(u"C:\\roms\\none.7z", fixture("no_rom.zip"));
    LoadError error;
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(extractor.Extract(u"C:\\roms\\game.7z", error, bytes), ReadResult::Read);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), rom);
    EXPECT_TRUE(files.FolderNames(tests::NativeGameFileSystem::TemporaryFolder).empty());
    // Reuses error and bytes from the successful call, so the failure has to set the code anew.
    EXPECT_EQ(extractor.Extract(u"C:\\roms\\none.7z", error, bytes), ReadResult::Missing);
    EXPECT_EQ(error.code, LoadError::NoImage);
    EXPECT_TRUE(files.FolderNames(tests::NativeGameFileSystem::TemporaryFolder).empty());
    EXPECT_EQ(files.FileText(u"C:\\outside\\keep.txt"), "keep");
}

TEST(ArchiveExtractor, NamesAPathWithoutAnAnsiFormInsteadOfFindingNoImage) {
    Rig rig;
    // The archiver is present and has a ROM, so the failure below can only come from the path.
    rig.loader.dlls[u"7-zip32.dll"] = {{"g.sfc", "ROM"}};
    const std::u16string archive = u"C:\\\x65E5\x672C\\g.zip";
    EXPECT_EQ(rig.Extract(archive), ReadResult::Missing);
    EXPECT_EQ(rig.error.code, LoadError::PathNotAnsi);
    EXPECT_EQ(rig.error.detail, archive);
    // The path is refused before an archiver is run, because commands are passed as ANSI text.
    EXPECT_TRUE(rig.loader.commands.empty());
    EXPECT_TRUE(rig.TemporaryNames().empty());
}

// A command cut at its length would name another archive or folder: the path is named as one the
// archiver cannot be given, and no archiver runs.
TEST(ArchiveExtractor, RefusesAPathTooLongForTheCommandInsteadOfCuttingIt) {
    const ArchiverRow& row = ArchiverTable[2];
    // The length of everything but the archive path. For this row, with an empty path, it is 29:
    // 13 for the switches, 2 for the empty quotes, 1 space, 7 for the quoted folder, 1 space and 5
    // for *.sfc.
    const std::size_t fixed = FormatArchiverCommand(row, u"", u"C:\\t\\", u"sfc").size();
    const std::u16string fits(ArchiverCommandChars - fixed, u'a');
    // A command of exactly ArchiverCommandChars is still allowed. One character more gives an
    // empty string, not a shortened command.
    EXPECT_EQ(FormatArchiverCommand(row, fits, u"C:\\t\\", u"sfc").size(), ArchiverCommandChars);
    EXPECT_TRUE(FormatArchiverCommand(row, fits + u"a", u"C:\\t\\", u"sfc").empty());

    Rig rig;
    rig.loader.dlls[u"7-zip32.dll"] = {{"g.sfc", "ROM"}};
    // The path alone is longer than the limit, so it fits no row whatever its switches are.
    const std::u16string archive = u"C:\\" + std::u16string(ArchiverCommandChars, u'a') + u".zip";
    EXPECT_EQ(rig.Extract(archive), ReadResult::Missing);
    EXPECT_EQ(rig.error.code, LoadError::PathNotAnsi);
    // The detail holds the whole path, uncut, as the caller gave it.
    EXPECT_EQ(rig.error.detail, archive);
    EXPECT_TRUE(rig.loader.commands.empty());
    EXPECT_TRUE(rig.TemporaryNames().empty());
}

} // namespace
} // namespace vorlan::engine
