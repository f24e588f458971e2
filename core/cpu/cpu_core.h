// The processor interface of the main CPU: reset, interrupt lines, wait state, register reads
// for inspection, and the open-bus byte.
#pragma once

#include <cstdint>

namespace vorlan::core {

constexpr int NmiLine = 1;
constexpr int IrqLine = 2;

class CpuCore {
public:
    virtual ~CpuCore() = default;
    virtual void Reset() = 0;
    virtual void SetInterruptLine(int line, bool asserted) = 0;
    virtual bool IsLineAsserted(int line) const = 0;
    virtual bool IsWaiting() const = 0;
    virtual uint16_t PC() const = 0;
    virtual uint16_t D() const = 0;
    virtual uint16_t A() const = 0;
    virtual uint16_t X() const = 0;
    virtual uint16_t Y() const = 0;
    virtual uint16_t S() const = 0;
    virtual uint8_t P() const = 0;
    virtual uint32_t PBR() const = 0;
    virtual uint32_t DBR() const = 0;
    virtual uint32_t PeekCode() const = 0;
    virtual uint8_t Mode() const = 0;
    virtual uint8_t OpenBus() const = 0;
};

} // namespace vorlan::core
