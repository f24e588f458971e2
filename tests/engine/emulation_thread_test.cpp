// The emulation thread's command table, the session's flag rules as the idle passes show them,
// and a session whose build failed part-way.
#include "engine/emulation_thread.h"

#include "engine/emulator_session.h"
#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "output/stage.h"
#include "tests/engine/engine_rig.h"
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace vorlan::engine {
namespace {

using namespace std::chrono_literals;
using tests::TestEnvironment;
using Calls = std::vector<std::string>;

// Copies the log lines, so a test can read them after the caller's buffer is gone, and ignores the
// other requests.
class LogSink final : public SessionSink {
public:
    void Log(const char16_t* line) override { lines.emplace_back(line); }
    void RunShortcut(std::int32_t) override {}
    void GetText(std::int32_t, char16_t*, std::int32_t) override {}
    void ShowText(const char16_t*) override {}
    void ShowMessage(const char16_t*) override {}
    std::vector<std::u16string> lines;
};

// A stage that does no work: the tests only compare its address to see that a command handed it on
// to the renderer.
class NullStage final : public output::IStage {
public:
    HResult VORLAN_COMCALL QueryInterface(const platform::Guid&, void**) override {
        return platform::result::NoInterface;
    }
    // The counts are constants because the one instance is a global that no Release may destroy.
    std::uint32_t VORLAN_COMCALL AddRef() override { return 2; }
    std::uint32_t VORLAN_COMCALL Release() override { return 1; }
    HResult VORLAN_COMCALL Process(output::IDataBuffer**, output::IDataBuffer*,
                                   const output::StageRequest*) override {
        return platform::result::Ok;
    }
};

constexpr char16_t GamePath[] = u"C:\\roms\\game.sfc";

// The thread with its session over the test environment; the worker is not started, so the
// commands run inline through Invoke.
struct Rig {
    // The session is built inside the EmulationThread constructor, so the defaults have to be in
    // settings, and the faults in the environment, before that line. The session keeps a pointer
    // to settings, which lets a test change a field later and have ApplySettings pick it up.
    explicit Rig(tests::Faults faults = {}) : environment(faults) {
        ApplyDefaults(settings, TestEnvironment::Folder);
        thread = std::make_unique<EmulationThread>(
            SessionContext{nullptr, nullptr, &settings, &sink}, environment);
    }
    // Works on its own copy of the parameters and runs the command on the calling thread.
    std::int32_t Run(std::int32_t code, CommandParams params = {}) {
        return thread->InvokeWithParams(code, &params);
    }
    // A failed ASSERT leaves only this helper, so the calling test goes on after the failure is
    // recorded.
    void Load() {
        CommandParams p;
        p.p3 = const_cast<char16_t*>(GamePath);
        ASSERT_EQ(Run(command::LoadRom, p), 1);
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // thread goes before the settings, sink and environment it points to.
    SettingsBlock settings;
    LogSink sink;
    TestEnvironment environment;
    std::unique_ptr<EmulationThread> thread;
};

// One command and its expected effects. The Table test loads the game if asked, runs prepare,
// empties the log, runs the command, compares result and calls, and runs check last. Calls must
// match exactly and in order, so an extra call fails the row as well.
struct CommandRow {
    const char* name;
    bool loaded;
    // Two rows use 29 and -2, which must answer 0, make no calls and leave the game running.
    std::int32_t code;
    std::function<void(Rig&, CommandParams&)> prepare; // may be empty
    Calls calls;
    std::int32_t result;
    std::function<void(Rig&)> check; // may be empty
};

// Buffers the rows write into, with guard bytes behind them.
struct Buffers {
    // The block rows ask for at most 4 bytes, so the later ones must still hold 0xCC afterwards.
    std::uint8_t bytes[8] = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
    char16_t text[64] = {};
    output::DisplayMode modes[3] = {};
    output::KeyCode keys[4] = {};
};
// Global, because the rows store the addresses of these arrays before a rig exists. The contents
// carry over from row to row, so the prepare helpers refill what their checks depend on.
Buffers buffers;
NullStage stage;

// Guard differs from the three modes, so an entry that still equals it was not written.
const output::DisplayMode ModeA{640, 480, 16, 60}, ModeB{800, 600, 32, 60},
    ModeC{1024, 768, 32, 75}, Guard{0xDEAD, 0xBEEF, 1, 2};

// The helper lambdas return lambdas that run long after this function has returned, so they
// capture by value. A captured reference to a local or a parameter would dangle by then.
std::vector<CommandRow> CommandRows() {
    // Only the pointer is kept, so the text must outlive the rows, as literals and constants do.
    const auto path = [](const char16_t* text) {
        return [text](Rig&, CommandParams& p) { p.p3 = const_cast<char16_t*>(text); };
    };
    const auto numbers = [](std::int32_t p0, std::int32_t p1) {
        return [p0, p1](Rig&, CommandParams& p) {
            p.p0 = p0;
            p.p1 = p1;
        };
    };
    // The size counts the terminator. "VORLAN TEST" has 11 characters, so a size of 12 succeeds
    // with 1, while 11 answers 0 and leaves the '#' in place. Without a ROM the answer is 1 with
    // an empty text, which the '#' fill makes visible.
    const auto text_buffer = [](std::int32_t p0, std::int32_t size) {
        return [p0, size](Rig&, CommandParams& p) {
            std::fill(std::begin(buffers.text), std::end(buffers.text), u'#');
            p.p0 = p0;
            p.p1 = size;
            p.p3 = buffers.text;
        };
    };
    // Parameters are p0 for the address, p1 for the count and p2 for the target. The two writes go
    // through the commands themselves, putting 0x11 at address 0 and 0x22 at address 1. In the row
    // without a ROM they have no effect on what is read.
    const auto read_block = [](std::uint32_t address, std::int32_t count) {
        return [address, count](Rig& rig, CommandParams& p) {
            std::fill(std::begin(buffers.bytes), std::end(buffers.bytes), 0xCC);
            // Known bytes at the start of the address space (WRAM's low mirror).
            CommandParams w;
            w.p1 = 0x11;
            rig.Run(command::WriteByte, w);
            w.p0 = 1;
            w.p1 = 0x22;
            rig.Run(command::WriteByte, w);
            rig.environment.log.Take();
            p.p0 = static_cast<std::int32_t>(address);
            p.p1 = count;
            p.p2 = buffers.bytes;
        };
    };
    // For counts of 0 and -1: neither may write a single byte.
    const auto untouched_bytes = [](Rig&) {
        for (std::uint8_t b : buffers.bytes)
            EXPECT_EQ(b, 0xCC);
    };
    // Success needs room to spare: two keys into a capacity of 2 give -1, into a capacity of 3
    // they give 2, and no key into a capacity of 1 gives 0. A full buffer is thus reported as a
    // failure, not as a count.
    const auto held_keys = [](std::vector<output::KeyCode> keys, std::int32_t capacity) {
        return [keys, capacity](Rig& rig, CommandParams& p) {
            rig.environment.renderer->SetPressedKeys(keys);
            p.p1 = capacity;
            p.p2 = buffers.keys;
        };
    };
    // The answer is the number of modes the renderer has, whatever the capacity. A null buffer
    // with capacity 0 is the way to ask for the count alone.
    const auto three_modes = [](output::DisplayMode* buffer, std::int32_t capacity) {
        return [buffer, capacity](Rig& rig, CommandParams& p) {
            rig.environment.renderer->SetDisplayModes({ModeA, ModeB, ModeC});
            std::fill(std::begin(buffers.modes), std::end(buffers.modes), Guard);
            p.p1 = capacity;
            p.p2 = buffer;
        };
    };
    // The sound is restarted before the file is opened and again after the reset. The two failing
    // loads share the first restart and the ending, but have no reset between them.
    const Calls load_calls = {"renderer.RestartSound", "files.LoadRom C:\\roms\\game.sfc",
                              "machine.Reset hard", "renderer.RestartSound",
                              "renderer.ClearScreen"};
    return {
        {"load", false, command::LoadRom, path(GamePath), load_calls, 1, {}},
        {"a load that cannot open its file leaves the game",
         true,
         command::LoadRom,
         path(tests::RecordingGameFiles::MissingPath),
         {"renderer.RestartSound", "files.LoadRom C:\\roms\\missing.sfc", "renderer.RestartSound",
          "renderer.ClearScreen"},
         0,
         [](Rig& rig) {
             // A file that can't be opened is noticed before the machine is touched: the calls
             // hold no eject and no reset, so the earlier game is still loaded and goes on
             // running.
             EXPECT_EQ(rig.Run(command::IsRomLoaded), 1);
             EXPECT_EQ(rig.Run(command::IsRunning), 1);
         }},
        {"a refused image takes the game out with it",
         true,
         command::LoadRom,
         path(tests::RecordingGameFiles::RefusedPath),
         {"renderer.RestartSound", "files.LoadRom C:\\roms\\refused.sfc", "machine.EjectCartridge",
          "renderer.RestartSound", "renderer.ClearScreen"},
         0,
         [](Rig& rig) {
             // Here the old cartridge was ejected, so no game is left to fall back to.
             EXPECT_EQ(rig.Run(command::IsRomLoaded), 0);
             EXPECT_EQ(rig.Run(command::IsRunning), 0);
         }},
        {"save state", true, command::SaveState, numbers(3, 0), {"files.SaveState 3 0"}, 1, {}},
        {"save state without a ROM", false, command::SaveState, numbers(3, 0), {}, 0, {}},
        {"restore history entry",
         true,
         command::RestoreState,
         numbers(5, 1),
         {"files.RestoreState 5 1"},
         1,
         {}},
        {"restore without a ROM", false, command::RestoreState, numbers(5, 1), {}, 0, {}},
        {"dump", true, command::DumpSpc, {}, {"files.DumpSpc"}, 1, {}},
        {"dump without a ROM", false, command::DumpSpc, {}, {}, 0, {}},
        {"show text", false, command::ShowText, path(u"hello"), {"renderer.ShowText hello"}, 0, {}},
        {"count display modes",
         false,
         command::GetDisplayModes,
         three_modes(nullptr, 0),
         {"renderer.GetDisplayModes"},
         3,
         {}},
        {"display modes into a buffer of two",
         false,
         command::GetDisplayModes,
         three_modes(buffers.modes, 2),
         {"renderer.GetDisplayModes"},
         3,
         [](Rig&) {
             // The answer is 3 although only two entries fit, so the caller learns how many it
             // would need. The third entry must still be Guard.
             EXPECT_EQ(buffers.modes[0], ModeA);
             EXPECT_EQ(buffers.modes[1], ModeB);
             EXPECT_EQ(buffers.modes[2], Guard);
         }},
        {"ROM name that fits",
         true,
         command::GetRomName,
         text_buffer(0, 12),
         {"files.RomName"},
         1,
         [](Rig&) { EXPECT_EQ(std::u16string(buffers.text), u"VORLAN TEST"); }},
        {"ROM name one too long",
         true,
         command::GetRomName,
         text_buffer(0, 11),
         {"files.RomName"},
         0,
         [](Rig&) { EXPECT_EQ(buffers.text[0], u'#'); }},
        {"battery path",
         true,
         command::GetBatteryFilePath,
         text_buffer(1, 64),
         {"files.BatteryFilePath 1"},
         1,
         [](Rig&) { EXPECT_EQ(std::u16string(buffers.text), u"C:\\save\\game.st0"); }},
        {"ROM name without a ROM",
         false,
         command::GetRomName,
         text_buffer(0, 12),
         {},
         1,
         [](Rig&) { EXPECT_EQ(buffers.text[0], u'\0'); }},
        {"battery path without a ROM",
         false,
         command::GetBatteryFilePath,
         text_buffer(1, 64),
         {},
         1,
         [](Rig&) { EXPECT_EQ(buffers.text[0], u'\0'); }},
        {"is loaded", true, command::IsRomLoaded, {}, {}, 1, {}},
        {"is not loaded", false, command::IsRomLoaded, {}, {}, 0, {}},
        {"hard reset", true, command::HardReset, {}, {"machine.Reset hard"}, 0, {}},
        {"soft reset", true, command::SoftReset, {}, {"machine.Reset soft"}, 0, {}},
        {"reset without a ROM", false, command::HardReset, {}, {}, 0, {}},
        {"release",
         true,
         command::ReleaseRom,
         {},
         {"files.SaveBatteryFiles", "machine.EjectCartridge", "renderer.RestartSound",
          "renderer.ClearScreen"},
         0,
         [](Rig& rig) { EXPECT_EQ(rig.Run(command::IsRomLoaded), 0); }},
        {"release whose save fails keeps the cartridge",
         true,
         command::ReleaseRom,
         [](Rig& rig, CommandParams&) { rig.environment.files->save_succeeds = false; },
         {"files.SaveBatteryFiles", "renderer.RestartSound", "renderer.ClearScreen"},
         0,
         [](Rig& rig) {
             // The two answers differ on purpose: the session counts the ROM as released, while
             // the machine still holds the cartridge whose battery data could not be saved.
             EXPECT_EQ(rig.Run(command::IsRomLoaded), 0);
             EXPECT_TRUE(rig.environment.machine->IsCartridgeLoaded());
         }},
        {"update window", false, command::UpdateWindow, {}, {"renderer.UpdateWindow"}, 0, {}},
        {"activate", true, command::SetActive, numbers(1, 0), {"renderer.SetActive 1"}, 0, {}},
        {"apply settings",
         false,
         command::ApplySettings,
         [](Rig& rig, CommandParams&) { rig.settings.cpu_priority = 1; },
         {"renderer.ApplySettings"},
         0,
         [](Rig& rig) { EXPECT_EQ(rig.thread->Priority(), 1); }},
        {"switch screen",
         false,
         command::SwitchScreen,
         {},
         {"renderer.RestartSound", "renderer.SwitchScreen 0"},
         0,
         {}},
        {"pause", true, command::Pause, {}, {"renderer.RestartSound"}, 0,
         [](Rig& rig) { EXPECT_EQ(rig.Run(command::IsRunning), 0); }},
        {"resume", true, command::Resume, {}, {}, 0,
         [](Rig& rig) { EXPECT_EQ(rig.Run(command::IsRunning), 1); }},
        {"resume without a ROM", false, command::Resume, {}, {"renderer.RestartSound"}, 0,
         [](Rig& rig) { EXPECT_EQ(rig.Run(command::IsRunning), 0); }},
        {"read block of 0", true, command::ReadBlock, read_block(0x8000, 0), {}, 0,
         untouched_bytes},
        {"read block of -1", true, command::ReadBlock, read_block(0x8000, -1), {}, 0,
         untouched_bytes},
        {"read block across the end of the address space",
         true,
         command::ReadBlock,
         read_block(0xFFFFFE, 4),
         {},
         0,
         [](Rig& rig) {
             const std::vector<std::uint8_t>& rom = rig.environment.files->Rom();
             // LoROM: $FF:FFFE is the image's last two bytes, then $00:0000 is WRAM.
             EXPECT_EQ(buffers.bytes[0], rom[0x7FFE]);
             EXPECT_EQ(buffers.bytes[1], rom[0x7FFF]);
             // Addresses wrap at 24 bits: 0xFFFFFE + 2 is 0x1000000, which leaves 0. These are the
             // bytes read_block wrote there beforehand.
             EXPECT_EQ(buffers.bytes[2], 0x11);
             EXPECT_EQ(buffers.bytes[3], 0x22);
             EXPECT_EQ(buffers.bytes[4], 0xCC);
         }},
        {"read block without a ROM", false, command::ReadBlock, read_block(0x8000, 4), {}, 0,
         [](Rig&) {
             // The four requested bytes are cleared instead of being left at 0xCC, so the caller
             // gets defined contents, and the byte behind them stays untouched.
             for (int i = 0; i < 4; ++i)
                 EXPECT_EQ(buffers.bytes[i], 0);
             EXPECT_EQ(buffers.bytes[4], 0xCC);
         }},
        {"byte write and read above 24 bits",
         true,
         command::WriteByte,
         numbers(0x1000000, 0x15A), // the value's low 8 bits count
         {},
         0,
         [](Rig& rig) {
             // The write went to 0x1000000 with 0x15A. Reading address 0 first shows that the
             // write was wrapped, and reading 0x1000000 afterwards shows that a read wraps the
             // same way.
             CommandParams p;
             EXPECT_EQ(rig.Run(command::ReadByte, p), 0x5A); // 0x000000
             p.p0 = 0x1000000;
             EXPECT_EQ(rig.Run(command::ReadByte, p), 0x5A);
         }},
        {"read byte without a ROM", false, command::ReadByte, numbers(0x7E0000, 0), {}, 0, {}},
        {"pressed key",
         false,
         command::GetPressedKey,
         [](Rig& rig, CommandParams&) { rig.environment.renderer->SetPressedKeys({0x1E}); },
         {"renderer.GetPressedKey"},
         0x1E,
         {}},
        {"pressed keys filling the capacity",
         false,
         command::GetPressedKeys,
         held_keys({0x2A, 0x1E}, 2),
         {"renderer.GetPressedKeys"},
         -1,
         {}},
        {"no key into a capacity of 1",
         false,
         command::GetPressedKeys,
         held_keys({}, 1),
         {"renderer.GetPressedKeys"},
         0,
         {}},
        {"pressed keys",
         false,
         command::GetPressedKeys,
         held_keys({0x2A, 0x1E}, 3),
         {"renderer.GetPressedKeys"},
         2,
         [](Rig&) {
             // The keys arrive in the order the renderer holds them.
             EXPECT_EQ(buffers.keys[0], 0x2Au);
             EXPECT_EQ(buffers.keys[1], 0x1Eu);
         }},
        {"is running", true, command::IsRunning, {}, {}, 1, {}},
        {"video stage",
         false,
         command::SetVideoStage,
         [](Rig&, CommandParams& p) {
             // p0 carries the slot and p2 the stage, the same layout the input stage row uses.
             p.p0 = 7;
             p.p2 = &stage;
         },
         {"renderer.SetVideoStage 7"},
         0,
         [](Rig& rig) { EXPECT_EQ(rig.environment.renderer->VideoStage(7), &stage); }},
        {"input stage",
         false,
         command::SetInputStage,
         [](Rig&, CommandParams& p) {
             // The log prints the key code in decimal, so 0x1E appears as 30 in the expected call.
             p.p0 = 0x1E;
             p.p2 = &stage;
         },
         {"renderer.SetInputStage 30"},
         0,
         [](Rig& rig) { EXPECT_EQ(rig.environment.renderer->InputStage(0x1E), &stage); }},
        {"save battery files", true, command::SaveSram, {}, {"files.SaveBatteryFiles"}, 0, {}},
        {"failed battery write",
         true,
         command::SaveSram,
         [](Rig& rig, CommandParams&) { rig.environment.files->save_succeeds = false; },
         {"files.SaveBatteryFiles"},
         -1,
         {}},
        {"battery files without a ROM", false, command::SaveSram, {}, {}, -1, {}},
        {"repaint", false, command::Repaint, {}, {"renderer.Repaint"}, 0, {}},
        {"notify", true, command::NotifyMachine, {}, {"machine.Notify"}, 0, {}},
        {"notify without a ROM", false, command::NotifyMachine, {}, {}, 0, {}},
        {"code 29", true, 29, numbers(1, 1), {}, 0,
         [](Rig& rig) { EXPECT_EQ(rig.Run(command::IsRunning), 1); }},
        {"code -2", true, -2, numbers(1, 1), {}, 0,
         [](Rig& rig) { EXPECT_EQ(rig.Run(command::IsRunning), 1); }},
    };
}

// Each row gets a fresh rig, so no loaded game, pause or fault carries over. The worker isn't
// started: commands run inline and no idle pass can add calls to the log.
TEST(EmulationThreadCommands, Table) {
    tests::Watchdog watchdog;
    for (const CommandRow& row : CommandRows()) {
        SCOPED_TRACE(row.name);
        Rig rig;
        ASSERT_TRUE(rig.thread->SessionBuilt());
        if (row.loaded)
            rig.Load();
        CommandParams params;
        if (row.prepare)
            row.prepare(rig, params);
        // Drops what the construction, the load and prepare have logged, so that only the command
        // under test is compared.
        rig.environment.log.Take();
        EXPECT_EQ(rig.Run(row.code, params), row.result);
        // Has to come before check, which often runs further commands that log calls of their own.
        EXPECT_EQ(rig.environment.log.Take(), row.calls);
        if (row.check)
            row.check(rig);
        // Empties the two slots that the stage rows fill, so the renderer no longer holds the
        // global stage when the rig is torn down. For the other rows this changes nothing.
        rig.environment.renderer->SetVideoStage(nullptr, 7);
        rig.environment.renderer->SetInputStage(nullptr, 0x1E);
    }
}

// The files go first and the renderer last, and the exact list shows that a session without a ROM
// saves and ejects nothing on its way out. The log can still be read afterwards because the
// environment belongs to the rig, not to the thread.
TEST(EmulationThreadCommands, DestructorReleasesFilesMachineRendererInOrder) {
    Rig rig;
    ASSERT_TRUE(rig.thread->Start());
    rig.environment.log.Take();
    rig.thread.reset();
    EXPECT_EQ(rig.environment.log.Take(),
              (Calls{"files.destroyed", "machine.destroyed", "renderer.destroyed"}));
}

// Whether idle passes of the running worker emulate frames: the frame count is read while the
// worker is held off, before and after a few idle waits.
bool FramesRun(Rig& rig) {
    rig.thread->Send(command::IsRomLoaded); // everything posted before has run
    // The lock covers just the reading and is released on return. Holding it through the sleep
    // would keep the worker from running, and the count could not grow.
    const auto frames = [&] {
        const std::lock_guard hold(rig.thread->HandlerLock());
        return rig.environment.machine->frames.load();
    };
    const std::uint64_t before = frames();
    std::this_thread::sleep_for(70ms);
    // One more frame is enough, so the answer doesn't depend on the speed of the host.
    return frames() > before;
}

// The defaults let an event be written as its code alone, such as {command::Pause}. A path is
// given only for the loads.
struct FlagEvent {
    std::int32_t code;
    std::int32_t p0 = 0;
    const char16_t* path = nullptr;
};

// A sequence of events and the state it must lead to: whether idle passes run frames, whether the
// last event restarted the sound, and whether a ROM counts as loaded. The three are separate,
// since a paused or deactivated game stays loaded while no frames run.
struct FlagRow {
    const char* name;
    // Decides what SetActive 0 does: when true the frames go on and the sound is left alone, when
    // false the frames stop and the sound restarts.
    bool run_background;
    std::vector<FlagEvent> events;
    bool frames;
    bool sound_restarted_last; // by the last event
    std::int32_t loaded;       // command 8 afterwards
};

// Unlike the command table, this one starts the worker, because the flags show their effect only
// in its idle passes.
TEST(EmulatorSessionFlags, Table) {
    tests::Watchdog watchdog;
    // The three loads end differently: the first puts a game in, the second can't open its file
    // and leaves things as they were, the third takes out the game that was there.
    const FlagEvent load{command::LoadRom, 0, GamePath};
    const FlagEvent fail{command::LoadRom, 0, tests::RecordingGameFiles::MissingPath};
    const FlagEvent refused{command::LoadRom, 0, tests::RecordingGameFiles::RefusedPath};
    const FlagRow rows[] = {
        {"a good load runs frames", false, {load}, true, true, 1},
        {"a missing file leaves the game running", false, {load, fail}, true, true, 1},
        {"and a paused game paused", false, {load, {command::Pause}, fail}, false, true, 1},
        {"a refused image after a good one", false, {load, refused}, false, true, 0},
        {"release", false, {load, {command::ReleaseRom}}, false, true, 0},
        {"pause", false, {load, {command::Pause}}, false, true, 1},
        {"resume after a pause", false, {load, {command::Pause}, {command::Resume}}, true, false,
         1},
        {"resume with no ROM", false, {{command::Resume}}, false, true, 0},
        {"deactivated, run_background on", true, {load, {command::SetActive, 0}}, true, false, 1},
        {"activated again, run_background on",
         true,
         {load, {command::SetActive, 0}, {command::SetActive, 1}},
         true,
         false,
         1},
        {"deactivated, run_background off", false, {load, {command::SetActive, 0}}, false, true,
         1},
        {"activated again, run_background off",
         false,
         {load, {command::SetActive, 0}, {command::SetActive, 1}},
         true,
         false,
         1},
        {"activated with no ROM", false, {{command::SetActive, 1}}, false, true, 0},
    };
    for (const FlagRow& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        // Set before the worker starts, so the session sees it from the first event on.
        rig.settings.renderer.run_background = row.run_background;
        ASSERT_TRUE(rig.thread->Start());
        for (const FlagEvent& event : row.events) {
            // Send waits for its answer, so the events posted earlier are finished when it
            // returns. Emptying the log then leaves only the calls of the last event once the loop
            // ends.
            rig.thread->Send(command::IsRomLoaded); // the events before have run
            rig.environment.log.Take();
            CommandParams p;
            p.p0 = event.p0;
            p.p3 = const_cast<char16_t*>(event.path);
            // These three are posted without waiting for a result, the loads and ReleaseRom are
            // sent and waited for.
            if (event.code == command::Pause || event.code == command::Resume ||
                event.code == command::SetActive)
                rig.thread->PostWithParams(event.code, &p);
            else
                rig.thread->SendWithParams(event.code, &p);
        }
        // Must run before the log is taken: FramesRun begins with a Send, which makes sure that a
        // last event that was only posted has been handled and has logged its calls.
        EXPECT_EQ(FramesRun(rig), row.frames);
        const Calls calls = rig.environment.log.Take();
        // Looks for one call only, so whatever else is in the log doesn't matter here.
        const bool restarted =
            std::find(calls.begin(), calls.end(), "renderer.RestartSound") != calls.end();
        EXPECT_EQ(restarted, row.sound_restarted_last);
        EXPECT_EQ(rig.thread->Send(command::IsRomLoaded), row.loaded);
    }
}

// A part of the session that fails to build, the text the user must be shown for it, and whether
// the machine existed by then.
struct FailureRow {
    const char* name;
    tests::Faults faults;
    std::u16string box_text;
    bool machine_built;
};

// A failed build must leave a thread that still starts, takes commands and answers as if no ROM
// were loaded. A handler that used a missing part would crash here or show up in the log.
TEST(EmulatorSessionFailure, LaterCommandsAndIdlePassesNeverReachTheMissingParts) {
    tests::Watchdog watchdog;
    // The rows fail at different points: in the first neither machine nor files exist, in the
    // second the machine does and only the files are missing.
    const FailureRow rows[] = {
        {"renderer initialisation", {.renderer_initialize = true},
         u"DirectDraw could not be created", false},
        {"game files construction", {.game_files = true}, u"The game files could not be built",
         true},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The faults go in through the constructor, since the session is already built, or has
        // failed, when it returns.
        Rig rig(row.faults);
        EXPECT_FALSE(rig.thread->SessionBuilt());
        // Comparing the whole list shows that the message appears exactly once.
        EXPECT_EQ(rig.environment.failures, std::vector<std::u16string>{row.box_text});
        ASSERT_FALSE(rig.sink.lines.empty());
        EXPECT_EQ(rig.sink.lines.back(), row.box_text + u"\n");
        EXPECT_EQ(rig.environment.machine != nullptr, row.machine_built);
        EXPECT_EQ(rig.environment.files, nullptr);
        ASSERT_TRUE(rig.thread->Start());
        rig.environment.log.Take();

        CommandParams p;
        p.p3 = const_cast<char16_t*>(GamePath);
        // A good path is used, so the 0 comes from the missing parts and not from the file.
        EXPECT_EQ(rig.thread->SendWithParams(command::LoadRom, &p), 0);
        p = {};
        p.p0 = 1;
        EXPECT_EQ(rig.thread->SendWithParams(command::SaveState, &p), 0);
        EXPECT_EQ(rig.thread->SendWithParams(command::RestoreState, &p), 0);
        EXPECT_EQ(rig.thread->Send(command::DumpSpc), 0);
        // SaveSram reports failure as -1, where the commands around it use 0, the same answer it
        // gives without a ROM.
        EXPECT_EQ(rig.thread->Send(command::SaveSram), -1);
        // Writes 0x77 and reads the same address back: the 0 shows that the value was dropped,
        // even in the row where a machine exists.
        p.p0 = 0x7E0000;
        p.p1 = 0x77;
        EXPECT_EQ(rig.thread->SendWithParams(command::WriteByte, &p), 0);
        EXPECT_EQ(rig.thread->SendWithParams(command::ReadByte, &p), 0);
        // Filled with 9 so that the cleared byte can be told from one left alone.
        std::uint8_t block[4] = {9, 9, 9, 9};
        p.p1 = 4;
        p.p2 = block;
        EXPECT_EQ(rig.thread->SendWithParams(command::ReadBlock, &p), 0);
        EXPECT_EQ(block[0], 0);
        // Asks for frames on purpose, so that the idle passes below would have a reason to use the
        // machine if the session let them.
        rig.thread->Post(command::Resume);
        char16_t name[8] = {u'#'};
        p = {};
        p.p1 = 8;
        p.p3 = name;
        EXPECT_EQ(rig.thread->SendWithParams(command::GetRomName, &p), 1);
        EXPECT_EQ(name[0], u'\0');
        // Sweeps the remaining codes without parameters. It starts behind Stop, which would end
        // the worker. The skipped codes use memory behind a pointer that a plain Send doesn't
        // supply, while GetDisplayModes can stay in because a null buffer only asks for the count.
        for (std::int32_t code = command::Stop + 1; code <= command::NotifyMachine; ++code) {
            if (code != command::LoadRom && code != command::ShowText &&
                code != command::ReadBlock && code != command::GetRomName &&
                code != command::GetBatteryFilePath && code != command::GetPressedKeys)
                rig.thread->Send(code);
        }
        std::this_thread::sleep_for(50ms); // idle passes
        EXPECT_EQ(rig.thread->Send(command::IsRunning), 0);
        // rfind with position 0 matches only at the start of the text, so a result of 0 means that
        // the call has this prefix and the part was reached.
        for (const std::string& call : rig.environment.log.Take()) {
            EXPECT_NE(call.rfind("files.", 0), 0u) << call;
            // With the machine built, calls to it and to the renderer are allowed, and only the
            // files must stay out of the log.
            if (!row.machine_built) { // nor did the renderer initialise
                EXPECT_NE(call.rfind("machine.", 0), 0u) << call;
                EXPECT_NE(call.rfind("renderer.", 0), 0u) << call;
            }
        }
        // The machine is null in the first row. In the second it exists, and not one frame may
        // have run on it despite the Resume.
        if (rig.environment.machine) {
            EXPECT_EQ(rig.environment.machine->frames.load(), 0u);
        }
    }
}

} // namespace
} // namespace vorlan::engine
