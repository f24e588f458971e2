// The SPC7110 clock's digits, serial protocol, line step and reset.
#include "coprocessors/spc7110/spc7110_clock.h"

#include "core/cartridge/cartridge_image.h"
#include "core/memory/little_endian.h"

#include <algorithm>

namespace vorlan::coprocessors {
namespace {
// The block keeps the sixteen registers one per byte in bytes 0-15, so the host time starts right
// after them, as four little-endian bytes.
constexpr uint32_t HostTimeAt = 16;
constexpr uint8_t Hold = 0x01;         // register 13
constexpr uint8_t AddSecond = 0x02;    // register 13
constexpr uint8_t RoundMinute = 0x08;  // register 13
constexpr uint8_t ResetSeconds = 0x01; // register 15
constexpr uint8_t Stop = 0x02;         // register 15
} // namespace

void Spc7110Clock::TimeToDigits(uint32_t time, uint8_t* r) {
    const core::CalendarFields f = core::CivilFromSeconds(time);
    const int64_t month = f.month + 1;
    const int64_t year = f.year % 100;
    const int64_t values[] = {f.second, f.minute, f.hour, f.day, month, year};
    // The ones digit goes into the even register and the tens digit into the one after it: minute
    // 47 gives r[2] = 7 and r[3] = 4.
    for (uint32_t i = 0; i < 6; ++i) {
        r[2 * i] = static_cast<uint8_t>(values[i] % 10);
        r[2 * i + 1] = static_cast<uint8_t>(values[i] / 10);
    }
    r[12] = static_cast<uint8_t>((f.weekday + 1) % 7);
}

uint32_t Spc7110Clock::DigitsToTime(const uint8_t* r) {
    const auto two = [r](uint32_t at) { return static_cast<int64_t>(r[at] + 10 * r[at + 1]); };
    core::CalendarFields f;
    f.second = two(0);
    f.minute = two(2);
    f.hour = two(4);
    f.day = two(6);
    // A game can write digits that form no date. A day past 31 keeps only its ones digit, so 35
    // becomes 5.
    if (f.day > 31)
        f.day = r[6];
    f.month = two(8) - 1;
    // The month counts from 0 here: digits 19 give 18, which is cut to 8, the ninth month.
    if (f.month > 11)
        f.month %= 10;
    f.year = two(10);
    // Two digits cover 1990 to 2089: 95 stays 95 (1995), while 24 becomes 124 (2024).
    if (f.year < 90)
        f.year += 100;
    return static_cast<uint32_t>(core::SecondsFromCivil(f));
}

void Spc7110Clock::Store(const uint8_t* digits) {
    uint8_t block[core::RtcBlockBytes] = {};
    std::copy(digits, digits + 13, block);
    std::copy(m_state.registers.begin() + 13, m_state.registers.end(), block + 13);
    core::StoreLe32(block + HostTimeAt, m_host_time);
    m_cart->SetRtcBlock(block, core::RtcBlockBytes);
}

void Spc7110Clock::Refresh() {
    // A halted clock keeps the digits frozen in its registers, and neither they nor the block are
    // written.
    if (Halted())
        return;
    TimeToDigits(m_state.time_value, m_state.registers.data());
    m_host_time = Now();
    Store(m_state.registers.data());
}

void Spc7110Clock::Set() {
    // Here the digits are the source, the opposite of Refresh, and this also runs while the clock
    // is halted. The weekday in register 12 takes no part, so it stands as written until digits
    // are next made from the time value.
    m_state.time_value = DigitsToTime(m_state.registers.data());
    m_host_time = Now();
    Store(m_state.registers.data());
}

// A fresh clock starts at 2000-01-01 00:00:00; either way the game finds hold and stop set.
void Spc7110Clock::Reset() {
    m_state = {};
    const uint8_t* block = m_cart->RtcBlock();
    std::copy(block, block + 16, m_state.registers.begin());
    m_host_time = core::LoadLe32(block + HostTimeAt);
    m_lines = 0;
    m_state.state = spc7110_clock::StateOff;
    // A host time of 0 marks a block that was never stored.
    if (m_host_time == 0) {
        std::fill(m_state.registers.begin(), m_state.registers.begin() + 13, 0);
        m_state.registers[6] = 1;
        m_state.registers[8] = 1;
        m_state.time_value = DigitsToTime(m_state.registers.data());
        m_host_time = Now();
        Store(m_state.registers.data());
    } else {
        // Only the time value is aged. The registers and the block keep the old digits beside the
        // old host time, so a second reset before any store still counts from the same start.
        m_state.time_value = DigitsToTime(m_state.registers.data()) + (Now() - m_host_time);
    }
    m_state.registers[13] = 0x01;
    m_state.registers[14] = 0x0F;
    m_state.registers[15] = 0x06;
}

bool Spc7110Clock::WriteControl(uint8_t value) {
    if (value & 1) {
        m_state.state = spc7110_clock::StateCommand;
        return true;
    }
    m_state.state = spc7110_clock::StateOff;
    // StepScanline never touches the registers, so ending an access brings their digits up to date
    // for the next one.
    Refresh();
    return false;
}

bool Spc7110Clock::WriteData(uint8_t v) {
    Spc7110ClockState& s = m_state;
    switch (s.state) {
    case spc7110_clock::StateCommand:
        if (v != 0x03 && v != 0x0C)
            return false;
        s.mode = v == 0x0C ? 1 : 0;
        s.state = spc7110_clock::StateIndex;
        return true;
    case spc7110_clock::StateIndex:
        s.index = v & 15;
        // In read mode the state stays at StateIndex, which ReadData accepts, so a further write
        // picks another register.
        if (s.mode == 0)
            s.state = spc7110_clock::StateData;
        return true;
    case spc7110_clock::StateData: break;
    default: return false;
    }
    uint8_t* r = s.registers.data();
    if (s.index == 13) {
        // The time value gains its second even when the clock is halted; only the Refresh is then
        // without effect.
        if (v & AddSecond) {
            ++s.time_value;
            Refresh();
        }
        if (v & RoundMinute) {
            Refresh();
            // 12:34:29 goes back 29 seconds to 12:34:00, and 12:34:30 goes on 30 seconds to
            // 12:35:00.
            const uint32_t seconds = r[0] + 10u * r[1];
            r[0] = r[1] = 0;
            if (seconds < 30)
                s.time_value -= seconds;
            else
                s.time_value += 60 - seconds;
            Refresh();
        }
    } else if (s.index == 15) {
        // Only a change of the bit from 0 to 1 acts, so r[15] must still hold its old value here;
        // the new one is stored after these tests.
        if ((v & ResetSeconds) && !(r[15] & ResetSeconds)) {
            TimeToDigits(s.time_value, r);
            r[0] = r[1] = 0;
            s.time_value = DigitsToTime(r);
        }
        // The digits are refreshed before the stop bit is stored, because Halted would block it
        // afterwards.
        if ((v & Stop) && !(r[15] & Stop))
            Refresh();
    }
    r[s.index] = v & 15;
    if (s.index < 13)
        Set();
    s.index = (s.index + 1) & 15;
    return true;
}

uint8_t Spc7110Clock::ReadData(bool& busy) {
    busy = false;
    if (m_state.state != spc7110_clock::StateData && m_state.state != spc7110_clock::StateIndex)
        return 0;
    const uint8_t value = m_state.registers[m_state.index];
    m_state.index = (m_state.index + 1) & 15;
    busy = true;
    return value;
}

// The block written each second holds the digits of the time it stores the host time beside,
// so the next reset ages the clock from the right second.
void Spc7110Clock::StepScanline() {
    if (Halted())
        return;
    if (++m_lines < spc7110_clock::LinesPerSecond)
        return;
    m_lines = 0;
    ++m_state.time_value;
    m_host_time = Now();
    // The digits go to a local array so that a game in the middle of reading the registers does
    // not see them change.
    uint8_t digits[16] = {};
    TimeToDigits(m_state.time_value, digits);
    Store(digits);
}

} // namespace vorlan::coprocessors
