// Construction and reset of the sound CPU, the frame's sound hand-over and the "SPCF" chunk.
#include "apu/spc700/spc_core.h"

#include "apu/dsp/dsp_synth.h"
#include "apu/dsp/sound_state.h"
#include "apu/spc700/private/dsp_state_chunk.h"
#include "apu/spc700/private/spc_timing_chunk.h"
#include "core/console/console.h"
#include "core/state/state_block.h"
#include "engine/settings/settings_block.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vorlan::apu {
namespace {
constexpr uint32_t KeyOnRegister = 0x4C; // KON
} // namespace

struct SpcCore::StateStaging {
    core::StateBlock block;
    std::array<uint8_t, SoundStateBytes> chunk{};
    SoundState state;
    // The "SPCT" chunk, after "SPCF": what the sound-file layout has no room for.
    core::StateBlock timing_block;
    SpcTimingChunk timing_chunk{};
    SpcTiming timing;
    // The "DSPS" chunk, after "SPCT": the synthesizer and the queue. Its size follows its
    // contents, so its block is made for each save.
    std::vector<uint8_t> dsp_bytes;
    DspStateChunk dsp;
};

SpcCore::SpcCore(core::Console* console)
    : m_ram(console->SpcRam()), m_console(console), m_staging(std::make_unique<StateStaging>()) {
    console->SetSpc(this);
    m_synth = std::make_unique<DspSynth>(DspMemory{console->SpcRam(), console->DspRegisters()});
    m_queue = std::make_unique<DspQueue<DspSynth>>(m_synth.get());
    std::memset(m_ram, 0, core::SpcRamBytes);
    // No boot ROM is kept: the area is all STOP opcodes, each of which runs the next step of
    // the boot program, and the reset vector points at its start.
    m_boot_image.fill(0xFF);
    m_boot_image[BootAreaBytes - 2] = static_cast<uint8_t>(BootAreaStart);
    m_boot_image[BootAreaBytes - 1] = static_cast<uint8_t>(BootAreaStart >> 8);
    Reset();
    RegisterState();
}

SpcCore::~SpcCore() = default;

void SpcCore::Reset() {
    m_clock = 0;
    for (SpcTimer& timer : m_timers)
        timer = SpcTimer{};
    std::memset(m_ram, 0, core::SpcRamBytes);
    std::memcpy(m_ram + BootAreaStart, m_boot_image.data(), BootAreaBytes);
    // Switching the boot area off later shows the image bytes rather than zeros.
    m_ram_under_boot = m_boot_image;
    m_regs = SpcRegisters{};
    m_regs.pc = static_cast<uint16_t>(m_ram[0xFFFE] | (m_ram[0xFFFF] << 8));
    m_ipl_on = 1;
    std::memset(m_console->ApuPortsOut(), 0, 4);
    m_speed_ratio = 1.0;
    // The timers run at their real rate from the start, whether or not the host ever takes
    // sound (only a hand-over would set them otherwise).
    UpdateTimerPeriods();
    // The synthesizer goes back to the power-on rate and the queue takes it from there, so the
    // frames before the host's first hand-over are counted and rendered at one rate, the same
    // after a reset as from power-on. Kept at the last game's, the synthesizer would not be
    // re-made for the host's rate at that hand-over as a new one is, and voices keyed on before
    // it would sound otherwise.
    m_synth->SetOutputRate(DefaultOutputRateHz);
    m_synth->Reset();
    m_queue->Reset();
    m_converts_at_hand_over = false;
}

void SpcCore::RenderQueuedWritesTo(uint32_t clock) {
    m_queue->RenderTo(clock);
}

void SpcCore::SetOptions(const engine::SettingsBlock* settings) {
    m_synth->SetOptions(settings != nullptr ? &settings->sound : nullptr);
}

void SpcCore::FillAudioBlock(AudioBlock* block) {
    if (block->buffer != nullptr && block->bits == 16 && block->rate > 0) {
        if (m_converts_at_hand_over) {
            m_synth->ConvertOutputRate(block->rate);
            m_queue->ConvertRate(block->rate);
            m_converts_at_hand_over = false;
        }
        m_synth->SetOutputRate(block->rate);
        m_queue->SetRate(block->rate);
        block->frames = m_queue->Pull(block->buffer, block->frames);
        m_queue->MarkHandOver(m_clock);
    }
    FollowHostSpeed(block->speed);
}

