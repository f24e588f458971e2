#include "shell/log_file.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace vorlan::shell {
namespace {

// The lock keeps a Close on one thread from pulling the file from under a Write on another.
std::mutex g_lock;
std::FILE* g_file = nullptr;

void Put(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string EncodeUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            Put(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            Put(out, 0xFFFD);
        } else {
            Put(out, c);
        }
    }
    return out;
}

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
