/*
 * Plays the engine for front-end tests by logging each interface call and answering it from
 * m_script and m_settings. A typical method takes m_lock, logs itself through Answers, and returns
 * Fail before touching any state once Shutdown has completed. SetEventSink, TestKeyKind and
 * GetKeyName log through Record instead, so they keep working after Shutdown. LoadRom,
 * SwitchScreen and Shutdown copy their test hook under the lock and run it unlocked, because
 * std::mutex is not recursive and a hook may call back into the engine. State changes feed later
 * answers: a successful LoadRom, for example, makes IsRunning and IsRomLoaded return Ok.
 */
#include "tests/support/recording_engine.h"

#include "engine/key_kind.h"
#include "shell/utf8.h"
#include "tests/support/wait.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vorlan::tests {
namespace {

using platform::HResult;
namespace result = platform::result;

// Gives lowercase digits without padding, so 0x7E0000 logs as "0x7e0000" and 5 as "0x5"; expected
// lines in tests must match that form. The longest result, "0x" with eight digits and the
// terminator, takes 11 of the 16 characters.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

std::string Text(const char16_t* text) {
    return text ? shell::EncodeUtf8(text) : std::string("null");
}

// Widens char by char without decoding, so it is right for ASCII only; here it gets just the
// output of Hex.
std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Copies text into a buffer of size characters when it fits with its terminator.
bool CopyOut(const std::u16string& text, char16_t* buffer, std::uint32_t size) {
    // The comparison is >= to leave room for the terminator: a 4-character text needs a size of at
    // least 5, and size 0 fails even for an empty text. On failure the buffer stays untouched.
    if (!buffer || text.size() >= size)
        return false;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return true;
}

} // namespace

RecordingEngine::RecordingEngine(CallLog* log)
    : m_log(log ? log : &m_own_log), m_settings(std::make_unique<engine::SettingsBlock>()) {}

RecordingEngine::~RecordingEngine() {
    // Gives back the reference taken in SetEventSink. Doing so before the log line keeps
    // "~RecordingEngine()" behind anything the sink logs to the same log while it is released.
    if (m_sink)
        m_sink->Release();
    Record("~RecordingEngine()");
}

std::vector<std::string> RecordingEngine::Calls() const {
    return m_log->Calls();
}

std::vector<std::string> RecordingEngine::CallNames() const {
    std::vector<std::string> names = Calls();
    // A line without '(' is kept whole: find then gives npos, which std::min turns into the
    // length, since erase(npos) would throw. "Reset(1)" becomes "Reset".
    for (std::string& name : names)
        name.erase(std::min(name.find('('), name.size()));
    return names;
}

void RecordingEngine::ClearCalls() {
    m_log->Take();
}

HResult RecordingEngine::QueryInterface(const platform::Guid& iid, void** out) {
    // Answers a second identifier for IEngine. The cast picks the IEngine base among the several
    // interfaces this object inherits, and the caller receives its own reference, as COM requires.
    if (out && iid == engine::IEngine::SecondIid) {
        *out = static_cast<engine::IEngine*>(this);
        AddRef();
        return result::Ok;
    }
    // Lets a test play an engine without memory access; the out pointer is nulled so that the
    // caller holds no stale interface.
    if (out && iid == engine::IEngineMemory::Iid && m_script.refuse_memory) {
        *out = nullptr;
        return result::NoInterface;
    }
    return ComObject::QueryInterface(iid, out);
}

std::uint32_t RecordingEngine::Release() {
    // Read before the count drops: the last Release destroys the engine and its own log.
    CallLog* const log = m_log == &m_own_log ? nullptr : m_log;
    // Copied early like the log pointer. Even when references are left, another thread may drop
    // the last one right after this thread's Release, so no member may be read from then on.
    const bool record = m_record_releases.load();
    const std::uint32_t left = ComObject::Release();
    if (record && log && left > 0)
        log->Add("Release(" + std::to_string(left) + ")");
    return left;
}

