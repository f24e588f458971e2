// The plug-in wrappers and the video plug-in manager over a fake module loader: fake entry
// points stand in for the DLLs, a recording engine for the stage host.
#include "engine/settings/settings_block.h"
#include "output/image_surface.h"
#include "output/plugins/builtin_video_plugin.h"
#include "output/plugins/filter_plugin_wrapper.h"
#include "output/plugins/module_loader.h"
#include "output/plugins/render_plugin_wrapper.h"
#include "output/plugins/video_plugin_manager.h"
#include "shell/string_source.h"
#include "tests/support/call_log.h"
#include "tests/support/recording_engine.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::output {
namespace {

using namespace plugin_abi;
using platform::ComPtr;
using platform::CreateComObject;
using platform::PeExport;
namespace result = platform::result;

// What the fake DLLs do; reset for every test.
struct FakeFilterScript {
    // The default offers 32-bit pixels alone, so a test that feeds a 16-bit picture without
    // changing this goes through the wrapper's conversion.
    std::uint16_t flags = filter_flags::Xrgb8888;
    const char* name = "Fake 2x";
    const char* author = "Someone";
    // Output sizes: twice the source, or these values when set (from query number hostile_from).
    bool fixed = false;
    // Reported as they stand, without any check, so a test can make the fake claim zero, negative
    // or huge sizes. They count only while fixed is set.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Counted from 1, and loading a filter already makes query 1. So 1 means the sizes are bad
    // from the load on, 2 from the first frame's query, and 3 from the next change of source size.
    int hostile_from = 1;
    bool null_filter = false;
    bool callbacks = true;
};
struct FakeRenderScript {
    // SetUp fills in the name and flags again for each test, because resetting the struct leaves
    // them zero.
    RenderPluginInfo info{};
    bool null_info = false;
    // Makes the fake report a width one less than it was asked for, although it still draws the
    // whole picture.
    bool wrong_size = false;
};

// The script and the counters are globals because the fake entry points are plain C functions,
// with no object through which a test could reach them.
FakeFilterScript g_filter;
FakeRenderScript g_render;
// Null outside a running test; the dialog callbacks test it before they write.
tests::CallLog* g_log = nullptr;
int g_queries = 0;
std::vector<std::pair<std::int32_t, std::int32_t>> g_queried; // source sizes seen
int g_filter_calls = 0;
// Stays 0 until the filter is called. It keeps 15 and 16 apart, which both mean two bytes per
// pixel but differ in layout.
std::int32_t g_bits = 0;
std::uint32_t g_render_format = 0;
int g_render_calls = 0;

// Stands in for the DLL's scaling function. It relies on the caller having provided an output of
// at least 2 * width by 2 * height pixels, whatever sizes the info query reported.
void VORLAN_CDECL FakeFilter(std::int32_t width, std::int32_t height, const void* source,
                             std::int32_t source_pitch, void* output, std::int32_t output_pitch,
                             std::int32_t bits) {
    ++g_filter_calls;
    g_bits = bits;
    const int bytes = bits == 32 ? 4 : 2;
    // Doubles every pixel; the whole output is written, so a short buffer shows under ASan.
    for (std::int32_t y = 0; y < 2 * height; ++y) {
        // Integer division makes two output rows share a source row: rows 0 and 1 read row 0, rows
        // 2 and 3 read row 1. Both pitches are in bytes, hence the byte pointers.
        const auto* from = static_cast<const std::uint8_t*>(source) + (y / 2) * source_pitch;
        auto* to = static_cast<std::uint8_t*>(output) + y * output_pitch;
        for (std::int32_t x = 0; x < 2 * width; ++x)
            std::memcpy(to + x * bytes, from + (x / 2) * bytes, bytes);
    }
}

std::int32_t VORLAN_CDECL FakeInfo(void*) {
    if (g_log)
        g_log->Add("Info");
    return 0;
}
std::int32_t VORLAN_CDECL FakeConfigure(void*) {
    if (g_log)
        g_log->Add("Configure");
    return 0;
}

// Answers the size and capability query. The wrapper asks at load and again when the source size
// changes, so the count and the recorded sizes let a test see when it asked and with what.
void VORLAN_CDECL FakeGetFilterInfo(FilterInfo* info) {
    // Counted before the comparison below, so that the first query is number 1 and matches
    // hostile_from.
    ++g_queries;
    g_queried.emplace_back(info->source_width, info->source_height);
    info->name = g_filter.name;
    info->author = g_filter.author;
    info->flags = g_filter.flags;
    // With hostile_from at 3, queries 1 and 2 still answer twice the source (512 x 448 for 256 x
    // 224), and query 3 is the first to give the scripted sizes.
    const bool hostile = g_filter.fixed && g_queries >= g_filter.hostile_from;
    info->output_width = hostile ? g_filter.width : 2 * info->source_width;
    info->output_height = hostile ? g_filter.height : 2 * info->source_height;
    info->info = g_filter.callbacks ? FakeInfo : nullptr;
    info->configure = g_filter.callbacks ? FakeConfigure : nullptr;
    info->filter = g_filter.null_filter ? nullptr : FakeFilter;
}

// Hands out the address of the global record rather than a copy, so a test can change the record
// after the load and see whether the wrapper kept its own data.
RenderPluginInfo* VORLAN_CDECL FakeRenderGetInfo() {
    return g_render.null_info ? nullptr : &g_render.info;
}

void VORLAN_CDECL FakeRenderOutput(RenderPluginOutputRecord* record) {
    // Counted even when the result is later thrown away, which separates "not called" from "called
    // and ignored".
    ++g_render_calls;
    g_render_format = record->format;
    const int bytes = record->format == render_flags::Xrgb8888 ? 4 : 2;
    // The scale is taken from the sizes the wrapper passed in: 512 / 256 gives 2, 768 / 256 gives
    // 3. It assumes a whole multiple and a source width that is not zero.
    const int scale = record->output_width / record->source_width;
    for (std::int32_t y = 0; y < record->output_height; ++y) {
        const auto* from =
            static_cast<const std::uint8_t*>(record->source) + (y / scale) * record->source_pitch;
        auto* to = static_cast<std::uint8_t*>(record->output) + y * record->output_pitch;
        for (std::int32_t x = 0; x < record->output_width; ++x)
            std::memcpy(to + x * bytes, from + (x / scale) * bytes, bytes);
    }
    // With wrong_size set, a 512 pixel wide request is answered with 511. The wrapper has to
    // compare this with what it asked for.
    record->produced_width = record->output_width - (g_render.wrong_size ? 1 : 0);
    record->produced_height = record->output_height;
}

// Modules by path, each a table of exports; counts loads and frees.
class FakeLoader final : public ModuleLoader {
public:
    struct FakeModule {
        // Keyed by export name. The values are function addresses stored as void*, in the form
        // Find hands them back.
        std::map<std::string, void*> exports;
        int loads = 0;
        int frees = 0;
    };

