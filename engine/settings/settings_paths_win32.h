// The Windows path helpers of the settings store: the program's folder and creating the
// folders of start-up.
#pragma once

#include "engine/settings/settings.h"

#include <string>

namespace vorlan::engine {

// The folder of the program's executable (shell::GetProgramDirectory) with its trailing
// backslash, as the settings record keeps it; empty when it would not fit a settings text.
std::u16string GetProgramFolder();

// Makes the path absolute against the program folder (shell::MakeAbsolutePath), then enters it
// when it exists (the current directory moves there), or creates its last level; true when the
// folder existed or was created.
bool EnsureFolder(const std::u16string& program_folder, const std::u16string& path);
bool EnsureFolder(const std::u16string& path);

// The drive and folder of a path, with the trailing backslash.
std::u16string DirectoryOfPath(const std::u16string& path);

class WindowsFolderAccess final : public FolderAccess {
public:
    explicit WindowsFolderAccess(std::u16string program_folder)
        : m_program_folder(std::move(program_folder)) {}
    bool EnsureFolder(const std::u16string& path) override;
    void EnterFolder(const std::u16string& path) override;

private:
    std::u16string m_program_folder;
};

} // namespace vorlan::engine
