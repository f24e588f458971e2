// The native game-file system of the tests.
#include "tests/support/native_game_file_system.h"

#include "shell/utf8.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace vorlan::tests {
namespace fs = std::filesystem;
namespace {

// A Windows fs::path holds wchar_t, which fopen cannot take, so the mode is widened too, character
// by character; that suffices for ASCII modes such as "rb".
std::FILE* OpenFile(const fs::path& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wide_mode(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wide_mode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// Folds A to Z only; accented letters must match exactly.
char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + 32 : c;
}

// Windows wildcard matching, case-insensitive: '*' any run, '?' one character.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
    if (pattern.empty())
        return name.empty();
    // The star either matches nothing or swallows one character and is tried again: "*.sfc" on
    // "a.sfc" first fails with ".sfc" on "a.sfc", then drops the "a" and matches.
    if (pattern[0] == u'*')
        return Matches(pattern.substr(1), name) ||
               (!name.empty() && Matches(pattern, name.substr(1)));
    if (name.empty())
        return false;
    if (pattern[0] != u'?' && Lower(pattern[0]) != Lower(name[0]))
        return false;
    return Matches(pattern.substr(1), name.substr(1));
}

// Owns the open file and closes it on destruction. The path is kept only so that Size can ask the
// file system.
class NativeReadable final : public engine::ReadableFile {
public:
    NativeReadable(std::FILE* file, fs::path path) : m_file(file), m_path(std::move(path)) {}
    ~NativeReadable() override { std::fclose(m_file); }
    // From the file system rather than ftell, whose long is 32 bits in the windows build.
    std::uint64_t Size() override {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(m_path, error);
        return error ? 0 : static_cast<std::uint64_t>(size);
    }
    // Reads on from where the last call stopped. A file that ends early gives false, though the
    // destination may already be partly filled.
    bool Read(std::uint8_t* destination, std::size_t size) override {
        return std::fread(destination, 1, size, m_file) == size;
    }

private:
    std::FILE* m_file;
    fs::path m_path;
};

// Takes a copy of the faults when the file is created, so changing them on the file system
// afterwards does not reach a file already open.
class NativeWritable final : public engine::WritableFile {
public:
    NativeWritable(std::FILE* file, const FileFaults& faults, bool fail_writes)
        : m_file(file), m_faults(faults), m_fail_writes(fail_writes) {}
    // Close clears m_file, so a file closed explicitly is not closed a second time here.
    ~NativeWritable() override {
        if (m_file)
            std::fclose(m_file);
    }
    bool Write(const std::uint8_t* bytes, std::size_t size, std::size_t& written) override {
        written = 0;
        if (m_fail_writes)
            return false;
        std::size_t allowed = size;
        // With short_write_at 10, a position of 8 and 5 bytes to write, room is 2: two bytes go
        // out and the call still returns true, so only written shows the shortfall. The next write
        // has room 0 and reports 0 bytes.
        if (m_faults.short_write_at >= 0) {
            const std::int64_t room = m_faults.short_write_at - m_position;
            allowed = room <= 0 ? 0 : std::min<std::size_t>(size, static_cast<std::size_t>(room));
        }
        // Tests the full size, not the shortened one, and refuses the write whole: with 100 bytes
        // free and position 96, 4 bytes pass but 5 write nothing.
        if (m_faults.volume_free_bytes >= 0 &&
            m_position + static_cast<std::int64_t>(size) > m_faults.volume_free_bytes)
            return false;
        written = std::fwrite(bytes, 1, allowed, m_file);
        m_position += static_cast<std::int64_t>(written);
        return written == allowed;
    }
    bool Flush() override { return std::fflush(m_file) == 0 && !m_faults.fail_flush; }
    // The real file is closed even when a failure is injected, so no handle stays open to hinder a
    // later move or removal.
    bool Close() override {
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        return closed && !m_faults.fail_close;
    }

private:
    std::FILE* m_file;
    FileFaults m_faults;
    bool m_fail_writes;
    std::int64_t m_position = 0;
};

} // namespace