    // Adding a path again replaces its exports but keeps its load and free counts, and puts the
    // path in the listing a second time. The returned reference stays valid as more modules are
    // added, since map nodes do not move.
    FakeModule& Add(const std::u16string& path, std::map<std::string, void*> exports) {
        FakeModule& module = m_modules[path];
        module.exports = std::move(exports);
        m_order.push_back(path);
        return module;
    }
    FakeModule& AddFilter(const std::u16string& path) {
        return Add(path, {{"GetFilterInfo", reinterpret_cast<void*>(&FakeGetFilterInfo)}});
    }
    FakeModule& AddRender(const std::u16string& path) {
        return Add(path, {{"RenderPluginGetInfo", reinterpret_cast<void*>(&FakeRenderGetInfo)},
                          {"RenderPluginOutput", reinterpret_cast<void*>(&FakeRenderOutput)}});
    }
    FakeModule& ModuleAt(const std::u16string& path) { return m_modules.at(path); }

    // Answers from the table without counting a load, so tests can tell a look at the exports from
    // a real load. An unknown path is reported as no image at all, which is a different failure
    // from an export that is absent.
    PeExport FindExport(std::u16string_view path, const char* name) override {
        auto found = m_modules.find(std::u16string(path));
        if (found == m_modules.end())
            return PeExport::NotAnImage;
        return found->second.exports.contains(name) ? PeExport::Present : PeExport::Absent;
    }
    Module Load(std::u16string_view path) override {
        auto found = m_modules.find(std::u16string(path));
        if (found == m_modules.end())
            return nullptr;
        ++found->second.loads;
        // The module handle is the address of the map entry. Find and Free cast it back, which
        // works because the entry stays in place.
        return &found->second;
    }
    void* Find(Module module, const char* name) override {
        auto& exports = static_cast<FakeModule*>(module)->exports;
        auto found = exports.find(name);
        return found == exports.end() ? nullptr : found->second;
    }
    // Just counts. The entry stays in the map, so a test can still read the counters afterwards,
    // and a second free would show as a higher number instead of a crash.
    void Free(Module module) override { ++static_cast<FakeModule*>(module)->frees; }
    std::vector<std::u16string> ListFiles(std::u16string_view folder,
                                          std::u16string_view pattern) override {
        listed_folder = folder;
        const std::u16string extension(pattern.substr(1)); // "*.dll" -> ".dll"
        std::vector<std::u16string> files;
        for (const std::u16string& path : m_order) {
            // The length is compared first because the subtraction is unsigned and would wrap for
            // a path shorter than the extension.
            if (path.size() >= extension.size() &&
                path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
                files.push_back(path);
        }
        return files;
    }
    shell::CpuFeatureSet Features() override { return features; }
    std::u16string Widen(std::string_view text) override {
        // Converts char by char, which is enough for the ASCII names used here.
        return std::u16string(text.begin(), text.end());
    }

    // A processor with everything, so a load fails for a missing feature only where a test changes
    // this. The first value is MMX, the third SSE and the fourth SSE2.
    shell::CpuFeatureSet features{true, true, true, true};
    std::u16string listed_folder;

private:
    std::map<std::u16string, FakeModule> m_modules;
    // Keeps the order in which modules were added. The map sorts by path and would hide whether
    // the manager keeps the order of the listing.
    std::vector<std::u16string> m_order;
};

class PluginTest : public ::testing::Test {
protected:
    // Also called by hand inside the table loops, to give each case a clean script and zeroed
    // counters. It leaves the loader and the log as they are.
    void SetUp() override {
        g_filter = {};
        g_render = {};
        std::strcpy(g_render.info.name, "Fake render");
        // Bits 16 to 19 hold 2, the scale, and 0x800 offers RGB565. A 32-bit picture is therefore
        // converted down unless a test sets other flags.
        g_render.info.flags = 0x20800;
        g_log = &log;
        g_queries = g_filter_calls = g_render_calls = 0;
        g_queried.clear();
        g_bits = 0;
        g_render_format = 0;
    }
    // The log is a member of the fixture, so the global pointer must be cleared before the fixture
    // goes away.
    void TearDown() override { g_log = nullptr; }

    // Creates and loads a wrapper that is expected to work. The checks do not stop the test, so
    // the wrapper is returned even if the load failed; tests of failing loads call Create and Load
    // themselves.
    template <class Wrapper> ComPtr<Wrapper> Loaded(const std::u16string& path) {
        ComPtr<Wrapper> wrapper;
        EXPECT_EQ(Wrapper::Create(wrapper.Put(), loader), result::Ok);
        EXPECT_TRUE(wrapper->Load(path));
        return wrapper;
    }

