/*
 * Connects the speed profile rules to the dialog's real controls. DialogFields lets the load and
 * save functions work on the window through the PageFields interface, and the page adds the
 * enabling of edits, the change mark and the response to a bad number. Values reach the settings
 * only when the page is applied, where they are saved, clamped and then handed to the engine, in
 * that order.
 */
#include "shell/settings/speed_page_win32.h"

#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "resources/resource_ids.h"
#include "shell/settings/speed_page_model.h"

namespace vorlan::shell {
namespace {

// The page's edits and boxes lie in 1011 to 1039.
constexpr int FirstControl = ControlSpeedNormalSkip;
// Both ends are used as a command range, so a control added to the page needs an id between them
// to reach OnControl.
constexpr int LastControl = ControlSpeedFast2Limit;

// The page's check boxes and signed integer edits.
class DialogFields final : public PageFields {
public:
    explicit DialogFields(HWND dialog) : m_dialog(dialog) {}
    bool IsChecked(int id) const override {
        return IsDlgButtonChecked(m_dialog, id) == BST_CHECKED;
    }
    void SetChecked(int id, bool checked) override {
        CheckDlgButton(m_dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
    }
    std::optional<std::int32_t> ReadInt(int id) const override {
        // The returned number alone can't show a failure, since 0 is also a valid entry. The flag
        // stays FALSE for an empty edit, for text that is no number and for one too large.
        BOOL translated = FALSE;
        const UINT value = GetDlgItemInt(m_dialog, id, &translated, TRUE);
        if (!translated)
            return std::nullopt;
        // The call returns a signed number as UINT; the cast restores it, so an entry of -5 comes
        // back as -5 and is left to the clamp.
        return static_cast<std::int32_t>(value);
    }
    void WriteInt(int id, std::int32_t value) override {
        SetDlgItemInt(m_dialog, id, static_cast<UINT>(value), TRUE);
    }

private:
    // Borrowed from the page; the adapter is made for one load or save and does not outlive it.
    HWND m_dialog;
};

} // namespace

SpeedPage::SpeedPage() : SettingsPage(DialogSpeed) {}

std::span<const platform::MessageEntry<SpeedPage>> SpeedPage::MessageMap() {
    using P = SpeedPage;
    static constexpr platform::MessageEntry<P> map[] = {
        platform::OnMessage(WM_INITDIALOG, &P::OnInitDialog),
        platform::OnCommandRange(FirstControl, LastControl, &P::OnControl),
        platform::OnNotify(PSN_APPLY, 0, &P::OnApply),
    };
    return map;
}

LRESULT SpeedPage::OnInitDialog(WPARAM, LPARAM) {
    {
        InitializingScope scope(*this);
        DialogFields fields(Handle());
        LoadSpeedFields(Settings().renderer, fields);
    }
    // Has to follow the load, because it reads the check boxes and not the settings.
    UpdateEnabled();
    return TRUE;
}

// Takes the state from the boxes on screen, so the edits follow a click at once, before anything
// is applied. Auto skip disables its edit when checked, while the limit box enables its own.
void SpeedPage::UpdateEnabled() {
    for (const SpeedProfileControls& p : SpeedProfiles) {
        EnableWindow(Item(p.skip_id), IsDlgButtonChecked(Handle(), p.auto_id) != BST_CHECKED);
        EnableWindow(Item(p.fps_id), IsDlgButtonChecked(Handle(), p.limit_id) == BST_CHECKED);
    }
}

void SpeedPage::OnControl(UINT, UINT code, HWND) {
    // Entering or leaving an edit changes nothing.
    if (code != EN_SETFOCUS && code != EN_KILLFOCUS)
        MarkChanged();
    UpdateEnabled();
}

LRESULT SpeedPage::OnApply(NMHDR*) {
    engine::RendererSettings& renderer = Settings().renderer;
    {
        InitializingScope scope(*this);
        DialogFields fields(Handle());
        const int bad_field = SaveSpeedFields(renderer, fields);
        // Only the first unreadable edit is reported; the save stopped there, so later ones have
        // not been looked at.
        if (bad_field != 0) {
            MessageBeep(MB_OK);
            SetFocus(Item(bad_field));
        }
    }
    ClampSpeedSettings(renderer); // a bad field's 0 included; the apply goes on
    return ApplyToEngine();
}

} // namespace vorlan::shell
