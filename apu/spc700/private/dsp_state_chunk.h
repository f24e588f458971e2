// The "DSPS" chunk: the synthesizer's whole state and the writes and frames still in the queue,
// at explicit widths, floating-point values by their bit patterns, and the checks a loaded chunk
// passes before it goes live. Its size follows the echo line's rate and the queue's contents.
#pragma once

#include "apu/dsp/dsp_synth.h"
#include "apu/spc700/dsp_queue.h"

#include <cstdint>
#include <vector>

namespace vorlan::apu {

// Where some fields lie in the chunk, little-endian: its fixed start, then the echo line and the
// queue, whose sizes follow from their counts.
namespace dsp_state_chunk {
constexpr uint32_t OutputRate = 0;
constexpr uint32_t Registers = 4; // the live register file, 128 bytes
constexpr uint32_t FirstVoice = 132;
constexpr uint32_t VoiceBytes = 188;
// Within a voice.
constexpr uint32_t EnvelopeAdsrMode = 0;
constexpr uint32_t EnvelopeCounter = 25;
constexpr uint32_t EnvelopeMode = 29;
constexpr uint32_t EnvelopeLevel = 30;
constexpr uint32_t Position = 34;
constexpr uint32_t RingBlock = 187;
// After the voices.
constexpr uint32_t MainVolumeLeft = FirstVoice + 8 * VoiceBytes + 9;
constexpr uint32_t EchoRate = FirstVoice + 8 * VoiceBytes + 26;
constexpr uint32_t EchoLineFrames = EchoRate + 4; // the count of the left line's floats
// After both echo lines of n frames: the echo's position, FIR history and index, then the two
// low-pass filters (rate, x1, x2, y1, y2 each) and the queue, its count of writes first.
constexpr uint32_t LowPassLeft(uint32_t echo_line_frames) {
    return EchoLineFrames + 2 * (4 + 4 * echo_line_frames) + 4 + 64 + 4;
}
constexpr uint32_t LowPassBytes = 20;
constexpr uint32_t QueuedWrites(uint32_t echo_line_frames) {
    return LowPassLeft(echo_line_frames) + 2 * LowPassBytes;
}
constexpr uint32_t QueuedWriteBytes = 6; // time, register, byte
} // namespace dsp_state_chunk

struct DspStateChunk {
    DspSynthState synth;
    DspQueueState queue;
};

// Takes the state by reference as the walk does for both directions; it only reads it.
void PackDspStateChunk(DspStateChunk& state, std::vector<uint8_t>& out);
// False (out untouched) when the bytes do not walk to their end exactly or hold a value no run
// reaches that the synthesizer could trip on: an output rate out of range, an echo line not of
// that rate's length, an index or position outside its buffer, an envelope mode or rate field
// out of its table, a counter or increment that would overflow, a float that is not finite or
// outside its range (a low-pass history beyond what the filter makes of the mix), more queued
// writes or frames than the queue holds. `why`, when given, receives the reason of a refusal.
bool UnpackDspStateChunk(const uint8_t* data, size_t size, DspStateChunk& out,
                         const char** why = nullptr);

// Null when the queued writes are oldest first and none lies after the sound CPU's clock at the
// save, both in the signed sense the queue applies them by; otherwise what is wrong. A write
// dated ahead would hold every later one back. Any number may lie behind the sound clock: a
// frame's count rounds up, so the sound clock can stand a little past the sound CPU's clock when
// the CPU writes on, and a render that skips what no host can hear leaves the writes it passed;
// the next render applies those at once, as the running queue does.
const char* MisplacedQueuedWrite(const DspQueueState& queue, uint32_t clock);

} // namespace vorlan::apu