    tests::CallLog log;
    // Wrappers free their modules through this loader when they are destroyed, so it has to
    // outlive them. Those held in a test's local variables are gone before the fixture is.
    FakeLoader loader;
};

// A picture whose pixel x, y holds a value representable in every format.
ComPtr<ImageSurface> Picture(DataKind kind, std::int32_t width, std::int32_t height) {
    ComPtr<ImageSurface> surface;
    ImageSurface::Create(surface.Put());
    surface->SetKind(kind);
    const std::int32_t bytes = kind == DataKind::Xrgb8888 ? 4 : 2;
    surface->SetSize(width, height, bytes);
    for (std::int32_t y = 0; y < height; ++y) {
        auto* row = static_cast<std::uint8_t*>(surface->Pixels()) + y * surface->Pitch();
        for (std::int32_t x = 0; x < width; ++x) {
            // A checkerboard of red and blue: pixel 0, 0 is red and 1, 0 is blue. Neighbours
            // differ, so a copy that is off by one pixel gives a wrong colour.
            const bool lit = (x + y) % 2 == 0;
            if (bytes == 4) {
                const std::uint32_t v = lit ? 0x00FF0000u : 0x000000FFu;
                std::memcpy(row + 4 * x, &v, 4);
            } else {
                // Full red is the top five bits of RGB565 but bits 10 to 14 of RGB555, while full
                // blue is 0x001F in both. Taking one 16-bit layout for the other would therefore
                // change the red pixels.
                const std::uint16_t red = kind == DataKind::Rgb565 ? 0xF800 : 0x7C00;
                const std::uint16_t v = lit ? red : 0x001F;
                std::memcpy(row + 2 * x, &v, 2);
            }
        }
    }
    return surface;
}

std::uint32_t PixelAt(IDataBuffer* buffer, std::int32_t x, std::int32_t y) {
    DataDesc desc;
    buffer->GetDesc(&desc);
    const auto* row = static_cast<const std::uint8_t*>(desc.data) + y * desc.pitch;
    // Starts at zero because a 16-bit pixel fills just the low two bytes. The result is the raw
    // value, so two buffers can be compared this way only if they have the same format.
    std::uint32_t v = 0;
    std::memcpy(&v, row + x * desc.bytes_per_pixel, desc.bytes_per_pixel);
    return v;
}

struct Processed {
    HResult hr = 0;
    ComPtr<IDataBuffer> out;
    DataDesc desc;
};

// Runs one frame through a stage and keeps the result code and the output together. A stage that
// refuses a frame is expected to hand back the input buffer itself, which callers check by
// comparing pointers.
Processed RunStage(IStage* stage, IDataBuffer* in) {
    Processed p;
    p.hr = stage->Process(p.out.Put(), in, nullptr);
    if (p.out)
        p.out->GetDesc(&p.desc);
    return p;
}

struct FilterCase {
    const char* what;
    std::uint16_t flags;
    DataKind input;
    // False means that the wrapper must fail, return the input buffer and leave the DLL uncalled.
    bool filtered;
    std::int32_t bits; // what the DLL is told
};

// A filter takes the input format if its flags offer it. Failing that, 16-bit input is widened to
// XRGB8888 when the DLL takes that, and the result comes back in the input's format. A 32-bit
// picture is not reduced to 16 bits, nor is RGB565 turned into RGB555.
TEST_F(PluginTest, FilterNegotiatesTheFormatAndConvertsBack) {
    const FilterCase cases[] = {
        {"RGB565 converted for an XRGB8888-only DLL", 0x0004, DataKind::Rgb565, true, 32},
        {"XRGB8888 refused by a 16-bit DLL", 0x0003, DataKind::Xrgb8888, false, 0},
        {"XRGB8888 as is", 0x0004, DataKind::Xrgb8888, true, 32},
        {"RGB565 as is", 0x0002, DataKind::Rgb565, true, 16},
        {"RGB555 as is", 0x0001, DataKind::Rgb555, true, 15},
        {"RGB555 converted", 0x0004, DataKind::Rgb555, true, 32},
        {"RGB565 refused by an RGB555-only DLL", 0x0001, DataKind::Rgb565, false, 0},
        {"RGB888 never taken", 0x0007, DataKind::Rgb888, false, 0},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears g_filter_calls and g_bits from the case before, so that the checks for zero below
        // speak for this case alone. It must come before the flags are set, since it resets them
        // too.
        SetUp();
        g_filter.flags = c.flags;
        loader.AddFilter(u"f.dll");
        ComPtr<FilterPluginWrapper> filter = Loaded<FilterPluginWrapper>(u"f.dll");
        ComPtr<ImageSurface> in = Picture(c.input, 256, 224);
        const Processed p = RunStage(filter.Get(), in.Get());
        if (!c.filtered) {
            EXPECT_EQ(p.hr, result::Fail);
            // The cast gives the address of the interface within the surface, the same kind of
            // pointer that the stage returns.
            EXPECT_EQ(p.out.Get(), static_cast<IDataBuffer*>(in.Get()));
            EXPECT_EQ(g_filter_calls, 0);
            continue;
        }
        EXPECT_EQ(p.hr, result::Ok);
        EXPECT_EQ(g_bits, c.bits);
        EXPECT_EQ(p.desc.kind, c.input);
        EXPECT_EQ(p.desc.width, 512);
        EXPECT_EQ(p.desc.height, 448);
        // Adding 1 picks the last of the four copies of a source pixel. For 255, 223 that is 511,
        // 447, the very last pixel of the 512 x 448 output.
        for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {3, 2}, {255, 223}})
            EXPECT_EQ(PixelAt(p.out.Get(), 2 * x + 1, 2 * y + 1), PixelAt(in.Get(), x, y));
    }
}

struct RenderCase {
    const char* what;
    std::uint32_t flags;
    DataKind input;
    HResult hr;
    std::uint32_t format; // what the DLL is told; 0: not called
};

