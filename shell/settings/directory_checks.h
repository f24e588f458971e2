// The directory page's rules: its radio choices against the block's keys, which folders an
// apply checks and in what order, the check of one folder (separator, absolute path, offer to
// create it) and the creation of a folder with its missing parents, over a small file-system
// interface so that the tests run on a fake one.
#pragma once

#include "engine/settings/settings_block.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::shell {

class DirectoryFileSystem {
public:
    virtual bool IsDirectory(std::u16string_view path) = 0;
    // Creates one folder whose parent exists.
    virtual bool CreateFolder(std::u16string_view path) = 0;

protected:
    ~DirectoryFileSystem() = default;
};

// "X:\", "\", "\\server" and "\\server\share" (with or without a last separator).
bool IsRootPath(std::u16string_view path);

// Creates the folder and every missing parent, the outermost first. Fails when a parent cannot
// be formed (no separator is left) or a creation fails.
bool CreateDirectoryTree(DirectoryFileSystem& files, std::u16string_view path);

// Appends a backslash to a non-empty text that does not end in one, within the field: false,
// with the field untouched, when the separator and the terminator do not both fit.
bool AppendSeparator(engine::SettingsText& field);

// Asked, with the absolute path, whether a missing folder is to be created.
using AskCreateFolder = std::function<bool(const std::u16string& absolute_path)>;

// The field ends in a separator (kept in the block); the folder, taken from program_folder when
// relative, then passes when it exists, an empty field (the program folder) included, or when
// the user agrees to create it and that succeeds.
bool EnsureDirectory(engine::SettingsText& field, std::u16string_view program_folder,
                     DirectoryFileSystem& files, const AskCreateFolder& ask);

// The panel's radio groups (0 beside the ROM image, 1 in the folder given, -1 none) and its
// per-kind check box.
struct DirectoryChoices {
    int common = 0;
    int sram = 0;
    int state = 0;
    int spc = 0;
    bool per_kind = false;

    friend bool operator==(const DirectoryChoices&, const DirectoryChoices&) = default;
};

DirectoryChoices DirectoryChoicesOf(const engine::SettingsBlock& block);
void StoreDirectoryChoices(engine::SettingsBlock& block, const DirectoryChoices& choices);

// The folder fields an apply checks, in order: the common folder when it is used, the save-RAM
// and state folders when chosen, and the SPC folder whenever the kinds are set one by one.
std::vector<engine::SettingsText engine::SettingsBlock::*>
FoldersToCheck(const engine::SettingsBlock& block);

// Every folder check of FoldersToCheck in order, relative folders taken from the block's program
// folder; false at the first that fails, and the folders after it are not checked.
bool CheckDirectories(engine::SettingsBlock& block, DirectoryFileSystem& files,
                      const AskCreateFolder& ask);

} // namespace vorlan::shell
