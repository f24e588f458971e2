/*
 * Runs the BS-X settings page: OnInitDialog fills the controls from the settings block and records
 * what the two pickers then show. Later events compare the pickers with that record or react to
 * clicks, and only mark the sheet as changed. OnApply is the one place that writes to the block,
 * through the rules of the page model, before it hands over to ApplyToEngine.
 */
#include "shell/settings/bsx_page_win32.h"

#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "resources/resource_ids.h"
#include "shell/settings/bsx_page_model.h"

#include <commdlg.h>

namespace vorlan::shell {
namespace {

bool Checked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// Zeroed first, so a picker that reports no time yields zeros rather than leftover values.
SYSTEMTIME PickerTime(HWND picker) {
    SYSTEMTIME time{};
    SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    return time;
}

// A picker's record carries date and time together, so each comparison looks at its own half only;
// the other fields could differ without the user seeing any change.
bool SameDate(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

} // namespace

BsxPage::BsxPage() : SettingsPage(DialogBsx) {}

std::span<const platform::MessageEntry<BsxPage>> BsxPage::MessageMap() {
    using P = BsxPage;
    static constexpr platform::MessageEntry<P> map[] = {
        platform::OnMessage(WM_INITDIALOG, &P::OnInitDialog),
        platform::OnCommandRange(ControlBsxRomFile, ControlBsxSaveSeparately, &P::OnCommand),
        platform::OnNotify(DTN_DATETIMECHANGE, ControlBsxDate, &P::OnDateTimeChanged),
        platform::OnNotify(DTN_DATETIMECHANGE, ControlBsxTime, &P::OnDateTimeChanged),
        platform::OnNotify(PSN_APPLY, 0, &P::OnApply),
    };
    return map;
}

LRESULT BsxPage::OnInitDialog(WPARAM, LPARAM) {
    InitializingScope scope(*this);
    const engine::SettingsBlock& block = Settings();
    m_rom_path = block.rom_name;
    SetDlgItemTextW(Handle(), ControlBsxRomFile, platform::Wide(m_rom_path));
    CheckDlgButton(Handle(), ControlBsxUseRom, block.use_bsrom ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(Handle(), ControlBsxBootFromRom,
                   block.boot_from_bsrom ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(Handle(), ControlBsxSaveSeparately,
                   block.save_bs_data_separately ? BST_CHECKED : BST_UNCHECKED);
    // Reads the use-ROM box, so it has to run after that box is set.
    EnableRomControls();

    const BsxClock clock = BsxClockOf(block);
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(clock.year);
    time.wMonth = static_cast<WORD>(clock.month);
    time.wDay = static_cast<WORD>(clock.day);
    time.wHour = static_cast<WORD>(clock.hour);
    time.wMinute = static_cast<WORD>(clock.minute);
    time.wSecond = static_cast<WORD>(clock.second);
    // The time picker has DTS_TIMEFORMAT from its template: set later, the control would keep
    // the date format it was made with. A value a picker refuses (a month 13) leaves it on
    // today; what each shows is what "unchanged" means from here on.
    SendMessageW(Item(ControlBsxDate), DTM_SETSYSTEMTIME, GDT_VALID,
                 reinterpret_cast<LPARAM>(&time));
    SendMessageW(Item(ControlBsxTime), DTM_SETSYSTEMTIME, GDT_VALID,
                 reinterpret_cast<LPARAM>(&time));
    // Read back from the controls, not taken from the block: with a stored month 13 the picker
    // shows today, today becomes the baseline, and an untouched picker compares equal, so OnApply
    // keeps the 13.
    m_shown_date = PickerTime(Item(ControlBsxDate));
    m_shown_time = PickerTime(Item(ControlBsxTime));
    return TRUE;
}

BsxClockChange BsxPage::ClockChange() const {
    return {!SameDate(PickerTime(Item(ControlBsxDate)), m_shown_date),
            !SameTime(PickerTime(Item(ControlBsxTime)), m_shown_time)};
}

void BsxPage::EnableRomControls() {
    const bool use_rom = Checked(Handle(), ControlBsxUseRom);
    EnableWindow(Item(ControlBsxRomFile), use_rom);
    EnableWindow(Item(ControlBsxBootFromRom), use_rom);
    EnableWindow(Item(ControlBsxSaveSeparately), use_rom);
}

void BsxPage::OnCommand(UINT id, UINT code, HWND) {
    if (m_initializing || code != BN_CLICKED)
        return; // typing in the file edit marks nothing
    switch (id) {
    case ControlBsxUseRom:
        EnableRomControls();
        MarkChanged();
        break;
    case ControlBsxBrowse: Browse(); break;
    case ControlBsxBootFromRom:
    case ControlBsxSaveSeparately: MarkChanged(); break;
    default: break;
    }
}

void BsxPage::Browse() {
    wchar_t file[MAX_PATH] = {};
    // At most 259 characters go into the zeroed buffer, so the last one stays the terminator.
    // m_rom_path holds the loaded or last browsed path, not text typed into the edit since.
    m_rom_path.copy(reinterpret_cast<char16_t*>(file), MAX_PATH - 1);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = GetActiveWindow();
    // The filter list must end with two nulls: the written one and the literal's own.
    dialog.lpstrFilter = L"BSROM (*.*)\0*.*\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrDefExt = L"smc";
    dialog.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    // False on cancel as well as on an error; either way the path and the edit stay as they were.
    if (!GetOpenFileNameW(&dialog))
        return;
    m_rom_path = platform::FromWide(file);
    SetDlgItemTextW(Handle(), ControlBsxRomFile, file);
    // Setting the edit's text sends no BN_CLICKED, so OnCommand would not mark this change.
    MarkChanged();
}

// The pickers also notify when nothing the user sees has changed (a value set, the focus
// leaving): only a value other than the one shown at the start marks the sheet.
LRESULT BsxPage::OnDateTimeChanged(NMHDR*) {
    const BsxClockChange change = ClockChange();
    if (change.date || change.time)
        MarkChanged();
    return 0;
}

LRESULT BsxPage::OnApply(NMHDR*) {
    engine::SettingsBlock& block = Settings();
    const SYSTEMTIME date = PickerTime(Item(ControlBsxDate));
    const SYSTEMTIME time = PickerTime(Item(ControlBsxTime));
    // Year to day come from the date picker and hour to second from the time picker; ClockChange
    // decides which of the halves is stored.
    StoreBsxClock(block,
                  {date.wYear, date.wMonth, date.wDay, time.wHour, time.wMinute, time.wSecond},
                  ClockChange());
    wchar_t rom[engine::SettingsTextChars] = {};
    // Takes whatever the edit holds, typed text included, although typing marked nothing;
    // StoreBsxRomChoice ignores it while the ROM is off.
    GetDlgItemTextW(Handle(), ControlBsxRomFile, rom, static_cast<int>(engine::SettingsTextChars));
    StoreBsxRomChoice(
        block, {Checked(Handle(), ControlBsxUseRom), Checked(Handle(), ControlBsxBootFromRom),
                Checked(Handle(), ControlBsxSaveSeparately), platform::FromWide(rom)});
    return ApplyToEngine();
}

} // namespace vorlan::shell