// Unlike a filter, a render plug-in also gets 32-bit input converted down to the 16-bit format it
// offers. With 0x21800 it offers both RGB565 and XRGB8888, and the picture goes in unconverted.
// Without any format flag it counts as a 32-bit plug-in for 32-bit input, but 16-bit input is
// refused.
TEST_F(PluginTest, RenderPluginNegotiatesTheFormatAndScales) {
    const RenderCase cases[] = {
        {"XRGB8888 converted to RGB565", 0x20800, DataKind::Xrgb8888, result::Ok, 0x800},
        {"XRGB8888 converted to RGB555", 0x20400, DataKind::Xrgb8888, result::Ok, 0x400},
        {"XRGB8888 as is", 0x21800, DataKind::Xrgb8888, result::Ok, 0x1000},
        {"no format flags on 32 bits", 0x20000, DataKind::Xrgb8888, result::Ok, 0x1000},
        {"no format flags on 16 bits", 0x20000, DataKind::Rgb565, result::Fail, 0},
        {"RGB565 converted to XRGB8888", 0x21000, DataKind::Rgb565, result::Ok, 0x1000},
        {"RGB555 as is", 0x20400, DataKind::Rgb555, result::Ok, 0x400},
        {"RGB555 refused", 0x20800, DataKind::Rgb555, result::Fail, 0},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        g_render.info.flags = c.flags;
        loader.AddRender(u"r.rpi");
        ComPtr<RenderPluginWrapper> render = Loaded<RenderPluginWrapper>(u"r.rpi");
        ComPtr<ImageSurface> in = Picture(c.input, 256, 224);
        const Processed p = RunStage(render.Get(), in.Get());
        EXPECT_EQ(p.hr, c.hr);
        // SetUp zeroed this, so an expected 0 also proves that the DLL was not called.
        EXPECT_EQ(g_render_format, c.format);
        if (!c.format) {
            EXPECT_EQ(p.out.Get(), static_cast<IDataBuffer*>(in.Get()));
            continue;
        }
        EXPECT_EQ(p.desc.kind, c.input);
        EXPECT_EQ(p.desc.width, 512);
        EXPECT_EQ(p.desc.height, 448);
        // At scale 2, output 511, 447 comes from source 255, 223, and output 3, 0 from source 1,
        // 0.
        EXPECT_EQ(PixelAt(p.out.Get(), 511, 447), PixelAt(in.Get(), 255, 223));
        EXPECT_EQ(PixelAt(p.out.Get(), 3, 0), PixelAt(in.Get(), 1, 0));
    }
}

// The size is known only after the DLL has drawn, so the call does take place and its output is
// dropped. The plug-in says 511 where 512 was asked for, and the frame goes on as it came in.
TEST_F(PluginTest, RenderPluginOfAWrongSizeIsIgnoredForTheFrame) {
    g_render.wrong_size = true;
    loader.AddRender(u"r.rpi");
    ComPtr<RenderPluginWrapper> render = Loaded<RenderPluginWrapper>(u"r.rpi");
    ComPtr<ImageSurface> in = Picture(DataKind::Xrgb8888, 256, 224);
    const Processed p = RunStage(render.Get(), in.Get());
    EXPECT_EQ(g_render_calls, 1);
    EXPECT_EQ(p.out.Get(), static_cast<IDataBuffer*>(in.Get()));
}

TEST_F(PluginTest, RenderScaleComesFromBits16To19) {
    // The scale is the value of the four bits, accepted from 2 to 4: 0x30000 gives 3. For 0, 5 and
    // 15 it falls back to 1, so the picture keeps its size.
    const std::pair<std::uint32_t, std::int32_t> cases[] = {
        {0x20000, 2}, {0x30000, 3}, {0x40000, 4}, {0x50000, 1}, {0, 1}, {0xF0000, 1}};
    for (auto [flags, scale] : cases) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(RenderScale(flags), scale);
        SetUp();
        // Offers the input's own format, so that no conversion mixes with the check of the scale.
        g_render.info.flags = flags | render_flags::Xrgb8888;
        loader.AddRender(u"r.rpi");
        ComPtr<RenderPluginWrapper> render = Loaded<RenderPluginWrapper>(u"r.rpi");
        ComPtr<ImageSurface> in = Picture(DataKind::Xrgb8888, 256, 224);
        const Processed p = RunStage(render.Get(), in.Get());
        EXPECT_EQ(p.hr, result::Ok);
        EXPECT_EQ(p.desc.width, 256 * scale);
        EXPECT_EQ(p.desc.height, 224 * scale);
    }
}

