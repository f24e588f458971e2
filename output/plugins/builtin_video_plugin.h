// The four built-in choices: they only name a step of the video chain, which reads
// "filter_type" itself, so as stages they hand the picture back unchanged.
#pragma once

#include "output/plugins/video_plugin.h"
#include "platform/com/com_object.h"

#include <cstdint>

namespace vorlan::shell {
class StringSource;
}

namespace vorlan::output {

enum class BuiltinFilter : std::int32_t { None = 0, Double = 1, Nearest = 2, Scanlines = 3 };

// The names' string ids, by kind.
inline constexpr std::uint32_t BuiltinFilterNameIds[] = {201, 202, 228, 220};

class BuiltinVideoPlugin final : public platform::ComObject<VideoPlugin> {
public:
    // resources may be null (the names stay empty).
    static HResult Create(BuiltinVideoPlugin** out, BuiltinFilter kind,
                          shell::StringSource* resources);

    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;
    // The name from the string table; the path is not used.
    bool Load(std::u16string_view path) override;
    bool Reload() override { return Load({}); }
    void Unload() override {}
    bool IsLoaded() override { return true; }
    bool HasConfigure() override { return false; }
    bool HasInfo() override { return false; }
    bool IsExternal() override { return false; }
    std::u16string GetName() override { return m_name; }
    std::u16string GetAuthor() override { return u"VORLAN"; }
    void ShowInfo(void*) override {}
    void Configure(void*) override {}

    BuiltinFilter Kind() const { return m_kind; }

private:
    BuiltinVideoPlugin(BuiltinFilter kind, shell::StringSource* resources)
        : m_kind(kind), m_resources(resources) {}
    ~BuiltinVideoPlugin() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);

    BuiltinFilter m_kind;
    shell::StringSource* m_resources;
    std::u16string m_name;
};

} // namespace vorlan::output
