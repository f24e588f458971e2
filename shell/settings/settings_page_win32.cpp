// What every settings page shares: the context's parts, the change mark and the end of apply.
#include "shell/settings/settings_page_win32.h"

#include "engine/engine_interfaces.h"
#include "shell/resource_manager_win32.h"

namespace vorlan::shell {

SettingsPageBase::SettingsPageBase(UINT template_id)
    : platform::PropertyPageBase(ResourceManager::OwnModule(), template_id),
      m_template_id(template_id) {}

std::u16string SettingsPageBase::LoadText(std::uint32_t id) const {
    ResourceManager* resources = Context().resources;
    return resources ? resources->LoadStringOrOwn(id) : std::u16string();
}

void SettingsPageBase::MarkChanged() {
    if (!m_initializing)
        SetModified(true);
}

LRESULT SettingsPageBase::ApplyToEngine() {
    Engine().TransferSettings(&Settings(), 1);
    return PSNRET_NOERROR;
}

LRESULT SettingsPageBase::RefuseApply() {
    Engine().TransferSettings(&Settings(), 0);
    return PSNRET_INVALID;
}

} // namespace vorlan::shell
