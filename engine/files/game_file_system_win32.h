// The game files' file system over the platform's W functions.
#pragma once

#include "engine/files/game_file_system.h"

namespace vorlan::engine {

// Implements the file-system seam on Win32 and keeps no data members, so calls depend only on
// their arguments and the system. Open files live in the returned stream objects, which hold their
// own handles and may outlive this object.
class GameFileSystemWin32 final : public GameFileSystem {
public:
    std::unique_ptr<ReadableFile> OpenForReading(const std::u16string& path) override;
    std::unique_ptr<WritableFile> CreateNewFile(const std::u16string& path) override;
    bool FileExists(const std::u16string& path) override;
    std::vector<std::u16string> ListFiles(const std::u16string& pattern) override;
    bool MoveReplacing(const std::u16string& from, const std::u16string& to) override;
    bool MoveNew(const std::u16string& from, const std::u16string& to) override;
    bool CopyOver(const std::u16string& from, const std::u16string& to) override;
    bool RemoveFile(const std::u16string& path) override;
    std::u16string MakePrivateFolder() override;
    bool RemoveFolderTree(const std::u16string& folder) override;
    std::u16string ShortPath(const std::u16string& path) override;
    // When lossless is given it is set on every path: true for empty text, false when the
    // conversion fails.
    std::string ToAnsi(const std::u16string& text, bool* lossless) override;
    std::u16string FromAnsi(const std::string& text) override;
};

} // namespace vorlan::engine
