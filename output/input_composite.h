// The input chain between the key reader and the pad records: an outside stage under key 0,
// the function keys, the shortcut keys, the key mapping, auto-fire, and an outside stage
// under key 32.
#pragma once

#include "output/auto_fire.h"
#include "output/function_toggles.h"
#include "output/key_to_pad.h"
#include "output/keys_held_elsewhere.h"
#include "output/shortcut_keys.h"
#include "platform/com/com_ptr.h"

#include <map>

namespace vorlan::output {

class InputComposite : public platform::ComObject<IStage> {
public:
    static constexpr std::int32_t BeforeKey = 0; // runs on the keys as read
    static constexpr std::int32_t AfterKey = 32; // runs on the events before the pad records

    // E_OUTOFMEMORY when a built-in stage cannot be created.
    static HResult Create(InputComposite** out);

    // The keys in, the events out. A failure of the stage under key 32 returns its code with
    // no output.
    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest* request) override;

    // A stage replaces what the key held; null removes the key. Keys other than 0 and 32 are
    // kept but never run.
    void SetInputStage(std::int32_t key, IStage* stage);
    // Null: the defaults.
    void ApplySettings(const engine::RendererSettings* settings);
    void SetActive(bool active);
    // Where the keyboard was at the poll whose keys come next: keys pressed while another
    // window of ours had it reach the key mapping, but switch no function key and fire no
    // shortcut row they take part in, nor a shorter row in its place, until pressed again.
    void SetKeyboardOwner(KeyboardOwner owner) { m_keyboard_owner = owner; }
    void SetSink(engine::SessionSink* sink);
    bool GetToggleState(std::int32_t function) const { return m_toggles->State(function); }

    FunctionToggles& Toggles() { return *m_toggles.Get(); }

protected:
    InputComposite() = default;
    ~InputComposite() override = default;
    template <class T, class... Args> friend HResult platform::CreateComObject(T**, Args&&...);
    HResult FinalConstruct();

private:
    IStage* StageAt(std::int32_t key) const;
    // Takes the poll into the keys held elsewhere and gives the keys for the function stage:
    // held, without those held elsewhere.
    platform::ComPtr<IDataBuffer> FunctionKeys(IDataBuffer* keys);

    const engine::RendererSettings* m_settings = nullptr;
    platform::ComPtr<KeyToPad> m_key_to_pad;
    platform::ComPtr<AutoFire> m_auto_fire;
    platform::ComPtr<ShortcutKeys> m_shortcuts;
    platform::ComPtr<FunctionToggles> m_toggles;
    std::map<std::int32_t, platform::ComPtr<IStage>> m_stages;
    bool m_active = true;
    KeyboardOwner m_keyboard_owner = KeyboardOwner::MainWindow;
    KeysHeldElsewhere m_held_elsewhere;
    platform::ComPtr<ValueList> m_function_keys;
};

} // namespace vorlan::output
