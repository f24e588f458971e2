// The input composite stage.
#include "output/input_composite.h"

#include "output/default_settings.h"
#include "output/stage_output.h"

namespace vorlan::output {

HResult InputComposite::Create(InputComposite** out) {
    return platform::CreateComObject(out);
}

HResult InputComposite::FinalConstruct() {
    if (platform::Failed(KeyToPad::Create(m_key_to_pad.Put())) ||
        platform::Failed(AutoFire::Create(m_auto_fire.Put())) ||
        platform::Failed(ShortcutKeys::Create(m_shortcuts.Put())) ||
        platform::Failed(FunctionToggles::Create(m_toggles.Put())) ||
        platform::Failed(ValueList::Create(m_function_keys.Put())))
        return platform::result::OutOfMemory;
    m_auto_fire->SetToggles(m_toggles.Get());
    m_shortcuts->SetHeldElsewhere(&m_held_elsewhere);
    return platform::result::Ok;
}

IStage* InputComposite::StageAt(std::int32_t key) const {
    const auto found = m_stages.find(key);
    return found == m_stages.end() ? nullptr : found->second.Get();
}

void InputComposite::SetInputStage(std::int32_t key, IStage* stage) {
    if (!stage) {
        m_stages.erase(key);
        return;
    }
    m_stages[key] = platform::ComPtr<IStage>(stage);
}

void InputComposite::ApplySettings(const engine::RendererSettings* settings) {
    m_settings = settings;
    m_key_to_pad->SetKeyMap(settings ? settings->pad_buttons
                                     : DefaultRendererSettings().pad_buttons);
    m_key_to_pad->SetSettings(settings);
    m_shortcuts->SetSettings(settings);
    m_toggles->SetSettings(settings);
}

void InputComposite::SetActive(bool active) {
    m_active = active;
    m_shortcuts->SetActive(active);
    m_key_to_pad->SetActive(active);
}

void InputComposite::SetSink(engine::SessionSink* sink) {
    m_shortcuts->SetSink(sink);
    m_toggles->SetSink(sink);
}

platform::ComPtr<IDataBuffer> InputComposite::FunctionKeys(IDataBuffer* keys) {
    const std::span<const std::uint32_t> held = ReadValues(keys);
    m_held_elsewhere.Update(held, m_keyboard_owner);
    if (m_held_elsewhere.IsEmpty())
        return platform::ComPtr<IDataBuffer>(keys);
    m_function_keys->Clear();
    for (const std::uint32_t key : held)
        if (!m_held_elsewhere.Contains(key))
            m_function_keys->Append(key);
    return platform::ComPtr<IDataBuffer>(m_function_keys.Get());
}

HResult InputComposite::Process(IDataBuffer** out, IDataBuffer* in, const StageRequest*) {
    if (!out)
        return platform::result::Pointer;
    platform::ComPtr<IDataBuffer> current(in);

    // An outside stage that fails, or hands on anything but a list, leaves the keys as read:
    // the built-in stages need a list of keys.
    if (IStage* before = StageAt(BeforeKey)) {
        platform::ComPtr<IDataBuffer> result;
        if (before->Process(result.Put(), current.Get(), nullptr) == platform::result::Ok &&
            result && IsValueList(result.Get()))
            current = result;
    }

    // The shortcut stage sees every key held: taking out a modifier held since a dialog would
    // turn its combination into the plain row of the key pressed with it.
    platform::ComPtr<IDataBuffer> function_keys = FunctionKeys(current.Get());
    ApplyStage(function_keys, m_toggles.Get(), nullptr);
    ApplyStage(current, m_shortcuts.Get(), nullptr);
    ApplyStage(current, m_key_to_pad.Get(), nullptr);
    ApplyStage(current, m_auto_fire.Get(), nullptr);

    if (IStage* after = StageAt(AfterKey)) {
        platform::ComPtr<IDataBuffer> result;
        const HResult hr = after->Process(result.Put(), current.Get(), nullptr);
        if (hr != platform::result::Ok) {
            PutOutput(out, nullptr);
            return hr;
        }
        current = result; // null or another kind: the pad records read every button released
    }
    PutOutput(out, current.Get());
    return platform::result::Ok;
}

} // namespace vorlan::output
