// The settings file through the platform's private-profile calls.
#pragma once

#include "engine/settings/profile_store.h"

#include <string>

namespace vorlan::engine {

class PrivateProfileStore final : public ProfileStore {
public:
    // Before the first write to a file that does not exist yet, creates it holding only the
    // UTF-16LE byte-order mark: the platform then stores the file as Unicode, so paths outside
    // the ANSI code page survive a restart. An existing file is written in its own encoding.
    bool WriteString(const std::u16string& section, const std::u16string& key,
                     const std::u16string& text, const std::u16string& path) override;
    void ReadString(const std::u16string& section, const std::u16string& key,
                    const std::u16string& default_text, char16_t* buffer, uint32_t buffer_chars,
                    const std::u16string& path) override;

private:
    std::u16string m_prepared_path; // the file whose encoding was settled
};

} // namespace vorlan::engine
