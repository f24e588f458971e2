// The file-system operations the game files need, as a seam: Windows gives the platform's W
// functions (GameFileSystemWin32); the tests give a native form under a temporary root that
// can inject faults. Paths are Windows-form wide paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::engine {

class ReadableFile {
public:
    virtual ~ReadableFile() = default;
    virtual std::uint64_t Size() = 0;
    // Reads exactly size bytes from the current position; false on an error or a short read.
    virtual bool Read(std::uint8_t* destination, std::size_t size) = 0;
};

class WritableFile {
public:
    // Closes the file if Close was not called; the result is then lost.
    virtual ~WritableFile() = default;
    // Writes up to size bytes; written tells how many went out. False on an error.
    virtual bool Write(const std::uint8_t* bytes, std::size_t size, std::size_t& written) = 0;
    virtual bool Flush() = 0;
    virtual bool Close() = 0;
};

class GameFileSystem {
public:
    virtual ~GameFileSystem() = default;

    // Null when the file cannot be opened.
    virtual std::unique_ptr<ReadableFile> OpenForReading(const std::u16string& path) = 0;
    // Creates a new file; null when it exists already or cannot be created.
    virtual std::unique_ptr<WritableFile> CreateNewFile(const std::u16string& path) = 0;
    virtual bool FileExists(const std::u16string& path) = 0;
    // The names matching a wildcard pattern, files and folders alike, in the order the file
    // system returns them, without "." and ".."; for "*.ext" only names whose own extension
    // is ext (a file system that matches short names too leaves those out).
    virtual std::vector<std::u16string> ListFiles(const std::u16string& pattern) = 0;
    // Replaces the target, and returns only once the move is on the disk.
    virtual bool MoveReplacing(const std::u16string& from, const std::u16string& to) = 0;
    // Moves only when the target does not exist (false then), and returns once the move is on
    // the disk: a file another writer took meanwhile is never replaced.
    virtual bool MoveNew(const std::u16string& from, const std::u16string& to) = 0;
    virtual bool CopyOver(const std::u16string& from, const std::u16string& to) = 0;
    virtual bool RemoveFile(const std::u16string& path) = 0;
    // A new folder of its own in the system's temporary folder, with its trailing backslash;
    // empty on failure.
    virtual std::u16string MakePrivateFolder() = 0;
    // Removes the folder and everything in it, read-only files included; a reparse point
    // (a link) inside is removed as a link, never followed.
    virtual bool RemoveFolderTree(const std::u16string& folder) = 0;
    // The short (8.3) name of an existing path; empty when it has none.
    virtual std::u16string ShortPath(const std::u16string& path) = 0;

    // The system's ANSI code page. lossless (when given) tells whether every character had a
    // form there.
    virtual std::string ToAnsi(const std::u16string& text, bool* lossless) = 0;
    virtual std::u16string FromAnsi(const std::string& text) = 0;
};

} // namespace vorlan::engine
