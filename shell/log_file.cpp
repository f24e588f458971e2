#include "shell/log_file.h"

#include "shell/utf8.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace vorlan::shell {
namespace {

// The lock keeps a Close on one thread from pulling the file from under a Write on another.
std::mutex g_lock;
std::FILE* g_file = nullptr;

} // namespace

bool LogFile::Open() {
    std::lock_guard lock(g_lock);
    if (g_file)
        std::fclose(g_file);
    g_file = std::fopen("vorlan_log.txt", "at");
    return g_file != nullptr;
}

void LogFile::Write(std::u16string_view text) {
    const std::string line = EncodeUtf8(text);
    std::lock_guard lock(g_lock);
    if (!g_file || line.empty())
        return;
    std::fwrite(line.data(), 1, line.size(), g_file);
    std::fflush(g_file);
}

void LogFile::Close() {
    std::lock_guard lock(g_lock);
    if (g_file)
        std::fclose(g_file);
    g_file = nullptr;
}

bool LogFile::IsOpen() {
    std::lock_guard lock(g_lock);
    return g_file != nullptr;
}

} // namespace vorlan::shell
