// The SPC7110's real-time clock: sixteen 4-bit registers in decimal digits over a count of
// seconds that advances every 15720 scanlines, read and set through a serial protocol, kept
// between runs in the cartridge's clock block and aged at reset by the host time passed.
// The calendar is zone-free: the clock never shows host time, it only ages by elapsed seconds,
// so digits and time value are exact inverses on every host.
#pragma once

#include "core/clock/host_clock.h"

#include <array>
#include <cstdint>

namespace vorlan::core {
class CartridgeImage;
}

namespace vorlan::coprocessors {

// The clock's saved fields (bytes 80-104 of the board's state block).
struct Spc7110ClockState {
    std::array<uint8_t, 16> registers{};
    uint8_t index = 0;
    uint8_t state = 0; // 0 command expected, 1 data, 2 index, 3 off
    uint8_t mode = 0;  // read mode, after the command 0x0C
    uint32_t time_value = 0;
};

namespace spc7110_clock {
constexpr uint8_t StateCommand = 0;
constexpr uint8_t StateData = 1;
constexpr uint8_t StateIndex = 2;
constexpr uint8_t StateOff = 3;
constexpr uint32_t LinesPerSecond = 15720;
} // namespace spc7110_clock

class Spc7110Clock {
public:
    Spc7110Clock(core::CartridgeImage* cart, core::HostClock* clock)
        : m_cart(cart), m_clock(clock) {}

    // Loads the registers from the clock block and ages the time value.
    void Reset();
    // $4840, $4841 write and read; true when the status byte $4842 is to show busy.
    bool WriteControl(uint8_t value);
    bool WriteData(uint8_t value);
    uint8_t ReadData(bool& busy);
    void StepScanline();

    // Registers 0-12 from a time value, and the time value registers 0-11 show.
    static void TimeToDigits(uint32_t time, uint8_t* registers);
    static uint32_t DigitsToTime(const uint8_t* registers);

    Spc7110ClockState& State() { return m_state; }
    const Spc7110ClockState& State() const { return m_state; }
    uint32_t LineCounter() const { return m_lines; }
    void SetLineCounter(uint32_t lines) { m_lines = lines; }

private:
    bool Halted() const { return (m_state.registers[13] & 1) || (m_state.registers[15] & 3); }
    uint32_t Now() const { return static_cast<uint32_t>(m_clock->Now()); }
    void Refresh();
    void Set();
    // The block with registers 0-12 as given, 13-15 as they stand and the host time.
    void Store(const uint8_t* digits);

    core::CartridgeImage* m_cart;
    core::HostClock* m_clock;
    Spc7110ClockState m_state;
    uint32_t m_host_time = 0;
    uint32_t m_lines = 0;
};

} // namespace vorlan::coprocessors
