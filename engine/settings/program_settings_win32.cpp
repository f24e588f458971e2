// The program's settings over the platform's INI calls.
#include "engine/settings/program_settings_win32.h"

namespace vorlan::engine {

ProgramSettings::ProgramSettings() : ProgramSettings(GetProgramFolder()) {}

ProgramSettings::ProgramSettings(const std::u16string& program_folder)
    : m_folders(program_folder), m_settings(m_store, m_folders, program_folder) {}

} // namespace vorlan::engine
