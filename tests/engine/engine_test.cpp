// The engine object: its interfaces and class factory, the calls before Initialize and with
// null pointers, key names, pressed keys, sink forwarding, destruction and the settings
// transfer.
#include "engine/engine.h"

#include "engine/emulation_thread.h"
#include "engine/settings/settings_block.h"
#include "tests/engine/engine_rig.h"
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace vorlan::engine {
namespace {

using namespace platform::result;
using namespace std::chrono_literals;
using tests::TestEnvironment;
using Calls = std::vector<std::string>;

// A main-window sink that records what reaches it and counts its references without freeing
// itself, so a test can look at the count after the engine is gone.
class RecordingSink final : public IEngineSink {
public:
    // No interface is offered, so the engine has to work with the sink pointer exactly as
    // SetEventSink received it.
    HResult VORLAN_COMCALL QueryInterface(const platform::Guid&, void**) override {
        return NoInterface;
    }
    std::uint32_t VORLAN_COMCALL AddRef() override { return ++references; }
    // Nothing is deleted at zero, because the sink lives on the stack or in the fixture. The
    // callback runs inside the last Release, which lets a test capture the state at that very
    // moment.
    std::uint32_t VORLAN_COMCALL Release() override {
        if (--references == 0 && on_last_release)
            on_last_release();
        return references;
    }
    HResult VORLAN_COMCALL RunShortcut(std::int32_t index) override {
        shortcuts.push_back(index);
        return Ok;
    }
    HResult VORLAN_COMCALL Log(const char16_t* line) override {
        // Shares its lock with Lines(), so a line can arrive on one thread while a test reads on
        // another. The other recorded vectors have no lock and must be read after the calls that
        // fill them have returned.
        const std::lock_guard lock(m_lock);
        lines.emplace_back(line);
        return Ok;
    }
    HResult VORLAN_COMCALL GetText(std::int32_t index, char16_t* buffer, std::int32_t) override {
        // The digit tells which index arrived: index 2 gives "2". This holds for 0 to 9. The size
        // is ignored, so the buffer needs at least two places.
        buffer[0] = static_cast<char16_t>(u'0' + index);
        buffer[1] = u'\0';
        return Ok;
    }
    HResult VORLAN_COMCALL ShowMessage(const char16_t* text) override {
        messages.emplace_back(text);
        return Ok;
    }
    // Returns a copy, made while the lock is held, so the caller can go through it freely.
    std::vector<std::u16string> Lines() {
        const std::lock_guard lock(m_lock);
        return lines;
    }

    // Starts at 1 for the test's own reference; an engine holding the sink makes it 2.
    std::atomic<std::uint32_t> references{1};
    std::function<void()> on_last_release;
    std::vector<std::int32_t> shortcuts;
    std::vector<std::u16string> lines;
    std::vector<std::u16string> messages;

private:
    std::mutex m_lock;
};

// With the recording game files no such file is needed on disk. Tests later look for this path in
// the recent list and for its folder in last_dir.
constexpr char16_t GamePath[] = u"C:\\roms\\game.sfc";

// Gives each test an engine that is constructed but not yet initialized. A test calls Initialize()
// itself, so behaviour before that call can be tested too.
class EngineTest : public testing::Test {
protected:
    // Creates the concrete Engine with its environment passed in, bypassing the class factory, so
    // tests can also reach members such as Sink() that are not called through a COM interface.
    void SetUp() override { ASSERT_EQ(platform::CreateComObject(&engine, environment), Ok); }
    // Runs before the fixture's members are destroyed, so the sink and the environment are still
    // there while the engine shuts down. The pointer is null when SetUp failed.
    void TearDown() override {
        if (engine)
            engine->Release();
    }
    // The sink is set first, so it is already held when the session starts. A failed ASSERT here
    // leaves only this helper, not the test that called it.
    void Initialize() {
        ASSERT_EQ(engine->SetEventSink(&sink), Ok);
        const EngineInit init{};
        ASSERT_EQ(engine->Initialize(&init), Ok);
    }
    // Reads the count through the value Release returns: with one holder it goes from 1 to 2 and
    // back, and the answer is 1.
    std::uint32_t References() {
        engine->AddRef();
        return engine->Release();
    }

    // Declared first and therefore destroyed last, so it also covers a hang in TearDown or in the
    // other members' destructors.
    tests::Watchdog watchdog;
    RecordingSink sink;
    TestEnvironment environment;
    Engine* engine = nullptr;
};

struct Interface {
    const char* name;
    platform::Guid iid;
};

// Checks the COM rules for an object with several interfaces: they share one reference count, and
// asking any listed one for IUnknown gives the same address.
TEST_F(EngineTest, QueryInterface) {
    const std::uint32_t before = References();
    const Interface faces[] = {
        {"IUnknown", platform::Unknown::Iid},   {"IEngine", IEngine::Iid},
        {"second IEngine", IEngine::SecondIid}, {"IEngineMemory", IEngineMemory::Iid},
        {"IStageHost", IStageHost::Iid},        {"IEngineControl", IEngineControl::Iid},
    };
    // With several base classes the faces can lie at different addresses, so the pointer is
    // converted to IEngine* before it is compared as void*.
    IEngine* engine_face = engine;
    for (const Interface& face : faces) {
        SCOPED_TRACE(face.name);
        void* out = nullptr;
        ASSERT_EQ(engine->QueryInterface(face.iid, &out), Ok);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(References(), before + 1);
        auto* unknown = static_cast<platform::Unknown*>(out);
        // IUnknown of any face is the IEngine face.
        void* identity = nullptr;
        ASSERT_EQ(unknown->QueryInterface(platform::Unknown::Iid, &identity), Ok);
        EXPECT_EQ(identity, static_cast<void*>(engine_face));
        // Two references were taken in this pass, one for the face and one for the identity. Both
        // go back before the count is compared with its starting value.
        static_cast<platform::Unknown*>(identity)->Release();
        unknown->Release();
        EXPECT_EQ(References(), before);
    }
    // Starts out non-null, so the check below proves that a refused query clears the pointer.
    void* out = &out;
    const platform::Guid unknown_iid = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(engine->QueryInterface(unknown_iid, &out), NoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(References(), before);
    // The session sink is no COM face.
    EXPECT_EQ(engine->QueryInterface(IEngineSink::Iid, &out), NoInterface);
}

// Follows one factory through a refused aggregation, an unknown interface, a successful creation
// and a missing environment, using Engine::Alive to see whether an engine was left behind.
TEST(EngineClassFactory, RefusesAggregationAndUnknownInterfaces) {
    TestEnvironment environment;
    InstallEngineEnvironment(&environment);
    platform::ClassFactory* factory = nullptr;
    ASSERT_EQ(CreateEngineClassFactory(&factory), Ok);
    // A baseline to compare with, so the checks do not depend on the count being zero at the
    // start.
    const std::int32_t alive = Engine::Alive();

    void* out = &out;
    RecordingSink outer;
    // Only the non-null outer pointer matters here; the factory must refuse without calling
    // through it, since the cast does not make the sink a real outer object.
    EXPECT_EQ(
        factory->CreateInstance(reinterpret_cast<platform::Unknown*>(&outer), IEngine::Iid, &out),
        NoAggregation);
    EXPECT_EQ(out, nullptr);
    const platform::Guid unknown_iid = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(factory->CreateInstance(nullptr, unknown_iid, &out), NoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Engine::Alive(), alive); // the engine made for it is gone again

    ASSERT_EQ(factory->CreateInstance(nullptr, IEngine::Iid, &out), Ok);
    EXPECT_EQ(Engine::Alive(), alive + 1);
    EXPECT_EQ(static_cast<IEngine*>(out)->Release(), 0u);
    EXPECT_EQ(Engine::Alive(), alive);

    void* factory_face = nullptr;
    EXPECT_EQ(factory->QueryInterface(platform::Unknown::Iid, &factory_face), Ok);
    static_cast<platform::Unknown*>(factory_face)->Release();
    // Zero shows that the reference taken by QueryInterface was balanced by the Release above.
    EXPECT_EQ(factory->Release(), 0u);

    // The factory can still be made without an environment; the failure appears at CreateInstance.
    InstallEngineEnvironment(nullptr);
    ASSERT_EQ(CreateEngineClassFactory(&factory), Ok);
    EXPECT_EQ(factory->CreateInstance(nullptr, IEngine::Iid, &out), Fail) << "no environment";
    factory->Release();
}

// Runs each call of the table on an engine without a session. The output variables start with odd
// values (7, 4, 9), so a call that fails but still writes would be noticed.
TEST_F(EngineTest, BeforeInitializeEveryMethodFailsAndDoesNothing) {
    char16_t text[16] = {};
    std::uint8_t byte = 7;
    output::KeyCode key = 0;
    output::KeyCode keys[4] = {};
    std::int32_t count = 4;
    std::uint32_t modes = 9;
    SettingsBlock block;
    // The lambdas capture by reference, so the checks after the loop look at the very variables
    // the calls were given.
    const std::vector<std::pair<const char*, std::function<HResult()>>> calls = {
        {"LoadRom", [&] { return engine->LoadRom(GamePath); }},
        {"Reset", [&] { return engine->Reset(1); }},
        {"Resume", [&] { return engine->Resume(); }},
        {"Pause", [&] { return engine->Pause(); }},
        {"ReleaseRom", [&] { return engine->ReleaseRom(); }},
        {"IsRunning", [&] { return engine->IsRunning(); }},
        {"IsRomLoaded", [&] { return engine->IsRomLoaded(); }},
        {"SaveState", [&] { return engine->SaveState(0); }},
        {"RestoreState", [&] { return engine->RestoreState(0, 0); }},
        {"DumpSpc", [&] { return engine->DumpSpc(); }},
        {"GetRomName", [&] { return engine->GetRomName(text, 16); }},
        {"GetBatteryFilePath", [&] { return engine->GetBatteryFilePath(text, 16, 0); }},
        {"ShowText", [&] { return engine->ShowText(u"x"); }},
        {"SaveSram", [&] { return engine->SaveSram(); }},
        {"IsInitialized", [&] { return engine->IsInitialized(); }},
        {"SetActive", [&] { return engine->SetActive(1); }},
        {"UpdateWindow", [&] { return engine->UpdateWindow(); }},
        {"TransferSettings", [&] { return engine->TransferSettings(&block, 0); }},
        {"GetPressedKeys", [&] { return engine->GetPressedKeys(keys, &count, ~0u); }},
        {"GetPressedKey", [&] { return engine->GetPressedKey(&key); }},
        {"GetDisplayModes", [&] { return engine->GetDisplayModes(nullptr, &modes); }},
        {"SwitchScreen", [&] { return engine->SwitchScreen(0); }},
        {"Repaint", [&] { return engine->Repaint(); }},
        {"NotifyMachine", [&] { return engine->NotifyMachine(); }},
        {"ReadByte", [&] { return engine->ReadByte(&byte, 0); }},
        {"ReadBlock", [&] { return engine->ReadBlock(&byte, 0, 1); }},
        {"WriteByte", [&] { return engine->WriteByte(0, 1); }},
        {"SetVideoStage", [&] { return engine->SetVideoStage(nullptr, 0); }},
        {"SetInputStage", [&] { return engine->SetInputStage(nullptr, 0); }},
        {"Shutdown", [&] { return engine->Shutdown(); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), Fail) << name;
    EXPECT_EQ(byte, 7);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(modes, 9u);
    EXPECT_EQ(environment.store.reads, 0) << "no settings read";
    EXPECT_EQ(environment.renderer, nullptr) << "no session built";

    // These four work on the calling thread without Initialize.
    EXPECT_EQ(engine->TestKeyKind(0x2A, 1), Ok);
    // With kind mask 1, key 0x2A is accepted and 0x1E is not. False is a separate answer from
    // Fail: the call worked and the result is no.
    EXPECT_EQ(engine->TestKeyKind(0x1E, 1), False);
    EXPECT_EQ(engine->GetKeyName(text, 16, 0x1E, 0), Ok);
    EXPECT_EQ(std::u16string(text), u"A");
    EXPECT_EQ(engine->SetEventSink(&sink), Ok);
    // The engine takes its own reference when a sink is set, moving the count from 1 to 2, and
    // gives it back when the sink is replaced by null.
    EXPECT_EQ(sink.references, 2u);
    EXPECT_EQ(engine->SetEventSink(nullptr), Ok);
    EXPECT_EQ(sink.references, 1u);

    // The failed calls above must not have spoiled the engine: it can still be initialized
    // normally.
    Initialize();
    EXPECT_EQ(engine->IsInitialized(), Ok);
    const EngineInit init{};
    EXPECT_EQ(engine->Initialize(&init), Fail) << "a second Initialize";
}

TEST_F(EngineTest, NullPointersAnswerEPointerAndSendNothing) {
    Initialize();
    // Empties the log of what Initialize wrote, so the last check sees only calls made by this
    // test.
    environment.log.Take();
    const std::vector<std::pair<const char*, std::function<HResult()>>> calls = {
        {"GetPressedKeys count", [&] { return engine->GetPressedKeys(nullptr, nullptr, ~0u); }},
        {"ReadByte out", [&] { return engine->ReadByte(nullptr, 0x7E0000); }},
        {"ReadBlock destination", [&] { return engine->ReadBlock(nullptr, 0x7E0000, 4); }},
        {"TransferSettings block", [&] { return engine->TransferSettings(nullptr, 1); }},
        {"LoadRom path", [&] { return engine->LoadRom(nullptr); }},
        {"ShowText text", [&] { return engine->ShowText(nullptr); }},
        {"GetKeyName buffer", [&] { return engine->GetKeyName(nullptr, 32, 29, 0); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), Pointer) << name;
    // Kept out of the table because this method answers Fail for a null pointer, not Pointer.
    EXPECT_EQ(engine->GetPressedKey(nullptr), Fail);
    // A length of zero is accepted even with a null destination, whereas the table's null read of
    // 4 bytes is refused.
    EXPECT_EQ(engine->ReadBlock(nullptr, 0, 0), Ok) << "nothing to write";
    // An empty log shows that the calls were turned away before a recorded call reached the
    // renderer, machine or game files.
    EXPECT_EQ(environment.log.Take(), Calls{});
}

// merge asks for one name for the left and right versions of a key: code 29 is "L-Ctrl" without it
// and "Ctrl" with it, as is 157.
struct KeyNameRow {
    output::KeyCode code;
    bool merge;
    std::u16string name;
};

TEST_F(EngineTest, GetKeyName) {
    // Packs a kind, device and index into a code. The bare numbers in the table are used as key
    // codes directly.
    const auto code = [](std::uint32_t kind, std::uint32_t device, std::int32_t index) {
        return output::PackKey({kind, device, index});
    };
    // A code can lack a name in two ways, and both still answer Ok: some give "N/A", others an
    // empty text. For the pads, the device number appears in the name, so device 2 gives "Pad2",
    // and for kind 8 index 0 is plus and index 1 is minus.
    const KeyNameRow rows[] = {
        {0, false, u"N/A"},
        {code(1, 0, 5), false, u"N/A"},
        {code(2, 0, 1), false, u"N/A"},
        {code(3, 1, 0x80), false, u"N/A"},
        {29, false, u"L-Ctrl"},
        {29, true, u"Ctrl"},
        {157, true, u"Ctrl"},
        {54, true, u"Shft"},
        {184, true, u"Alt"},
        {30, true, u"A"},
        {112, false, u"かな"},
        {123, false, u"無変換"},
        {13, false, u""},
        {code(4, 2, 0), false, u"Pad2-Right"},
        {code(5, 0, 1), false, u"Pad0-Up"},
        {code(6, 1, 3), false, u"Pad1-Btn3"},
        {code(7, 0, 18), false, u"Pad0-1-180"},
        {code(8, 0, 0), false, u"Pad0-Z+"},
        {code(8, 0, 1), false, u"Pad0-Z-"},
        {code(11, 3, 1), false, u"Pad3-RZ-"},
        {code(12, 0, 0), false, u""},
    };
    for (const KeyNameRow& row : rows) {
        char16_t buffer[32];
        // Without the filler, a call that wrote nothing could pass for one that wrote an empty
        // name.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(engine->GetKeyName(buffer, 32, row.code, row.merge), Ok) << row.code;
        EXPECT_EQ(std::u16string(buffer), row.name) << row.code;
    }
    // The size counts the terminator.
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(engine->GetKeyName(buffer, 6, 29, 0), Fail); // "L-Ctrl" is 6 long
    // A buffer that is too small is left untouched, with no shortened name in it.
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(engine->GetKeyName(buffer, 7, 29, 0), Ok);
    EXPECT_EQ(std::u16string(buffer), u"L-Ctrl");
}

// The count works both ways: it brings in the capacity and takes back the number of keys written.
// The last argument is a mask of the kinds to keep.
TEST_F(EngineTest, GetPressedKeysKeepsTheAcceptedKinds) {
    Initialize();
    // Set before the command is queued, which orders it before the worker reads it.
    environment.renderer->SetPressedKeys({0x1E, 0x2A});
    output::KeyCode codes[4] = {};
    std::int32_t count = 4;
    // Two keys are held and mask 1 keeps 0x2A alone, so the count goes from 4 to 1.
    EXPECT_EQ(engine->GetPressedKeys(codes, &count, 1), Ok);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(codes[0], 0x2Au);

    // The mask ~0u keeps both keys, which need three places with the terminator. A capacity of 2
    // is refused and the count becomes -1.
    count = 2; // a capacity of the keys held: no room for the terminating place
    EXPECT_EQ(engine->GetPressedKeys(codes, &count, ~0u), OutOfMemory);
    EXPECT_EQ(count, -1);
}

TEST_F(EngineTest, SinkCallsAreForwardedWhileASinkIsHeld) {
    // The forwarding object belongs to the engine and stays the same when a sink is set, so one
    // reference serves both halves of the test.
    SessionSink& forward = engine->Sink();
    char16_t text[4] = {u'#', 0};
    // Without a sink nothing happens.
    forward.Log(u"lost\n");
    forward.RunShortcut(3);
    forward.GetText(2, text, 4);
    forward.ShowMessage(u"lost");
    EXPECT_EQ(text[0], u'#');

    Initialize();
    forward.Log(u"line\n");
    forward.RunShortcut(3);
    forward.GetText(2, text, 4);
    forward.ShowMessage(u"message");
    // Only the last line is compared, since other lines may have been logged during Initialize.
    EXPECT_EQ(sink.Lines().back(), u"line\n");
    EXPECT_EQ(sink.shortcuts, std::vector<std::int32_t>{3});
    EXPECT_EQ(std::u16string(text), u"2");
    EXPECT_EQ(sink.messages, std::vector<std::u16string>{u"message"});
}

// The text is shown from the emulation thread itself. Queuing it and waiting for an answer would
// make that thread wait for itself forever; the watchdog is there for such a hang.
TEST(EngineSink, ShowTextFromTheWorkerRunsInline) {
    tests::Watchdog watchdog;
    TestEnvironment environment;
    Engine* engine = nullptr;
    ASSERT_EQ(platform::CreateComObject(&engine, environment), Ok);
    // Atomic because the emulation thread writes them while the test thread polls shown.
    std::atomic<int> passes{0};
    std::atomic<bool> shown{false};
    // As a toggled function key does: the input chain shows a text from inside a frame.
    environment.on_begin_frame = [&] {
        // passes++ gives the value before the increment, so this is true once, in the third pass
        // (0, 1, 2).
        if (passes++ == 2) {
            engine->Sink().ShowText(u"Fast forward");
            // Set after ShowText has returned, so the waiting loop cannot end while the call is
            // still stuck.
            shown = true;
        }
    };
    const EngineInit init{};
    ASSERT_EQ(engine->Initialize(&init), Ok);
    while (!shown)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(engine->IsRunning(), Fail); // a send after it: the text has been handled
    const Calls calls = environment.log.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "renderer.ShowText Fast forward"),
              calls.end());
    engine->Release();
}

TEST(EngineDestruction, StopsTheWorkerReleasesTheSessionWritesSettingsThenTheSink) {
    tests::Watchdog watchdog;
    TestEnvironment environment;
    RecordingSink sink;
    Engine* engine = nullptr;
    ASSERT_EQ(platform::CreateComObject(&engine, environment), Ok);
    ASSERT_EQ(engine->SetEventSink(&sink), Ok);
    // The count goes from 1 to 2 in SetEventSink and back to 1 here, so the engine's release of
    // the sink will be the last one and will run the callback.
    sink.Release(); // the engine holds the only reference now
    const EngineInit init{};
    ASSERT_EQ(engine->Initialize(&init), Ok);
    // Puts the path in the recent list, which gives the settings written at destruction a known
    // value to look for.
    ASSERT_EQ(engine->LoadRom(GamePath), Ok);
    environment.log.Take();
    Calls at_sink_release;
    // A write count cannot be negative, so -1 would show that the callback never ran.
    int writes_at_sink_release = -1;
    // Captures the log and the write count when the sink is let go. Whatever is in them by then
    // must have happened earlier, which is how the order is proved.
    sink.on_last_release = [&] {
        at_sink_release = environment.log.Calls();
        writes_at_sink_release = environment.store.writes;
    };
    EXPECT_EQ(engine->Release(), 0u);
    EXPECT_EQ(sink.references, 0u);
    // The battery files written on the way out, then the parts in order, all before the
    // settings and the sink.
    EXPECT_EQ(at_sink_release,
              (Calls{"files.destroyed", "machine.destroyed", "renderer.destroyed"}));
    // A lower bound, so adding a setting does not break the test.
    EXPECT_GE(writes_at_sink_release, 390);
    const std::u16string ini = environment.IniPath();
    // ASSERT stops the test before the next line follows a null pointer.
    ASSERT_NE(environment.store.Find(ini, u"recent", u"load_rom0"), nullptr);
    EXPECT_EQ(*environment.store.Find(ini, u"recent", u"load_rom0"), GamePath);
}

// Shutdown tears the session down while the object stays alive: later calls fail as they did
// before Initialize, and the settings wait for the last Release.
TEST(EngineControl, ShutdownEndsTheThreadBeforeTheLastRelease) {
    tests::Watchdog watchdog;
    TestEnvironment environment;
    Engine* engine = nullptr;
    ASSERT_EQ(platform::CreateComObject(&engine, environment), Ok);
    const EngineInit init{};
    ASSERT_EQ(engine->Initialize(&init), Ok);
    IEngineControl* control = nullptr;
    // Takes a second reference, which is why both control and engine are released at the end. Only
    // the second of those releases destroys the engine.
    ASSERT_EQ(engine->QueryInterface(IEngineControl::Iid, reinterpret_cast<void**>(&control)), Ok);
    environment.log.Take();
    EXPECT_EQ(control->Shutdown(), Ok);
    EXPECT_EQ(environment.log.Take(),
              (Calls{"files.destroyed", "machine.destroyed", "renderer.destroyed"}));
    EXPECT_EQ(engine->IsRomLoaded(), Fail);
    // A second Shutdown finds no session and fails, without tearing anything down twice.
    EXPECT_EQ(control->Shutdown(), Fail);
    EXPECT_EQ(environment.store.writes, 0) << "the settings are written at the last release";
    control->Release();
    engine->Release();
    EXPECT_GE(environment.store.writes, 390);
}

TEST_F(EngineTest, ResetKindsAndBatteryFileKinds) {
    Initialize();
    ASSERT_EQ(engine->LoadRom(GamePath), Ok);
    environment.log.Take();
    // Kind 1 is the hard reset; 0 and 2 both arrive at the machine as soft.
    for (std::int32_t kind : {1, 0, 2})
        EXPECT_EQ(engine->Reset(kind), Ok);
    EXPECT_EQ(environment.log.Take(),
              (Calls{"machine.Reset hard", "machine.Reset soft", "machine.Reset soft"}));
    // Kinds other than 1 and 2 ask for the save RAM's path.
    for (std::int32_t kind : {3, -1, 0, 1, 2}) {
        char16_t path[64] = {};
        EXPECT_EQ(engine->GetBatteryFilePath(path, 64, kind), Ok);
    }
    EXPECT_EQ(environment.log.Take(),
              (Calls{"files.BatteryFilePath 0", "files.BatteryFilePath 0",
                     "files.BatteryFilePath 0", "files.BatteryFilePath 1",
                     "files.BatteryFilePath 2"}));
    char16_t name[16] = {};
    EXPECT_EQ(engine->GetRomName(name, 16), Ok);
    EXPECT_EQ(std::u16string(name), u"VORLAN TEST");
    // "VORLAN TEST" has 11 characters, so 12 places are needed with the terminator.
    EXPECT_EQ(engine->GetRomName(name, 11), Fail) << "11 characters leave no room for the end";
}

// TransferSettings copies the engine's settings out when its second argument is 0 and writes them
// in when it is 1. The block is a snapshot, so it must be fetched again after each switch to see
// the change.
TEST_F(EngineTest, SwitchScreenTwiceRestoresWindowing) {
    Initialize();
    SettingsBlock block;
    ASSERT_EQ(engine->TransferSettings(&block, 0), Ok);
    const bool windowing = block.renderer.windowing;
    ASSERT_EQ(engine->SwitchScreen(0), Ok);
    ASSERT_EQ(engine->TransferSettings(&block, 0), Ok);
    EXPECT_NE(block.renderer.windowing, windowing);
    ASSERT_EQ(engine->SwitchScreen(0), Ok);
    ASSERT_EQ(engine->TransferSettings(&block, 0), Ok);
    EXPECT_EQ(block.renderer.windowing, windowing);
}

TEST_F(EngineTest, GetDisplayModesCopiesAtMostTheCapacity) {
    Initialize();
    const output::DisplayMode a{640, 480, 16, 60}, b{800, 600, 32, 60}, c{1024, 768, 32, 0};
    // Differs from a, b and c, so an array place still equal to it was not written.
    const output::DisplayMode guard{1, 2, 3, 4};
    environment.renderer->SetDisplayModes({a, b, c});
    // With a null buffer the call just reports how many modes there are, which lets a client size
    // its array first.
    std::uint32_t count = 0;
    ASSERT_EQ(engine->GetDisplayModes(nullptr, &count), Ok);
    EXPECT_EQ(count, 3u);
    output::DisplayMode buffer[3] = {guard, guard, guard};
    // The capacity goes in as 2 and the full number comes back as 3, though two modes are copied.
    // A client can tell from this that its array was too small.
    count = 2;
    ASSERT_EQ(engine->GetDisplayModes(buffer, &count), Ok);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(buffer[0], a);
    EXPECT_EQ(buffer[1], b);
    EXPECT_EQ(buffer[2], guard);
    ASSERT_EQ(engine->GetDisplayModes(buffer, nullptr), Ok);
    EXPECT_EQ(buffer[2], guard) << "without a count the buffer's size is unknown";
}

// Guards against a lost update: a client fetches the settings, the engine changes some, and the
// client then writes its older copy back. Fields the engine maintains keep their newer values,
// while the client's own changes are taken over.
TEST_F(EngineTest, AStaleSettingsCopyKeepsTheEnginesRecentListAndFolder) {
    Initialize();
    // Kept on the heap because the block is large: a text field alone takes SettingsTextChars
    // 16-bit characters, and there are several.
    auto stale = std::make_unique<SettingsBlock>();
    ASSERT_EQ(engine->TransferSettings(stale.get(), 0), Ok);
    // A ROM loaded while the copy is out, as by an extension tool.
    ASSERT_EQ(engine->LoadRom(GamePath), Ok);
    CopySettingsText(stale->save_dir, u"D:\\saves\\");
    stale->controller_type = 1;
    // This copy was fetched before LoadRom, so it lacks the new path. Taking it over whole would
    // drop the game from the recent list.
    ASSERT_EQ(engine->TransferSettings(stale.get(), 1), Ok);

    auto now = std::make_unique<SettingsBlock>();
    ASSERT_EQ(engine->TransferSettings(now.get(), 0), Ok);
    EXPECT_EQ(std::u16string(now->load_rom[0]), GamePath);
    EXPECT_EQ(std::u16string(now->last_dir), u"C:\\roms\\");
    EXPECT_EQ(std::u16string(now->program_folder), TestEnvironment::Folder);
    EXPECT_EQ(std::u16string(now->save_dir), u"D:\\saves\\");
    EXPECT_EQ(now->controller_type, 1);
}

// A client can hand in a block with anything in it, so the engine has to repair the values on the
// way in; the test reads them back to see the result.
TEST_F(EngineTest, ABlockFromOutsideIsTerminatedAndClamped) {
    Initialize();
    auto block = std::make_unique<SettingsBlock>();
    ASSERT_EQ(engine->TransferSettings(block.get(), 0), Ok);
    // Fills the array to its last place, leaving no terminator. The engine gives up the last
    // character for one, so the text comes back one character short of SettingsTextChars.
    std::fill(std::begin(block->save_dir), std::end(block->save_dir), u'A');
    std::fill(std::begin(block->dll_name), std::end(block->dll_name), u'B');
    // Both values are out of range, one on each side: 0 is raised to 1, and the 15 below is
    // lowered to 2.
    block->renderer.normal_fps = 0;
    block->cpu_priority = 15;
    ASSERT_EQ(engine->TransferSettings(block.get(), 1), Ok);

    auto now = std::make_unique<SettingsBlock>();
    ASSERT_EQ(engine->TransferSettings(now.get(), 0), Ok);
    EXPECT_EQ(std::u16string(now->save_dir), std::u16string(SettingsTextChars - 1, u'A'));
    EXPECT_EQ(std::u16string(now->dll_name), std::u16string(SettingsTextChars - 1, u'B'));
    EXPECT_EQ(now->renderer.normal_fps, 1);
    EXPECT_EQ(now->cpu_priority, 2);
}

// Looks for a copy taken halfway through a rewrite. The emulation thread keeps switching a long
// text between all X and all Y while the test thread copies the settings, so a mixed text would
// betray a copy made in the middle of a frame.
TEST(EngineSettings, EveryCopyHoldsAWholeText) {
    tests::Watchdog watchdog;
    TestEnvironment environment;
    Engine* engine = nullptr;
    ASSERT_EQ(platform::CreateComObject(&engine, environment), Ok);
    std::atomic<int> rewrites{0};
    // The worker rewrites a 1023-character field one character at a time, within its frame.
    environment.on_begin_frame = [&] {
        // Set by CreateGameFiles, so the game files must have been built before the first idle
        // pass runs this hook.
        SettingsText& text = environment.session_settings->rom_name;
        // The empty text of the first pass turns to X, the next pass writes Y, and so on.
        const char16_t next = text[0] == u'X' ? u'Y' : u'X';
        for (size_t i = 0; i + 1 < SettingsTextChars; ++i) {
            text[i] = next;
            // Gives the test thread a chance to run in mid-text. With 1023 characters this happens
            // 8 times per rewrite, at 0, 128 and so on up to 896.
            if (i % 128 == 0)
                std::this_thread::yield();
        }
        text[SettingsTextChars - 1] = u'\0';
        // Counted after the terminator is in place, so a count above zero means that a whole text
        // has been written.
        ++rewrites;
    };
    const EngineInit init{};
    ASSERT_EQ(engine->Initialize(&init), Ok);
    auto copy = std::make_unique<SettingsBlock>();
    const std::u16string all_x(SettingsTextChars - 1, u'X'), all_y(SettingsTextChars - 1, u'Y');
    int copies = 0;
    // Goes on until there have been at least 20 rewrites and 50 copies, so neither thread can
    // finish before the other has had its turn.
    while (rewrites < 20 || copies < 50) {
        // Read before the copy: a copy taken before the first rewrite holds the empty text.
        const bool rewritten = rewrites > 0;
        ASSERT_EQ(engine->TransferSettings(copy.get(), 0), Ok);
        ++copies;
        if (!rewritten)
            continue;
        const std::u16string text(copy->rom_name);
        // ASSERT stops at the first mixed text, and the message tells which copy it was.
        ASSERT_TRUE(text == all_x || text == all_y) << "copy " << copies;
    }
    // Ends the emulation thread while rewrites and the environment, which the hook uses by
    // reference, still exist.
    engine->Release();
}

} // namespace
} // namespace vorlan::engine
