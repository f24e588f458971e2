// A Cx4 on a flat 16 MiB bus, with register and RAM helpers, for the Cx4 tests.
#pragma once

#include "coprocessors/cx4/cx4_processor.h"

#include <cstdint>
#include <vector>

namespace vorlan::tests {

// Memory starts as zeros, and `bytes` is public so that tests can plant source data. Access goes
// through at(), which throws for an address past 24 bits, so a transfer that failed to wrap its
// source would show.
class FlatBus final : public coprocessors::Cx4BusPort {
public:
    FlatBus() : bytes(1u << 24) {}
    uint8_t ReadByte(uint32_t address) override { return bytes.at(address); }
    void WriteByte(uint32_t address, uint8_t value) override { bytes.at(address) = value; }
    std::vector<uint8_t> bytes;
};

struct Cx4Bench {
    FlatBus bus;
    coprocessors::Cx4Processor cx4;

    Cx4Bench() { cx4.SetBus(&bus); }
    void Byte(uint16_t address, uint8_t v) { cx4.Write(address, v); }
    void Word(uint16_t address, uint32_t v) {
        Byte(address, static_cast<uint8_t>(v));
        Byte(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(v >> 8));
    }
    // Bytes go out low first: $128000 at $7F40 writes $00, $80, $12. Bits above 23 are dropped.
    void Long(uint16_t address, uint32_t v) {
        Word(address, v);
        Byte(static_cast<uint16_t>(address + 2), static_cast<uint8_t>(v >> 16));
    }
    // The result is not sign-extended, so -1 reads as $FFFFFF.
    uint32_t ReadLong(uint16_t address) const {
        return cx4.Read(address) | (cx4.Read(address + 1) << 8) | (cx4.Read(address + 2) << 16);
    }
    uint32_t ReadWord(uint16_t address) const {
        return cx4.Read(address) | (cx4.Read(address + 1) << 8);
    }
    void Command(uint8_t command) { Byte(0x7F4F, command); }
    void Function(uint8_t function) {
        // The function number must be in place first, because the write to $7F4F runs the command
        // at once.
        Byte(0x7F4D, function);
        Command(0x00);
    }
};

} // namespace vorlan::tests
