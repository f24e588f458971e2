/*
 * Turns command ids, start-up arguments, payloads and rectangles into plain results the main
 * window acts on, so no window is touched here. RunSlotCommand goes beyond calculation: it calls
 * the engine and updates the caller's slot state. That state combines as slotRange * 10 + a digit,
 * which reaches slots 0 to 99. Its outcome only names texts, a beep or a follow-up command, and
 * the caller carries them out.
 */
#include "shell/main_frame_rules.h"

#include "engine/engine_interfaces.h"
#include "resources/resource_ids.h"
#include "shell/path_utils.h"

#include <algorithm>
#include <cstring>

namespace vorlan::shell {

CommandLine::CommandLine(const std::vector<std::u16string>& arguments,
                         std::u16string_view start_folder) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::u16string& argument = arguments[i];
        if (argument.starts_with(u"-f"))
            fullScreen = true;
        else if (!argument.starts_with(u"-"))
            m_fileName = argument;
    }
    if (!m_fileName.empty() && !start_folder.empty())
        m_fileName = MakeAbsolutePath(m_fileName, start_folder);
}

int FullScreenPosts(bool save_screen_mode, bool windowing, bool full_screen_argument) {
    // The conditional binds more loosely than ||, so both causes together still give 1, and a
    // second toggle cannot undo the first.
    return (save_screen_mode && !windowing) || full_screen_argument ? 1 : 0;
}

SlotOutcome RunSlotCommand(engine::IEngine& engine, SlotState& slots, std::uint32_t command) {
    SlotOutcome outcome;
    outcome.handled = true;
    const auto in = [command](std::uint32_t first, std::uint32_t count) {
        return command >= first && command < first + count;
    };
    if (in(CommandSaveSlot0, 10)) {
        // With slotRange 3, the fifth save command has offset 4 and saves to slot 34.
        const std::int32_t slot = slots.slotRange * 10 + std::int32_t(command - CommandSaveSlot0);
        if (engine.SaveState(slot) < 0)
            outcome.beep = true;
        else
            outcome.text = OsdText{StringStateSaved, slot};
    } else if (in(CommandRestoreSlot0, 10) || in(CommandRestoreHistory0, 10)) {
        const bool history = in(CommandRestoreHistory0, 10);
        const std::int32_t slot =
            history ? std::int32_t(command - CommandRestoreHistory0)
                    : slots.slotRange * 10 + std::int32_t(command - CommandRestoreSlot0);
        if (engine.RestoreState(slot, history ? 1 : 0) < 0) {
            outcome.beep = true;
            outcome.text = OsdText{StringStateRestoreFailed, slot};
        } else {
            outcome.text = OsdText{StringStateRestored, slot};
        }
    } else if (in(CommandChangeSaveSlot0, 10)) {
        slots.currentSlot = std::int32_t(command - CommandChangeSaveSlot0);
        outcome.text = OsdText{StringSlotSelected, slots.slotRange * 10 + slots.currentSlot};
    } else if (command == CommandIncrementSlot || command == CommandDecrementSlot) {
        // Adding 9 modulo 10 steps back by one without going negative: 0 becomes 9, and 5 becomes
        // 14 % 10 = 4.
        slots.currentSlot = (slots.currentSlot + (command == CommandIncrementSlot ? 1 : 9)) % 10;
        outcome.text = OsdText{StringSlotSelected, slots.slotRange * 10 + slots.currentSlot};
    } else if (in(CommandChangeSlotRange0, 10)) {
        slots.slotRange = std::int32_t(command - CommandChangeSlotRange0);
        outcome.text =
            OsdText{StringSlotRangeSelected, slots.slotRange * 10, slots.slotRange * 10 + 9};
    } else if (command == CommandSaveCurrentSlot) {
        // Only the digit is added here. The window sends this command back in, and the save branch
        // then applies slotRange, so adding it here would count it twice.
        outcome.sendCommand = CommandSaveSlot0 + std::uint32_t(slots.currentSlot);
    } else if (command == CommandRestoreCurrentSlot) {
        outcome.sendCommand = CommandRestoreSlot0 + std::uint32_t(slots.currentSlot);
    } else {
        outcome.handled = false;
    }
    return outcome;
}

ControllerChange ChangeController(std::int32_t current, std::uint32_t command) {
    constexpr std::int32_t joypad = 0, mouse = 1, multitap = 2;
    ControllerChange change;
    if (command == CommandMouseSwitch) {
        // Switching on one device replaces the other: from multitap this gives mouse, and a second
        // switch returns to joypad, not multitap.
        change.type = current == mouse ? joypad : mouse;
        change.text = current == mouse ? StringMouseOff : StringMouseOn;
    } else if (command == CommandMultitapSwitch) {
        change.type = current == multitap ? joypad : multitap;
        change.text = current == multitap ? StringMultitapOff : StringMultitapOn;
    } else {
        change.type = joypad;
        change.text = current == mouse      ? StringMouseOff
                      : current == multitap ? StringMultitapOff
                                            : 0;
    }
    change.mouse = change.type == mouse;
    return change;
}

