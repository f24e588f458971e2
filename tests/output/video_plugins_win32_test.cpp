// The video plug-in manager under Wine with real DLLs built from tests/output/plugins: a fresh
// plug-in folder holding good, hostile and foreign DLLs, the chosen plug-in run in the video
// chain through a stage host that hands it to the composite between frames.
#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "output/plugins/plugin_abi.h"
#include "output/plugins/plugin_wrapper_base.h"
#include "output/plugins/video_plugin_manager.h"
#include "platform/win32/system_library_win32.h"
#include "platform/win32/windows_win32.h"
#include "tests/output/chain_rig.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

namespace vorlan::output {
namespace {

using platform::ComPtr;
using platform::HResult;
namespace result = platform::result;

// The path is widened char by char, which keeps its meaning for ASCII paths alone. The slashes are
// turned because IndexOf compares PathOf's text with the path a plug-in reports, and that
// comparison is exact.
std::u16string Folder() {
    std::string text = VORLAN_TEST_PLUGIN_DIR;
    std::replace(text.begin(), text.end(), '/', '\\');
    return std::u16string(text.begin(), text.end());
}

std::u16string PathOf(const char* file) {
    const std::string name(file);
    return Folder() + u"\\" + std::u16string(name.begin(), name.end());
}

// Cuts each UTF-16 unit down to one char, so it suits messages and ASCII file names, not text in
// other scripts.
std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// The engine's stage host as far as the manager needs it: registration reaches the composite
// between frames (the frame lock stands for the emulation thread's command queue).
class ChainHost final : public platform::ComObject<engine::IStageHost> {
public:
    // Keeps a plain reference to the rig, so the rig has to be created before the host and
    // destroyed after its last use.
    explicit ChainHost(testing::ChainRig& rig) : m_rig(rig) {}
    // Takes the lock that Frame holds from start to end, so the composite's stage changes between
    // two frames and not inside one. The mutex is not recursive: a thread that already holds
    // frame_lock must not come through here.
    HResult VORLAN_COMCALL SetVideoStage(IStage* stage, std::int32_t priority) override {
        const std::lock_guard lock(frame_lock);
        m_rig.composite->SetStage(stage, priority);
        return result::Ok;
    }
    HResult VORLAN_COMCALL SetInputStage(IStage*, std::int32_t) override { return result::Ok; }

    std::mutex frame_lock;

private:
    testing::ChainRig& m_rig;
};

// CountsOf passes the DLL a pointer to the first field and the DLL fills in the rest from there.
// The order and 32-bit width of the fields are therefore a layout shared with TestPluginCounts and
// have to change on both sides together.
struct Counts {
    std::int32_t filter = 0, info = 0, configure = 0, overlaps = 0;
    std::uint32_t lowest_frame = 0, highest_frame = 0; // of the DLL's picture code
};

Counts CountsOf(const char* file) {
    Counts counts;
    // GetModuleHandleW adds no reference, so looking at the counters does not keep a DLL loaded
    // and cannot disturb the unload test. A DLL that is not loaded, or has no such export, gives
    // zeros.
    HMODULE module = GetModuleHandleW(platform::Wide(PathOf(file)));
    if (!module)
        return counts;
    using CountsFunction = void(__cdecl*)(std::int32_t*);
    // The step through void* keeps the compiler from warning about a cast between unlike function
    // types.
    auto read = reinterpret_cast<CountsFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "TestPluginCounts")));
    if (read)
        read(&counts.filter);
    return counts;
}

class PluginFolder : public ::testing::Test {
protected:
    // The manager gets its settings and its stage host before Init, which already finds the folder
    // in plugin_filter_dir. A fatal failure here makes the test framework skip the test's body,
    // while TearDown still runs.
    void SetUp() override {
        settings = std::make_unique<engine::SettingsBlock>();
        const std::u16string folder = Folder();
        // The copy checks no bounds: the folder's path and its terminator have to fit in
        // plugin_filter_dir.
        std::copy(folder.begin(), folder.end(), settings->plugin_filter_dir);
        settings->plugin_filter_dir[folder.size()] = u'\0';
        // Index 1 lies among the four built-in entries, so a test starts with no external plug-in
        // chosen.
        settings->renderer.filter_type = 1;
        rig = std::make_unique<testing::ChainRig>();
        ASSERT_EQ(platform::CreateComObject(host.Put(), *rig), result::Ok);
        manager = std::make_unique<VideoPluginManager>();
        manager->SetSettings(settings.get());
        manager->SetStageHostSource(host.Get());
        ASSERT_TRUE(manager->Init());
    }
    // Goes from user to used: the manager was given the host, and the host refers to the rig. The
    // settings outlive all three, since the manager was handed their raw pointer. Running this
    // after a test has already cleared the members does nothing more.
    void TearDown() override {
        manager.reset();
        host = nullptr;
        rig.reset();
    }

