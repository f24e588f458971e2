// The program's settings: the settings store over "VORLAN.ini" in the program's folder, with
// the platform's INI calls and folders. The engine creates one at start and destroys it, which
// writes the file, at shut-down.
#pragma once

#include "engine/settings/profile_store_win32.h"
#include "engine/settings/settings.h"
#include "engine/settings/settings_paths_win32.h"

#include <string>

namespace vorlan::engine {

class ProgramSettings {
public:
    // The folder of the program's executable.
    ProgramSettings();
    // Another folder, ending with a backslash, in place of the program's.
    explicit ProgramSettings(const std::u16string& program_folder);

    Settings& Store() { return m_settings; }
    SettingsBlock& Block() { return m_settings.Block(); }

private:
    // Declared in this order so the store and folders outlive the Settings, whose destructor
    // writes the file through them.
    PrivateProfileStore m_store;
    WindowsFolderAccess m_folders;
    Settings m_settings;
};

} // namespace vorlan::engine