HResult RecordingEngine::LoadRom(const char16_t* path) {
    std::function<void()> on_load;
    {
        std::lock_guard lock(m_lock);
        on_load = m_script.on_load;
    }
    // Runs before this call is logged, so any engine calls the hook makes appear ahead of the
    // "LoadRom(...)" line. It also runs when the engine is already shut down.
    if (on_load)
        on_load();
    std::lock_guard lock(m_lock);
    if (!Answers("LoadRom(" + Text(path) + ")"))
        return result::Fail;
    // A scripted failure leaves rom_loaded and running as they were, so a ROM loaded earlier still
    // counts as loaded.
    if (m_script.load_fails)
        return result::Fail;
    m_script.rom_loaded = true;
    m_script.running = true;
    return result::Ok;
}

HResult RecordingEngine::Reset(std::int32_t kind) {
    std::lock_guard lock(m_lock);
    if (!Answers("Reset(" + std::to_string(kind) + ")"))
        return result::Fail;
    return result::Ok;
}

HResult RecordingEngine::Resume() {
    std::lock_guard lock(m_lock);
    if (!Answers("Resume()"))
        return result::Fail;
    // Without a ROM the call still gives Ok, but IsRunning goes on answering Fail.
    if (m_script.rom_loaded)
        m_script.running = true;
    return result::Ok;
}

HResult RecordingEngine::Pause() {
    std::lock_guard lock(m_lock);
    if (!Answers("Pause()"))
        return result::Fail;
    m_script.running = false;
    return result::Ok;
}

HResult RecordingEngine::ReleaseRom() {
    std::lock_guard lock(m_lock);
    if (!Answers("ReleaseRom()"))
        return result::Fail;
    // Both flags drop together, so the engine never reports a released ROM as running.
    m_script.rom_loaded = false;
    m_script.running = false;
    return result::Ok;
}

HResult RecordingEngine::IsRunning() {
    std::lock_guard lock(m_lock);
    if (!Answers("IsRunning()"))
        return result::Fail;
    // "Not running" and "shut down" both come back as Fail; only the script or the log tells a
    // test which it was.
    return m_script.running ? result::Ok : result::Fail;
}

HResult RecordingEngine::IsRomLoaded() {
    std::lock_guard lock(m_lock);
    if (!Answers("IsRomLoaded()"))
        return result::Fail;
    return m_script.rom_loaded ? result::Ok : result::Fail;
}

HResult RecordingEngine::SaveState(std::int32_t slot) {
    std::lock_guard lock(m_lock);
    if (!Answers("SaveState(" + std::to_string(slot) + ")"))
        return result::Fail;
    return m_script.save_fails ? result::Fail : result::Ok;
}

// Both arguments are only logged; the result depends on save_fails, the same switch that governs
// SaveState.
HResult RecordingEngine::RestoreState(std::int32_t n, std::int32_t from_history) {
    std::lock_guard lock(m_lock);
    if (!Answers("RestoreState(" + std::to_string(n) + ", " + std::to_string(from_history) + ")"))
        return result::Fail;
    return m_script.save_fails ? result::Fail : result::Ok;
}

HResult RecordingEngine::DumpSpc() {
    std::lock_guard lock(m_lock);
    if (!Answers("DumpSpc()"))
        return result::Fail;
    return m_script.save_fails ? result::Fail : result::Ok;
}

HResult RecordingEngine::GetRomName(char16_t* buffer, std::uint32_t size_chars) {
    std::lock_guard lock(m_lock);
    if (!Answers("GetRomName(" + std::to_string(size_chars) + ")"))
        return result::Fail;
    return CopyOut(m_script.rom_name, buffer, size_chars) ? result::Ok : result::Fail;
}

// The kind shows up in the log only: each kind gets the same scripted path. A null or too small
// buffer gives Fail.
HResult RecordingEngine::GetBatteryFilePath(char16_t* buffer, std::uint32_t size_chars,
                                            std::int32_t kind) {
    std::lock_guard lock(m_lock);
    if (!Answers("GetBatteryFilePath(" + std::to_string(size_chars) + ", " + std::to_string(kind) +
                 ")"))
        return result::Fail;
    return CopyOut(m_script.battery_path, buffer, size_chars) ? result::Ok : result::Fail;
}

