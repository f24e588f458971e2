// The S-RTC board: the plain MODE25 board with a real-time clock chip that the game reads at
// $2800 and sets at $2801 as thirteen decimal digits. Between runs the clock lives in the
// cartridge's clock block, which the tick rewrites every emulated second and the reset ages by
// the host time passed since.
#pragma once

#include "core/board/mapper.h"
#include "core/clock/host_clock.h"

#include <cstdint>
#include <memory>

namespace vorlan::coprocessors {

constexpr uint32_t SrtcDigitCount = 13;
// Scanlines per emulated second: 262 lines by 60 frames.
constexpr uint32_t SrtcLinesPerSecond = 15720;
// The chunk of the original layout, and ours with the digit buffer and the line counter after it.
constexpr uint32_t SrtcStateBytes = 16;
constexpr uint32_t SrtcExtendedStateBytes = 40;

namespace srtc_mode {
constexpr uint32_t Read = 0;
constexpr uint32_t Command = 1;
constexpr uint32_t DigitWrite = 2;
constexpr uint32_t Idle = 3;
} // namespace srtc_mode

struct SrtcState {
    uint32_t index = 0;
    uint32_t mode = srtc_mode::Read;
    int64_t time = 0; // seconds since 1970, local-calendar digits
    uint8_t digits[16] = {};
    uint32_t host_time = 0; // the host time that came with the clock block at the last reset
};

class SrtcMapper : public core::Mapper {
public:
    SrtcMapper(core::Console* console, core::HostClock* clock, core::LocalCalendar* calendar);
    ~SrtcMapper() override;

    void Reset() override;
    void Write(uint32_t address, uint8_t value) override;
    uint8_t Read(uint32_t address) override;
    void BuildMemoryMap() override;
    void StepScanline() override;
    void SaveState(core::StateStream& stream) override;
    void LoadState(core::StateStream& stream) override;

    // Digits of `time` in the local calendar; all zero when it cannot be converted.
    void TimeToDigits(int64_t time, uint8_t* digits) const;
    // The time the digits show in the local calendar; -1 before 1970-01-01 00:00 local time or
    // when the calendar cannot convert them.
    int64_t DigitsToTime(const uint8_t* digits) const;

    const SrtcState& State() const { return m_state; }
    uint64_t LineCounter() const { return m_lines; }

private:
    uint8_t ReadDigit();
    void WriteDigit(uint8_t value);

    std::unique_ptr<core::Mapper> m_inner;
    core::HostClock* m_clock;
    core::LocalCalendar* m_calendar;
    SrtcState m_state;
    uint64_t m_lines = 0;
};

} // namespace vorlan::coprocessors
