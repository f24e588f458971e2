// The S-RTC clock: digits, the port protocol, the tick into the clock block and the reset.
#include "coprocessors/srtc/srtc_mapper.h"

#include "core/board/plain_boards.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/memory/little_endian.h"
#include "core/state/state_block.h"

#include <cstring>

namespace vorlan::coprocessors {
namespace {
constexpr uint32_t ReadPort = 0x2800;
constexpr uint32_t WritePort = 0x2801;
constexpr uint32_t HostTimeAt = 16;

// A date the calendar refuses reads back as this time, the value the chip shows for it.
constexpr int64_t RefusedTime = 0xFFFFFFFF;

void Put64(uint8_t* at, uint64_t value) {
    core::StoreLe32(at, static_cast<uint32_t>(value));
    core::StoreLe32(at + 4, static_cast<uint32_t>(value >> 32));
}

uint64_t Get64(const uint8_t* at) {
    return core::LoadLe32(at) | (static_cast<uint64_t>(core::LoadLe32(at + 4)) << 32);
}

int64_t OrRefused(int64_t time) {
    return time < 0 ? RefusedTime : time;
}
} // namespace

SrtcMapper::SrtcMapper(core::Console* console, core::HostClock* clock,
                       core::LocalCalendar* calendar)
    : Mapper(console), m_clock(clock), m_calendar(calendar) {
    console->SetMapper(this);
    m_inner = std::make_unique<core::Mode25Mapper>(console);
    Reset();
}

SrtcMapper::~SrtcMapper() = default;

// The clock ages by the host time since the block was written; the 32-bit host-time field
// wraps, so the difference is taken in 32 bits.
void SrtcMapper::Reset() {
    m_state = {};
    const uint8_t* block = m_console->Cartridge().RtcBlock();
    std::memcpy(m_state.digits, block, sizeof m_state.digits);
    m_state.host_time = core::LoadLe32(block + HostTimeAt);
    const int64_t digits_time = OrRefused(DigitsToTime(m_state.digits));
    const uint32_t now = static_cast<uint32_t>(m_clock->Now());
    if (m_state.host_time == 0)
        m_state.host_time = now;
    m_state.time = digits_time + static_cast<uint32_t>(now - m_state.host_time);
    m_lines = 0;
}

void SrtcMapper::Write(uint32_t address, uint8_t value) {
    if ((address & 0xFFFF) != WritePort)
        return;
    if (value < 0x0D) {
        if (m_state.mode == srtc_mode::Command) {
            if (value == 0) {
                m_state.mode = srtc_mode::DigitWrite;
                m_state.index = 0;
            } else if (value == 4) {
                m_state.time = 0;
                m_state.mode = srtc_mode::Idle;
                m_state.index = 0;
            }
        } else if (m_state.mode == srtc_mode::DigitWrite) {
            WriteDigit(value);
        }
        return;
    }
    if ((value & 0x0F) == 0x0D) {
        m_state.mode = srtc_mode::Read;
        m_state.index = 0;
    } else if ((value & 0x0F) == 0x0E) {
        m_state.mode = srtc_mode::Command;
    }
}

uint8_t SrtcMapper::Read(uint32_t address) {
    if ((address & 0xFFFF) != ReadPort)
        return m_console->OpenBus();
    return m_state.mode == srtc_mode::Read ? ReadDigit() : 0;
}

void SrtcMapper::BuildMemoryMap() {
    m_inner->BuildMemoryMap();
}

void SrtcMapper::StepScanline() {
    if (++m_lines < SrtcLinesPerSecond)
        return;
    m_lines = 0;
    ++m_state.time;
    uint8_t block[core::RtcBlockBytes] = {};
    TimeToDigits(m_state.time, block);
    core::StoreLe32(block + HostTimeAt, static_cast<uint32_t>(m_clock->Now()));
    m_console->Cartridge().SetRtcBlock(block, core::RtcBlockBytes);
}

// Our chunk adds the digit buffer and the line counter, so a state saved in the middle of a
// read or a set resumes with its own digits.
void SrtcMapper::SaveState(core::StateStream& stream) {
    uint8_t bytes[SrtcExtendedStateBytes] = {};
    Put64(bytes, static_cast<uint64_t>(m_state.time));
    bytes[8] = static_cast<uint8_t>(m_state.index);
    bytes[9] = static_cast<uint8_t>(m_state.mode);
    std::memcpy(bytes + 16, m_state.digits, sizeof m_state.digits);
    Put64(bytes + 32, m_lines);
    stream.WriteAll(bytes, sizeof bytes);
}

void SrtcMapper::LoadState(core::StateStream& stream) {
    const uint32_t size = stream.Size();
    if (size != SrtcStateBytes && size != SrtcExtendedStateBytes)
        return;
    uint8_t bytes[SrtcExtendedStateBytes] = {};
    stream.ReadAll(bytes);
    m_state.time = static_cast<int64_t>(Get64(bytes));
    m_state.index = bytes[8];
    m_state.mode = bytes[9];
    if (size == SrtcExtendedStateBytes) {
        std::memcpy(m_state.digits, bytes + 16, sizeof m_state.digits);
        m_lines = Get64(bytes + 32);
    }
}

void SrtcMapper::TimeToDigits(int64_t time, uint8_t* digits) const {
    core::CalendarFields f;
    if (!m_calendar->ToFields(time, f)) {
        std::memset(digits, 0, SrtcDigitCount);
        return;
    }
    const auto digit = [](int64_t v) { return static_cast<uint8_t>(v); };
    digits[0] = digit(f.second % 10);
    digits[1] = digit(f.second / 10);
    digits[2] = digit(f.minute % 10);
    digits[3] = digit(f.minute / 10);
    digits[4] = digit(f.hour % 10);
    digits[5] = digit(f.hour / 10);
    digits[6] = digit(f.day % 10);
    digits[7] = digit(f.day / 10);
    digits[8] = digit(f.month + 1);
    digits[9] = digit(f.year % 10);
    digits[10] = digit(f.year / 10 % 10);
    digits[11] = digit(f.year / 100 + 9);
    digits[12] = digit(f.weekday);
}

// Dates before 1970 are refused here rather than by the runtime, which differs between builds.
int64_t SrtcMapper::DigitsToTime(const uint8_t* d) const {
    core::CalendarFields f;
    f.second = d[0] + 10 * d[1];
    f.minute = d[2] + 10 * d[3];
    f.hour = d[4] + 10 * d[5];
    f.day = d[6] + 10 * d[7];
    f.month = static_cast<int64_t>(d[8]) - 1;
    f.year = d[9] + 10 * d[10] + 100 * (static_cast<int64_t>(d[11]) - 9);
    if (core::SecondsFromCivil(f) < 0)
        return -1;
    int64_t seconds = 0;
    if (!m_calendar->ToSeconds(f, seconds) || seconds < 0)
        return -1;
    return seconds;
}

uint8_t SrtcMapper::ReadDigit() {
    const uint32_t i = m_state.index++;
    if (i == 0) {
        TimeToDigits(m_state.time, m_state.digits);
        return 0x0F;
    }
    if (i <= SrtcDigitCount)
        return m_state.digits[i - 1];
    m_state.index = 0;
    return 0x0F;
}

// The time is set when the century digit arrives, and again with each digit after it.
void SrtcMapper::WriteDigit(uint8_t value) {
    const uint32_t i = m_state.index++;
    if (i < SrtcDigitCount)
        m_state.digits[i] = value;
    if (i >= 11)
        m_state.time = OrRefused(DigitsToTime(m_state.digits));
}

} // namespace vorlan::coprocessors
