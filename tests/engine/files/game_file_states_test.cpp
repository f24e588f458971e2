// The state slots and their history, the restore, the SPC dumps and the mapper plug-in of the
// game-file manager, over a real machine running the counter ROM and the native file system.
#include "core/cartridge/cartridge_image.h"
#include "core/machine/machine.h"
#include "core/machine/memory_access.h"
#include "engine/files/plugin_mapper.h"
#include "engine/files/spc_dump.h"
#include "engine/files/state_file.h"
#include "tests/engine/files/game_file_rig.h"
#include "tests/support/counter_rom.h"
#include "tests/support/synthetic_image.h"
#include "tests/support/synthetic_rom.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vorlan::engine {
namespace {

using namespace game_file_test;

// The trailing backslash lets SavePath and Folder append a file name directly. Rig's constructor
// puts .keep here, so the folder exists before the first save.
const std::u16string save_folder = u"C:\\vorlan\\save\\";
const std::u16string rom_path = u"C:\\roms\\game.sfc";

// Copies each char to one char16_t without decoding, so it is right only for ASCII, which the
// extensions and slot numbers passed here are.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The stem "game" is that of rom_path, since the manager names a game's files after its ROM: "sv2"
// gives C:\vorlan\save\game.sv2.
std::u16string SavePath(const std::string& extension) {
    return save_folder + u"game." + Wide(extension);
}

// The flag picks the history names over the slot names: entry 0, the newest, is "r00.svx", while
// slot 0 is "sv0".
std::string History(int entry) {
    return StateFileExtension(entry, true);
}

// A rig with the counter ROM loaded and run for a few frames; each save after Run differs from
// the last by the count in WRAM $0010.
struct StateRig : Rig {
    // The ROM has to be in the file system before LoadRom reads it. The log is cleared last, so a
    // test sees only the lines its own calls cause. A failed load is kept in loaded, because a
    // constructor cannot use ASSERT_TRUE.
    explicit StateRig(std::vector<std::uint8_t> rom = tests::CounterRom(3)) {
        Put(rom_path, rom);
        loaded = manager->LoadRom(rom_path);
        Run(3);
        sink.logs.clear();
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i)
            machine.RunFrame();
    }
    // One byte, so it wraps at 256: tests that tell states apart by it must stay below that many
    // frames.
    std::uint8_t Count() { return machine.Memory()->ReadByte(0x7E0010); }
    // The state file the machine would give at this moment. It equals a file just saved only as
    // long as no frame has run in between, so take it before the next Run.
    std::string Now() { return Bytes(SaveStateFile(machine)); }
    // Every file of the save folder with its bytes, .keep aside.
    std::map<std::string, std::string> Folder() {
        // Keyed by bare name, such as "game.sv2". Comparing the whole map catches stray temporary
        // files and missing entries as well as wrong bytes.
        std::map<std::string, std::string> all;
        for (const std::string& name : files.FolderNames(save_folder)) {
            if (name != ".keep")
                all[name] = files.FileText(save_folder + Wide(name));
        }
        return all;
    }
    bool loaded = false;
};

// Files stand for their bytes: "old X" was put as file X before the save, "new" is the save.
struct NamedFile {
    // Without the "game." stem, which the test adds when it builds the expected folder.
    std::string extension;
    std::string origin;
};