HResult RecordingEngine::ShowText(const char16_t* text) {
    std::lock_guard lock(m_lock);
    if (!Answers("ShowText(" + Text(text) + ")"))
        return result::Fail;
    return result::Ok;
}

HResult RecordingEngine::SaveSram() {
    std::lock_guard lock(m_lock);
    if (!Answers("SaveSram()"))
        return result::Fail;
    return m_script.save_fails ? result::Fail : result::Ok;
}

HResult RecordingEngine::Initialize(const engine::EngineInit* init) {
    std::lock_guard lock(m_lock);
    // Only whether init is null gets logged, and a null init still marks the engine as
    // initialized.
    if (!Answers(std::string("Initialize(") + (init ? "init" : "null") + ")"))
        return result::Fail;
    m_script.initialized = true;
    return result::Ok;
}

HResult RecordingEngine::IsInitialized() {
    std::lock_guard lock(m_lock);
    if (!Answers("IsInitialized()"))
        return result::Fail;
    return m_script.initialized ? result::Ok : result::Fail;
}

HResult RecordingEngine::SetEventSink(engine::IEngineSink* sink) {
    std::lock_guard lock(m_lock);
    Record(std::string("SetEventSink(") + (sink ? "sink" : "null") + ")");
    // The new sink gains its reference before the old one loses its own. If the same sink is set
    // again and the engine holds its last reference, the opposite order would destroy it before it
    // is stored.
    if (sink)
        sink->AddRef();
    if (m_sink)
        m_sink->Release();
    m_sink = sink;
    return result::Ok;
}

HResult RecordingEngine::SetActive(std::int32_t active) {
    std::lock_guard lock(m_lock);
    if (!Answers("SetActive(" + std::to_string(active) + ")"))
        return result::Fail;
    // The value of active has no effect beyond the log; the answer only tells whether the engine
    // is initialized.
    return m_script.initialized ? result::Ok : result::Fail;
}

HResult RecordingEngine::UpdateWindow() {
    std::lock_guard lock(m_lock);
    if (!Answers("UpdateWindow()"))
        return result::Fail;
    return m_script.initialized ? result::Ok : result::Fail;
}

HResult RecordingEngine::TransferSettings(engine::SettingsBlock* block, std::int32_t direction) {
    std::lock_guard lock(m_lock);
    if (!Answers("TransferSettings(" + std::to_string(direction) + ")"))
        return result::Fail;
    // A null block counts as success and copies nothing, whichever the direction.
    if (!block)
        return result::Ok;
    // Direction 1 copies the caller's block into the engine; any other value copies the engine's
    // block out. The whole struct moves as raw bytes, so the caller's block must be a full
    // SettingsBlock.
    if (direction == 1)
        std::memcpy(static_cast<void*>(m_settings.get()), block, sizeof(engine::SettingsBlock));
    else
        std::memcpy(static_cast<void*>(block), m_settings.get(), sizeof(engine::SettingsBlock));
    return result::Ok;
}

void RecordingEngine::SetPressedKeys(std::vector<output::KeyCode> keys, output::KeyCode key) {
    // One lock covers both fields, so no poll can see the new list beside the old single key.
    std::lock_guard lock(m_lock);
    m_script.pressed_keys = std::move(keys);
    m_script.pressed_key = key;
}

bool RecordingEngine::HoldKeysForPolls(int polls, std::vector<output::KeyCode> keys,
                                       output::KeyCode key) {
    // Counts polls from the log, where refused and failed ones appear too. ClearCalls must not run
    // during the wait, or the count falls below its starting value.
    const auto polled = [this] {
        const std::vector<std::string> names = CallNames();
        return std::count_if(names.begin(), names.end(), [](const std::string& name) {
            return name == "GetPressedKeys" || name == "GetPressedKey";
        });
    };
    // Counted under the same lock as the change: every poll past the count sees the new keys.
    std::ptrdiff_t before = 0;
    {
        std::lock_guard lock(m_lock);
        m_script.pressed_keys = std::move(keys);
        m_script.pressed_key = key;
        before = polled();
    }
    // Waits without the lock, since the polling thread needs it to get on. With 7 polls logged
    // before and polls at 2, it returns true once the log holds 9.
    return WaitUntil([&] { return polled() >= before + polls; });
}

