// Loading an archiver DLL and calling its function.
#include "engine/files/archiver_loader_win32.h"

#include "platform/win32/windows_win32.h"

#include <string>

namespace vorlan::engine {
namespace {

constexpr DWORD OutputBytes = 512;

// The archiver's function: (window, ANSI command line, output buffer, its size).
using ArchiverFunction = int(WINAPI*)(HWND, const char*, char*, DWORD);

struct CallBlock {
    HWND window;
    const char* command;
    char* output;
    DWORD output_size;
    ArchiverFunction function;
};

// Calls the function as stdcall, then puts the stack pointer back where it was, so that a DLL
// built for another convention (cdecl leaves its arguments on the stack) does no harm.
int CallRestoringStack(CallBlock& block) {
#if defined(__i386__)
    int result;
    asm volatile("movl %%esp, %%esi\n\t"
                 "pushl 12(%1)\n\t"
                 "pushl 8(%1)\n\t"
                 "pushl 4(%1)\n\t"
                 "pushl 0(%1)\n\t"
                 "call *16(%1)\n\t"
                 "movl %%esi, %%esp\n\t"
                 : "=a"(result)
                 : "D"(&block)
                 : "ecx", "edx", "esi", "memory", "cc");
    return result;
#else
    return block.function(block.window, block.command, block.output, block.output_size);
#endif
}

class DllArchiver final : public Archiver {
public:
    DllArchiver(HMODULE module, ArchiverFunction function)
        : m_module(module), m_function(function) {}
    ~DllArchiver() override { FreeLibrary(m_module); }
    void Run(const std::string& command) override {
        char output[OutputBytes] = {};
        CallBlock block{nullptr, command.c_str(), output, OutputBytes, m_function};
        CallRestoringStack(block);
    }

private:
    HMODULE m_module;
    ArchiverFunction m_function;
};

HMODULE LoadByFullPath(const std::u16string& path) {
    // The DLL's own dependencies are searched from its folder, not from the current one.
    return LoadLibraryExW(platform::Wide(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

std::u16string SystemFolder() {
    wchar_t buffer[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return u"";
    std::u16string folder = platform::FromWide(buffer, length);
    if (folder.back() != u'\\')
        folder.push_back(u'\\');
    return folder;
}

} // namespace

ArchiverLoaderWin32::ArchiverLoaderWin32(std::u16string program_folder)
    : m_program_folder(std::move(program_folder)) {}

std::unique_ptr<Archiver> ArchiverLoaderWin32::Load(const ArchiverRow& row) {
    const std::u16string dll(row.dll);
    HMODULE module = LoadByFullPath(m_program_folder + dll);
    if (module == nullptr) {
        const std::u16string system = SystemFolder();
        if (!system.empty())
            module = LoadByFullPath(system + dll);
    }
    if (module == nullptr)
        return nullptr;
    const std::string function_name(row.function);
    const auto function =
        reinterpret_cast<ArchiverFunction>(GetProcAddress(module, function_name.c_str()));
    if (function == nullptr) {
        // A DLL without the row's export is one that did not load.
        FreeLibrary(module);
        return nullptr;
    }
    return std::make_unique<DllArchiver>(module, function);
}

} // namespace vorlan::engine
