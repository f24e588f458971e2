// The audio unit's saved state, laid out as an SPC sound file: the sound CPU's registers,
// timers, RAM and the synthesizer's register bytes. The synthesizer's own state (positions,
// envelopes, echo) travels in a chunk of its own; a state without that chunk rebuilds it from
// the register bytes on load.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vorlan::apu {

constexpr char SoundStateChunkId[] = "SPCF";
constexpr size_t SoundStateBytes = 0x10240;

struct SoundState {
    uint16_t pc = 0;
    uint8_t a = 0;
    uint8_t x = 0;
    uint8_t y = 0;
    uint8_t psw = 0; // with the sign and zero flags folded in
    uint8_t sp = 0;
    std::array<uint8_t, 15> title{};               // first 15 bytes of the cartridge's header title
    uint8_t ipl_on = 0;                            // 1 while $FFC0-$FFFF shows the boot image
    uint8_t dsp_address = 0;                       // last value written to $F2
    std::array<uint32_t, 3> timer_period_clocks{}; // master clocks per tick, as saved (may be 0)
    // SPC700 clock at which each timer's uncounted tick began. The layout keeps only the low
    // byte of timer 2's (its other bytes hold the enables).
    std::array<uint32_t, 3> timer_base_clocks{};
    std::array<uint8_t, 3> timer_enabled{};
    std::array<uint8_t, 3> timer_target{};
    std::array<uint8_t, 4> cpu_to_apu_ports{}; // what the sound CPU reads at $F4-$F7
    std::array<uint8_t, 65536> ram{};
    std::array<uint8_t, 128> dsp_registers{}; // KON holds the voices sounding at the save
    std::array<uint8_t, 64> ram_under_boot{}; // $FFC0-$FFFF as written while ipl_on was 1
};

// Writes the chunk data (SoundStateBytes) in SPC-file layout; bytes no field covers are zero.
// The RAM image carries the dsp address at $F2, the ports at $F4-$F7 and the timer targets at
// $FA-$FC, where an SPC file keeps them. Returns false when chunk has the wrong size.
bool PackSoundState(const SoundState& state, std::span<uint8_t> chunk);

// Reads chunk data written by PackSoundState. Refuses (out untouched, reason set when given)
// a chunk of the wrong size or with a timer period of 0, which would stop the timers' division.
bool UnpackSoundState(std::span<const uint8_t> chunk, SoundState& out,
                      std::string* reason = nullptr);

} // namespace vorlan::apu