// Covers three ways for a load to fail: no file, a required export absent, and a processor lacking
// a feature the plug-in asks for. In the last case the DLL has to be loaded first, because the
// flags come from calling it, and must then be freed again.
TEST_F(PluginTest, LoadFailuresFreeTheModuleAndGiveTheReason) {
    struct LoadCase {
        const char* what;
        bool render;
        std::map<std::string, void*> exports;
        bool missing_file = false;
        shell::CpuFeatureSet features{true, true, true, true};
        // The format flag plus a processor flag: 0x0104 asks for MMX, 0x0204 for SSE and 0x0404
        // for SSE2. Render plug-ins use other bits, so 0x20a00 is scale 2, RGB565 and 0x200 for
        // MMX.
        std::uint16_t filter_flags = 0x0004;
        std::uint32_t render_flags = 0x20800;
        const char* reason;
        // The DLL was loaded (so its code ran) before the failure; a DLL of another kind is not.
        bool loaded = true;
    };
    void* get_filter_info = reinterpret_cast<void*>(&FakeGetFilterInfo);
    void* get_render_info = reinterpret_cast<void*>(&FakeRenderGetInfo);
    void* render_output = reinterpret_cast<void*>(&FakeRenderOutput);
    const LoadCase cases[] = {
        {"missing filter", false, {}, true, {}, 0x0004, 0, "file LoadPlugin failed"},
        {"missing render", true, {}, true, {}, 0, 0x20800, "file LoadPlugin failed"},
        {"no GetFilterInfo", false, {}, false, {}, 0x0004, 0, "proc LoadPlugin failed", false},
        {"no RenderPluginOutput",
         true,
         {{"RenderPluginGetInfo", get_render_info}},
         false,
         {},
         0,
         0x20800,
         "proc RenderPluginGetInfo failed",
         false},
        {"no RenderPluginGetInfo",
         true,
         {{"RenderPluginOutput", render_output}},
         false,
         {},
         0,
         0x20800,
         "proc RenderPluginGetInfo failed",
         false},
        {"filter MMX",
         false,
         {{"GetFilterInfo", get_filter_info}},
         false,
         {false, false, true, true},
         0x0104,
         0,
         "MMX is not supported"},
        {"filter SSE",
         false,
         {{"GetFilterInfo", get_filter_info}},
         false,
         {true, true, false, true},
         0x0204,
         0,
         "SSE is not supported"},
        {"filter SSE2",
         false,
         {{"GetFilterInfo", get_filter_info}},
         false,
         {true, true, true, false},
         0x0404,
         0,
         "SSE2 is not supported"},
        {"render MMX",
         true,
         {{"RenderPluginGetInfo", get_render_info}, {"RenderPluginOutput", render_output}},
         false,
         {false, true, true, true},
         0,
         0x20a00,
         "MMX is not supported"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // A loader of its own for each case, so the counts start at zero and an earlier case's
        // exports cannot be found. It is declared before the wrapper and so destroyed after it.
        FakeLoader fresh;
        fresh.features = c.features;
        g_filter.flags = c.filter_flags;
        g_render.info.flags = c.render_flags;
        if (!c.missing_file)
            fresh.Add(u"p", c.exports);
        // Both kinds are checked through their common base, so the expectations below are written
        // once. It has to hold a reference of its own, since the typed pointer is released at the
        // end of its block.
        ComPtr<PluginWrapperBase> wrapper;
        if (c.render) {
            ComPtr<RenderPluginWrapper> render;
            ASSERT_EQ(RenderPluginWrapper::Create(render.Put(), fresh), result::Ok);
            wrapper = ComPtr<PluginWrapperBase>(render.Get());
        } else {
            ComPtr<FilterPluginWrapper> filter;
            ASSERT_EQ(FilterPluginWrapper::Create(filter.Put(), fresh), result::Ok);
            wrapper = ComPtr<PluginWrapperBase>(filter.Get());
        }
        EXPECT_FALSE(wrapper->Load(u"p"));
        EXPECT_FALSE(wrapper->IsLoaded());
        EXPECT_STREQ(wrapper->FailureReason(), c.reason);
        if (!c.missing_file) {
            // With an export absent the count stays 0: the exports were looked up without running
            // the DLL. Otherwise there is one load, matched by one free.
            EXPECT_EQ(fresh.ModuleAt(u"p").loads, c.loaded ? 1 : 0);
            EXPECT_EQ(fresh.ModuleAt(u"p").frees, c.loaded ? 1 : 0);
        }
        // A wrapper whose load failed can still be used as a stage: it reports failure and passes
        // the picture on.
        ComPtr<ImageSurface> in = Picture(DataKind::Xrgb8888, 8, 8);
        const Processed p = RunStage(wrapper.Get(), in.Get());
        EXPECT_EQ(p.hr, result::Fail);
        EXPECT_EQ(p.out.Get(), static_cast<IDataBuffer*>(in.Get()));
    }
}

// Both exports are present, so the module is loaded and the failure comes from the call itself.
// The module must then be freed, and the reason differs from the one for a missing export.
TEST_F(PluginTest, NullRenderInfoIsALoadFailure) {
    g_render.null_info = true;
    loader.AddRender(u"r.rpi");
    ComPtr<RenderPluginWrapper> render;
    ASSERT_EQ(RenderPluginWrapper::Create(render.Put(), loader), result::Ok);
    EXPECT_FALSE(render->Load(u"r.rpi"));
    EXPECT_STREQ(render->FailureReason(), "RenderPluginGetInfo failed.");
    EXPECT_EQ(loader.ModuleAt(u"r.rpi").frees, 1);
}

TEST_F(PluginTest, EveryLoadedModuleIsFreedOnce) {
    loader.AddFilter(u"f.dll");
    loader.AddRender(u"r.rpi");
    {
        ComPtr<FilterPluginWrapper> filter = Loaded<FilterPluginWrapper>(u"f.dll");
        ComPtr<RenderPluginWrapper> render = Loaded<RenderPluginWrapper>(u"r.rpi");
        EXPECT_TRUE(filter->Reload());
        EXPECT_TRUE(render->Reload());
        // The filter has been loaded twice and freed once by now. The first Unload makes it two
        // frees, and the second must do nothing.
        filter->Unload();
        filter->Unload();
        EXPECT_FALSE(filter->IsLoaded());
        EXPECT_TRUE(filter->Reload());
        // The frees came from the first Reload and the first Unload. The third load is still open
        // here and is freed when the wrapper goes out of scope.
        EXPECT_EQ(loader.ModuleAt(u"f.dll").frees, 2);
    }
    for (const char16_t* path : {u"f.dll", u"r.rpi"}) {
        EXPECT_EQ(loader.ModuleAt(path).loads, loader.ModuleAt(path).frees);
        // Equal counts alone would also hold for a module that was never loaded.
        EXPECT_GE(loader.ModuleAt(path).loads, 2);
    }
}

// The load is query 1 and the first 256 x 224 frame query 2. The second frame of that size reuses
// the answer, and the 512 x 224 frame makes query 3.
TEST_F(PluginTest, FilterInfoIsQueriedAgainOnlyWhenTheSourceSizeChanges) {
    loader.AddFilter(u"f.dll");
    ComPtr<FilterPluginWrapper> filter = Loaded<FilterPluginWrapper>(u"f.dll");
    ASSERT_EQ(g_queries, 1);
    ComPtr<ImageSurface> normal = Picture(DataKind::Xrgb8888, 256, 224);
    ComPtr<ImageSurface> wide = Picture(DataKind::Xrgb8888, 512, 224);
    RunStage(filter.Get(), normal.Get());
    RunStage(filter.Get(), normal.Get());
    EXPECT_EQ(g_queries, 2);
    const Processed p = RunStage(filter.Get(), wide.Get());
    EXPECT_EQ(g_queries, 3);
    EXPECT_EQ(g_queried.back(), std::make_pair(512, 224));
    EXPECT_EQ(p.desc.width, 1024);
    // The record keeps its last source size across a reload.
    ASSERT_TRUE(filter->Reload());
    EXPECT_EQ(g_queries, 4);
    RunStage(filter.Get(), wide.Get());
    EXPECT_EQ(g_queries, 4);
    // Two normal and two wide frames: reusing the size information must not skip the filtering
    // itself.
    EXPECT_EQ(g_filter_calls, 4);
}

// Bad sizes do not fail the load; they are refused when a frame arrives. The DLL must not run
// then, because it would write to a buffer allocated from sizes that make no sense.
TEST_F(PluginTest, HostileOutputSizesAreRefusedWithoutCallingTheFilter) {
    struct SizeCase {
        std::int32_t width, height;
        int hostile_from; // 1: at load; 2: at the first frame's query
    };
    // Chosen to slip past a weak check: -1 x -1 has a positive product, 65536 x 65536 wraps to 0
    // in 32 bits, and 16384 x 16384 at four bytes is 2^30, which still fits. The pairs with 4097
    // on one side show that each side is limited by itself.
    const SizeCase cases[] = {{0, 0, 1},       {-1, -1, 1},      {65536, 65536, 1},
                              {4097, 4097, 1}, {4097, 1, 1},     {1, 4097, 1},
                              {0, 448, 2},     {-1, -1, 2},      {65536, 65536, 2},
                              {4097, 4097, 2}, {16384, 16384, 2}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " from query " +
                     std::to_string(c.hostile_from));
        SetUp();
        g_filter.fixed = true;
        g_filter.width = c.width;
        g_filter.height = c.height;
        g_filter.hostile_from = c.hostile_from;
        loader.AddFilter(u"f.dll");
        ComPtr<FilterPluginWrapper> filter = Loaded<FilterPluginWrapper>(u"f.dll");
        ComPtr<ImageSurface> in = Picture(DataKind::Xrgb8888, 256, 224);
        const Processed p = RunStage(filter.Get(), in.Get());
        EXPECT_EQ(p.hr, result::Fail);
        EXPECT_EQ(p.out.Get(), static_cast<IDataBuffer*>(in.Get()));
        EXPECT_EQ(g_filter_calls, 0);
    }
}

