/*
 * Moves the sound settings into the page's controls when the dialog starts and back when it is
 * applied. Check boxes and radio buttons go through DoDataExchange in both directions, while the
 * two lists and the volume bar are read and written directly. The interpolation choice passes
 * through m_interpolation, because the settings hold it as bits among other flags. Between start
 * and apply the controls hold the user's changes, and the handlers only mark the page as changed.
 */
#include "shell/settings/sound_page_win32.h"

#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "engine/settings/settings_paths.h"
#include "platform/win32/data_exchange_win32.h"
#include "resources/resource_ids.h"

namespace vorlan::shell {

using platform::OnCommand;

namespace {

// Entries are added in array order because selected, and later SelectedValue, treat a list
// position as an array index. A value of 100 with the unit "ms" shows as "100 ms".
template <std::size_t N>
void FillList(HWND list, const std::array<std::int32_t, N>& values, const char* unit,
              std::size_t selected) {
    for (std::int32_t value : values) {
        const std::u16string text = engine::FormatText("%d %s", value, unit);
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(platform::Wide(text)));
    }
    SendMessageW(list, CB_SETCURSEL, selected, 0);
}

template <std::size_t N>
std::int32_t SelectedValue(HWND list, const std::array<std::int32_t, N>& values) {
    const LRESULT selection = SendMessageW(list, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected; that falls back to the first value,
    // as the index functions do.
    if (selection < 0 || static_cast<std::size_t>(selection) >= N)
        return values[0];
    return values[static_cast<std::size_t>(selection)];
}

} // namespace

SoundPage::SoundPage() : SettingsPage(DialogSound) {}

std::span<const platform::MessageEntry<SoundPage>> SoundPage::MessageMap() {
    using P = SoundPage;
    // The command range takes in the interpolation buttons from linear to gaussian, so their
    // control ids must stay together.
    static constexpr platform::MessageEntry<P> map[] = {
        platform::OnMessage(WM_INITDIALOG, &P::OnInitDialog),
        platform::OnMessage(WM_HSCROLL, &P::OnVolumeScrolled),
        OnCommand(ControlSoundOutput, &P::OnControlChanged),
        OnCommand(ControlSoundRate, &P::OnControlChanged),
        OnCommand(ControlSoundBuffer, &P::OnControlChanged),
        platform::OnCommandRange(ControlSoundLinear, ControlSoundGaussian, &P::OnControlChanged),
        OnCommand(ControlSoundTempo, &P::OnControlChanged),
        platform::OnNotify(PSN_APPLY, 0, &P::OnApply),
    };
    return map;
}

LRESULT SoundPage::OnInitDialog(WPARAM, LPARAM) {
    InitializingScope scope(*this);
    const engine::SettingsBlock& block = Settings();
    FillList(Item(ControlSoundRate), SampleRates, "Hz",
             SampleRateIndex(block.renderer.sound_sampling_rate));
    FillList(Item(ControlSoundBuffer), BufferLengths, "ms",
             BufferLengthIndex(block.renderer.sound_buffer_length));
    const HWND bar = Item(ControlSoundVolume);
    // The range is set before the position, because a track bar limits a position to the range it
    // has at that moment.
    SendMessageW(bar, TBM_SETRANGEMIN, FALSE, VolumeMin);
    SendMessageW(bar, TBM_SETRANGEMAX, FALSE, VolumeMax);
    SendMessageW(bar, TBM_SETPAGESIZE, 0, VolumeStep);
    SendMessageW(bar, TBM_SETLINESIZE, 0, VolumeStep);
    SendMessageW(bar, TBM_SETTICFREQ, VolumeTickEvery, 0);
    SendMessageW(bar, TBM_SETPOS, TRUE, block.renderer.sound_volume);
    // Also snaps the bar, so a stored -75 shows as -50 from the start; the stored value itself
    // stays until the page is applied.
    UpdateVolumeText();
    // Must come before the exchange, which copies m_interpolation into the radio buttons.
    m_interpolation = InterpolationOf(block.sound.param);
    DoDataExchange(false);
    return TRUE;
}

// With save false the values go to the controls, with save true they come back. The interpolation
// bits are not part of this: callers convert them before loading and after saving.
void SoundPage::DoDataExchange(bool save) {
    engine::SettingsBlock& block = Settings();
    platform::DataExchange dx(Handle(), save);
    dx.Check(ControlSoundOutput, block.renderer.output_sound);
    dx.Check(ControlSoundTempo, block.sound.timer_variabled);
    dx.Check(ControlSoundLinear, m_interpolation.linear);
    dx.Check(ControlSoundSinc, m_interpolation.sinc);
    dx.Check(ControlSoundGaussian, m_interpolation.gaussian);
}

void SoundPage::UpdateVolumeText() {
    const HWND bar = Item(ControlSoundVolume);
    const std::int32_t volume =
        SnapVolume(static_cast<std::int32_t>(SendMessageW(bar, TBM_GETPOS, 0, 0)));
    // Puts the thumb on the snapped value, so that bar and text agree. Setting the position by
    // message sends no WM_HSCROLL, so this does not call the scroll handler again.
    SendMessageW(bar, TBM_SETPOS, TRUE, volume);
    SetDlgItemTextW(Handle(), ControlSoundVolumeText, platform::Wide(VolumeText(volume)));
}

LRESULT SoundPage::OnVolumeScrolled(WPARAM, LPARAM control) {
    // WM_HSCROLL carries the handle of the control that sent it; scrolling from elsewhere is
    // ignored.
    if (reinterpret_cast<HWND>(control) != Item(ControlSoundVolume))
        return 0;
    UpdateVolumeText();
    MarkChanged();
    return 0;
}

void SoundPage::OnControlChanged(UINT id, UINT code, HWND) {
    // Lists and buttons share this handler but report a change with different codes. Other
    // notices, such as a list dropping down, must not mark the page as changed.
    const bool is_list = id == ControlSoundRate || id == ControlSoundBuffer;
    if (is_list ? code == CBN_SELCHANGE : code == BN_CLICKED)
        MarkChanged();
}

LRESULT SoundPage::OnApply(NMHDR*) {
    engine::SettingsBlock& block = Settings();
    // Fills m_interpolation from the buttons, so it has to run before the choice is merged into
    // the flags below.
    DoDataExchange(true);
    block.sound.param = WithInterpolation(block.sound.param, m_interpolation);
    block.renderer.sound_sampling_rate = SelectedValue(Item(ControlSoundRate), SampleRates);
    block.renderer.sound_buffer_length = SelectedValue(Item(ControlSoundBuffer), BufferLengths);
    block.renderer.sound_volume = ClampVolume(
        static_cast<std::int32_t>(SendMessageW(Item(ControlSoundVolume), TBM_GETPOS, 0, 0)));
    return ApplyToEngine();
}

} // namespace vorlan::shell