// With the variable timer setting on, the timers and the sound clock stretch with the
// host's speed, so music keeps its real-time tempo and pitch at any emulation speed.
void SpcCore::FollowHostSpeed(int32_t speed) {
    const engine::SettingsBlock* settings = m_console->Settings();
    const bool follow = settings != nullptr && settings->sound.timer_variabled && speed > 0;
    m_speed_ratio = follow ? speed / 65536.0 : 1.0;
    const double sample_clock = m_speed_ratio * MasterClockHz;
    m_queue->SetSampleClock(sample_clock < 4294967295.0 ? static_cast<uint32_t>(sample_clock)
                                                        : 4294967295u);
    UpdateTimerPeriods();
}

void SpcCore::RegisterState() {
    m_staging->block = core::StateBlock(core::ChunkId("SPCF"), SoundStateBytes);
    m_staging->block.AddField(m_staging->chunk.data(), 0, SoundStateBytes);
    m_staging->timing_block = core::StateBlock(SpcTimingChunkId, SpcTimingChunkBytes);
    m_staging->timing_block.AddField(m_staging->timing_chunk.data(), 0, SpcTimingChunkBytes);
}

// False when the image holds a timing or synthesizer chunk that cannot be unpacked, or the two
// do not fit together; the reason goes to the image. `has_timing` and `has_synth` tell which
// of them it holds (their values are staged then).
bool SpcCore::ReadSoundChunks(core::StateImage& image, bool& has_timing, bool& has_synth) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    has_synth = image.FindChunkData(DspStateChunkId, data, size);
    core::StateBlock& block = m_staging->timing_block;
    has_timing = image.FindBlock(block);
    const char* why = nullptr;
    if (has_timing &&
        (!block.Restore() ||
         !UnpackSpcTimingChunk(m_staging->timing_chunk, m_staging->timing, has_synth, &why))) {
        image.Refuse(std::string("chunk SPCT: ") + (why != nullptr ? why : "it cannot be read"));
        return false;
    }
    if (has_synth && !UnpackDspStateChunk(data, size, m_staging->dsp, &why)) {
        image.Refuse(std::string("chunk DSPS: ") + why);
        return false;
    }
    if (!has_timing || !has_synth)
        return true;
    // The queue counts its frames at the synthesizer's rate, and its writes wait, oldest first,
    // for the renders up to the sound CPU's clock.
    const SpcTiming& t = m_staging->timing;
    if (t.rate_hz != m_staging->dsp.synth.output_rate) {
        image.Refuse("chunk SPCT: its output rate is not the synthesizer's in chunk DSPS");
        return false;
    }
    if (const char* misplaced = MisplacedQueuedWrite(m_staging->dsp.queue, t.clock)) {
        image.Refuse(std::string("chunk DSPS: ") + misplaced);
        return false;
    }
    return true;
}

