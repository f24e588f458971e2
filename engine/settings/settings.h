// The settings store: owns the settings record, reads "VORLAN.ini" into it once when created
// and writes it back whole when destroyed.
#pragma once

#include "engine/settings/settings_block.h"
#include "engine/settings/settings_registry.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vorlan::engine {

class ProfileStore;

// The folder operations of start-up; the Windows build passes the real ones.
class FolderAccess {
public:
    virtual ~FolderAccess() = default;
    // Resolves a relative path against the program folder and creates the folder's last level
    // when it does not exist; true when the folder exists afterwards.
    virtual bool EnsureFolder(const std::u16string& path) = 0;
    // Makes the folder the process's current directory.
    virtual void EnterFolder(const std::u16string& path) = 0;
};

// The valid ranges that ClampLoadedSettings holds the loaded values to.
namespace SettingRange {
inline constexpr int32_t MinFps = 1; // a rate of 0 divides the frame time by zero
inline constexpr int32_t MaxFps = 999;
inline constexpr int32_t MinSkip = 0; // frames skipped between two shown
inline constexpr int32_t MaxSkip = 9;
inline constexpr int32_t MinSamplingRateHz = 8000;
inline constexpr int32_t MaxSamplingRateHz = 192000;
inline constexpr int32_t MinSoundBufferMs = 10;
inline constexpr int32_t MaxSoundBufferMs = 1000;
// The sound page's track bar, in hundredths of a decibel: far beyond it every sample clips,
// and past about +-616000 the factor overflows to infinity and a silent sample becomes NaN.
inline constexpr int32_t MinSoundVolume = -1800;
inline constexpr int32_t MaxSoundVolume = 1800;
inline constexpr int32_t MaxStateRotation = 100; // history files are numbered with two digits
inline constexpr int32_t MaxRecentRoms = 30;     // the record holds 30 recent files
inline constexpr int32_t MinSettingsPage = 0;    // the settings dialog has eight pages
inline constexpr int32_t MaxSettingsPage = 7;
// Win32 thread priorities from lowest to highest; 15 (time-critical) would let the emulation
// thread, which only yields while it runs, starve the user-interface thread.
inline constexpr int32_t MinCpuPriority = -2;
inline constexpr int32_t MaxCpuPriority = 2;
} // namespace SettingRange

// Brings the values that would crash or hang their readers into range: the frame rates and
// frame skips of the three speed profiles, the sound sampling rate, buffer length and volume, the
// length of the state history, the length of the recent-file list, the first settings page
// and the emulation thread's priority. Every other value is left as stored; its reader judges it.
void ClampLoadedSettings(SettingsBlock& block);

class Settings {
public:
    // Fills the record with its defaults, then reads program_folder + "VORLAN.ini" through the
    // store, starts in a window unless the screen mode is saved, clamps the loaded values,
    // ensures the save and plug-in folders and enters the program folder. program_folder ends
    // with a backslash. store and folders are borrowed and must outlive the Settings.
    // Without a program folder (empty, or too long for the record's texts) nothing is read,
    // written, made or entered: the record keeps its defaults and IsPersistent says false, as
    // a file in whatever folder is current would belong to someone else.
    Settings(ProfileStore& store, FolderAccess& folders, std::u16string_view program_folder);
    // Writes every key back to the file (Save).
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The record stays at one address for the lifetime of the Settings.
    SettingsBlock& Block() { return *m_block; }
    const SettingsBlock& Block() const { return *m_block; }
    const std::u16string& IniPath() const { return m_ini_path; }
    const SettingsRegistry& Registry() const { return *m_registry; }

    // Writes every key now (nothing when not persistent); false when a key was not written,
    // which the failure log hears once, naming the file.
    bool Save();
    // Where Save reports a file it could not write whole; none by default.
    void SetFailureLog(std::function<void(const std::u16string& line)> log) {
        m_failure_log = std::move(log);
    }
    // Whether the record is read from and written to the program folder's file.
    bool IsPersistent() const { return !m_ini_path.empty(); }

private:
    std::unique_ptr<SettingsBlock> m_block;
    std::u16string m_ini_path; // empty when not persistent
    std::unique_ptr<SettingsRegistry> m_registry;
    std::function<void(const std::u16string& line)> m_failure_log;
};

} // namespace vorlan::engine
