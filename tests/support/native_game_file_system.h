// The game files' file system for native tests: Windows-form absolute paths ("C:\roms\a.sfc")
// live under a temporary root ("<root>/C/roms/a.sfc"), and faults can be injected into the
// writes of the safe replace. The ANSI code page is Latin-1 here.
#pragma once

#include "engine/files/game_file_system.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vorlan::tests {

struct FileFaults {
    // A write that reaches this byte of the file stops there, and the next one writes nothing.
    std::int64_t short_write_at = -1;
    // Writes past this many bytes of the file fail, as on a full volume.
    std::int64_t volume_free_bytes = -1;
    bool fail_flush = false;
    bool fail_close = false;
    bool fail_rename = false;
    // The writes to a file whose path (a temporary name beside its target) holds this text
    // fail, and so does a move whose source path ends with fail_rename_from: one step of a
    // save that writes and moves several files.
    std::u16string fail_writes_containing = {};
    std::u16string fail_rename_from = {};
    // The next FileExists of a path holding this text misses the file (once), as if another
    // writer made it just after the check.
    std::u16string unseen_containing = {};
};

class NativeGameFileSystem final : public engine::GameFileSystem {
public:
    // Makes a fresh root folder; the destructor removes it.
    NativeGameFileSystem();
    ~NativeGameFileSystem() override;

    std::unique_ptr<engine::ReadableFile> OpenForReading(const std::u16string& path) override;
    std::unique_ptr<engine::WritableFile> CreateNewFile(const std::u16string& path) override;
    bool FileExists(const std::u16string& path) override;
    std::vector<std::u16string> ListFiles(const std::u16string& pattern) override;
    bool MoveReplacing(const std::u16string& from, const std::u16string& to) override;
    bool MoveNew(const std::u16string& from, const std::u16string& to) override;
    bool CopyOver(const std::u16string& from, const std::u16string& to) override;
    bool RemoveFile(const std::u16string& path) override;
    std::u16string MakePrivateFolder() override;
    bool RemoveFolderTree(const std::u16string& folder) override;
    std::u16string ShortPath(const std::u16string& path) override;
    std::string ToAnsi(const std::u16string& text, bool* lossless) override;
    std::u16string FromAnsi(const std::string& text) override;

    // The native path of a Windows-form path.
    std::filesystem::path Native(const std::u16string& path) const;
    // Test helpers over Windows-form paths; folders are made as needed.
    void PutFile(const std::u16string& path, const std::string& bytes);
    std::string FileText(const std::u16string& path) const;
    // Every file name in the folder.
    std::vector<std::string> FolderNames(const std::u16string& folder) const;

    FileFaults faults;
    // The Windows-form system temporary folder, with its backslash.
    static constexpr char16_t TemporaryFolder[] = u"C:\\temp\\";

private:
    bool IsRenameFailing(const std::u16string& from) const;

    std::filesystem::path m_root;
    int m_private_folders = 0;
};

} // namespace vorlan::tests