void SpcCore::SaveState(core::StateImage& image) {
    SoundState& s = m_staging->state;
    FoldPsw(m_regs);
    DspStateChunk& dsp = m_staging->dsp;
    m_synth->SaveState(dsp.synth);
    m_queue->SaveState(dsp.queue);
    s.pc = m_regs.pc;
    s.a = m_regs.a;
    s.x = m_regs.x;
    s.y = m_regs.y;
    s.psw = m_regs.psw;
    s.sp = m_regs.sp;
    std::copy_n(m_console->Cartridge().Title(), s.title.size(), s.title.begin());
    s.ipl_on = m_ipl_on;
    s.dsp_address = m_dsp_address;
    for (uint32_t i = 0; i < 3; ++i) {
        s.timer_period_clocks[i] = m_timers[i].period_clocks;
        s.timer_base_clocks[i] = m_timers[i].base_clock;
        s.timer_enabled[i] = m_timers[i].enabled;
        s.timer_target[i] = m_timers[i].target;
    }
    std::copy_n(m_console->ApuPortsOut(), 4, s.cpu_to_apu_ports.begin());
    std::copy_n(m_ram, core::SpcRamBytes, s.ram.begin());
    std::copy_n(m_console->DspRegisters(), core::DspRegisterBytes, s.dsp_registers.begin());
    // The sound file holds the registers as they stand once the queued writes are applied.
    for (const DspQueueEntry& e : dsp.queue.pending) {
        if (e.reg < core::DspRegisterBytes)
            s.dsp_registers[e.reg] = static_cast<uint8_t>(e.value);
    }
    // The voices sounding now are the ones keyed on when the chunk is loaded or played. Only
    // the saved copy changes: the running machine must sound the same after a save.
    s.dsp_registers[KeyOnRegister] = m_synth->SoundingVoiceMask();
    s.ram_under_boot = m_ram_under_boot;
    PackSoundState(s, m_staging->chunk);
    m_staging->block.Write();
    image.AppendBlock(m_staging->block);

    SpcTiming& t = m_staging->timing;
    t.clock = m_clock;
    for (uint32_t i = 0; i < 3; ++i)
        t.timer_progress_clocks[i] = m_clock - m_timers[i].base_clock;
    t.sound_clock_lead = static_cast<int32_t>(m_queue->RenderedTo() - m_clock);
    t.fraction = m_queue->Fraction();
    t.rate_hz = m_queue->Rate();
    PackSpcTimingChunk(t, m_staging->timing_chunk);
    m_staging->timing_block.Write();
    image.AppendBlock(m_staging->timing_block);

    std::vector<uint8_t>& bytes = m_staging->dsp_bytes;
    PackDspStateChunk(dsp, bytes);
    core::StateBlock dsp_block(DspStateChunkId, static_cast<uint32_t>(bytes.size()));
    dsp_block.AddField(bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
    dsp_block.Write();
    image.AppendBlock(dsp_block);
}

bool SpcCore::CanLoadState(core::StateImage& image) {
    core::StateBlock& block = m_staging->block;
    if (!image.FindBlock(block))
        return true;
    if (!block.Restore() || !UnpackSoundState(m_staging->chunk, m_staging->state)) {
        image.Refuse("chunk SPCF: it holds values the sound CPU never reaches");
        return false;
    }
    bool has_timing = false;
    bool has_synth = false;
    return ReadSoundChunks(image, has_timing, has_synth);
}

bool SpcCore::LoadState(core::StateImage& image) {
    core::StateBlock& block = m_staging->block;
    if (!image.FindBlock(block) || !block.Restore())
        return false;
    SoundState& s = m_staging->state;
    bool resumes = false;
    bool has_synth = false;
    if (!UnpackSoundState(m_staging->chunk, s) || !ReadSoundChunks(image, resumes, has_synth))
        return false;
    // The synthesizer's state goes on only from the saved timeline: its queued writes carry the
    // saved clock.
    const bool sounds_on = resumes && has_synth;
    // Without the timing chunk (a state of an earlier build) the clock restarts at 0.
    const SpcTiming t = resumes ? m_staging->timing : SpcTiming{};
    m_clock = t.clock;
    m_regs.pc = s.pc;
    m_regs.a = s.a;
    m_regs.x = s.x;
    m_regs.y = s.y;
    m_regs.sp = s.sp;
    SetPsw(m_regs, s.psw);
    m_ipl_on = s.ipl_on;
    m_dsp_address = s.dsp_address;
    for (uint32_t i = 0; i < 3; ++i) {
        m_timers[i].enabled = s.timer_enabled[i];
        m_timers[i].target = s.timer_target[i];
        // Without the timing chunk the clock restarts at 0, and a base from the saved
        // timeline means nothing here: each running timer starts a fresh tick (at most one
        // tick of progress is lost). With it, the ticks go on where the save left them.
        m_timers[i].base_clock = m_clock - t.timer_progress_clocks[i];
    }
    // The saved periods are not trusted: they follow the speed of the host that saved (and
    // a chunk from elsewhere may hold anything there). The targets and this host's speed
    // give the real ones.
    UpdateTimerPeriods();
    std::copy(s.ram.begin(), s.ram.end(), m_ram);
    m_ram_under_boot = s.ram_under_boot;
    std::copy(s.dsp_registers.begin(), s.dsp_registers.end(), m_console->DspRegisters());
    m_converts_at_hand_over = sounds_on;
    if (sounds_on) {
        // Everything at the saved rate, as the run that saved had it; the next hand-over
        // converts it if the host takes another rate.
        const DspStateChunk& dsp = m_staging->dsp;
        m_synth->LoadState(dsp.synth);
        m_queue->LoadState(dsp.queue);
        m_queue->SetRate(t.rate_hz);
        m_queue->ResumeAt(m_clock, m_clock + static_cast<uint32_t>(t.sound_clock_lead), t.fraction);
        return true;
    }
    // Writes queued before the load belong to the abandoned timeline, and so does the sound
    // clock: it restarts with the SPC700's.
    m_queue->DropPending();
    if (resumes) {
        // The remainder counts in the saving queue's output frames; at another rate the sound
        // clock takes up from a whole frame.
        m_queue->ResumeAt(m_clock, m_clock + static_cast<uint32_t>(t.sound_clock_lead),
                          t.rate_hz == m_queue->Rate() ? t.fraction : 0);
    } else {
        m_queue->RestartAt(m_clock);
    }
    m_synth->ReloadRegisters();
    return true;
}

} // namespace vorlan::apu