HResult RecordingEngine::GetPressedKeys(output::KeyCode* codes, std::int32_t* count,
                                        std::uint32_t kind_mask) {
    std::lock_guard lock(m_lock);
    if (!Answers("GetPressedKeys(" + std::to_string(count ? *count : -1) + ", " + Hex(kind_mask) +
                 ")"))
        return result::Fail;
    // A negative count is refused like a null pointer; this also keeps the copy length below from
    // going negative.
    if (!codes || !count || *count < 0)
        return result::Pointer;
    // Tested first, so it wins when both failure switches are set, and the count keeps the
    // caller's value.
    if (m_script.pressed_keys_fail_silently)
        return result::Fail;
    if (m_script.pressed_keys_fail) {
        *count = -1;
        return result::OutOfMemory;
    }
    const std::int32_t held = static_cast<std::int32_t>(m_script.pressed_keys.size());
    // The caller's capacity cuts the list before the kind filter sees it. With 3 keys held and a
    // count of 2, only the first two are filtered, so the third goes unreported even if one of
    // those is dropped.
    const std::int32_t taken = std::min(held, *count);
    std::copy_n(m_script.pressed_keys.begin(), taken, codes);
    *count = engine::CompactAcceptedKeys(codes, taken, kind_mask);
    return result::Ok;
}

HResult RecordingEngine::GetPressedKey(output::KeyCode* out) {
    std::lock_guard lock(m_lock);
    if (!Answers("GetPressedKey()"))
        return result::Fail;
    if (!out)
        return result::Fail;
    *out = m_script.pressed_key;
    return result::Ok;
}

HResult RecordingEngine::TestKeyKind(output::KeyCode code, std::uint32_t kind_mask) {
    std::lock_guard lock(m_lock);
    Record("TestKeyKind(" + Hex(code) + ", " + Hex(kind_mask) + ")");
    // A kind that is not accepted gives False rather than Fail, which sets "no" apart from an
    // error.
    return engine::KeyKindAccepted(kind_mask, code) ? result::Ok : result::False;
}

HResult RecordingEngine::GetKeyName(char16_t* buffer, std::uint32_t size_chars,
                                    output::KeyCode code, std::int32_t merge_left_right) {
    std::lock_guard lock(m_lock);
    Record("GetKeyName(" + std::to_string(size_chars) + ", " + Hex(code) + ", " +
           std::to_string(merge_left_right) + ")");
    // A scripted name comes first, even for code 0. Otherwise 0 gives "N/A" and other codes a name
    // made from the hex value: 0x1e becomes "Key0x1e", which needs a buffer of 8. merge_left_right
    // is only logged.
    const auto named = m_script.key_names.find(code);
    std::u16string name;
    if (named != m_script.key_names.end())
        name = named->second;
    else if (code == 0)
        name = u"N/A";
    else
        name = u"Key" + Widen(Hex(code));
    return CopyOut(name, buffer, size_chars) ? result::Ok : result::Fail;
}

HResult RecordingEngine::GetDisplayModes(output::DisplayMode* buffer, std::uint32_t* count) {
    std::lock_guard lock(m_lock);
    if (!Answers(std::string("GetDisplayModes(") + (buffer ? "buffer" : "null") + ", " +
                 (count ? "count" : "null") + ")"))
        return result::Fail;
    // The incoming count is not read as a capacity, so a buffer must have room for every scripted
    // mode. A caller can pass a null buffer first to learn the number.
    if (count)
        *count = static_cast<std::uint32_t>(m_script.display_modes.size());
    if (buffer)
        std::copy(m_script.display_modes.begin(), m_script.display_modes.end(), buffer);
    return result::Ok;
}

