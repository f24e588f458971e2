// The Windows loader: the export table read from a data-only view of the file, then
// LoadLibraryW, GetProcAddress and FreeLibrary, with the system's error boxes off while a file
// from the plug-in folder loads.
#include "output/plugins/module_loader.h"
#include "platform/win32/plugin_module_win32.h"
#include "platform/win32/windows_win32.h"
#include "shell/program_files_win32.h"

namespace vorlan::output {
namespace {

class WindowsModuleLoader final : public ModuleLoader {
public:
    platform::PeExport FindExport(std::u16string_view path, const char* name) override {
        // A string view need not end in a zero, but the call below gets only a pointer, so the
        // path is copied into a string that does. Load does the same.
        const std::u16string terminated(path);
        return platform::FindFileExport(platform::Wide(terminated), name);
    }
    Module Load(std::u16string_view path) override {
        const std::u16string terminated(path);
        return platform::LoadPluginModule(platform::Wide(terminated));
    }
    void* Find(Module module, const char* name) override {
        // The result is untyped: the caller must cast it to the export's exact signature and
        // calling convention, and must not use it after Free.
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
    }
    void Free(Module module) override { FreeLibrary(static_cast<HMODULE>(module)); }
    std::vector<std::u16string> ListFiles(std::u16string_view folder,
                                          std::u16string_view pattern) override {
        return shell::ListFilesWithDirectory(shell::MakeAbsolutePath(folder), pattern);
    }
    shell::CpuFeatureSet Features() override { return shell::CpuFeatures::Detected(); }
    std::u16string Widen(std::string_view text) override {
        // MultiByteToWideChar treats a size of 0 as an error, so empty text is answered here.
        if (text.empty())
            return {};
        const int size = static_cast<int>(text.size());
        // The first call only measures. In a double-byte code page two bytes may give one
        // character, so the length cannot be taken from size. As size is passed explicitly, no
        // terminating zero is expected or counted.
        const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
        if (length <= 0)
            return {};
        std::u16string wide(static_cast<std::size_t>(length), u'\0');
        MultiByteToWideChar(CP_ACP, 0, text.data(), size, platform::Wide(wide.data()), length);
        return wide;
    }
};

} // namespace

ModuleLoader& PlatformModuleLoader() {
    // Built at the first call; every wrapper given this reference shares the one object, which
    // holds no state.
    static WindowsModuleLoader loader;
    return loader;
}

} // namespace vorlan::output