std::optional<std::int32_t> RecentIndex(std::uint32_t command) {
    const std::int32_t index = std::int32_t(command) - CommandRecentFirst;
    // The result indexes the stored recent list directly, so offset 30 and above must not pass.
    if (index < 0 || index > 29)
        return std::nullopt;
    return index;
}

std::optional<std::u16string> HandOverPath(std::uintptr_t data_kind, const void* data,
                                           std::uint32_t size_bytes) {
    if (data_kind != 0 || data == nullptr)
        return std::nullopt;
    // The size is the sender's: only as many units are read as a path may have, and one more to
    // tell a path that is too long.
    const std::size_t units = std::min<std::size_t>(size_bytes / 2, MaxHandOverPath + 1);
    std::u16string path(units, u'\0');
    std::memcpy(path.data(), data, units * 2);
    // With no NUL the path keeps its full length, so 1024 units read without one fail the length
    // test below.
    path.resize(std::find(path.begin(), path.end(), u'\0') - path.begin());
    if (path.empty() || path.size() > MaxHandOverPath)
        return std::nullopt;
    return path;
}

void AspectSizer::OnSizing(std::int32_t edge, SizingRect& rect, std::int32_t extra_width,
                           std::int32_t extra_height, std::int32_t min_track_width) const {
    if (!enabled)
        return;
    const std::int32_t cw = rect.right - rect.left - extra_width;
    const std::int32_t ch = rect.bottom - rect.top - extra_height;
    // Each size is what the other dimension calls for. At 4:3, a client area of 800 x 500 gives w
    // = 666 and h = 600, fractions dropped.
    const std::int32_t w = ch * ratioX / ratioY;
    const std::int32_t h = cw * ratioY / ratioX;
    switch (edge) {
    case SizingLeft:
    case SizingRight: rect.bottom = rect.top + h + extra_height; break;
    case SizingTop:
    case SizingBottom:
        // The minimum is a whole window width, so the frame is included before comparing; at that
        // limit the ratio gives way.
        rect.right = std::max(rect.left + w + extra_width, rect.left + min_track_width);
        break;
    case SizingTopLeft:
        // Corners grow the side that is too short and keep the opposite corner still. For 800 x
        // 500 the height becomes 600; for 400 x 450, w is 600 and the width grows instead.
        if (cw >= w)
            rect.top = rect.bottom - h - extra_height;
        else
            rect.left = rect.right - w - extra_width;
        break;
    case SizingTopRight:
        if (cw >= w)
            rect.top = rect.bottom - h - extra_height;
        else
            rect.right = rect.left + w + extra_width;
        break;
    case SizingBottomLeft:
        if (cw < w)
            rect.left = rect.right - w - extra_width;
        else
            rect.bottom = rect.top + h + extra_height;
        break;
    case SizingBottomRight:
        if (cw < w)
            rect.right = rect.left + w + extra_width;
        else
            rect.bottom = rect.top + h + extra_height;
        break;
    default: break;
    }
}

ClientSize WindowSizeFor(std::uint32_t command, bool fix_aspect) {
    // Command 40013 gives 2. The clamp keeps the table index within 0 to 2 for any other id.
    const std::int32_t factor = std::clamp<std::int32_t>(std::int32_t(command) - 40011, 1, 3);
    static constexpr ClientSize free_sizes[] = {{298, 224}, {597, 448}, {896, 672}};
    // The 4:3 sizing step in OnWindowSize later widens this: 240 high becomes 240 * 4 / 3 = 320
    // wide.
    if (fix_aspect)
        return {256 * factor, 240 * factor};
    return free_sizes[factor - 1];
}

std::u16string TrimTrailingSpaces(std::u16string_view name) {
    const std::size_t end = name.find_last_not_of(u' ');
    return std::u16string(end == std::u16string_view::npos ? std::u16string_view()
                                                           : name.substr(0, end + 1));
}

std::u16string WindowTitle(std::u16string_view format, std::u16string_view name) {
    std::u16string title(format.empty() ? std::u16string_view(u"VORLAN - %s") : format);
    const std::size_t at = title.find(u"%s");
    // The name goes in as plain text, so a % in it has no effect; a format without %s is returned
    // unchanged.
    if (at != std::u16string::npos)
        title.replace(at, 2, TrimTrailingSpaces(name));
    return title;
}

} // namespace vorlan::shell
