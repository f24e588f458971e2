// The ordered list of every key of "VORLAN.ini" and the two walks over it: read the whole file
// into the settings record, and write the whole record back.
#pragma once

#include "engine/settings/setting_entry.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vorlan::engine {

class ProfileStore;

class SettingsRegistry {
public:
    // store is borrowed and must outlive the registry.
    SettingsRegistry(std::vector<SettingEntry> entries, ProfileStore& store)
        : m_entries(std::move(entries)), m_store(store) {}

    // Reads every key in list order; a missing key takes its default text, a present but empty
    // one is passed on as empty (a number keeps its value, a text becomes empty).
    void LoadAll(std::u16string ini_path);
    // Writes every key in list order, also those that hold their default; the number of keys
    // the store did not write.
    std::size_t SaveAll(std::u16string ini_path);

    const std::vector<SettingEntry>& Entries() const { return m_entries; }

private:
    std::vector<SettingEntry> m_entries;
    ProfileStore& m_store;
};

inline constexpr size_t SettingsKeyCount = 390;

// Every key of the file in the order it is read and written, each bound to its field of block
// with the default text of the same field in defaults (ApplyDefaults gives those). The entries
// keep a copy of each default text, so defaults may go once this returns (Settings lets it);
// block must outlive the entries' use, and only block is written through them.
std::vector<SettingEntry> RegisterSettings(SettingsBlock& block, const SettingsBlock& defaults);

// The groups registered by rule, in the order RegisterSettings calls them.
void RegisterPadButton(std::vector<SettingEntry>& entries, size_t pad, size_t button,
                       KeyCode& field, KeyCode default_code);
void RegisterShortcut(std::vector<SettingEntry>& entries, KeyPair& record,
                      const ShortcutDefault& row);
void RegisterFunctionKey(std::vector<SettingEntry>& entries, FunctionKeyRecord& record,
                         const FunctionKeyDefault& row);
void RegisterWindowPosition(std::vector<SettingEntry>& entries, const std::u16string& section,
                            WindowPosition& record);

} // namespace vorlan::engine