    // Starts at 4 because the built-ins before that are not PluginWrapperBase objects, and the
    // static_cast would be invalid for them. A missing file is recorded as a non-fatal failure, so
    // the caller runs on with -1.
    std::int32_t IndexOf(const char* file) {
        const auto& list = manager->Plugins();
        for (std::size_t i = 4; i < list.size(); ++i)
            if (static_cast<PluginWrapperBase*>(list[i].Get())->Path() == PathOf(file))
                return static_cast<std::int32_t>(i);
        ADD_FAILURE() << file << " is not in the list";
        return -1;
    }
    // The index goes into the manager's settings and the rig's copy before Select, so that both
    // sides agree on the choice. Call it without frame_lock held, as the registration of a stage
    // takes that lock.
    void Choose(const char* file) {
        settings->renderer.filter_type = IndexOf(file);
        rig->settings.filter_type = settings->renderer.filter_type;
        manager->Select();
    }
    // The source picture alternates two lit colours and has no black pixel, so a black column on
    // the display must come from the plug-in. That is what ExpectMark and the hostile test build
    // on.
    void Frame() {
        const std::lock_guard lock(host->frame_lock);
        rig->RunFrame(256, 224, [](std::int32_t x, std::int32_t) {
            return static_cast<std::uint16_t>(x % 2 ? 0x7C00 : 0x03E0); // red, green in BGR555
        });
    }
    // Every fourth column of the plug-in's picture is black, the others lit.
    void ExpectMark() {
        // The 256 x 224 source doubled in both directions. A failed ASSERT leaves this helper, not
        // the test that called it.
        ASSERT_EQ(rig->display.width, 512);
        ASSERT_EQ(rig->display.height, 448);
        // The first row, an odd one inside the picture and the last. Sixteen columns cover four
        // periods of the mark, with black at 3, 7, 11 and 15.
        for (std::int32_t y : {0, 101, 447}) {
            for (std::int32_t x = 0; x < 16; ++x) {
                SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
                if (x % 4 == 3)
                    EXPECT_EQ(rig->display.At(x, y), 0u);
                else
                    EXPECT_NE(rig->display.At(x, y), 0u);
            }
        }
    }

    std::unique_ptr<engine::SettingsBlock> settings;
    std::unique_ptr<testing::ChainRig> rig;
    ComPtr<ChainHost> host;
    std::unique_ptr<VideoPluginManager> manager;
};

// The names are gathered in sets, so the order in which the folder is read does not matter within
// a kind; that filters precede render plug-ins is checked separately through renders_started.
TEST_F(PluginFolder, ListsTheBuiltinsThenThePluginsAndNoneOfTheOthers) {
    const auto& list = manager->Plugins();
    std::set<std::string> filters, renders;
    bool renders_started = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        VideoPlugin* plugin = list[i].Get();
        EXPECT_EQ(plugin->IsExternal(), i >= 4);
        std::string line = std::to_string(i) + " " + Narrow(plugin->GetName());
        if (i >= 4) {
            const std::u16string path = static_cast<PluginWrapperBase*>(plugin)->Path();
            const std::string file = Narrow(path.substr(path.rfind(u'\\') + 1));
            line += " (" + file + ")";
            const bool render = file.ends_with(".rpi");
            EXPECT_TRUE(render || !renders_started) << "filters come before render plug-ins";
            renders_started = renders_started || render;
            (render ? renders : filters).insert(file);
        }
        std::printf("%s\n", line.c_str());
    }
    EXPECT_EQ(filters,
              (std::set<std::string>{"filter_2x_32.dll", "filter_2x_16.dll", "filter_2x_555.dll",
                                     "hostile_zero.dll", "hostile_minus.dll", "hostile_huge.dll",
                                     "hostile_4097.dll", "hostile_second.dll",
                                     "hostile_null_filter.dll", "hostile_null_strings.dll"}));
    EXPECT_EQ(renders, (std::set<std::string>{"render_2x.rpi", "render_no_format.rpi",
                                              "render_wrong_size.rpi", "render_unterminated.rpi"}));
    // Null strings from a plug-in become an empty name, and a name without a terminator is cut at
    // 60 characters instead of being read onwards.
    EXPECT_EQ(list[IndexOf("hostile_null_strings.dll")]->GetName(), u"");
    EXPECT_EQ(list[IndexOf("render_unterminated.rpi")]->GetName(), std::u16string(60, u'u'));
    // A null handle says that the DLL is not loaded now, not that it never was:
    // render_null_info.rpi does get loaded, as the next test shows, and must have been freed
    // again.
    for (const char* foreign :
         {"no_exports.dll", "mapper.dll", "resource_only.dll", "dllmain_fails.dll",
          "render_null_info.rpi", "render_no_output.rpi", "filter_switched_off.dll_off"})
        EXPECT_EQ(GetModuleHandleW(platform::Wide(PathOf(foreign))), nullptr) << foreign;
}

