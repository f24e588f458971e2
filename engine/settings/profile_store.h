// The two INI operations the settings registry needs. On Windows they are the platform's
// private-profile calls (PrivateProfileStore); the tests use an in-memory store.
#pragma once

#include <cstdint>
#include <string>

namespace vorlan::engine {

class ProfileStore {
public:
    virtual ~ProfileStore() = default;

    // Stores text under section and key of the file, appending a missing section at the end of
    // the file and a missing key at the end of its section; false when it was not stored.
    virtual bool WriteString(const std::u16string& section, const std::u16string& key,
                             const std::u16string& text, const std::u16string& path) = 0;

    // Copies the key's text, or default_text when the file, section or key is missing, into
    // buffer, cut to buffer_chars - 1 characters and always terminated.
    virtual void ReadString(const std::u16string& section, const std::u16string& key,
                            const std::u16string& default_text, char16_t* buffer,
                            uint32_t buffer_chars, const std::u16string& path) = 0;
};

} // namespace vorlan::engine
