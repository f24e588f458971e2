// The settings record's defaults: what every reader sees before (and without) the INI file.
#include "engine/settings/settings_block.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vorlan::engine {
namespace {

// ApplyDefaults on a buffer of the given byte, so that a field it forgets shows up.
std::unique_ptr<SettingsBlock> DefaultsOver(unsigned char fill, std::u16string_view folder) {
    // make_unique clears the record, so the memset must come after it: it puts the fill into every
    // byte, padding included, and that is the memory ApplyDefaults then works on. The cast to
    // void* marks the raw overwrite of a class object as intended.
    auto block = std::make_unique<SettingsBlock>();
    std::memset(static_cast<void*>(block.get()), fill, sizeof(SettingsBlock));
    ApplyDefaults(*block, folder);
    return block;
}

TEST(SettingsBlock, DefaultsLeaveNoByteToChance) {
    // Every field and every padding byte must come out the same whatever the memory held,
    // otherwise some field would be left undefined for a key that does not parse.
    const auto zeros = DefaultsOver(0x00, u"C:\\Games\\");
    // 0x00 and 0xFF differ in every bit, so a single bit that ApplyDefaults leaves alone differs
    // between the two records.
    const auto ones = DefaultsOver(0xFF, u"C:\\Games\\");
    // Reading the records as unsigned char covers the padding as well, which a field-by-field
    // comparison would pass over.
    const auto* a = reinterpret_cast<const unsigned char*>(zeros.get());
    const auto* b = reinterpret_cast<const unsigned char*>(ones.get());
    // ASSERT ends the test at the first differing byte, so a forgotten array gives one message
    // with its offset instead of one for each byte.
    for (size_t i = 0; i < sizeof(SettingsBlock); ++i)
        ASSERT_EQ(a[i], b[i]) << "byte " << i << " depends on what the memory held";
}

TEST(SettingsBlock, DefaultsOfTheKeyGroups) {
    // With a fill of 0xA5 an expected 0 has to be written by ApplyDefaults; over cleared memory a
    // forgotten field would pass as "no key". The indexes count from 0, pad first and button
    // second, so 2P_START is pad_buttons[1][4].
    const auto block = DefaultsOver(0xA5, u"C:\\Games\\");
    const RendererSettings& r = block->renderer;
    struct Case {
        uint32_t actual, expected;
        const char* why;
    } cases[] = {
        {r.pad_buttons[0][0], 205, "1P_RIGHT is the right arrow"},
        {r.pad_buttons[0][4], 28, "1P_START is Enter"},
        {r.pad_buttons[0][11], 45, "1P_A is X"},
        {r.pad_buttons[1][4], 0, "2P_START has no key"},
        {r.pad_buttons[4][11], 0, "5P_A has no key"},
        {r.function_keys[0].key, 42, "fast_forward is left Shift"},
        {r.function_keys[0].toggle, 0, "fast_forward acts while held"},
        {r.function_keys[1].key, 15, "fast_forward2 is Tab"},
        {r.function_keys[1].toggle, 1, "fast_forward2 toggles"},
        {r.function_keys[8].key, 0, "reserved function-key records stay empty"},
        {r.function_keys[63].toggle, 0, "reserved function-key records stay empty"},
        {r.shortcuts[0].main, 38, "load_rom is L"},
        {r.shortcuts[0].sub, 184, "with right Alt"},
        {r.shortcuts[18].main, 11, "change_save_slot_0 is the digit 0"},
        {r.shortcuts[19].main, 2, "change_save_slot_1 is the digit 1"},
        {r.shortcuts[48].main, 11, "change_save_slot_range_0 is the digit 0"},
        {r.shortcuts[48].sub, 29, "with left Ctrl"},
        {r.shortcuts[61].main, 0, "memory_viewer4 has no key"},
        {r.shortcuts[62].main, 0, "reserved shortcut records stay empty"},
        {r.shortcuts[63].sub, 0, "reserved shortcut records stay empty"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run shows every wrong key.
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.why;
}

TEST(SettingsBlock, DefaultsOfTheFoldersAndWindows) {
    // A fill other than zero gives the checks for 0 and for empty text below their meaning,
    // because neither can be left over from the buffer.
    const auto block = DefaultsOver(0x5A, u"C:\\Games\\");
    EXPECT_EQ(std::u16string(block->program_folder), u"C:\\Games\\");
    EXPECT_EQ(std::u16string(block->last_dir), u"C:\\Games\\") << "last_dir starts at the program";
    EXPECT_EQ(std::u16string(block->save_dir), u".\\save\\");
    EXPECT_EQ(std::u16string(block->plugin_vr_dir), u".\\plugin\\");
    EXPECT_EQ(std::u16string(block->recently_saved_image_dir), u"0") << "file format keeps 0";
    // The record holds 30 recent files, so index 29 is the last one and shows that the defaults
    // reach the end of the array.
    EXPECT_EQ(std::u16string(block->load_rom[29]), u"");
    // An empty slot is -1 because 0 is itself a possible address; the last address beside it does
    // start at 0.
    EXPECT_EQ(block->memory_viewer_address[3][9], -1) << "an empty address slot";
    EXPECT_EQ(block->memory_viewer_last_address[3], 0);
    EXPECT_EQ(block->memory_viewer_position[3].right, 0) << "no saved position";
    EXPECT_TRUE(block->sound.ch_enabled[7]);
    EXPECT_EQ(block->sound.param, 16u) << "gaussian interpolation";
}

TEST(SettingsBlock, ProgramFolderIsCutToTheTextField) {
    // 1500 characters are more than either field can hold. The first 1023 are kept, and both
    // fields that take the folder are cut at the same place.
    const std::u16string long_folder(1500, u'x');
    const auto block = DefaultsOver(0x00, long_folder);
    EXPECT_EQ(std::u16string(block->program_folder), long_folder.substr(0, 1023));
    EXPECT_EQ(std::u16string(block->last_dir), long_folder.substr(0, 1023));
}

// The upper half of a table value is dropped: 0x06000101 loses 0x0600 and leaves 0x0101, while 205
// fits in the low 16 bits and passes unchanged.
TEST(SettingsBlock, KeyDefaultsAreKeyboardCodes) {
    struct Case {
        uint32_t table_value;
        KeyCode code;
        const char* why;
    } cases[] = {
        {0, 0, "no key stays no key"},
        {205, 205, "a scan code is its own keyboard code"},
        {0x00012345, 0x2345, "only the low 16 bits are the scan code"},
        {0x06000101, 0x0101, "a joystick kind and device byte are dropped"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeKeyboardKeyCode(c.table_value), c.code) << c.why;
}

// Only the empty text and the exact text "0" mean no folder. The rows "00" and "0\" guard against
// a test of the first character alone, which would turn away real folders.
TEST(SettingsBlock, ZeroTextCountsAsNoFolder) {
    struct Case {
        const char16_t* text;
        bool set;
        const char* why;
    } cases[] = {
        {u"", false, "empty text"},
        {u"0", false, "recently_saved_image_dir before the first capture"},
        {u"00", true, "a folder that happens to be named 00"},
        {u"0\\", true, "a relative folder named 0"},
        {u"C:\\Shots\\", true, "a real folder"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFolderSet(c.text), c.set) << c.why;
}

} // namespace
} // namespace vorlan::engine
