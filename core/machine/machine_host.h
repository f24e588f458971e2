// What the machine asks of its host each frame: a video buffer, controller input, an audio
// buffer, presenting the picture, taking the samples, and a log line.
#pragma once

#include "apu/audio_block.h"
#include "ppu/video_frame.h"

#include <cstdint>

namespace vorlan::core {

// The request for controller input. The host fills only `records`.
struct InputQuery {
    const int32_t* records = nullptr; // null: no input
    int32_t kind = 0;                 // 1 joypads, 2 mouse
    int32_t count = 0;                // 5 for joypads, 0 for the mouse
    int32_t stride_less_four = 0;     // record stride in 32-bit words, less four
};

constexpr int32_t InputKindJoypads = 1;
constexpr int32_t InputKindMouse = 2;

// Answers a query with the host's records of its kind, and with none for any other kind.
inline void AnswerInput(InputQuery* query, const int32_t* pads, const int32_t* mouse) {
    if (query == nullptr)
        return;
    if (query->kind == InputKindJoypads)
        query->records = pads;
    else if (query->kind == InputKindMouse)
        query->records = mouse;
    else
        query->records = nullptr;
}

// Joypad record order: five records of twelve 0/1 states.
enum PadButton : uint32_t {
    PadRight = 0, PadLeft, PadDown, PadUp, PadStart, PadSelect, PadY, PadB, PadR, PadL, PadX, PadA,
};
constexpr uint32_t PadButtonCount = 12;

class MachineHost {
public:
    virtual ~MachineHost() = default;
    virtual void GetVideoBuffer(ppu::VideoFrame* frame) = 0;
    virtual void GetAudioBuffer(apu::AudioBlock* block) = 0;
    virtual void GetInput(InputQuery* query) = 0;
    virtual void ClearWord(uint32_t* word) { *word = 0; } // not called by the core
    virtual void PresentVideo(ppu::VideoFrame* frame) = 0;
    virtual void SubmitAudio(apu::AudioBlock* block) = 0;
    virtual void Notify(uint32_t) {} // not called by the core
    virtual void Log(const char* format, ...) = 0;
};

} // namespace vorlan::core