// A sound answer earlier gives no credit later. Query 1 is the load, query 2 the normal frame with
// 512 x 448, and the wide frame's query 3 returns 4097 x 4097 and is refused, leaving one filter
// call.
TEST_F(PluginTest, SizesThatTurnHostileLaterAreCheckedAtEveryQuery) {
    g_filter.fixed = true;
    g_filter.width = 4097;
    g_filter.height = 4097;
    g_filter.hostile_from = 3; // the load and the first frame are sound
    loader.AddFilter(u"f.dll");
    ComPtr<FilterPluginWrapper> filter = Loaded<FilterPluginWrapper>(u"f.dll");
    ComPtr<ImageSurface> normal = Picture(DataKind::Xrgb8888, 256, 224);
    ComPtr<ImageSurface> wide = Picture(DataKind::Xrgb8888, 512, 224);
    EXPECT_EQ(RunStage(filter.Get(), normal.Get()).hr, result::Ok);
    EXPECT_EQ(RunStage(filter.Get(), wide.Get()).hr, result::Fail);
    EXPECT_EQ(g_filter_calls, 1);
}

// The filter function and both texts may be null without failing the load. The texts read as
// empty, and a frame is handed back unchanged with a failure code.
TEST_F(PluginTest, NullFilterFunctionAndNullStrings) {
    g_filter.null_filter = true;
    g_filter.name = nullptr;
    g_filter.author = nullptr;
    loader.AddFilter(u"f.dll");
    ComPtr<FilterPluginWrapper> filter = Loaded<FilterPluginWrapper>(u"f.dll");
    EXPECT_EQ(filter->GetName(), u"");
    EXPECT_EQ(filter->GetAuthor(), u"");
    ComPtr<ImageSurface> in = Picture(DataKind::Xrgb8888, 256, 224);
    const Processed p = RunStage(filter.Get(), in.Get());
    EXPECT_EQ(p.hr, result::Fail);
    EXPECT_EQ(p.out.Get(), static_cast<IDataBuffer*>(in.Get()));
}

TEST_F(PluginTest, FilterTextsAreReadWithinABound) {
    // Exactly the bound with no terminator: ASan would see a read past the buffer.
    auto long_name = std::make_unique<char[]>(256);
    // Fills the whole buffer, so there is no zero byte to stop at. The buffer is declared before
    // the wrapper and therefore outlives it.
    std::memset(long_name.get(), 'n', 256);
    g_filter.name = long_name.get();
    loader.AddFilter(u"f.dll");
    ComPtr<FilterPluginWrapper> filter = Loaded<FilterPluginWrapper>(u"f.dll");
    EXPECT_EQ(filter->GetName(), std::u16string(256, u'n'));
    EXPECT_EQ(filter->GetAuthor(), u"Someone");
}

TEST_F(PluginTest, RenderNameOfSixtyBytesWithoutTerminator) {
    // Overwrites the terminator that SetUp put there. The reader has to stop at the size of the
    // field, 60 bytes.
    std::memset(g_render.info.name, 'r', sizeof g_render.info.name);
    loader.AddRender(u"r.rpi");
    ComPtr<RenderPluginWrapper> render = Loaded<RenderPluginWrapper>(u"r.rpi");
    // The DLL's copy may change afterwards; the wrapper keeps its own.
    std::strcpy(g_render.info.name, "later");
    EXPECT_EQ(render->GetName(), std::u16string(60, u'r'));
    EXPECT_EQ(render->GetAuthor(), u"");
}

