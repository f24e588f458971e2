// Natively there are no plug-in DLLs: the platform's loader loads and lists nothing.
#include "output/plugins/module_loader.h"

#if !defined(_WIN32)
namespace vorlan::output {
namespace {

// Each answer is the failure or empty one, so callers need no special case for a platform without
// plug-ins; only Features and Widen give real results.
class NoModuleLoader final : public ModuleLoader {
public:
    platform::PeExport FindExport(std::u16string_view, const char*) override {
        return platform::PeExport::NotAnImage;
    }
    Module Load(std::u16string_view) override { return nullptr; }
    void* Find(Module, const char*) override { return nullptr; }
    void Free(Module) override {}
    std::vector<std::u16string> ListFiles(std::u16string_view, std::u16string_view) override {
        return {};
    }
    shell::CpuFeatureSet Features() override { return shell::CpuFeatures::Detected(); }
    std::u16string Widen(std::string_view text) override {
        // One character per byte with no code page, which leaves ASCII text unchanged.
        return std::u16string(text.begin(), text.end());
    }
};

} // namespace

ModuleLoader& PlatformModuleLoader() {
    // Built at the first call and shared by all callers until the program ends.
    static NoModuleLoader loader;
    return loader;
}

} // namespace vorlan::output
#endif
