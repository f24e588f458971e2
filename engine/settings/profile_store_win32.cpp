// The settings file through GetPrivateProfileStringW and WritePrivateProfileStringW.
#include "engine/settings/profile_store_win32.h"

#include "platform/win32/windows_win32.h"

namespace vorlan::engine {
namespace {

using platform::Wide;

// Creates a new file holding only the UTF-16LE byte-order mark; an existing file is untouched
// (CREATE_NEW fails on it).
void CreateUnicodeFile(const std::u16string& path) {
    const HANDLE file = CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    // U+FEFF with its low byte first, the order in which UTF-16LE stores each unit.
    static const unsigned char ByteOrderMark[2] = {0xFF, 0xFE};
    DWORD written = 0;
    WriteFile(file, ByteOrderMark, sizeof(ByteOrderMark), &written, nullptr);
    // Share mode 0 bars every other open while this handle lives, so it must be closed before
    // WriteString makes its profile call on the same path.
    CloseHandle(file);
}

} // namespace

bool PrivateProfileStore::WriteString(const std::u16string& section, const std::u16string& key,
                                      const std::u16string& text, const std::u16string& path) {
    // Only the last path is remembered: a run of keys for one file tries the creation once, while
    // a change of path tries it again.
    if (path != m_prepared_path) {
        CreateUnicodeFile(path);
        m_prepared_path = path;
    }
    return WritePrivateProfileStringW(Wide(section), Wide(key), Wide(text), Wide(path)) != 0;
}

void PrivateProfileStore::ReadString(const std::u16string& section, const std::u16string& key,
                                     const std::u16string& default_text, char16_t* buffer,
                                     uint32_t buffer_chars, const std::u16string& path) {
    // The size counts characters including the terminator: with 4, "abcdef" arrives as "abc". The
    // platform also strips a matching pair of quotes around the stored text.
    GetPrivateProfileStringW(Wide(section), Wide(key), Wide(default_text), Wide(buffer),
                             buffer_chars, Wide(path));
}

} // namespace vorlan::engine