TEST_F(PluginTest, DialogsCallOnlyCallbacksThatAreSet) {
    loader.AddFilter(u"f.dll");
    ComPtr<FilterPluginWrapper> filter = Loaded<FilterPluginWrapper>(u"f.dll");
    EXPECT_TRUE(filter->HasInfo());
    EXPECT_TRUE(filter->HasConfigure());
    filter->Unload();
    // The callbacks point into the DLL's code, so they must not be offered once it is unloaded.
    EXPECT_FALSE(filter->HasInfo());
    filter->ShowInfo(nullptr); // reloads first
    EXPECT_TRUE(filter->IsLoaded());
    filter->Configure(nullptr);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Info", "Configure"}));

    g_filter.callbacks = false;
    // The callbacks are read from the DLL's answer to the info query, so the changed script takes
    // effect only after a reload.
    ASSERT_TRUE(filter->Reload());
    EXPECT_FALSE(filter->HasInfo());
    EXPECT_FALSE(filter->HasConfigure());
    filter->ShowInfo(nullptr);
    filter->Configure(nullptr);
    EXPECT_TRUE(log.Take().empty());
}

// Asking for the stage interface must give the same pointer as a static cast, and an interface the
// wrapper does not have must be refused.
TEST_F(PluginTest, WrappersAnswerIUnknownAndIStage) {
    loader.AddFilter(u"f.dll");
    ComPtr<FilterPluginWrapper> filter = Loaded<FilterPluginWrapper>(u"f.dll");
    ComPtr<IStage> stage;
    EXPECT_EQ(filter->QueryInterface(IStage::Iid, stage.PutVoid()), result::Ok);
    EXPECT_EQ(stage.Get(), static_cast<IStage*>(filter.Get()));
    ComPtr<platform::Unknown> unknown;
    EXPECT_EQ(filter->QueryInterface(platform::Unknown::Iid, unknown.PutVoid()), result::Ok);
    ComPtr<IDataBuffer> buffer;
    EXPECT_EQ(filter->QueryInterface(IDataBuffer::Iid, buffer.PutVoid()), result::NoInterface);
}

// The program's strings as the built-ins read them.
class FakeStrings final : public shell::StringSource {
public:
    std::u16string LoadString(std::uint32_t id) override {
        // Only the four ids the built-ins need have a text. A built-in that asked for another id
        // would show an empty name.
        return id == 201 || id == 202 || id == 220 || id == 228 ? u"s" + Number(id) : u"";
    }
    std::u16string LoadFormat(std::uint32_t id) override { return LoadString(id); }
    static std::u16string Number(std::uint32_t id) {
        const std::string text = std::to_string(id);
        return std::u16string(text.begin(), text.end());
    }
};

TEST(BuiltinVideoPlugin, NamesKindsAndPassThrough) {
    FakeStrings strings;
    // In the order of the kinds, not of the ids: kind 2 uses 228 and kind 3 uses 220.
    const std::u16string names[] = {u"s201", u"s202", u"s228", u"s220"};
    for (std::int32_t kind = 0; kind < 4; ++kind) {
        ComPtr<BuiltinVideoPlugin> builtin;
        ASSERT_EQ(
            BuiltinVideoPlugin::Create(builtin.Put(), static_cast<BuiltinFilter>(kind), &strings),
            result::Ok);
        // There is no DLL behind a built-in, so the load succeeds whatever the path.
        EXPECT_TRUE(builtin->Load(u"ignored"));
        EXPECT_EQ(builtin->GetName(), names[kind]);
        EXPECT_EQ(builtin->GetAuthor(), u"VORLAN");
        EXPECT_FALSE(builtin->IsExternal());
        EXPECT_TRUE(builtin->IsLoaded());
        EXPECT_FALSE(builtin->HasInfo() || builtin->HasConfigure());
        ComPtr<ImageSurface> in = Picture(DataKind::Rgb565, 4, 4);
        const Processed p = RunStage(builtin.Get(), in.Get());
        EXPECT_EQ(p.hr, result::Ok);
        // The same buffer, not a copy. Unlike a refusing wrapper, which also returns its input, a
        // built-in reports success.
        EXPECT_EQ(p.out.Get(), static_cast<IDataBuffer*>(in.Get()));
    }
}

class ManagerTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        // Leaves the fixture with one reference of its own on the engine, which TearDown gives
        // back.
        ASSERT_EQ(CreateComObject(&engine, &log), result::Ok);
        settings = std::make_unique<engine::SettingsBlock>();
    }
    void TearDown() override {
        // The manager goes first, since it still uses the engine, the settings, the strings and
        // the loader while it is being destroyed.
        manager.reset();
        // Null if SetUp stopped before the engine was created.
        if (engine)
            engine->Release();
        PluginTest::TearDown();
    }
    // Two filters, a DLL that fails to load between them, and one render plug-in.
    void AddFolder() {
        loader.AddFilter(u"C:\\p\\a.dll");
        loader.Add(u"C:\\p\\broken.dll", {});
        loader.AddFilter(u"C:\\p\\b.dll");
        loader.AddRender(u"C:\\p\\r.rpi");
    }
    // Settings, strings and engine are handed over before Init, because Init builds the list and
    // then registers the plug-in chosen by filter_type. That number is an index into the whole
    // list, counted from 0. A manager from an earlier call is destroyed here.
    VideoPluginManager& Start(std::int32_t filter_type) {
        settings->renderer.filter_type = filter_type;
        manager = std::make_unique<VideoPluginManager>(&loader);
        manager->SetSettings(settings.get());
        manager->SetResources(&strings);
        manager->SetEngine(engine);
        EXPECT_TRUE(manager->Init());
        return *manager;
    }
    // Leaves out the interface queries, so tests depend on the registrations and dialogs alone.
    // Taking the calls empties the log, so the next call returns just what was added since.
    std::vector<std::string> StageCalls() {
        std::vector<std::string> calls;
        for (std::string& call : log.Take())
            if (call.rfind("QueryInterface", 0) != 0)
                calls.push_back(std::move(call));
        return calls;
    }

    tests::RecordingEngine* engine = nullptr;
    std::unique_ptr<engine::SettingsBlock> settings;
    FakeStrings strings;
    std::unique_ptr<VideoPluginManager> manager;
};