TEST_F(PluginFolder, ADllOfAnotherKindNeverRunsItsCode) {
    char buffer[4096] = {};
    // A result as large as the buffer or larger means the text did not fit, so the assertion keeps
    // a truncated trace from passing as a complete one. An unset variable gives length 0, and the
    // first positive check below then fails.
    const DWORD length =
        GetEnvironmentVariableA("VORLAN_PLUGINS_STARTED", buffer, sizeof buffer);
    ASSERT_LT(length, sizeof buffer);
    // The added leading semicolon lets the first entry match like the others: "a.dll;b.dll;"
    // becomes ";a.dll;b.dll;", and a search for ";b.dll;" finds whole names, not the tail of a
    // longer one.
    const std::string started = ";" + std::string(buffer, length);
    const auto ran = [&](const char* file) {
        return started.find(";" + std::string(file) + ";") != std::string::npos;
    };
    EXPECT_TRUE(ran("filter_2x_32.dll")) << "the trace works: " << started;
    EXPECT_TRUE(ran("render_null_info.rpi")) << "it exports both entries, so it loads";
    const char* foreign[] = {
        "no_exports.dll",   // exports nothing, as a language DLL with code
        "mapper.dll",       // another kind's entry
        "dllmain_fails.dll",
        "render_no_output.rpi", // one of the two render entries only
        "filter_switched_off.dll_off",
    };
    for (const char* file : foreign)
        EXPECT_FALSE(ran(file)) << file << " ran its start-up code: " << started;
}

// Two of the cases cross depths: filter_2x_32.dll on a 16-bit display and render_2x.rpi on a
// 32-bit one, where the mark also has to survive the conversion. The display's format is set
// before Choose, so the selection is made with the new format in place.
TEST_F(PluginFolder, TheChosenPluginMarksThePictureInTheChain) {
    struct Case {
        const char* file;
        DisplayTargetInfo display;
    };
    const Case cases[] = {
        {"filter_2x_32.dll", {640, 480, 4, DisplayColorFormat::Xrgb8888}},
        {"filter_2x_32.dll", {640, 480, 2, DisplayColorFormat::Rgb565}},
        {"filter_2x_16.dll", {640, 480, 2, DisplayColorFormat::Rgb565}},
        {"render_2x.rpi", {640, 480, 2, DisplayColorFormat::Rgb565}},
        {"render_2x.rpi", {640, 480, 4, DisplayColorFormat::Xrgb8888}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " on " + std::to_string(8 * c.display.bytes_per_pixel));
        rig->display.info = c.display;
        Choose(c.file);
        Frame();
        ExpectMark();
    }
}

TEST_F(PluginFolder, ManyFramesKeepTheCdeclStackBalanced) {
    Choose("filter_2x_32.dll");
    // Read after Choose, so the difference at the end counts the 600 frames alone: exactly one
    // filter call for each.
    const std::int32_t before = CountsOf("filter_2x_32.dll").filter;
    for (int i = 0; i < 600; ++i)
        Frame();
    const Counts counts = CountsOf("filter_2x_32.dll");
    EXPECT_EQ(counts.filter, before + 600);
    // Every frame reaches the DLL's picture code through the same calls: with each call
    // leaving the stack as it found it, the DLL runs at one stack depth, frame after frame.
    EXPECT_NE(counts.highest_frame, 0u);
    // Equality by itself would also hold if both values were still 0 because the code had not run;
    // the check before it rules that out.
    EXPECT_EQ(counts.lowest_frame, counts.highest_frame);
    ExpectMark();
}

#if defined(__i386__)
// tests/engine/client/stack_probe.S: calls function with the arguments pushed right to left and
// answers how far the stack pointer moved across the call: -4 a word when the callee leaves
// its arguments to the caller (cdecl), 0 when it takes them off itself (stdcall).
extern "C" std::int32_t vorlan_call_measured(const void* function, std::int32_t count,
                                             const std::uint32_t* args, std::int32_t* result);