// Each case fills the save folder, saves once and compares the whole folder, so a file that should
// have stayed put is checked as strictly as one that should have moved.
TEST(GameFileStates, SlotsRotateTheHistoryAfterBothNewFilesAreWritten) {
    struct Case {
        const char* name;
        bool rotate;
        std::int32_t rotate_num;
        bool save_last;
        std::int32_t slot;
        bool history;
        // Extensions of the files put before the save, each holding "old " and its own extension,
        // so its text still tells where it came from after a move.
        std::vector<std::string> before;
        std::vector<NamedFile> after;
    };
    // With a count of 5, r03 moves to r04, r02 to r03 and so on down to r00, then the new state
    // becomes r00; the old r04 drops out. With a count of 1 nothing moves: r00 is replaced and r01
    // stays. In the case with holes r01 is missing, so nothing moves into r02 and that name ends
    // up empty. A history save writes r00 and no slot file.
    std::vector<Case> cases = {
        {"five entries, slot 2",
         true,
         5,
         false,
         2,
         false,
         {"r00.svx", "r01.svx", "r02.svx", "r03.svx", "r04.svx", "sv2"},
         {{"sv2", "new"},
          {"r00.svx", "new"},
          {"r01.svx", "old r00.svx"},
          {"r02.svx", "old r01.svx"},
          {"r03.svx", "old r02.svx"},
          {"r04.svx", "old r03.svx"}}},
        {"no rotation, the last save kept",
         false,
         5,
         true,
         2,
         false,
         {"r00.svx", "r01.svx"},
         {{"sv2", "new"}, {"r00.svx", "new"}, {"r01.svx", "old r01.svx"}}},
        {"a count of one",
         true,
         1,
         false,
         3,
         false,
         {"r00.svx", "r01.svx"},
         {{"sv3", "new"}, {"r00.svx", "new"}, {"r01.svx", "old r01.svx"}}},
        {"holes are skipped",
         true,
         5,
         false,
         0,
         false,
         {"r00.svx", "r02.svx", "r03.svx"},
         {{"sv0", "new"},
          {"r00.svx", "new"},
          {"r01.svx", "old r00.svx"},
          {"r03.svx", "old r02.svx"},
          {"r04.svx", "old r03.svx"}}},
        {"a history save rotates too",
         true,
         3,
         false,
         0,
         true,
         {"r00.svx", "r01.svx", "r02.svx"},
         {{"r00.svx", "new"}, {"r01.svx", "old r00.svx"}, {"r02.svx", "old r01.svx"}}},
        {"neither rotation nor the last save",
         false,
         5,
         false,
         42,
         false,
         {"r00.svx"},
         {{"s42.svx", "new"}, {"r00.svx", "old r00.svx"}}},
        // The stored count is read as it stands below 1: the lowest one moves nothing.
        {"the lowest stored count",
         true,
         std::numeric_limits<std::int32_t>::min(),
         false,
         1,
         false,
         {"r00.svx", "r01.svx"},
         {{"sv1", "new"}, {"r00.svx", "new"}, {"r01.svx", "old r01.svx"}}},
    };
    // The history at its full two-digit width, r00 to r99, built by loops. Slot 10 is also the
    // first slot whose file is named "s10.svx" instead of "sv" and a digit.
    Case hundred{"a count of 100", true, 100, false, 10, false, {}, {{"s10.svx", "new"}}};
    for (int i = 0; i < 100; ++i)
        hundred.before.push_back(History(i));
    hundred.after.push_back({History(0), "new"});
    // Starts at 1 because entry 0 is the new save. Entry 99 ends with the text of entry 98, and
    // the text "old r99.svx" is expected nowhere.
    for (int i = 1; i < 100; ++i)
        hundred.after.push_back({History(i), "old " + History(i - 1)});
    cases.push_back(hundred);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so no file, setting or log line carries over from the case
        // before.
        StateRig rig;
        ASSERT_TRUE(rig.loaded);
        rig.settings->save_state_rotate = c.rotate;
        rig.settings->save_state_rotate_num = c.rotate_num;
        rig.settings->save_state_save_last = c.save_last;
        for (const std::string& extension : c.before)
            rig.files.PutFile(SavePath(extension), "old " + extension);
        ASSERT_TRUE(rig.manager->SaveState(c.slot, c.history ? 1 : 0));
        std::map<std::string, std::string> expected;
        // Now can be taken after the save because SaveState runs no frame: the machine still
        // stands where it was written from.
        for (const NamedFile& file : c.after)
            expected["game." + file.extension] = file.origin == "new" ? rig.Now() : file.origin;
        EXPECT_EQ(rig.Folder(), expected) << "no temporary file is left either";
        // One line in every case, naming the slot number passed in, even for a history save or
        // when r00 was written as well.
        EXPECT_EQ(rig.sink.logs,
                  std::vector<std::u16string>{u"Saved state to slot " +
                                              Wide(std::to_string(c.slot)) + u".\n"});
    }
}

