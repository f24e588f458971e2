// The SPC700 sound CPU: the interpreter's register file and memory paths over the console's
// 64 KiB of APU RAM, the I/O registers at $F0-$FF, the three timers, the boot program, and
// the S-DSP write queue that turns the CPU's register writes into each frame's samples.
#pragma once

#include "apu/audio_block.h"
#include "apu/spc700/dsp_queue.h"
#include "apu/spc700/spc_registers.h"
#include "core/state/state_block.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vorlan::core {
class Console;
class StateImage;
} // namespace vorlan::core
namespace vorlan::engine {
struct SettingsBlock;
} // namespace vorlan::engine

namespace vorlan::apu {

class DspSynth;

// The sound CPU's timing beyond the sound-file layout of "SPCF": its clock, its timers'
// progress and the sound clock's position. Optional: a state without it restarts them at 0.
constexpr uint32_t SpcTimingChunkId = core::ChunkId("SPCT");
// The synthesizer's whole state and the writes and frames still in the queue, so a load goes on
// sounding as the run that saved. Optional: without it the synthesizer is rebuilt from its
// registers. Its size follows its contents (the echo line's rate, the queue's writes and frames).
constexpr uint32_t DspStateChunkId = core::ChunkId("DSPS");

constexpr uint16_t BootAreaStart = 0xFFC0;
constexpr uint32_t BootAreaBytes = 64;

// One of the three timers. Timers are never ticked: a counter read works out the ticks since
// the base clock.
struct SpcTimer {
    uint8_t enabled = 0;
    uint8_t target = 1;
    uint32_t period_clocks = 1; // derived from target and the speed ratio
    uint32_t base_clock = 0;    // start of the current, not yet counted tick
};

// The two operations the machine uses to reset and destroy the core.
class SpcCoreBase {
public:
    virtual ~SpcCoreBase() = default;
    virtual void Reset() = 0;
};

class SpcCore;
using SpcHandler = uint32_t (*)(SpcCore&);
// One handler per opcode, built from the rows of private/spc_opcode_rows.h.
extern const std::array<SpcHandler, 256> SpcOpcodeTable;

class SpcCore final : public SpcCoreBase {
public:
    // Enters itself as the console's sound CPU and resets.
    explicit SpcCore(core::Console* console);
    ~SpcCore() override;
    SpcCore(const SpcCore&) = delete;
    SpcCore& operator=(const SpcCore&) = delete;

    void Reset() override;

    // Runs one instruction; adds its cost to the clock and returns it in master clocks.
    uint32_t Step();
    // Master clocks run since reset or state load; wraps, never rebased: compare by
    // unsigned difference.
    uint32_t Clock() const { return m_clock; }
    // Renders the queued S-DSP writes up to the given SPC700 clock (at every frame end).
    void RenderQueuedWritesTo(uint32_t clock);
    // Empties the rendered frames into the host's block, then follows the host's speed.
    void FillAudioBlock(AudioBlock* block);
    // The settings record whose "spc" section the synthesizer reads on every frame from now
    // on, whether or not audio is handed over (null: the built-in defaults).
    void SetOptions(const engine::SettingsBlock* settings);
    // Adds "SPCF", then "SPCT", then "DSPS". Changes nothing in the running machine: the
    // queued writes stay queued ("SPCF" holds the registers as they will be once applied).
    void SaveState(core::StateImage& image);
    // False when the image holds a sound, timing or synthesizer chunk that cannot be unpacked;
    // touches nothing live.
    bool CanLoadState(core::StateImage& image);
    bool LoadState(core::StateImage& image);

    // The processor as the instruction handlers see it.
    SpcRegisters& Regs() { return m_regs; }
    const SpcRegisters& Regs() const { return m_regs; }
    uint8_t* Ram() { return m_ram; }
    // One data read or write: $00F0-$00FF are the I/O registers, and writes to the boot
    // area land in the RAM hidden behind it while it is shown.
    uint8_t ReadMemory(uint16_t address) {
        if (IsIoAddress(address)) {
            // Sound programs poll their timers in tight loops: the counters skip the dispatch.
            if (address >= TimerCounterAddress)
                return ReadTimerCounter(address - TimerCounterAddress);
            return ReadIo(address);
        }
        return m_ram[address];
    }
    void WriteMemory(uint16_t address, uint8_t value) {
        if (IsIoAddress(address)) {
            WriteIo(address, value);
            return;
        }
        if (address >= BootAreaStart && m_ipl_on != 0) {
            m_ram_under_boot[address - BootAreaStart] = value;
            return;
        }
        m_ram[address] = value;
    }
    // The next step of the boot program for a STOP inside the boot area; 0 elsewhere.
    uint32_t RunIplBoot();

    bool IsBootAreaOn() const { return m_ipl_on != 0; }
    uint8_t DspAddress() const { return m_dsp_address; }
    const SpcTimer& Timer(uint32_t index) const { return m_timers[index]; }
    double SpeedRatio() const { return m_speed_ratio; }
    DspQueue<DspSynth>& Queue() { return *m_queue; }

private:
    static constexpr uint16_t TimerCounterAddress = 0xFD; // T0OUT (to $FF T2OUT)

    static bool IsIoAddress(uint16_t address) { return (address & 0xFFF0) == 0x00F0; }
    uint8_t ReadIo(uint16_t address);
    void WriteIo(uint16_t address, uint8_t value);
    void WriteControl(uint8_t value);
    void ClearInputPorts(uint32_t first);
    uint8_t ReadTimerCounter(uint32_t index);
    uint8_t TakeTimerTicks(SpcTimer& timer, uint32_t elapsed);
    void UpdateTimerPeriod(uint32_t index);
    void UpdateTimerPeriods();
    void FollowHostSpeed(int32_t speed);
    void RegisterState();
    bool ReadSoundChunks(core::StateImage& image, bool& has_timing, bool& has_synth);

    uint8_t* m_ram;
    std::unique_ptr<DspSynth> m_synth;
    std::unique_ptr<DspQueue<DspSynth>> m_queue;
    core::Console* m_console;
    uint32_t m_clock = 0;
    uint8_t m_ipl_on = 1;
    std::array<uint8_t, BootAreaBytes> m_boot_image{};
    std::array<uint8_t, BootAreaBytes> m_ram_under_boot{};
    uint8_t m_dsp_address = 0;
    std::array<SpcTimer, 3> m_timers{};
    double m_speed_ratio = 1.0;
    SpcRegisters m_regs;
    // Set by a load that restored the synthesizer at the saved rate: the next hand-over at
    // another rate converts its state to that rate instead of rebuilding it.
    bool m_converts_at_hand_over = false;
    // The "SPCF" chunk: its one field is the packed chunk data, staged here.
    struct StateStaging;
    std::unique_ptr<StateStaging> m_staging;
};

// Returns the ticks since the previous read, modulo 16, and consumes them.
inline uint8_t SpcCore::ReadTimerCounter(uint32_t index) {
    SpcTimer& timer = m_timers[index];
    if (timer.enabled == 0)
        return 0;
    const uint32_t elapsed = m_clock - timer.base_clock;
    if (elapsed < timer.period_clocks)
        return 0;
    return TakeTimerTicks(timer, elapsed);
}

inline uint32_t SpcCore::Step() {
    // The opcode comes straight from RAM: a fetch never reaches the I/O registers.
    const uint8_t opcode = m_ram[m_regs.pc];
    m_regs.pc = static_cast<uint16_t>(m_regs.pc + 1);
    const uint32_t cost = SpcOpcodeTable[opcode](*this);
    m_clock += cost;
    return cost;
}

} // namespace vorlan::apu
