// The process's log file, "vorlan_log.txt" in the current directory, written only when the
// program was started with "-l". Lines come from the user-interface and emulation threads.
#pragma once

#include <string_view>

namespace vorlan::shell {

class LogFile {
public:
    // Closes an open file, then opens "vorlan_log.txt" for appending; false when it fails.
    static bool Open();
    // Appends the text, UTF-8 encoded, as one whole write; nothing when no file is open.
    static void Write(std::u16string_view text);
    static void Close();
    static bool IsOpen();
};

} // namespace vorlan::shell