// Saves a hundred different frames first and restores afterwards, so a slot whose name clashed
// with another's would bring back the wrong count.
TEST(GameFileStates, EveryOneOfTheHundredSlotsRestoresItsOwnFrame) {
    StateRig rig;
    rig.settings->save_state_rotate = false;
    std::vector<std::uint8_t> counts;
    for (std::int32_t slot = 0; slot < 100; ++slot) {
        // One frame between saves gives each slot its own count; a hundred frames stay within the
        // 256 values of the byte.
        rig.Run(1);
        counts.push_back(rig.Count());
        ASSERT_TRUE(rig.manager->SaveState(slot, 0));
    }
    std::set<std::string> expected;
    for (std::int32_t slot = 0; slot < 100; ++slot) {
        const std::string extension = StateFileExtension(slot, false);
        expected.insert("game." + extension);
        EXPECT_EQ(extension,
                  slot < 10 ? "sv" + std::to_string(slot) : "s" + std::to_string(slot) + ".svx");
    }
    std::set<std::string> written;
    for (const auto& [name, bytes] : rig.Folder())
        written.insert(name);
    // Exactly the hundred slot files: with rotation off and the last-save setting left at its
    // default, no r00.svx may appear.
    EXPECT_EQ(written, expected);
    // Not in the order of saving, and with both sides of the change of name between slots 9 and
    // 10, so each restore has to come from its own file.
    for (std::int32_t slot : {99, 0, 10, 9, 57}) {
        rig.sink.logs.clear();
        ASSERT_TRUE(rig.manager->RestoreState(slot, 0));
        EXPECT_EQ(rig.Count(), counts[slot]) << "slot " << slot;
        EXPECT_EQ(rig.sink.logs, std::vector<std::u16string>{u"Restored state from slot " +
                                                             Wide(std::to_string(slot)) + u"\n"});
    }
}

