// The main window's decisions that need no window: the command line, the screen-mode posts of
// start-up, the slot commands, the controller switch, the recent-file index, the hand-over
// payload and the 4:3 sizing arithmetic. The Windows frame calls these and does what they say.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::engine {
struct IEngine;
}

namespace vorlan::shell {

// The arguments after the program path: one beginning "-f" asks for full screen; the last one
// not beginning "-" is the file, made absolute against the folder the program started in (the
// engine moves the current folder before the first load, and a hand-over reaches an instance
// with another current folder). Other "-" arguments ("-l") are left to their readers.
class CommandLine {
public:
    CommandLine() = default;
    CommandLine(const std::vector<std::u16string>& arguments, std::u16string_view start_folder);
    std::u16string FileName() const { return m_fileName; }
    bool fullScreen = false;

private:
    std::u16string m_fileName;
};

// How many times start-up posts the full-screen toggle (0 or 1). The settings store has already
// forced "windowing" to 1 unless "save_screen_mode" is set; a stored full screen and "-f"
// together still switch only once.
int FullScreenPosts(bool save_screen_mode, bool windowing, bool full_screen_argument);

// An on-screen text: a string id and its printf arguments (up to two numbers).
struct OsdText {
    std::uint32_t id = 0;
    std::int32_t first = 0;
    std::int32_t second = 0;
    friend bool operator==(const OsdText&, const OsdText&) = default;
};

struct SlotState {
    std::int32_t currentSlot = 0; // 0..9
    std::int32_t slotRange = 0;   // 0..9
};

// What a slot command did: the text to show, whether to beep, and a command the window sends
// itself (40083 and 40084 run the save or restore of the current slot).
struct SlotOutcome {
    bool handled = false;
    bool beep = false;
    std::optional<OsdText> text;
    std::optional<std::uint32_t> sendCommand;
};

// Commands 40043-40062, 40073-40084, 40087, 40088, 40115-40124 and 40127-40136.
SlotOutcome RunSlotCommand(engine::IEngine& engine, SlotState& slots, std::uint32_t command);

// "controller_type": 0 joypad, 1 mouse, 2 multitap.
struct ControllerChange {
    std::int32_t type = 0;
    std::uint32_t text = 0; // 0: none
    bool mouse = false;     // cursor reason 0 held
};
// Commands 40090, 40091 and 40094 from the current type.
ControllerChange ChangeController(std::int32_t current, std::uint32_t command);

// Commands 40140-40180: the recent entry, or none above index 29.
std::optional<std::int32_t> RecentIndex(std::uint32_t command);

// The longest path a hand-over or a drop carries (the recent list keeps no more).
inline constexpr std::size_t MaxHandOverPath = 1023;
// A WM_COPYDATA payload from any process: floor(size / 2) UTF-16 units up to the first NUL.
// None when dwData is not 0, there is no data, or the path is empty or too long.
std::optional<std::u16string> HandOverPath(std::uintptr_t data_kind, const void* data,
                                           std::uint32_t size_bytes);

// The edges of a drag, as WM_SIZING numbers them.
enum SizingEdge : std::int32_t {
    SizingLeft = 1,
    SizingRight,
    SizingTop,
    SizingTopLeft,
    SizingTopRight,
    SizingBottom,
    SizingBottomLeft,
    SizingBottomRight,
};

// The 4:3 rule while a border is dragged, on a window rectangle.
struct SizingRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const SizingRect&, const SizingRect&) = default;
};
struct AspectSizer {
    bool enabled = true; // "fix_aspect"
    std::int32_t ratioX = 4;
    std::int32_t ratioY = 3;
    // extra_*: window size minus client size; min_track_width: the system's minimum.
    void OnSizing(std::int32_t edge, SizingRect& rect, std::int32_t extra_width,
                  std::int32_t extra_height, std::int32_t min_track_width) const;
};

// The window title: the title format (string 128, "VORLAN - %s"; the program's own when the
// language has none) with its "%s" replaced by the name. A ROM's name is its header title,
// which the header pads with spaces to its 21 bytes: the title shows it without them.
std::u16string WindowTitle(std::u16string_view format, std::u16string_view name);
// The name without its trailing spaces; empty for a name of spaces alone.
std::u16string TrimTrailingSpaces(std::u16string_view name);

// The client size of commands 40012 to 40014 (x1 to x3) by "fix_aspect".
struct ClientSize {
    std::int32_t width = 0, height = 0;
    friend bool operator==(const ClientSize&, const ClientSize&) = default;
};
ClientSize WindowSizeFor(std::uint32_t command, bool fix_aspect);

} // namespace vorlan::shell
