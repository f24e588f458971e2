// What the plug-in wrappers and their manager ask of the platform: reading a DLL's export
// table as data, loading and freeing DLLs, finding their exports, listing the plug-in folder,
// the processor's features and the ANSI code page. Windows answers with LoadLibraryW, GetProcAddress and FreeLibrary; the tests
// answer with in-process fakes.
#pragma once

#include "platform/pe_exports.h"
#include "shell/cpu_features.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorlan::output {

class ModuleLoader {
public:
    using Module = void*;

    // What the file's export table says of name, read without loading the file: none of its
    // code runs. NotAnImage also when the file cannot be read.
    virtual platform::PeExport FindExport(std::u16string_view path, const char* name) = 0;
    // Null when the file does not load.
    virtual Module Load(std::u16string_view path) = 0;
    // The export's address, or null.
    virtual void* Find(Module module, const char* name) = 0;
    virtual void Free(Module module) = 0;
    // The full paths of the files matching pattern in the folder as the settings name it
    // (made absolute against the program's folder), in listing order.
    virtual std::vector<std::u16string> ListFiles(std::u16string_view folder,
                                                  std::u16string_view pattern) = 0;
    virtual shell::CpuFeatureSet Features() = 0;
    // A narrow string in the ANSI code page, as wide text.
    virtual std::u16string Widen(std::string_view text) = 0;

protected:
    ~ModuleLoader() = default;
};

// The platform's loader: the Windows one, or natively one that loads and lists nothing.
ModuleLoader& PlatformModuleLoader();

} // namespace vorlan::output
