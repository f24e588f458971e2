/*
 * Translates the radio choices to and from the settings block and makes sure that the folders in
 * use exist. CheckDirectories drives an apply: FoldersToCheck picks the fields from the block's
 * flags, so StoreDirectoryChoices has to run before it, and EnsureDirectory then works on each
 * field in place. Folder lookups and creation go through DirectoryFileSystem, and the question to
 * the user through the callback.
 */
#include "shell/settings/directory_checks.h"

#include "shell/path_utils.h"

namespace vorlan::shell {
namespace {

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool IsDriveLetterAt(std::u16string_view path) {
    return path.size() >= 2 && path[1] == u':' &&
           ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

} // namespace

bool IsRootPath(std::u16string_view path) {
    if (path.size() == 1)
        return IsSeparator(path[0]);
    // "C:\" is a root, while "C:" and "C:\a" are not.
    if (IsDriveLetterAt(path))
        return path.size() == 3 && IsSeparator(path[2]);
    if (path.size() < 3 || !IsSeparator(path[0]) || !IsSeparator(path[1]))
        return false;
    // A UNC root: the server, and at most its share after it.
    std::u16string_view rest = path.substr(2);
    // With one last separator dropped, "\\server\share\" leaves "server\share", one separator and
    // so a root; "\\server\share\a" leaves two and is none.
    if (!rest.empty() && IsSeparator(rest.back()))
        rest.remove_suffix(1);
    int separators = 0;
    for (char16_t c : rest) {
        if (IsSeparator(c))
            ++separators;
    }
    return !rest.empty() && separators <= 1;
}

// Recurses towards the root until a folder exists, then creates on the way back. For "D:\a\b" with
// only the drive present, the parents tried are "D:\a" and "D:\", and the folders made are "D:\a",
// then "D:\a\b".
bool CreateDirectoryTree(DirectoryFileSystem& files, std::u16string_view path) {
    if (IsRootPath(path) || files.IsDirectory(path))
        return true;
    const std::size_t separator = path.find_last_of(u"\\/");
    if (separator == std::u16string_view::npos)
        return false; // no parent can be formed
    // A drive's root keeps its separator: "C:" alone would name the drive's current folder.
    const bool drive_root = separator == 2 && IsDriveLetterAt(path);
    const std::u16string_view parent = path.substr(0, drive_root ? separator + 1 : separator);
    if (!CreateDirectoryTree(files, parent))
        return false;
    // A path ending in a separator has just been created as its parent.
    if (files.IsDirectory(path))
        return true;
    return files.CreateFolder(path);
}

bool AppendSeparator(engine::SettingsText& field) {
    std::size_t length = 0;
    // The bound comes first, so a field without a terminator is not read past its end.
    while (length < engine::SettingsTextChars && field[length] != u'\0')
        ++length;
    // An empty field stays empty: a lone backslash would turn it into the root of a drive.
    if (length == 0 || field[length - 1] == u'\\')
        return true;
    // Room for two more characters, the backslash and the terminator that moves behind it.
    if (length + 2 > engine::SettingsTextChars)
        return false;
    field[length] = u'\\';
    field[length + 1] = u'\0';
    return true;
}

bool EnsureDirectory(engine::SettingsText& field, std::u16string_view program_folder,
                     DirectoryFileSystem& files, const AskCreateFolder& ask) {
    if (!AppendSeparator(field))
        return false;
    // The absolute path serves the check, the question and the creation only; the field keeps its
    // relative form.
    const std::u16string absolute = MakeAbsolutePath(std::u16string_view(field), program_folder);
    if (files.IsDirectory(absolute))
        return true;
    if (!ask(absolute))
        return false;
    return CreateDirectoryTree(files, absolute);
}

DirectoryChoices DirectoryChoicesOf(const engine::SettingsBlock& block) {
    // The key says "beside the ROM" and the radio index 0 means the same, so the two are inverted:
    // key 1 gives radio 0, key 0 gives radio 1.
    auto radio = [](std::int32_t beside_rom) { return beside_rom == 0 ? 1 : 0; };
    return {radio(block.save_rom_dir), radio(block.save_sram_to_rom_dir),
            radio(block.save_state_to_rom_dir), radio(block.save_spc_to_rom_dir),
            block.save_common_dir == 0};
}

void StoreDirectoryChoices(engine::SettingsBlock& block, const DirectoryChoices& choices) {
    // A group with no radio set (-1) is stored like the folder choice, as 0.
    auto beside_rom = [](int radio) { return radio == 0 ? 1 : 0; };
    block.save_rom_dir = beside_rom(choices.common);
    block.save_sram_to_rom_dir = beside_rom(choices.sram);
    block.save_state_to_rom_dir = beside_rom(choices.state);
    block.save_spc_to_rom_dir = beside_rom(choices.spc);
    block.save_common_dir = choices.per_kind ? 0 : 1;
}

std::vector<engine::SettingsText engine::SettingsBlock::*>
FoldersToCheck(const engine::SettingsBlock& block) {
    using engine::SettingsBlock;
    // Pointers to members rather than to fields, so that the caller can apply them to its own
    // writable block.
    std::vector<engine::SettingsText SettingsBlock::*> folders;
    if (block.save_rom_dir == 0)
        folders.push_back(&SettingsBlock::save_dir);
    if (block.save_sram_to_rom_dir == 0)
        folders.push_back(&SettingsBlock::save_sram_dir);
    if (block.save_state_to_rom_dir == 0)
        folders.push_back(&SettingsBlock::save_state_dir);
    if (block.save_common_dir == 0)
        folders.push_back(&SettingsBlock::save_spc_dir);
    return folders;
}

bool CheckDirectories(engine::SettingsBlock& block, DirectoryFileSystem& files,
                      const AskCreateFolder& ask) {
    const std::u16string program_folder(block.program_folder);
    // Fields handled before a refusal keep the separator they were given.
    for (engine::SettingsText engine::SettingsBlock::*folder : FoldersToCheck(block)) {
        if (!EnsureDirectory(block.*folder, program_folder, files, ask))
            return false;
    }
    return true;
}

} // namespace vorlan::shell
