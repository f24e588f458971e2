// The directory page's folder checks on the real file system.
#pragma once

#include "shell/settings/directory_checks.h"

namespace vorlan::shell {

class WindowsDirectoryFileSystem final : public DirectoryFileSystem {
public:
    bool IsDirectory(std::u16string_view path) override;
    bool CreateFolder(std::u16string_view path) override;
};

} // namespace vorlan::shell
