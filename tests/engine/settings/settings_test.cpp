// The settings store over an in-memory INI: the whole file written from a fresh start, how
// stored texts reach the record, the values held to their ranges, and the folders of start-up.
#include "engine/settings/settings.h"
#include "tests/engine/settings/memory_profile_store.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vorlan::engine {
namespace {

using tests::MemoryProfileStore;

// The folder ends in a backslash, and the settings file's path is that folder with the file name
// put straight after it. IniPath is spelled out in full so that the tests check how Settings
// builds the path.
const std::u16string Folder = u"C:\\VORLAN\\";
const std::u16string IniPath = u"C:\\VORLAN\\VORLAN.ini";

// Both kinds of call go into one list, so a test can check their order against each other as well
// as their arguments. No folder is made or entered on disk, and EnsureFolder reports success for
// each path.
class RecordingFolders final : public FolderAccess {
public:
    bool EnsureFolder(const std::u16string& path) override {
        calls.push_back(u"ensure " + path);
        return true;
    }
    void EnterFolder(const std::u16string& path) override { calls.push_back(u"enter " + path); }
    std::vector<std::u16string> calls;
};

std::string Golden(const std::string& program_folder) {
    // The directory macro is a string literal that joins with the path after it at compile time.
    // Binary mode keeps the line ends as they are in the file, which matters because the text is
    // later compared byte for byte.
    std::ifstream in(VORLAN_SOURCE_DIR "/tests/engine/settings/testdata/fresh_start.ini",
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string golden = text.str();
    // The settings text contains the program folder, so the file holds a marker in its place and
    // the caller supplies the folder its test uses. Only the first occurrence is replaced.
    const std::string placeholder = "@PROGRAM_FOLDER@";
    golden.replace(golden.find(placeholder), placeholder.size(), program_folder);
    return golden;
}

// Settings writes its keys when it is destroyed, so it lives in a scope of its own that ends
// before the store is examined. The store keeps sections and keys in the order of their first
// write, so comparing the whole text checks the order along with the values.
TEST(Settings, FreshStartWritesEveryKeyInOrder) {
    MemoryProfileStore store;
    RecordingFolders folders;
    { Settings settings(store, folders, Folder); }
    const std::string golden = Golden("C:\\VORLAN\\");
    ASSERT_FALSE(golden.empty()) << "golden file missing";
    EXPECT_EQ(store.Text(IniPath), golden);
    // The count catches what the text cannot show: a key written twice would just replace its own
    // value and leave the text the same.
    EXPECT_EQ(store.writes, 390);
}

// A store that refuses keys (a full or read-only volume) is told once, with the file's name,
// however many keys it refused; every key is still tried.
TEST(Settings, AFileNotWrittenWholeIsLoggedOnce) {
    // The store refuses a write once its count exceeds fail_from. With 0 the first write already
    // fails, with 389 only the 390th does, and -1 switches the refusals off.
    struct Case {
        const char* why;
        int fail_from;
        bool logged;
    };
    for (const Case& c :
         {Case{"every key", 0, true}, Case{"the last key", 389, true}, Case{"none", -1, false}}) {
        SCOPED_TRACE(c.why);
        MemoryProfileStore store;
        store.fail_writes_from = c.fail_from;
        RecordingFolders folders;
        // Declared before the settings because the log callback holds a reference to it and runs
        // while the settings are being destroyed.
        std::vector<std::u16string> lines;
        {
            Settings settings(store, folders, Folder);
            // The callback has to be set before the scope ends, since the destructor does the
            // writing and then reports the failure through it.
            settings.SetFailureLog([&](const std::u16string& line) { lines.push_back(line); });
        }
        // The store counts refused writes too, so 390 in all three cases shows that a failure does
        // not cut the save short.
        EXPECT_EQ(store.writes, 390);
        EXPECT_EQ(lines, c.logged ? std::vector<std::u16string>{u"Could not write the settings to "
                                                                u"C:\\VORLAN\\VORLAN.ini\n"}
                                  : std::vector<std::u16string>{});
    }
}

// The constructor does all the reading. The settings object is still alive at the checks, so the
// write count of 0 shows that loading alone does not touch the file; the save comes with the
// destructor.
TEST(Settings, ReadsEveryKeyOnceAtStart) {
    MemoryProfileStore store;
    RecordingFolders folders;
    Settings settings(store, folders, Folder);
    EXPECT_EQ(store.reads, 390);
    EXPECT_EQ(store.writes, 0) << "nothing is written before shut-down";
    EXPECT_EQ(settings.Registry().Entries().size(), SettingsKeyCount);
    EXPECT_EQ(settings.IniPath(), IniPath);
}

// Seeds one key, starts the settings and reports what the record holds.
// Without a program folder a file would be read and written in whatever folder is current: the
// store stays untouched and the record keeps its defaults.
TEST(Settings, WithoutAProgramFolderNothingIsReadOrWritten) {
    // Built from the field size, so it stays too long if that size changes: 3 characters for the
    // drive, SettingsTextChars letters and a final backslash make SettingsTextChars + 4.
    const std::u16string too_long = u"C:\\" + std::u16string(SettingsTextChars, u'a') + u"\\";
    for (const std::u16string& folder : {std::u16string(), too_long}) {
        MemoryProfileStore store;
        RecordingFolders folders;
        {
            Settings settings(store, folders, folder);
            EXPECT_FALSE(settings.IsPersistent()) << folder.size();
            EXPECT_TRUE(settings.IniPath().empty()) << folder.size();
            // Both ways of saving are covered: this direct call and the destructor at the end of
            // the scope. The store's counts are therefore checked only after the scope has closed.
            settings.Save();
        }
        EXPECT_EQ(store.reads, 0) << folder.size();
        EXPECT_EQ(store.writes, 0) << folder.size();
        EXPECT_TRUE(folders.calls.empty()) << "no folder made or entered: " << folder.size();
    }
    // The opposite case: with a usable folder the same constructor gives a persistent object, so
    // the false results above come from the folder.
    MemoryProfileStore store;
    RecordingFolders folders;
    EXPECT_TRUE(Settings(store, folders, Folder).IsPersistent());
}

// One row of a table shared by two tests. The stored text is put under section and key before
// start-up, and read turns the resulting field into text, so that numbers, switches, floating
// values and strings can all be compared with the same kind of expected value.
struct StoredCase {
    const char16_t* section;
    const char16_t* key;
    std::u16string stored;
    std::function<std::u16string(const SettingsBlock&)> read;
    std::u16string expected;
    const char* why;
};

std::u16string Number(int64_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

TEST(Settings, StoredTextsReachTheRecord) {
    const auto normal_fps = [](const SettingsBlock& b) { return Number(b.renderer.normal_fps); };
    const auto use_bsrom = [](const SettingsBlock& b) { return Number(b.use_bsrom); };
    // The rows follow the rules of each type. A number is taken from the start of the text, so
    // "75x" gives 75, while "abc" leaves the default of 60. Empty text also leaves a number at its
    // default but does empty a string field, because there it is a valid value. The -1 stored for
    // 2P_START ends up in an unsigned 32-bit field and reads back as 4294967295.
    const std::vector<StoredCase> cases = {
        {u"speed", u"normal_fps", u"75x", normal_fps, u"75", "read as far as the number goes"},
        {u"speed", u"normal_fps", u"abc", normal_fps, u"60", "no number keeps the default"},
        {u"speed", u"normal_fps", u"", normal_fps, u"60", "an empty value keeps the default"},
        {u"speed", u"normal_fps", u"75 fps", normal_fps, u"75", "blank and more text"},
        {u"bs", u"use_bsrom", u"2", use_bsrom, u"0", "only 0 and 1 are switches"},
        {u"bs", u"use_bsrom", u"true", use_bsrom, u"0", "a word is no switch"},
        {u"bs", u"use_bsrom", u"1", use_bsrom, u"1", "1 sets"},
        {u"BS", u"USE_BSROM", u"1", use_bsrom, u"1", "INI names ignore case"},
        {u"key_config", u"2P_START", u"-1",
         [](const SettingsBlock& b) { return Number(b.renderer.pad_buttons[1][4]); }, u"4294967295",
         "minus one is the largest key code"},
        {u"key_function_config", u"fast_forward2_toggle", u"0",
         [](const SettingsBlock& b) { return Number(b.renderer.function_keys[1].toggle); }, u"0",
         "a toggle is a switch"},
        {u"renderer", u"screen_gamma", u"1.25",
         [](const SettingsBlock& b) { return Number(b.renderer.screen_gamma * 100); }, u"125",
         "gamma is a floating number"},
        {u"directory", u"save_dir", std::u16string(1500, u'd'),
         [](const SettingsBlock& b) { return Number(std::u16string(b.save_dir).size()); }, u"1023",
         "a long text is cut to the field"},
        {u"directory", u"save_dir", u"",
         [](const SettingsBlock& b) { return std::u16string(b.save_dir); }, u"",
         "a present but empty text empties the field"},
        {u"resource", u"dll_name", u"english.dll",
         [](const SettingsBlock& b) {
             // Joining both fields shows that the value reached the right one: "english.dll|" has
             // nothing after the bar, so filter_n_dll_name stayed empty. The first array is
             // wrapped in a string because two plain character arrays cannot be joined with +.
             return std::u16string(b.dll_name) + u"|" + b.filter_n_dll_name;
         },
         u"english.dll|", "the two dll_name keys live in different sections"},
        {u"input", u"controller_type", u"7",
         [](const SettingsBlock& b) { return Number(b.controller_type); }, u"7",
         "an unknown controller reaches its reader"},
        {u"renderer", u"filter_type", u"12345",
         [](const SettingsBlock& b) { return Number(b.renderer.filter_type); }, u"12345",
         "an unknown filter reaches its reader"},
        {u"directory", u"recently_saved_image_dir", u"0",
         [](const SettingsBlock& b) { return Number(IsFolderSet(b.recently_saved_image_dir)); },
         u"0", "the stored 0 counts as no folder"},
        {u"memory_viewer3", u"memory_viewer_address9", u"8421376",
         [](const SettingsBlock& b) { return Number(b.memory_viewer_address[2][9]); }, u"8421376",
         "viewer addresses are viewer-major"},
        {u"window_positon_main_frame", u"right", u"800",
         [](const SettingsBlock& b) { return Number(b.main_window_position.right); }, u"800",
         "the misspelt section is the file's own"},
    };
    for (const StoredCase& c : cases) {
        MemoryProfileStore store;
        RecordingFolders folders;
        // The key has to be in the store before Settings is built, because the constructor does
        // the loading. A new store for each row keeps one row's value out of the next.
        store.WriteString(c.section, c.key, c.stored, IniPath);
        Settings settings(store, folders, Folder);
        EXPECT_EQ(c.read(settings.Block()), c.expected) << c.why;
    }
}

TEST(Settings, StartsInAWindowUnlessTheScreenModeIsSaved) {
    struct Case {
        const char16_t* save_screen_mode;
        bool windowing;
        const char* why;
    } cases[] = {
        {u"0", true, "a stored full screen is overridden"},
        {u"1", false, "a saved full screen survives"},
    };
    for (const Case& c : cases) {
        MemoryProfileStore store;
        RecordingFolders folders;
        // Both rows store full screen, as windowing 0, and differ only in save_screen_mode. The
        // result therefore depends on that switch alone: with 0 the loaded value is turned into
        // windowed mode, with 1 it stays.
        store.WriteString(u"renderer", u"windowing", u"0", IniPath);
        store.WriteString(u"user_interface", u"save_screen_mode", c.save_screen_mode, IniPath);
        Settings settings(store, folders, Folder);
        EXPECT_EQ(settings.Block().renderer.windowing, c.windowing) << c.why;
    }
}

TEST(Settings, LoadedValuesAreHeldToTheirRanges) {
    // Both helpers turn a pointer to a member into a reader for the table: r looks in the renderer
    // part, d in the record itself. The parameter is auto because the fields differ in type.
    const auto r = [](auto member) {
        return [member](const SettingsBlock& b) { return Number(b.renderer.*member); };
    };
    const auto d = [](auto member) {
        return [member](const SettingsBlock& b) { return Number(b.*member); };
    };
    // A value outside its range moves to the nearer limit and does not fall back to the default: a
    // fast_fps of -5 becomes 1 and a fast_fps2 of 100000 becomes 999. Pages count from 0, so 8
    // becomes 7, the last of eight. Rows with a value inside the range show that it passes
    // unchanged. The rotate number is held only from above, so -3 stays -3.
    const std::vector<StoredCase> cases = {
        {u"speed", u"normal_fps", u"0", r(&RendererSettings::normal_fps), u"1",
         "a rate of 0 would divide the frame time by zero"},
        {u"speed", u"fast_fps", u"-5", r(&RendererSettings::fast_fps), u"1", "negative rate"},
        {u"speed", u"fast_fps2", u"100000", r(&RendererSettings::fast_fps2), u"999", "too fast"},
        {u"speed", u"normal_fps", u"999", r(&RendererSettings::normal_fps), u"999", "in range"},
        {u"speed", u"normal_skip", u"-1", r(&RendererSettings::normal_skip), u"0", "negative skip"},
        {u"speed", u"fast_skip", u"2000000000", r(&RendererSettings::fast_skip), u"9",
         "a skip that never shows a frame"},
        {u"speed", u"fast_skip2", u"9", r(&RendererSettings::fast_skip2), u"9", "in range"},
        {u"renderer", u"sound_sampling_rate", u"0", r(&RendererSettings::sound_sampling_rate),
         u"8000", "a rate of 0 divides by zero"},
        {u"renderer", u"sound_sampling_rate", u"4000000", r(&RendererSettings::sound_sampling_rate),
         u"192000", "beyond any sound device"},
        {u"renderer", u"sound_sampling_rate", u"44100", r(&RendererSettings::sound_sampling_rate),
         u"44100", "an offered rate"},
        {u"renderer", u"sound_buffer_length", u"0", r(&RendererSettings::sound_buffer_length),
         u"10", "an empty buffer divides by zero"},
        {u"renderer", u"sound_buffer_length", u"99999999",
         r(&RendererSettings::sound_buffer_length), u"1000", "a buffer size that overflows"},
        {u"renderer", u"sound_buffer_length", u"33", r(&RendererSettings::sound_buffer_length),
         u"33", "an offered length"},
        {u"save", u"save_state_rotate_num", u"5000000", d(&SettingsBlock::save_state_rotate_num),
         u"100", "millions of history moves on every save"},
        {u"save", u"save_state_rotate_num", u"-3", d(&SettingsBlock::save_state_rotate_num), u"-3",
         "zero and below already mean no history"},
        {u"recent", u"load_history_num", u"31", d(&SettingsBlock::load_history_num), u"30",
         "the record holds 30 recent files"},
        {u"recent", u"load_history_num", u"0", d(&SettingsBlock::load_history_num), u"0",
         "0 keeps only the newest file"},
        {u"window_position_settings", u"settings_last_page", u"8",
         d(&SettingsBlock::settings_last_page), u"7", "the dialog has eight pages"},
        {u"window_position_settings", u"settings_last_page", u"-1",
         d(&SettingsBlock::settings_last_page), u"0", "no page before the first"},
        {u"environment", u"cpu_priority", u"15", d(&SettingsBlock::cpu_priority), u"2",
         "time-critical would let the worker starve the user interface"},
        {u"environment", u"cpu_priority", u"-15", d(&SettingsBlock::cpu_priority), u"-2",
         "idle is below the lowest offered priority"},
        {u"environment", u"cpu_priority", u"-1", d(&SettingsBlock::cpu_priority), u"-1",
         "an offered priority"},
        {u"renderer", u"sound_volume", u"-9000", r(&RendererSettings::sound_volume), u"-1800",
         "below the sound page's range"},
        {u"renderer", u"sound_volume", u"700000", r(&RendererSettings::sound_volume), u"1800",
         "a factor that overflows makes a silent sample NaN"},
        {u"renderer", u"sound_volume", u"-2147483648", r(&RendererSettings::sound_volume), u"-1800",
         "the lowest 32-bit number"},
        {u"renderer", u"sound_volume", u"-650", r(&RendererSettings::sound_volume), u"-650",
         "an offered volume"},
    };
    for (const StoredCase& c : cases) {
        MemoryProfileStore store;
        RecordingFolders folders;
        // Seeded before construction so that the load sees the value. The inner scope then covers
        // a full round trip, from the stored text through the limited field back to the file.
        store.WriteString(c.section, c.key, c.stored, IniPath);
        {
            Settings settings(store, folders, Folder);
            // The record belongs to the settings object, so it is read before the scope ends.
            EXPECT_EQ(c.read(settings.Block()), c.expected) << c.why;
        }
        // The destructor has saved by now. An fps of 0 that was raised to 1 in memory must also be
        // 1 in the file, so the next start loads a value already in range. The lookup finds an
        // entry in each case because the key was seeded above.
        EXPECT_EQ(*store.Find(IniPath, c.section, c.key), c.expected)
            << c.why << ": the file gets the value the program used";
    }
}

TEST(Settings, EnsuresTheSaveAndPluginFoldersThenReturnsToTheProgram) {
    MemoryProfileStore store;
    RecordingFolders folders;
    store.WriteString(u"directory", u"save_dir", u"D:\\Saves\\", IniPath);
    store.WriteString(u"directory", u"plugin_vr_dir", u".\\vr\\", IniPath);
    Settings settings(store, folders, Folder);
    // The save folder comes first. The three plug-in folders still hold the same default, so the
    // same call appears three times. The program folder is entered last, after all the folders
    // have been ensured.
    const std::vector<std::u16string> expected = {
        u"ensure D:\\Saves\\", u"ensure .\\plugin\\", u"ensure .\\plugin\\",
        u"ensure .\\plugin\\", u"enter C:\\VORLAN\\",
    };
    EXPECT_EQ(folders.calls, expected) << "only save_dir and three plug-in folders are made";
    EXPECT_EQ(std::u16string(settings.Block().save_dir), u"D:\\Saves\\") << "kept as stored";
}

TEST(Settings, ExistingFileKeepsItsOrderAndOtherKeys) {
    MemoryProfileStore store;
    RecordingFolders folders;
    // The order of these writes sets the order of the file: spc comes before directory, and param
    // before a key that the settings do not know.
    store.WriteString(u"spc", u"param", u"8", IniPath);
    store.WriteString(u"spc", u"someone_elses_key", u"kept", IniPath);
    store.WriteString(u"directory", u"save_dir", u"D:\\Saves\\", IniPath);
    {
        Settings settings(store, folders, Folder);
        // The default is 16, so 8 can only have come from the file.
        EXPECT_EQ(settings.Block().sound.param, 8u);
        // The change is made straight in the live record, with no call to save it. The destructor
        // at the end of the scope writes it out, which the last check of the test relies on.
        CopySettingsText(settings.Block().load_rom[0], u"C:\\Roms\\Game.sfc");
    }
    const auto& file = store.FileAt(IniPath);
    ASSERT_GE(file.size(), 2u);
    // Saving replaces values in place and adds only what is missing, so the two seeded sections
    // keep positions 0 and 1 although the save goes through all 390 keys.
    EXPECT_EQ(file[0].name, u"spc") << "the file's own section order stays";
    EXPECT_EQ(file[1].name, u"directory");
    ASSERT_GE(file[0].keys.size(), 2u);
    EXPECT_EQ(file[0].keys[0].first, u"param");
    // The unknown key keeps its place and its value, so the save neither rebuilds the section nor
    // removes entries it does not own.
    EXPECT_EQ(file[0].keys[1].first, u"someone_elses_key");
    EXPECT_EQ(file[0].keys[1].second, u"kept");
    // The seeded keys fill positions 0 and 1, so the first key the save has to add to this section
    // lands at position 2.
    EXPECT_EQ(file[0].keys[2].first, u"timer_variabled") << "missing keys join their section";
    // The first entry of the load_rom array is stored as load_rom0, so the number in the key is
    // the array index.
    EXPECT_EQ(*store.Find(IniPath, u"recent", u"load_rom0"), u"C:\\Roms\\Game.sfc");
}

} // namespace
} // namespace vorlan::engine
