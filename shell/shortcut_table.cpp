/*
 * Builds at compile time the table of shortcut rows and the table of engine text ids, and composes
 * the label shown for a key pair. BuildCommands lays out command and text ids, then BuildTable
 * joins each row to the engine's shortcut default at the same index. Nothing but that index ties
 * the two lists together, so a row inserted or moved here must move there too.
 */
#include "shell/shortcut_table.h"

#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "resources/resource_ids.h"

namespace vorlan::shell {
namespace {

struct CommandAndText {
    std::uint32_t command;
    std::uint32_t text_id;
};

// The rows in table order; a group of ten counts command, text and key name up together.
constexpr std::array<CommandAndText, engine::ShortcutCount> BuildCommands() {
    std::array<CommandAndText, engine::ShortcutCount> rows{};
    constexpr CommandAndText singles[18] = {
        {CommandLoadRom, 227},         {CommandSwitchScreen, 160},
        {CommandResetSoft, 167},       {CommandResetHard, 168},
        {CommandRelease, 236},         {CommandExit, 165},
        {CommandPause, 224},           {CommandSetting, 130},
        {CommandSwitchMenu, 237},      {CommandDumpSpc, 265},
        {CommandScreenCapture, 139},   {CommandSoundSwitch, 162},
        {CommandMouseSwitch, 215},     {CommandMultitapSwitch, 231},
        {CommandSaveCurrentSlot, 169}, {CommandRestoreCurrentSlot, 170},
        {CommandIncrementSlot, 229},   {CommandDecrementSlot, 230},
    };
    // One running index fills the rows: 18 singles, four groups of ten, then four memory viewers,
    // 18 + 40 + 4 = 62. As this is evaluated at compile time, a row past the end of the array
    // stops the build, but a missing row would just stay zero.
    std::size_t row = 0;
    for (const CommandAndText& single : singles)
        rows[row++] = single;
    constexpr CommandAndText groups[4] = {
        {CommandChangeSaveSlot0, 171}, // change_save_slot_0..9
        {CommandSaveSlot0, 181},       // save_slot_0..9
        {CommandRestoreSlot0, 191},    // restore_slot_0..9
        {CommandChangeSlotRange0, 248} // change_save_slot_range_0..9
    };
    for (const CommandAndText& group : groups) {
        // The ids of a group must be consecutive: in the second group n = 3 gives text 181 + 3 =
        // 184, at row 18 + 10 + 3 = 31.
        for (std::uint32_t n = 0; n < 10; ++n)
            rows[row++] = {group.command + n, group.text_id + n};
    }
    for (std::uint32_t n = 0; n < 4; ++n)
        rows[row++] = {CommandMemoryViewer1 + n, StringMemoryViewer1 + n};
    return rows;
}

constexpr std::array<ShortcutRow, engine::ShortcutCount> BuildTable() {
    constexpr std::array<CommandAndText, engine::ShortcutCount> commands = BuildCommands();
    std::array<ShortcutRow, engine::ShortcutCount> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = {commands[i].command, commands[i].text_id, engine::ShortcutDefaults[i].name};
    return rows;
}

} // namespace

constinit const std::array<ShortcutRow, engine::ShortcutCount> ShortcutTable = BuildTable();

constinit const std::array<std::uint32_t, EngineTextCount> EngineTextTable = {
    StringFastForward, StringFastForward2,    StringAutoFireA,         StringAutoFireB,
    StringAutoFireX,   StringAutoFireY,       StringAutoFireR,         StringAutoFireL,
    StringSpcSaved,    StringArchiverMissing, StringArchiveWithoutRom, StringOpenFailed,
};

std::u16string ShortcutLabel(engine::IEngine& engine, const engine::KeyPair& keys,
                             bool merge_left_right) {
    constexpr std::int32_t NameChars = 256;
    auto name = [&](engine::KeyCode code) {
        // The zero fill and the terminator forced into the last place guarantee that the string
        // built from the buffer ends inside it; a name keeps at most 255 characters.
        char16_t buffer[NameChars] = {};
        engine.GetKeyName(buffer, NameChars, code, merge_left_right ? 1 : 0);
        buffer[NameChars - 1] = u'\0';
        return std::u16string(buffer);
    };
    const std::u16string main = name(keys.main);
    const std::u16string sub = name(keys.sub);
    if (sub != u"N/A")
        return sub + u" + " + main;
    return main;
}

} // namespace vorlan::shell