TEST_F(ManagerTest, ListsBuiltinsThenFiltersThenRenderPlugins) {
    AddFolder();
    VideoPluginManager& m = Start(6);
    EXPECT_EQ(loader.listed_folder, u".\\plugin\\");
    const auto& list = m.Plugins();
    // Four built-ins, two filters and one render plug-in. The broken DLL leaves no gap, so b.dll
    // follows directly at index 5.
    ASSERT_EQ(list.size(), 7u);
    const std::u16string names[] = {u"s201",    u"s202",    u"s228",       u"s220",
                                    u"Fake 2x", u"Fake 2x", u"Fake render"};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(list[i]->GetName(), names[i]);
        EXPECT_EQ(list[i]->IsExternal(), i >= 4);
    }
    EXPECT_EQ(static_cast<PluginWrapperBase*>(list[5].Get())->Path(), u"C:\\p\\b.dll");
    // filter_type 6: the render plug-in, at 16.
    EXPECT_EQ(StageCalls(),
              (std::vector<std::string>{"SetVideoStage(null, 16)", "SetVideoStage(stage, 16)"}));
    EXPECT_EQ(loader.ModuleAt(u"C:\\p\\broken.dll").loads, 0)
        << "a DLL without the entry is never loaded, so its start-up code never runs";
    EXPECT_EQ(loader.ModuleAt(u"C:\\p\\r.rpi").loads, 2); // the scan and the reload in Select
}

TEST_F(ManagerTest, InitTwiceBuildsTheListOnce) {
    AddFolder();
    VideoPluginManager& m = Start(1);
    log.Take();
    EXPECT_TRUE(m.Init());
    EXPECT_EQ(m.Plugins().size(), 7u);
    // One load, from the scan. The selected entry is a built-in, so a.dll was not reloaded by the
    // selection either.
    EXPECT_EQ(loader.ModuleAt(u"C:\\p\\a.dll").loads, 1);
    EXPECT_TRUE(StageCalls().empty());
}

TEST_F(ManagerTest, BuiltinsAndOutsideIndexesRegisterNothing) {
    AddFolder();
    // 1 is a built-in. The list has seven entries, so 7 is the first index past the end.
    for (std::int32_t filter_type : {1, -1, 7, 99, 12345}) {
        SCOPED_TRACE(filter_type);
        settings->renderer.filter_type = 4;
        VideoPluginManager& m = Start(4);
        // A real plug-in must be registered first, or the null call checked below would not prove
        // that anything was removed. Only the last call is compared because the earlier manager
        // may have logged calls as it went away.
        EXPECT_EQ(StageCalls().back(), "SetVideoStage(stage, 16)");
        settings->renderer.filter_type = filter_type;
        m.Select();
        EXPECT_EQ(StageCalls(), std::vector<std::string>{"SetVideoStage(null, 16)"});
    }
}

TEST_F(ManagerTest, DialogsOnBuiltinsRenderPluginsAndCallbacklessFiltersDoNothing) {
    g_filter.callbacks = false;
    AddFolder();
    VideoPluginManager& m = Start(4);
    log.Take();
    // -1 and 7 lie outside the list, 0 and 1 are built-ins, 4 and 5 are filters without callbacks,
    // and 6 is the render plug-in.
    for (std::int32_t index : {-1, 0, 1, 4, 5, 6, 7}) {
        m.ShowInfo(index, nullptr);
        m.Configure(index, nullptr);
    }
    // Reads the unfiltered log, so even an interface query would fail the test.
    EXPECT_TRUE(log.Take().empty());
}

// A dialog can change a plug-in's state, so the registered one is taken out of the chain, shows
// its dialog and is put back. The order of the three calls matters as much as their presence.
TEST_F(ManagerTest, DialogOfTheRegisteredPluginRunsOutsideTheChain) {
    AddFolder();
    VideoPluginManager& m = Start(5);
    log.Take();
    m.Configure(5, nullptr);
    EXPECT_EQ(StageCalls(), (std::vector<std::string>{"SetVideoStage(null, 16)", "Configure",
                                                      "SetVideoStage(stage, 16)"}));
    m.ShowInfo(5, nullptr);
    EXPECT_EQ(StageCalls(), (std::vector<std::string>{"SetVideoStage(null, 16)", "Info",
                                                      "SetVideoStage(stage, 16)"}));
    // Another filter's dialog leaves the chain alone.
    m.Configure(4, nullptr);
    EXPECT_EQ(StageCalls(), std::vector<std::string>{"Configure"});
    // Once detached, nothing is registered again.
    m.Detach();
    // Drops whatever Detach itself logged, so that the next check sees the dialog alone.
    log.Take();
    m.Configure(5, nullptr);
    EXPECT_EQ(StageCalls(), std::vector<std::string>{"Configure"});
}

TEST_F(ManagerTest, DestructionFreesEveryModuleAndReleasesTheHost) {
    AddFolder();
    const std::uint32_t before = engine->References();
    Start(4);
    // One extra reference shows that the manager keeps the stage host alive for as long as it uses
    // it.
    EXPECT_EQ(engine->References(), before + 1);
    manager.reset();
    EXPECT_EQ(engine->References(), before);
    for (const char16_t* path : {u"C:\\p\\a.dll", u"C:\\p\\b.dll", u"C:\\p\\r.rpi"})
        EXPECT_EQ(loader.ModuleAt(path).loads, loader.ModuleAt(path).frees);
}

TEST_F(ManagerTest, WithoutAStageHostNothingIsRegistered) {
    AddFolder();
    settings->renderer.filter_type = 4;
    // Built by hand because Start would pass the engine. The selected filter still loads, and its
    // dialog still opens, without any attempt to register a stage.
    VideoPluginManager m(&loader);
    m.SetSettings(settings.get());
    m.SetEngine(nullptr);
    EXPECT_TRUE(m.Init());
    m.Configure(4, nullptr);
    EXPECT_EQ(StageCalls(), std::vector<std::string>{"Configure"});
}

} // namespace
} // namespace vorlan::output
