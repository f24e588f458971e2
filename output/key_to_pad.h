// The input stage that maps keys to the buttons of the five joypads and the mouse inputs to
// mouse values, as `InputEvent`s.
#pragma once

#include "engine/settings/settings_block.h"
#include "output/key_code.h"
#include "output/value_list.h"
#include "platform/com/com_ptr.h"

namespace vorlan::output {

class KeyToPad : public platform::ComObject<IStage> {
public:
    static HResult Create(KeyToPad** out);

    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    void SetKeyMap(const engine::PadButtonTable& keys) { m_keymap = keys; }
    void SetSettings(const engine::RendererSettings* settings);
    void SetActive(bool active) { m_active = active; }

protected:
    KeyToPad();
    ~KeyToPad() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);
    HResult FinalConstruct() { return ValueList::Create(m_list.Put()); }

private:
    platform::ComPtr<ValueList> m_list;
    engine::PadButtonTable m_keymap;
    bool m_active = true;
    const engine::RendererSettings* m_settings;
};

} // namespace vorlan::output