HResult RecordingEngine::SwitchScreen(std::int32_t unused) {
    std::function<void(bool)> hook;
    bool windowing = false;
    {
        std::lock_guard lock(m_lock);
        if (!Answers("SwitchScreen(" + std::to_string(unused) + ")"))
            return result::Fail;
        // Flips the setting in the engine's own block, so a later TransferSettings out carries the
        // new value. The local copy lets the hook receive it without the lock.
        m_settings->renderer.windowing = !m_settings->renderer.windowing;
        windowing = m_settings->renderer.windowing;
        hook = m_script.switch_screen;
    }
    if (hook)
        hook(windowing);
    return result::Ok;
}

HResult RecordingEngine::Repaint() {
    std::lock_guard lock(m_lock);
    if (!Answers("Repaint()"))
        return result::Fail;
    return result::Ok;
}

HResult RecordingEngine::NotifyMachine() {
    std::lock_guard lock(m_lock);
    if (!Answers("NotifyMachine()"))
        return result::Fail;
    return result::Ok;
}

HResult RecordingEngine::ReadByte(std::uint8_t* out, std::uint32_t address) {
    std::lock_guard lock(m_lock);
    if (!Answers("ReadByte(" + Hex(address) + ")"))
        return result::Fail;
    // A null pointer gives Pointer, apart from the Fail of an engine that is shut down.
    if (!out)
        return result::Pointer;
    const auto found = m_script.memory.find(address);
    *out = found == m_script.memory.end() ? 0 : found->second;
    return result::Ok;
}

HResult RecordingEngine::ReadBlock(std::uint8_t* destination, std::uint32_t address,
                                   std::uint32_t count) {
    std::lock_guard lock(m_lock);
    if (!Answers("ReadBlock(" + Hex(address) + ", " + std::to_string(count) + ")"))
        return result::Fail;
    if (!destination)
        return result::Pointer;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Addresses wrap at 24 bits: a read of 2 bytes from 0xFFFFFF takes 0xFFFFFF and then
        // 0x000000.
        const auto found = m_script.memory.find((address + i) & 0xFFFFFF);
        destination[i] = found == m_script.memory.end() ? 0 : found->second;
    }
    return result::Ok;
}

HResult RecordingEngine::WriteByte(std::uint32_t address, std::uint8_t value) {
    std::lock_guard lock(m_lock);
    if (!Answers("WriteByte(" + Hex(address) + ", " + Hex(value) + ")"))
        return result::Fail;
    // Without a ROM the write is dropped, yet the call is logged and still gives Ok.
    if (m_script.rom_loaded)
        m_script.memory[address] = value;
    return result::Ok;
}

// Logs the stage without keeping the pointer or taking a reference, so the stage's lifetime stays
// with the caller.
HResult RecordingEngine::SetVideoStage(output::IStage* stage, std::int32_t priority) {
    std::lock_guard lock(m_lock);
    if (!Answers(std::string("SetVideoStage(") + (stage ? "stage" : "null") + ", " +
                 std::to_string(priority) + ")"))
        return result::Fail;
    return result::Ok;
}

HResult RecordingEngine::SetInputStage(output::IStage* stage, std::int32_t key) {
    std::lock_guard lock(m_lock);
    if (!Answers(std::string("SetInputStage(") + (stage ? "stage" : "null") + ", " +
                 std::to_string(key) + ")"))
        return result::Fail;
    return result::Ok;
}

HResult RecordingEngine::Shutdown() {
    std::function<void(engine::IEngineSink*)> hook;
    engine::IEngineSink* sink = nullptr;
    {
        std::lock_guard lock(m_lock);
        if (!Answers("Shutdown()"))
            return result::Fail;
        hook = m_script.shutdown;
        sink = m_sink;
        // An extra reference keeps the sink alive through the hook, which may itself call
        // SetEventSink and make the engine release its own.
        if (sink)
            sink->AddRef();
    }
    if (hook)
        hook(sink);
    if (sink)
        sink->Release();
    std::lock_guard lock(m_lock);
    // Set only after the hook, so engine calls made inside it are still answered. From here on
    // Answers refuses, a second Shutdown included, until Restart clears the flag.
    m_shut_down = true;
    return result::Ok;
}

} // namespace vorlan::tests
