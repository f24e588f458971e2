// The in-memory host of the headless runner.
#include "tools/headless/headless_host.h"

#include "core/scheduler/scheduler.h"

#include <cstdarg>
#include <cstdio>

namespace vorlan::tools {
namespace {
// Bit of the --input word for each record index (RIGHT LEFT DOWN UP START SELECT Y B R L X A).
constexpr uint32_t InputBitOfRecord[12] = {4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3};

// Repeats the top three bits at the bottom so the full range is reached: 31 becomes 255, 16
// becomes 132 and 0 stays 0.
uint8_t Expand5(uint32_t v) {
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}
} // namespace

// The block holds 32000 / 60 + 2 = 535 stereo frames, enough for the 533 or 534 that
// GetAudioBuffer asks for.
HeadlessHost::HeadlessHost(bool keep_audio)
    : m_pixels(static_cast<size_t>(BufferWidth) * BufferHeight),
      m_block(static_cast<size_t>(SampleRateHz / FramesPerSecond + 2) * 2), m_keep_audio(keep_audio) {}

void HeadlessHost::GetVideoBuffer(ppu::VideoFrame* frame) {
    if (!m_draw) {
        frame->pixels = nullptr;
        return;
    }
    frame->pixels = m_pixels.data();
    frame->pitch = BufferWidth * 2;
    frame->pixel_size = 2;
}

void HeadlessHost::GetAudioBuffer(apu::AudioBlock* block) {
    // Whole sample frames per video frame, carrying the remainder so the rate comes out exact.
    const uint64_t before = m_video_frames * SampleRateHz / FramesPerSecond;
    // Taking the difference of two running totals spreads the remainder: the first three requests
    // are 533, 533 and 534 frames, together 1600, which is a twentieth of a second.
    ++m_video_frames;
    const uint64_t after = m_video_frames * SampleRateHz / FramesPerSecond;
    block->buffer = m_block.data();
    block->rate = SampleRateHz;
    block->bits = 16;
    block->frames = static_cast<int32_t>(after - before);
    block->speed = 65536;
}

uint64_t HeadlessHost::FramesRunAt(uint32_t sound_cpu_clock) {
    constexpr uint64_t Spare = core::FrameRebaseClocks / 8;
    // Widened to 64 bits before the addition, so a clock near its 32-bit top does not wrap here.
    return (uint64_t{sound_cpu_clock} + Spare) / core::FrameRebaseClocks;
}

void HeadlessHost::GetInput(core::InputQuery* query) {
    core::AnswerInput(query, m_pads, m_mouse);
}

void HeadlessHost::PresentVideo(ppu::VideoFrame* frame) {
    m_shown_width = frame->width;
    m_shown_height = frame->height;
}

void HeadlessHost::SubmitAudio(apu::AudioBlock* block) {
    if (!m_keep_audio || block->buffer == nullptr)
        return;
    // Two samples per frame, left and right interleaved.
    m_samples.insert(m_samples.end(), block->buffer, block->buffer + block->frames * 2);
    m_audio_frames_total += static_cast<uint64_t>(block->frames);
}

void HeadlessHost::Log(const char* format, ...) {
    char line[1025];
    va_list args;
    va_start(args, format);
    // Cuts a message longer than 1024 characters to fit.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m_log.emplace_back(line);
}

// Fills only the first twelve records; bits above 11 are ignored. For example, 0x010 sets record
// 0, RIGHT.
void HeadlessHost::SetPad1(uint32_t buttons) {
    for (uint32_t i = 0; i < 12; ++i)
        m_pads[i] = (buttons >> InputBitOfRecord[i]) & 1;
}

std::vector<uint8_t> HeadlessHost::FrameRgb() const {
    std::vector<uint8_t> rgb(static_cast<size_t>(m_shown_width) * m_shown_height * 3);
    size_t at = 0;
    for (int32_t y = 0; y < m_shown_height; ++y) {
        // Rows lie BufferWidth pixels apart however narrow the shown picture is. Red sits in the
        // low five bits of a pixel, then green, then blue.
        const uint16_t* row = m_pixels.data() + static_cast<size_t>(y) * BufferWidth;
        for (int32_t x = 0; x < m_shown_width; ++x) {
            const uint16_t c = row[x];
            rgb[at++] = Expand5(c & 31);
            rgb[at++] = Expand5((c >> 5) & 31);
            rgb[at++] = Expand5((c >> 10) & 31);
        }
    }
    return rgb;
}

} // namespace vorlan::tools
