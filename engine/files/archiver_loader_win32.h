// The archiver DLLs on Windows: loaded by full path from the program's folder, then from the
// system folder, never through the search order (which reaches the current folder).
#pragma once

#include "engine/files/archive_extractor.h"

#include <string>

namespace vorlan::engine {

class ArchiverLoaderWin32 final : public ArchiverLoader {
public:
    // program_folder ends with a backslash.
    explicit ArchiverLoaderWin32(std::u16string program_folder);
    std::unique_ptr<Archiver> Load(const ArchiverRow& row) override;

private:
    std::u16string m_program_folder;
};

} // namespace vorlan::engine