// Each case breaks one step of the save and expects the folder as it was, file for file. The one
// exception is a failed write of history entry 0, which comes after a good slot write.
TEST(GameFileStates, AFailedStepLosesNoHistoryEntry) {
    const std::u16string slot_path = SavePath("sv2");
    const std::u16string last_path = SavePath("r00.svx");
    struct Case {
        const char* name;
        tests::FileFaults faults;
        bool slot_written; // the slot file alone is kept
        std::vector<std::u16string> logs;
    };
    // The rotation goes ahead only once the new files are written, and a later failure takes it
    // back. When the move of game.sv2.~0 fails, the entries have already shifted, so they must
    // return to their old names. When only r00's write fails, the slot file is still put in place
    // and two lines are logged: the failure, then the slot saved.
    const Case cases[] = {
        {"the slot file's write",
         {.fail_writes_containing = u"game.sv2"},
         false,
         {u"Could not open state file. :" + slot_path + u"\n"}},
        {"a full volume",
         {.volume_free_bytes = 4096},
         false,
         {u"Could not open state file. :" + slot_path + u"\n"}},
        {"history entry 0's write",
         {.fail_writes_containing = u"game.r00.svx"},
         true,
         {u"Could not open state file. :" + last_path + u"\n", u"Saved state to slot 2.\n"}},
        {"a move of the rotation",
         {.fail_rename_from = u"game.r01.svx"},
         false,
         {u"Could not open state file. :" + slot_path + u"\n"}},
        {"the slot file's move into place, after the rotation",
         {.fail_rename_from = u"game.sv2.~0"},
         false,
         {u"Could not open state file. :" + slot_path + u"\n"}},
        {"every move",
         {.fail_rename = true},
         false,
         {u"Could not open state file. :" + slot_path + u"\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateRig rig;
        for (const char* extension : {"r00.svx", "r01.svx", "r02.svx", "r03.svx", "sv2"})
            rig.files.PutFile(SavePath(extension), std::string("old ") + extension);
        // Taken while the old files are still untouched; it is what the folder must look like
        // again after the failure.
        std::map<std::string, std::string> expected = rig.Folder();
        rig.files.faults = c.faults;
        // False even in the case that keeps the slot file: the result covers the history entry
        // too.
        EXPECT_FALSE(rig.manager->SaveState(2, 0));
        rig.files.faults = {};
        // The slot file holds the new state here, while r00 to r03 keep their old text: without a
        // new entry 0 there is no rotation.
        if (c.slot_written)
            expected["game.sv2"] = rig.Now();
        EXPECT_EQ(rig.Folder(), expected) << "no temporary file or set-aside entry is left";
        EXPECT_EQ(rig.sink.logs, c.logs);
    }
}

TEST(GameFileStates, RestoresOnlyWholeFilesAndSaysWhichVersionItRead) {
    StateRig rig;
    const std::string saved = rig.Now();
    const std::uint8_t saved_count = rig.Count();
    rig.files.PutFile(SavePath("sv1"), saved);
    // Cut in the middle of a chunk, so the reader meets a length that reaches past the end, the
    // reason given in the expected log line.
    rig.files.PutFile(SavePath("sv2"), saved.substr(0, 2000));
    // The same save as a 2.1 file: its header says 2.1, and the chunks stand as they are.
    std::vector<std::uint8_t> old_file;
    AppendStateChunk(old_file, StateChunkId("VRSF"), nullptr, 0);
    const std::uint8_t version[4] = {0x00, 0x21, 0, 0};
    AppendStateChunk(old_file, StateChunkId("VERN"), version, 4);
    // The text is 31 characters, so the last of the 32 zeroed bytes stays as its terminator.
    std::uint8_t text[32] = {};
    std::memcpy(text, "VORLAN SAVE STATE FILE Ver. 2.1", 31);
    AppendStateChunk(old_file, StateChunkId("INFO"), text, 32);
    // Skips the header that saved begins with, as the three chunks above replace it; everything
    // after it is carried over byte for byte.
    old_file.insert(old_file.end(), saved.begin() + StateFileHeaderBytes, saved.end());
    rig.Put(SavePath("sv3"), old_file);
    rig.Run(5);
    // If the count had not moved, a restore that did nothing would pass the checks below.
    ASSERT_NE(rig.Count(), saved_count);

    struct Case {
        std::int32_t slot;
        bool restored;
        std::u16string log;
    };
    // Slot 4 has no file at all and slot 2 has a damaged one: the first cannot be opened, the
    // second is refused with a reason. A file of the current version is logged without a version.
    const Case cases[] = {
        {1, true, u"Restored state from slot 1\n"},
        {3, true, u"Restored state from slot 3. (ver 2.1)\n"},
        {4, false, u"VORLAN could not open state file. :" + SavePath("sv4") + u"\n"},
        {2, false,
         u"VORLAN refused state file. :" + SavePath("sv2") +
             u" (a chunk runs past the end of the file)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        // A refused file may not leave the machine half restored, so the whole state is compared,
        // not just the count.
        const std::string before = rig.Now();
        rig.sink.logs.clear();
        EXPECT_EQ(rig.manager->RestoreState(c.slot, 0), c.restored);
        EXPECT_EQ(rig.sink.logs, std::vector<std::u16string>{c.log});
        if (c.restored)
            EXPECT_EQ(rig.Count(), saved_count);
        else
            EXPECT_EQ(rig.Now(), before) << "a refused file changes nothing";
        // Moves the machine away from the saved frame again, so the next case cannot pass on what
        // this one restored.
        rig.Run(5);
    }
}

TEST(GameFileStates, TheLoadRestoresTheNewestHistoryEntryWhenAsked) {
    // No history file: the load stands, and the log says why nothing was restored.
    StateRig empty;
    // The rig's constructor has already loaded the game once with the setting at its default; the
    // next LoadRom is the one that looks for r00.svx.
    empty.settings->save_state_restore_first = true;
    EXPECT_TRUE(empty.manager->LoadRom(rom_path));
    EXPECT_EQ(empty.sink.logs.back(),
              u"VORLAN could not open state file. :" + SavePath("r00.svx") + u"\n");

    StateRig rig;
    rig.Run(7);
    const std::uint8_t saved_count = rig.Count();
    // The second argument of 1 saves to the history, so this writes r00.svx, the file the load
    // below reads. The log calls it slot 0.
    ASSERT_TRUE(rig.manager->SaveState(0, 1));
    rig.settings->save_state_restore_first = true;
    ASSERT_TRUE(rig.manager->LoadRom(rom_path));
    EXPECT_EQ(rig.sink.logs.back(), u"Restored state from slot 0\n");
    EXPECT_EQ(rig.Count(), saved_count);
}

// A memory-pack game played with the base unit, as the battery-file tests build it.
std::vector<std::uint8_t> PackGame() {
    std::vector<std::uint8_t> game = tests::MakeRom({});
    game[0x7FD4] = 0x00;
    game[0x7FD8] = 0x20;
    return game;
}

// Both ways of leaving a game are tried, the explicit SaveBatteryFiles and the load of another
// game, each with and without a base unit.
TEST(GameFileStates, LeavingTheGameSavesItsLastStateWhenAsked) {
    struct Case {
        const char* name;
        bool base_unit;
    };
    for (const Case& c : {Case{"a plain game", false}, Case{"a base-unit game", true}}) {
        SCOPED_TRACE(c.name);
        StateRig rig(c.base_unit ? PackGame() : tests::CounterRom(3));
        if (c.base_unit) {
            std::vector<std::uint8_t> base = tests::MakeRom({.size = 0x10000});
            std::memcpy(base.data() + 0x7FC0, "Satellaview BS-X", 16);
            rig.Put(u"C:\\bios\\base.sfc", base);
            // These settings are read by the load that follows, so the game is loaded a second
            // time: the rig's constructor loaded it without a base unit.
            rig.settings->use_bsrom = true;
            rig.settings->save_bs_data_separately = true;
            CopySettingsText(rig.settings->rom_name, u"C:\\bios\\base.sfc");
            ASSERT_TRUE(rig.manager->LoadRom(rom_path));
            // Makes sure the second load really took the base unit; otherwise this case would only
            // repeat the plain game.
            ASSERT_TRUE(rig.machine.Cartridge()->Flags() & 0x40);
        }
        ASSERT_TRUE(rig.loaded);
        // Set after the loads above, since with it on the second load would already have written a
        // history entry for the game it leaves.
        rig.settings->save_state_save_last = true;
        ASSERT_TRUE(rig.manager->SaveBatteryFiles());
        EXPECT_EQ(rig.files.FileText(SavePath("r00.svx")), rig.Now());
        // Loading another game leaves this one: its last state is written first.
        rig.Run(2);
        // Must be taken before the load, which replaces the game in the machine.
        const std::string left = rig.Now();
        rig.Put(u"C:\\roms\\other.sfc", tests::MakeRom({}));
        ASSERT_TRUE(rig.manager->LoadRom(u"C:\\roms\\other.sfc"));
        EXPECT_EQ(rig.files.FileText(SavePath("r00.svx")), left);
        EXPECT_EQ(rig.files.FileText(SavePath("r01.svx")).size(), left.size()) << "rotated";
    }
}

// A save whose save RAM cannot be written keeps the game for the next try (a release, a load of
// another game, the exit), and each try writes the game's last state again. Until the machine
// runs, that state is the newest history entry already: the tries push it once, and the user's
// older states stay. Once the machine has run, the next try pushes its new state.
TEST(GameFileStates, ASaveTriedAgainPushesTheLastStateOnlyOnceTheMachineHasRun) {
    StateRig rig;
    ASSERT_TRUE(rig.loaded);
    rig.settings->save_state_rotate = true;
    // Room for r00 to r03: the three old entries and one new state just fit, so a second push
    // would show at once by dropping "old r02.svx".
    rig.settings->save_state_rotate_num = 4;
    rig.settings->save_state_save_last = true;
    for (int entry = 0; entry < 3; ++entry)
        rig.files.PutFile(SavePath(History(entry)), "old " + History(entry));
    rig.Put(u"C:\\roms\\other.sfc", tests::MakeRom({}));
    // Only the save RAM fails to write; state files still go through, which is what lets each try
    // reach the history.
    rig.files.faults.fail_writes_containing = u"game.srm";
    // The files of the save folder by what they hold: the states by name, the rest as written.
    std::map<std::string, std::string> states;
    // Swaps the bytes of a known state for its label, so a mismatch prints short names instead of
    // whole state files. A state must be entered in states before folder is called, or its raw
    // bytes are returned.
    const auto folder = [&] {
        std::map<std::string, std::string> held;
        for (const auto& [name, bytes] : rig.Folder())
            held[name] = states.count(bytes) ? states.at(bytes) : bytes;
        return held;
    };

    states[rig.Now()] = "the state left";
    // Three tries from the same frame. If each one pushed, r00 to r02 would all hold the state
    // left and only "old r00.svx" would survive in r03.
    EXPECT_FALSE(rig.manager->SaveBatteryFiles()) << "the release";
    EXPECT_FALSE(rig.manager->LoadRom(u"C:\\roms\\other.sfc")) << "the load it stops";
    rig.manager.reset(); // the exit
    // The machine belongs to the rig and outlives the manager, and the failed save left its
    // cartridge in place, so the next manager can go on with the same game.
    ASSERT_TRUE(rig.machine.IsCartridgeLoaded());
    EXPECT_EQ(folder(), (std::map<std::string, std::string>{{"game.r00.svx", "the state left"},
                                                            {"game.r01.svx", "old r00.svx"},
                                                            {"game.r02.svx", "old r01.svx"},
                                                            {"game.r03.svx", "old r02.svx"}}));

    rig.Open();
    rig.Run(1);
    states[rig.Now()] = "the state a frame later";
    EXPECT_FALSE(rig.manager->SaveBatteryFiles());
    // The frame in between made a new state, so one push is right: everything moves down by one
    // and "old r02.svx" passes the count of 4 and is gone.
    EXPECT_EQ(folder(), (std::map<std::string, std::string>{
                            {"game.r00.svx", "the state a frame later"},
                            {"game.r01.svx", "the state left"},
                            {"game.r02.svx", "old r00.svx"},
                            {"game.r03.svx", "old r01.svx"}}));
}

TEST(GameFileStates, DumpsTakeTheFirstFreeNumberAndNeverReplaceOne) {
    StateRig rig;
    std::vector<std::uint8_t> dump;
    // Made once and compared with both dumps below: no frame runs in this test, so the machine
    // gives the same bytes each time.
    ASSERT_TRUE(MakeSpcDump(rig.machine, dump));
    rig.files.PutFile(SavePath("000.spc"), "dump 0");
    rig.files.PutFile(SavePath("001.spc"), "dump 1");
    rig.files.PutFile(SavePath("003.spc"), "dump 3");
    // Numbers 0 and 1 are taken and 2 is free, so the dump fills the gap rather than going after
    // 3.
    ASSERT_TRUE(rig.manager->DumpSpc());
    EXPECT_EQ(rig.files.FileText(SavePath("002.spc")), Bytes(dump));
    EXPECT_EQ(rig.sink.shown, std::vector<std::u16string>{u"saved game.002.spc"});

    // 004 is taken between the check and the rename: the dump moves on to 005.
    rig.files.PutFile(SavePath("004.spc"), "dump 4");
    // The file exists but the check does not see it, as when another program creates it at that
    // moment. The rename must then fail on it rather than replace it.
    rig.files.faults.unseen_containing = u"game.004.spc";
    ASSERT_TRUE(rig.manager->DumpSpc());
    rig.files.faults = {};
    EXPECT_EQ(rig.files.FileText(SavePath("004.spc")), "dump 4");
    EXPECT_EQ(rig.files.FileText(SavePath("005.spc")), Bytes(dump));
    EXPECT_EQ(rig.sink.shown.back(), u"saved game.005.spc");
    // Numbers 000 to 005: four put by the test and two dumped.
    EXPECT_EQ(rig.Folder().size(), 6u) << "no temporary file is left";
}

// A dump that cannot be written says so in the log (the main window shows the failure on
// screen) and leaves no file behind.
TEST(GameFileStates, AFailedDumpIsLoggedAndLeavesNothing) {
    struct Case {
        const char* why;
        tests::FileFaults faults;
    };
    // One failure for each stage: writing the bytes, flushing them and renaming the finished file.
    // All three give the same log line.
    const Case cases[] = {
        {"full volume", {.volume_free_bytes = 100}},
        {"failed flush", {.fail_flush = true}},
        {"failed rename", {.fail_rename = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StateRig rig;
        rig.files.faults = c.faults;
        EXPECT_FALSE(rig.manager->DumpSpc());
        EXPECT_EQ(rig.sink.logs,
                  std::vector<std::u16string>{u"Could not open " + SavePath("000.spc") + u"\n"});
        EXPECT_TRUE(rig.sink.shown.empty());
        EXPECT_TRUE(rig.Folder().empty());
    }
}

TEST(GameFileStates, AThousandDumpsAreTheLimit) {
    StateRig rig;
    // Fills every three-digit number from 000 to 999, so the search finds no free one and nothing
    // is written.
    for (int n = 0; n < 1000; ++n)
        rig.files.PutFile(SavePath(SpcDumpExtension(n)), "dump");
    EXPECT_FALSE(rig.manager->DumpSpc());
    EXPECT_EQ(rig.sink.logs, std::vector<std::u16string>{u"too many SPC files.\n"});
    EXPECT_TRUE(rig.sink.shown.empty());
    EXPECT_EQ(rig.Folder().size(), 1000u);
}

// One accepting plug-in, reached through the manager's listing of the plug-in folder.
int g_terminates = 0;
void CountTerminate(void*) {
    ++g_terminates;
}
std::int32_t Accept(void*) {
    return 1;
}
// Fills in the name, which the manager puts in its log line, and the two callbacks the test relies
// on; other fields of the block stay as they were handed in.
std::int32_t AcceptingEntry(MapperPluginBlock* block) {
    std::strcpy(block->name, "WIRED BOARD");
    block->plugin_initialize = &Accept;
    block->plugin_terminate = &CountTerminate;
    return 1;
}

// Stands in for the system's library loader: it records each path it is asked to open and succeeds
// for board.dll alone.
class FolderLibrary final : public PluginLibrary {
public:
    explicit FolderLibrary(std::vector<std::u16string>* opened) : m_opened(opened) {}
    bool Open(const std::u16string& path) override {
        // Recorded before the path is judged, so an attempt on a wrong file shows up in the test
        // as well.
        m_opened->push_back(path);
        m_open = path == u"C:\\vorlan\\plugins\\board.dll";
        return m_open;
    }
    // Gives the entry point only while the library is open and only for the exact entry name;
    // anything else is null, as with a missing export.
    void* Find(const char* name) override {
        return m_open && std::strcmp(name, MapperPluginEntryName) == 0
                   ? reinterpret_cast<void*>(&AcceptingEntry)
                   : nullptr;
    }
    void Close() override { m_open = false; }

private:
    // Borrowed from the test, which reads it after each load; it must be alive whenever Open is
    // called.
    std::vector<std::u16string>* m_opened;
    bool m_open = false;
};

std::vector<std::uint8_t> Sa1Game() {
    std::vector<std::uint8_t> image = tests::CounterRom(3);
    image[0x7FC0 + 0x15] = 0x23;
    image[0x7FC0 + 0x16] = 0x34;
    // Comes last because the two header bytes changed above are part of the sum.
    tests::FixChecksum(image, 0x7FC0);
    return image;
}

TEST(GameFileStates, TheLoadOffersTheCartridgeToThePluginFolder) {
    g_terminates = 0;
    Rig rig;
    std::vector<std::u16string> opened;
    rig.plugin_library = std::make_unique<FolderLibrary>(&opened);
    CopySettingsText(rig.settings->plugin_mapper_dir, u"plugins");
    // The rig's first manager was built without a library. This one takes the library over,
    // leaving rig.plugin_library null, so a further Open would build a manager without it.
    rig.Open();
    rig.files.PutFile(u"C:\\vorlan\\plugins\\board.dll", "");
    // Must not be opened: the expected list below holds board.dll alone.
    rig.files.PutFile(u"C:\\vorlan\\plugins\\notes.txt", "");
    rig.Put(rom_path, tests::CounterRom(3));
    ASSERT_TRUE(rig.manager->LoadRom(rom_path));
    // The relative "plugins" setting is resolved against the base folder C:\vorlan\, and the
    // listing gives full paths.
    EXPECT_EQ(opened, std::vector<std::u16string>{u"C:\\vorlan\\plugins\\board.dll"});
    EXPECT_TRUE(rig.manager->IsMapperPluginLoaded());
    EXPECT_EQ(rig.sink.logs.back(), u"Mapper plugin [WIRED BOARD] is loaded.\n\n");

    // The board the machine keeps for itself: no plug-in is even offered, and none reported.
    opened.clear();
    // Drops the lines of the first load, one of which names the plug-in and would fail the loop at
    // the end.
    rig.sink.logs.clear();
    rig.Put(u"C:\\roms\\sa1.sfc", Sa1Game());
    ASSERT_TRUE(rig.manager->LoadRom(u"C:\\roms\\sa1.sfc"));
    EXPECT_EQ(g_terminates, 1) << "the last game's plug-in is unloaded";
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(rig.manager->IsMapperPluginLoaded());
    for (const std::u16string& line : rig.sink.logs)
        EXPECT_EQ(line.find(u"Mapper plugin"), std::u16string::npos);
}

} // namespace
} // namespace vorlan::engine
