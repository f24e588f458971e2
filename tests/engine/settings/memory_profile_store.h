// An in-memory stand-in for the platform's INI calls, with the behaviour the settings store
// relies on: case-insensitive names, a missing section appended at the end of the file and a
// missing key at the end of its section, blanks around a value dropped, the text cut to the
// buffer, and the default text for anything missing.
#pragma once

#include "engine/settings/profile_store.h"
#include "shell/utf8.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vorlan::tests {

class MemoryProfileStore final : public engine::ProfileStore {
public:
    struct Section {
        std::u16string name;
        std::vector<std::pair<std::u16string, std::u16string>> keys;
    };
    using File = std::vector<Section>;

    bool WriteString(const std::u16string& section, const std::u16string& key,
                     const std::u16string& text, const std::u16string& path) override {
        ++writes;
        if (fail_writes_from >= 0 && writes > fail_writes_from)
            return false; // as on a full or read-only volume
        File& file = m_files[path];
        auto s = std::find_if(file.begin(), file.end(),
                              [&](const Section& x) { return SameName(x.name, section); });
        if (s == file.end())
            s = file.insert(file.end(), Section{section, {}});
        auto k = std::find_if(s->keys.begin(), s->keys.end(),
                              [&](const auto& x) { return SameName(x.first, key); });
        if (k == s->keys.end())
            s->keys.emplace_back(key, text);
        else
            k->second = text;
        return true;
    }

    void ReadString(const std::u16string& section, const std::u16string& key,
                    const std::u16string& default_text, char16_t* buffer, uint32_t buffer_chars,
                    const std::u16string& path) override {
        ++reads;
        const std::u16string* found = Find(path, section, key);
        const std::u16string text = found ? Trim(*found) : default_text;
        const size_t chars = std::min<size_t>(text.size(), buffer_chars - 1);
        std::copy_n(text.data(), chars, buffer);
        buffer[chars] = u'\0';
    }

    const std::u16string* Find(const std::u16string& path, const std::u16string& section,
                               const std::u16string& key) const {
        const auto f = m_files.find(path);
        if (f == m_files.end())
            return nullptr;
        for (const Section& s : f->second) {
            if (!SameName(s.name, section))
                continue;
            for (const auto& [name, value] : s.keys) {
                if (SameName(name, key))
                    return &value;
            }
        }
        return nullptr;
    }

    bool HasFile(const std::u16string& path) const { return m_files.count(path) != 0; }
    const File& FileAt(const std::u16string& path) { return m_files[path]; }

    // The file as INI text: "[section]" lines, each followed by its "key=value" lines.
    std::string Text(const std::u16string& path) const {
        std::string text;
        const auto f = m_files.find(path);
        if (f == m_files.end())
            return text;
        for (const Section& s : f->second) {
            text += "[" + Utf8(s.name) + "]\n";
            for (const auto& [name, value] : s.keys)
                text += Utf8(name) + "=" + Utf8(value) + "\n";
        }
        return text;
    }

    static std::string Utf8(const std::u16string& text) { return shell::EncodeUtf8(text); }

    int reads = 0;
    int writes = 0;
    // Writes after this many fail (-1: none does).
    int fail_writes_from = -1;

private:
    static char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; }
    static bool SameName(const std::u16string& a, const std::u16string& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](char16_t x, char16_t y) { return Lower(x) == Lower(y); });
    }
    static std::u16string Trim(const std::u16string& text) {
        const size_t first = text.find_first_not_of(u" \t");
        if (first == std::u16string::npos)
            return {};
        const size_t last = text.find_last_not_of(u" \t");
        return text.substr(first, last - first + 1);
    }

    std::map<std::u16string, File> m_files;
};

} // namespace vorlan::tests