NativeGameFileSystem::NativeGameFileSystem() {
    std::random_device random;
    // create_directory returns false for a name that already exists, so a root is never shared
    // with another run; a new random name is tried instead.
    for (int tries = 0; m_root.empty(); ++tries) {
        const fs::path candidate =
            fs::temp_directory_path() / ("vorlan-files-" + std::to_string(random()));
        std::error_code error;
        if (fs::create_directory(candidate, error))
            m_root = candidate;
        else if (tries > 100)
            throw std::runtime_error("no temporary root");
    }
    // MakePrivateFolder creates one level only and relies on this parent being there.
    fs::create_directories(Native(TemporaryFolder));
}

NativeGameFileSystem::~NativeGameFileSystem() {
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

// The drive letter becomes a folder under the root, and a path without one goes under C. Both
// slashes separate and empty parts vanish: "D:\a\\b/" gives "<root>/D/a/b". Letter case is kept as
// given.
fs::path NativeGameFileSystem::Native(const std::u16string& path) const {
    fs::path native = m_root;
    std::u16string rest = path;
    if (rest.size() >= 2 && rest[1] == u':') {
        native /= shell::EncodeUtf8(rest.substr(0, 1));
        rest.erase(0, 2);
    } else {
        native /= "C";
    }
    std::u16string part;
    // The added backslash ends the last part, which would otherwise never be appended.
    for (char16_t c : rest + u'\\') {
        if (c == u'\\' || c == u'/') {
            if (!part.empty())
                native /= shell::EncodeUtf8(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    return native;
}

std::unique_ptr<engine::ReadableFile>
NativeGameFileSystem::OpenForReading(const std::u16string& path) {
    const fs::path native = Native(path);
    std::error_code error;
    // Turns folders away first, since fopen can succeed on a folder on Unix.
    if (!fs::is_regular_file(native, error))
        return nullptr;
    std::FILE* file = OpenFile(native, "rb");
    if (!file)
        return nullptr;
    return std::make_unique<NativeReadable>(file, native);
}

std::unique_ptr<engine::WritableFile>
NativeGameFileSystem::CreateNewFile(const std::u16string& path) {
    const fs::path native = Native(path);
    std::error_code error;
    // Mode "wb" would empty an existing file, so one already there has to be refused before
    // opening.
    if (fs::exists(native, error))
        return nullptr;
    std::FILE* file = OpenFile(native, "wb");
    if (!file)
        return nullptr;
    const bool fail_writes = !faults.fail_writes_containing.empty() &&
                             path.find(faults.fail_writes_containing) != std::u16string::npos;
    return std::make_unique<NativeWritable>(file, faults, fail_writes);
}

bool NativeGameFileSystem::FileExists(const std::u16string& path) {
    // Cleared before returning, so the next call sees the file again. CreateNewFile and MoveNew
    // ask the disk directly and are not fooled, which lets a test reach their own refusal.
    if (!faults.unseen_containing.empty() &&
        path.find(faults.unseen_containing) != std::u16string::npos) {
        faults.unseen_containing.clear();
        return false;
    }
    std::error_code error;
    return fs::exists(Native(path), error);
}

// Only the last part of the pattern may hold wildcards. Subfolder names are listed as well, in no
// set order, and a folder that cannot be opened gives an empty list.
std::vector<std::u16string> NativeGameFileSystem::ListFiles(const std::u16string& pattern) {
    std::vector<std::u16string> names;
    const std::size_t split = pattern.find_last_of(u"\\/");
    const std::u16string folder = split == std::u16string::npos ? u"" : pattern.substr(0, split);
    const std::u16string wildcard =
        split == std::u16string::npos ? pattern : pattern.substr(split + 1);
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(Native(folder), error)) {
        const std::u16string name = entry.path().filename().u16string();
        if (Matches(wildcard, name))
            names.push_back(name);
    }
    return names;
}

bool NativeGameFileSystem::IsRenameFailing(const std::u16string& from) const {
    const std::u16string& suffix = faults.fail_rename_from;
    return faults.fail_rename ||
           (!suffix.empty() && from.size() >= suffix.size() &&
            from.compare(from.size() - suffix.size(), suffix.size(), suffix) == 0);
}

bool NativeGameFileSystem::MoveReplacing(const std::u16string& from, const std::u16string& to) {
    if (IsRenameFailing(from))
        return false;
    std::error_code error;
    fs::rename(Native(from), Native(to), error);
    return !error;
}

// fs::rename replaces an existing target file, so the target is checked first.
bool NativeGameFileSystem::MoveNew(const std::u16string& from, const std::u16string& to) {
    std::error_code error;
    if (IsRenameFailing(from) || fs::exists(Native(to), error))
        return false;
    fs::rename(Native(from), Native(to), error);
    return !error;
}

bool NativeGameFileSystem::CopyOver(const std::u16string& from, const std::u16string& to) {
    std::error_code error;
    fs::copy_file(Native(from), Native(to), fs::copy_options::overwrite_existing, error);
    return !error;
}

// Also false when there was nothing to remove.
bool NativeGameFileSystem::RemoveFile(const std::u16string& path) {
    std::error_code error;
    return fs::remove(Native(path), error);
}

// The counter goes on across calls, giving vorlan1, vorlan2 and so on, so a name is not reused
// even after its folder is removed. A name already taken just moves on to the next number.
std::u16string NativeGameFileSystem::MakePrivateFolder() {
    for (int tries = 0; tries < 100; ++tries) {
        const std::u16string folder = std::u16string(TemporaryFolder) + u"vorlan" +
                                      fs::path(std::to_string(++m_private_folders)).u16string();
        std::error_code error;
        if (fs::create_directory(Native(folder), error))
            return folder + u"\\";
    }
    return u"";
}

bool NativeGameFileSystem::RemoveFolderTree(const std::u16string& folder) {
    // remove_all removes a symbolic link itself, never what it points to; read-only files go
    // too, since removal needs only the folder's permission.
    std::error_code error;
    const fs::path root = Native(folder);
    // Links are skipped because fs::permissions follows them and would change the target, perhaps
    // outside this tree.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error))
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    // This call sets error afresh, so the result depends on the removal alone; a folder that does
    // not exist counts as removed.
    fs::remove_all(root, error);
    return !error;
}

// An empty string stands for no short form, whatever the path.
std::u16string NativeGameFileSystem::ShortPath(const std::u16string&) {
    return u"";
}

// Latin-1 equals the first 256 code units: U+00E9 becomes byte E9, while U+0141 becomes '?' and
// makes lossless false. A surrogate pair yields two question marks. lossless may be null.
std::string NativeGameFileSystem::ToAnsi(const std::u16string& text, bool* lossless) {
    std::string out;
    bool exact = true;
    for (char16_t c : text) {
        exact = exact && c < 0x100;
        out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    }
    if (lossless)
        *lossless = exact;
    return out;
}

std::u16string NativeGameFileSystem::FromAnsi(const std::string& text) {
    std::u16string out;
    // Without the cast a signed char E9 would extend to FFE9 instead of 00E9.
    for (char c : text)
        out.push_back(static_cast<unsigned char>(c));
    return out;
}

// Writes directly, so the injected faults do not apply to a test's own setup.
void NativeGameFileSystem::PutFile(const std::u16string& path, const std::string& bytes) {
    const fs::path native = Native(path);
    fs::create_directories(native.parent_path());
    std::ofstream(native, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string NativeGameFileSystem::FileText(const std::u16string& path) const {
    std::ifstream in(Native(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Subfolders are included, and the order is whatever the directory iterator gives, so sort before
// comparing lists.
std::vector<std::string> NativeGameFileSystem::FolderNames(const std::u16string& folder) const {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(Native(folder), error))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace vorlan::tests
