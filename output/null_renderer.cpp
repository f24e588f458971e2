// The renderer that draws nothing: it answers the machine with empty buffers and keeps only
// what the engine's tests look at.
#include "output/null_renderer.h"

#include "engine/engine_interfaces.h"
#include "engine/settings/settings_block.h"
#include "output/stage.h"

#include <cstdarg>
#include <cstdio>
#include <thread>

namespace vorlan::output {

// Without a sink at creation, log lines wait in m_pending_log until SetSink brings one.
NullRenderer::NullRenderer(const RendererCreation& creation) : m_creation(creation) {
    if (creation.sink)
        SetSink(creation.sink);
}

// Gives back the reference that Place took on each stage still in the tables.
NullRenderer::~NullRenderer() {
    ReleaseAll(m_input_stages);
    ReleaseAll(m_video_stages);
}

// Each request for a picture counts as one frame run, though no pixels are handed out.
void NullRenderer::GetVideoBuffer(ppu::VideoFrame* frame) {
    ++m_frames_run;
    frame->pixels = nullptr;
}

void NullRenderer::GetAudioBuffer(apu::AudioBlock* block) {
    block->buffer = nullptr;
    block->speed = 0x10000;
}

void NullRenderer::GetInput(core::InputQuery* query) {
    core::AnswerInput(query, m_pads, m_mouse);
}

void NullRenderer::Log(const char* format, ...) {
    // A longer line is cut to 1023 characters and the terminating zero, on which the loop below
    // relies.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The core logs plain ASCII; each byte becomes one character.
    std::u16string wide;
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (const char* c = line; *c; ++c)
        wide.push_back(static_cast<unsigned char>(*c));
    if (m_sink)
        m_sink->Log(wide.c_str());
    else
        m_pending_log.push_back(std::move(wide));
}

bool NullRenderer::Initialize() {
    return true;
}

void NullRenderer::ShowText(const char16_t* text) {
    m_shown_texts.emplace_back(text);
}

// Changes the caller's own settings record in place, since ApplySettings keeps only the pointer;
// before ApplySettings it does nothing.
void NullRenderer::SwitchScreen(std::int32_t) {
    if (m_settings)
        m_settings->windowing = !m_settings->windowing;
}

// Null detaches the sink, and later lines are queued again. A new sink first gets the waiting
// lines in the order they were logged.
void NullRenderer::SetSink(engine::SessionSink* sink) {
    m_sink = sink;
    if (!sink)
        return;
    for (const std::u16string& line : m_pending_log)
        sink->Log(line.c_str());
    // Emptied so that the next sink does not get the same lines again.
    m_pending_log.clear();
}

void NullRenderer::EndFrame() {
    ++m_frames_ended;
    std::this_thread::yield();
}

bool NullRenderer::IsKeyDown(KeyCode code) {
    for (KeyCode held : m_pressed_keys) {
        if (held == code)
            return true;
    }
    return false;
}

// The first match in list order wins, and 0 means that no such key is held. The top byte of a code
// is its kind.
KeyCode NullRenderer::GetPressedKey() {
    for (KeyCode held : m_pressed_keys) {
        const std::uint32_t kind = held >> 24;
        if (kind == static_cast<std::uint32_t>(KeyKind::Keyboard) ||
            kind >= static_cast<std::uint32_t>(KeyKind::JoystickX))
            return held; // mouse inputs are not keys to capture
    }
    return 0;
}

void NullRenderer::GetPressedKeys(std::vector<KeyCode>* out) {
    *out = m_pressed_keys;
}

void NullRenderer::SetVideoStage(IStage* stage, std::int32_t priority) {
    Place(m_video_stages, priority, stage);
}

void NullRenderer::SetInputStage(IStage* stage, std::int32_t key) {
    Place(m_input_stages, key, stage);
}

// The pointer is lent without a reference of its own: a caller that keeps it past the next change
// of this place must call AddRef.
IStage* NullRenderer::VideoStage(std::int32_t priority) const {
    const auto found = m_video_stages.find(priority);
    return found == m_video_stages.end() ? nullptr : found->second;
}

IStage* NullRenderer::InputStage(std::int32_t key) const {
    const auto found = m_input_stages.find(key);
    return found == m_input_stages.end() ? nullptr : found->second;
}

// Puts a stage in a place and drops the one that was there; a null stage just empties the place.
// The table owns one reference per entry. Setting the same stage again takes its count from 1 to 2
// and back to 1, where releasing first would have destroyed it.
void NullRenderer::Place(StageTable& table, std::int32_t place, IStage* stage) {
    if (stage)
        stage->AddRef(); // before the release: the stage may be the one already there
    const auto found = table.find(place);
    if (found != table.end()) {
        found->second->Release();
        table.erase(found);
    }
    if (stage)
        table.emplace(place, stage);
}

void NullRenderer::ReleaseAll(StageTable& table) {
    for (const auto& [place, stage] : table)
        stage->Release();
    // The released pointers must not stay behind, or they could be released twice.
    table.clear();
}

} // namespace vorlan::output
