// Field placement of the sound state in the SPC-file layout, both directions.
#include "apu/dsp/sound_state.h"

#include <algorithm>
#include <cstring>

namespace vorlan::apu {

namespace {

// The array also holds the terminating NUL, which the layout has no room for: copying it would put
// a zero at 0x21, where the marker bytes begin.
constexpr char Signature[] = "SNES-SPC700 Sound File Data v0.30";
constexpr size_t SignatureBytes = 33;
constexpr uint8_t FileVersion = 30;

// Offsets within the chunk.
constexpr size_t MarkerOffset = 0x21; // three 0x1A bytes
constexpr size_t VersionOffset = 0x24;
constexpr size_t PcOffset = 0x25;
constexpr size_t AOffset = 0x27;
constexpr size_t XOffset = 0x28;
constexpr size_t YOffset = 0x29;
constexpr size_t PswOffset = 0x2A;
constexpr size_t SpOffset = 0x2B;
constexpr size_t TitleOffset = 0x30;
constexpr size_t IplOnOffset = 0xDC;
constexpr size_t DspAddressOffset = 0xDE;
constexpr size_t TimerPeriodOffset = 0xE0;
// A 32-bit write for timer 2 would cover 0xF4-0xF7 and so run over the enables at 0xF5-0xF7.
constexpr size_t TimerBaseOffset = 0xEC; // 0, 1 as 32 bits; 2 as its low byte at 0xF4
constexpr size_t TimerEnabledOffset = 0xF5;
constexpr size_t RamOffset = 0x100;
constexpr size_t DspRegistersOffset = 0x10100;
constexpr size_t RamUnderBootOffset = 0x10200;

// Places of the I/O bytes in the RAM image.
constexpr size_t RamDspAddress = 0xF2;
// These places count from the start of the RAM image, so the ports at $F4 lie at 0x1F4 in the
// chunk.
constexpr size_t RamPorts = 0xF4;
constexpr size_t RamTimerTargets = 0xFA;

static_assert(sizeof(Signature) - 1 == SignatureBytes);
// The last field ends exactly at the chunk's end (0x10200 + 0x40 = 0x10240), so the one size check
// on entry covers the fixed offsets used below.
static_assert(RamUnderBootOffset + 64 == SoundStateBytes);

// Stores the low byte first whatever the host's byte order, and needs no alignment of p.
void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The top byte is widened to unsigned before its shift, since a byte promotes to signed int and
// 0x80 or more would reach the sign bit.
uint32_t Get32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

bool PackSoundState(const SoundState& state, std::span<uint8_t> chunk) {
    if (chunk.size() != SoundStateBytes)
        return false;
    uint8_t* c = chunk.data();
    // Clearing first keeps the caller's old bytes out of the gaps between fields.
    std::fill(chunk.begin(), chunk.end(), uint8_t{0});
    std::memcpy(c, Signature, SignatureBytes);
    c[MarkerOffset] = c[MarkerOffset + 1] = c[MarkerOffset + 2] = 0x1A;
    c[VersionOffset] = FileVersion;
    // Low byte first: a pc of 0x1234 puts 0x34 at 0x25 and 0x12 at 0x26.
    c[PcOffset] = static_cast<uint8_t>(state.pc);
    c[PcOffset + 1] = static_cast<uint8_t>(state.pc >> 8);
    c[AOffset] = state.a;
    c[XOffset] = state.x;
    c[YOffset] = state.y;
    c[PswOffset] = state.psw;
    c[SpOffset] = state.sp;
    std::copy(state.title.begin(), state.title.end(), c + TitleOffset);
    c[IplOnOffset] = state.ipl_on;
    c[DspAddressOffset] = state.dsp_address;
    for (size_t i = 0; i < 3; ++i)
        Put32(c + TimerPeriodOffset + 4 * i, state.timer_period_clocks[i]);
    Put32(c + TimerBaseOffset, state.timer_base_clocks[0]);
    Put32(c + TimerBaseOffset + 4, state.timer_base_clocks[1]);
    // Only the value modulo 256 survives: a base of 300 (0x12C) is stored as 0x2C.
    c[TimerBaseOffset + 8] = static_cast<uint8_t>(state.timer_base_clocks[2]);
    for (size_t i = 0; i < 3; ++i)
        c[TimerEnabledOffset + i] = state.timer_enabled[i];
    uint8_t* ram = c + RamOffset;
    // The whole image goes in before the I/O bytes, because copying it afterwards would overwrite
    // them with whatever state.ram holds there.
    std::copy(state.ram.begin(), state.ram.end(), ram);
    ram[RamDspAddress] = state.dsp_address;
    std::copy(state.cpu_to_apu_ports.begin(), state.cpu_to_apu_ports.end(), ram + RamPorts);
    std::copy(state.timer_target.begin(), state.timer_target.end(), ram + RamTimerTargets);
    std::copy(state.dsp_registers.begin(), state.dsp_registers.end(), c + DspRegistersOffset);
    std::copy(state.ram_under_boot.begin(), state.ram_under_boot.end(), c + RamUnderBootOffset);
    return true;
}

bool UnpackSoundState(std::span<const uint8_t> chunk, SoundState& out, std::string* reason) {
    const auto refuse = [reason](const char* why) {
        if (reason)
            *reason = why;
        return false;
    };
    // The size is tested before the first assignment to out, so a refusal leaves the caller's
    // state as it was.
    if (chunk.size() != SoundStateBytes)
        return refuse("sound state has the wrong size");
    // The timer periods are kept as saved, 0 included: the load works them out again from the
    // targets and this host's speed.
    const uint8_t* c = chunk.data();
    out.pc = static_cast<uint16_t>(c[PcOffset] | (c[PcOffset + 1] << 8));
    out.a = c[AOffset];
    out.x = c[XOffset];
    out.y = c[YOffset];
    out.psw = c[PswOffset];
    out.sp = c[SpOffset];
    std::copy(c + TitleOffset, c + TitleOffset + out.title.size(), out.title.begin());
    // Any nonzero byte counts as on and is brought to 1, so the field holds only 0 or 1 after a
    // load.
    out.ipl_on = c[IplOnOffset] != 0 ? 1 : 0;
    out.dsp_address = c[DspAddressOffset];
    for (size_t i = 0; i < 3; ++i)
        out.timer_period_clocks[i] = Get32(c + TimerPeriodOffset + 4 * i);
    out.timer_base_clocks[0] = Get32(c + TimerBaseOffset);
    out.timer_base_clocks[1] = Get32(c + TimerBaseOffset + 4);
    // The upper 24 bits come back as zero, so this is not a full clock like the other two.
    out.timer_base_clocks[2] = c[TimerBaseOffset + 8];
    for (size_t i = 0; i < 3; ++i)
        out.timer_enabled[i] = c[TimerEnabledOffset + i] != 0 ? 1 : 0;
    const uint8_t* ram = c + RamOffset;
    // The image is taken with the I/O bytes laid over it, so out.ram can differ from the packed
    // state.ram at $F2, $F4-$F7 and $FA-$FC.
    std::copy(ram, ram + out.ram.size(), out.ram.begin());
    // The ports and timer targets have no other place in the chunk, so they are read back out of
    // the RAM image.
    std::copy(ram + RamPorts, ram + RamPorts + 4, out.cpu_to_apu_ports.begin());
    std::copy(ram + RamTimerTargets, ram + RamTimerTargets + 3, out.timer_target.begin());
    std::copy(c + DspRegistersOffset, c + DspRegistersOffset + 128, out.dsp_registers.begin());
    std::copy(c + RamUnderBootOffset, c + RamUnderBootOffset + 64, out.ram_under_boot.begin());
    return true;
}

} // namespace vorlan::apu