// The stack's movement across a cdecl call of count arguments: 0 when balanced.
std::int32_t Unbalance(const void* function, const std::uint32_t* args, std::int32_t count) {
    // The function's own answer lands here and is dropped, as the stack movement alone matters.
    // For two words, a cdecl call gives -8 + 8 = 0 and a stdcall one 0 + 8 = 8.
    std::int32_t result = 0;
    return vorlan_call_measured(function, count, args, &result) + 4 * count;
}

// Loses nothing because this block is built for i386 alone, where a pointer is 32 bits wide.
std::uint32_t Word(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// The probe itself tells the two conventions apart.
extern "C" void __cdecl CdeclTwo(std::int32_t, std::int32_t) {}
extern "C" void __stdcall StdcallTwo(std::int32_t, std::int32_t) {}

TEST(PluginStack, EveryEntryPointLeavesTheArgumentsToItsCaller) {
    using namespace plugin_abi;
    const std::uint32_t two[2] = {1, 2};
    // The probe is tried on two functions of known convention first; without that, a 0 for the
    // plug-ins could come from a probe that measures nothing.
    ASSERT_EQ(Unbalance(reinterpret_cast<const void*>(&CdeclTwo), two, 2), 0);
    ASSERT_EQ(Unbalance(reinterpret_cast<const void*>(&StdcallTwo), two, 2), 8);

    const HMODULE filter = LoadLibraryW(platform::Wide(PathOf("filter_2x_32.dll")));
    const HMODULE render = LoadLibraryW(platform::Wide(PathOf("render_2x.rpi")));
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(render, nullptr);
    const auto entry = [](HMODULE module, const char* name) {
        return reinterpret_cast<const void*>(GetProcAddress(module, name));
    };

    FilterInfo info{};
    info.source_width = 256;
    info.source_height = 224;
    const std::uint32_t info_args[1] = {Word(&info)};
    EXPECT_EQ(Unbalance(entry(filter, "GetFilterInfo"), info_args, 1), 0);
    ASSERT_NE(info.filter, nullptr);
    std::vector<std::uint32_t> source(256 * 224), output(512 * 448);
    // The pitches are in bytes: 256 * 4 = 1024 for the source and 512 * 4 = 2048 for the doubled
    // output.
    const std::uint32_t filter_args[7] = {
        256, 224, Word(source.data()), 256 * 4, Word(output.data()), 512 * 4, 32};
    EXPECT_EQ(Unbalance(reinterpret_cast<const void*>(info.filter), filter_args, 7), 0);
    EXPECT_EQ(output[3], 0u) << "the filter ran";
    const std::uint32_t window_args[1] = {0};
    EXPECT_EQ(Unbalance(reinterpret_cast<const void*>(info.info), window_args, 1), 0);
    EXPECT_EQ(Unbalance(reinterpret_cast<const void*>(info.configure), window_args, 1), 0);

    // Without arguments the two conventions cannot differ, so this shows just that the call puts
    // the stack back.
    EXPECT_EQ(Unbalance(entry(render, "RenderPluginGetInfo"), nullptr, 0), 0);
    std::vector<std::uint16_t> source16(256 * 224), output16(512 * 448, 0xFFFF);
    RenderPluginOutputRecord record{};
    record.size = sizeof record;
    record.format = render_flags::Rgb565;
    record.source = source16.data();
    // Bytes again, at two per pixel: 256 * 2 = 512 here and 512 * 2 = 1024 for the output.
    record.source_pitch = 512;
    record.source_width = 256;
    record.source_height = 224;
    record.output = output16.data();
    record.output_pitch = 1024;
    record.output_width = 512;
    record.output_height = 448;
    const std::uint32_t record_args[1] = {Word(&record)};
    EXPECT_EQ(Unbalance(entry(render, "RenderPluginOutput"), record_args, 1), 0);
    // The record started zeroed, so 512 can only have been written by the call.
    EXPECT_EQ(record.produced_width, 512);
    FreeLibrary(render);
    FreeLibrary(filter);
}
#endif

TEST_F(PluginFolder, ConfigureWhileFramesRunNeverMeetsTheFilter) {
    Choose("filter_2x_32.dll");
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread emulation([&] {
        while (!stop) {
            Frame();
            ++frames;
        }
    });
    // Waits until the filter has been called at least five times, so that the dialogs open while
    // frames are really running and not before the thread has started.
    while (CountsOf("filter_2x_32.dll").filter < 5)
        std::this_thread::yield();
    const std::int32_t index = settings->renderer.filter_type;
    manager->Configure(index, nullptr);
    manager->ShowInfo(index, nullptr);
    const std::int32_t after_dialogs = CountsOf("filter_2x_32.dll").filter;
    // Five further calls after the dialogs show that the frames were held up for a while and not
    // stopped for good.
    while (CountsOf("filter_2x_32.dll").filter < after_dialogs + 5)
        std::this_thread::yield();
    stop = true;
    // Joining before the last read makes the counts final and ends the other thread's use of the
    // rig before TearDown destroys it.
    emulation.join();
    const Counts counts = CountsOf("filter_2x_32.dll");
    EXPECT_EQ(counts.configure, 1);
    EXPECT_EQ(counts.info, 1);
    EXPECT_EQ(counts.overlaps, 0);
    EXPECT_GT(counts.filter, after_dialogs) << "frames resume after the dialog";
}

TEST_F(PluginFolder, HostileAndWrongPluginsPassTheFrameThrough) {
    for (const char* file :
         {"hostile_zero.dll", "hostile_minus.dll", "hostile_huge.dll", "hostile_4097.dll",
          "hostile_second.dll", "hostile_null_filter.dll", "render_wrong_size.rpi"}) {
        SCOPED_TRACE(file);
        // Two frames, so that a plug-in passed over in the first is also passed over in the
        // second.
        Choose(file);
        Frame();
        Frame();
        EXPECT_EQ(rig->display.bad_frames, 0);
        // Column 3 is the first black column of the mark, and the source has no black. A picture
        // 512 wide without the black column is accepted, because the width alone does not prove
        // that the plug-in drew it.
        EXPECT_FALSE(rig->display.width == 512 && rig->display.At(3, 0) == 0)
            << "the plug-in's mark is not shown";
        if (std::string(file).ends_with(".dll")) {
            EXPECT_EQ(CountsOf(file).filter, 0) << "the filter is never called";
        }
    }
}

TEST_F(PluginFolder, ReleasingTheManagerAndTheChainUnloadsEveryDll) {
    Choose("render_2x.rpi");
    Frame();
    // Copies of the paths, since the plug-ins that report them are gone by the time the second
    // loop needs them.
    std::vector<std::u16string> paths;
    for (std::size_t i = 4; i < manager->Plugins().size(); ++i)
        paths.push_back(static_cast<PluginWrapperBase*>(manager->Plugins()[i].Get())->Path());
    // The ten filters and four render plug-ins of the listing test.
    ASSERT_EQ(paths.size(), 14u);
    // Each DLL has to be loaded at this point, or finding it absent afterwards would prove
    // nothing.
    for (const std::u16string& path : paths)
        EXPECT_NE(GetModuleHandleW(platform::Wide(path)), nullptr) << Narrow(path);
    manager.reset();
    host = nullptr;
    rig.reset(); // the composite's reference to the registered stage
    for (const std::u16string& path : paths)
        EXPECT_EQ(GetModuleHandleW(platform::Wide(path)), nullptr) << Narrow(path);
}

// The program takes the current folder out of the DLL search at start, so a plug-in's missing
// dependency is not taken from the folder the open dialog was last in.
TEST(PluginDependencies, AreNotLookedForInTheCurrentFolder) {
    std::string text = VORLAN_DEPENDENT_PLUGIN;
    std::replace(text.begin(), text.end(), '/', '\\');
    const std::u16string plugin(text.begin(), text.end());
    // Windows satisfies a dependency from a module already loaded under the same name, whatever
    // the search path, so a loaded mapper.dll would spoil the test.
    ASSERT_EQ(GetModuleHandleW(L"mapper.dll"), nullptr);
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(platform::Wide(Folder()))) << "mapper.dll lives here";
    platform::RemoveCurrentFolderFromDllSearch();
    ModuleLoader& loader = PlatformModuleLoader();
    // Reading the export table from the file shows that the plug-in exists and has the right
    // entry, which leaves the dependency as the reason for the failed load below.
    ASSERT_EQ(loader.FindExport(plugin, "GetFilterInfo"), platform::PeExport::Present);
    ModuleLoader::Module module = loader.Load(plugin);
    EXPECT_EQ(module, nullptr) << "its dependency came from the current folder";
    if (module)
        loader.Free(module);
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    SetCurrentDirectoryW(before);
}

} // namespace
} // namespace vorlan::output
