// The Cx4 at command level: 3 KB of RAM at $6000-$6BFF and the register window $7F00-$7FFF.
// A write to $7F47 copies from the console's memory into the chip, a write to $7F4F runs the
// command in it to completion. Geometry runs in doubles from the 512-step tables; the sprite
// and wireframe functions draw into a work picture and store console tiles into RAM.
#pragma once

#include "coprocessors/cx4/cx4_matrix.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vorlan::core {
class StateStream;
}

namespace vorlan::coprocessors {

constexpr uint32_t Cx4RamBytes = 3072;
constexpr uint32_t Cx4RegisterBytes = 256;
constexpr uint32_t Cx4StateBytes = 4096;
constexpr uint16_t Cx4RamStart = 0x6000;
constexpr uint16_t Cx4RegisterStart = 0x7F00;

// The Cx4's view of the console's address space (24-bit, wrapping): host-pointer pages only.
class Cx4BusPort {
public:
    virtual uint8_t ReadByte(uint32_t address) = 0;
    virtual void WriteByte(uint32_t address, uint8_t value) = 0;

protected:
    ~Cx4BusPort() = default;
};

class Cx4Processor {
public:
    Cx4Processor();

    void SetBus(Cx4BusPort* bus) { m_bus = bus; }
    // Clears RAM and registers.
    void Reset();
    void Write(uint16_t address, uint8_t value);
    // RAM, the register byte, or 0 for any other address.
    uint8_t Read(uint16_t address) const;

    // The 4096-byte state: RAM, registers, then zeros. A block of another size is ignored.
    void SaveBlock(uint8_t* block) const;
    void LoadBlock(const uint8_t* block);
    void SaveState(core::StateStream& stream) const;
    void LoadState(core::StateStream& stream);

    uint8_t* Ram() { return m_ram.data(); }
    const uint8_t* Registers() const { return m_registers.data(); }

private:
    // Bounded access by 16-bit address: outside $6000-$6BFF reads give 0, writes are dropped.
    uint8_t RamByte(uint32_t address) const;
    void SetRamByte(uint32_t address, uint8_t value);
    int32_t RamWord(uint32_t address) const; // signed
    void SetRamWord(uint32_t address, int32_t value);

    uint8_t Reg(uint32_t address) const { return m_registers[address & 0xFF]; }
    int32_t RegWord(uint32_t address) const; // unsigned
    int32_t RegSignedWord(uint32_t address) const;
    int32_t Reg24(uint32_t address) const; // signed
    void SetReg24(uint32_t address, int64_t value);
    void SetReg48(uint32_t address, int64_t value);

    void StartTransfer();
    void RunCommand(uint8_t command);
    void RunSpriteFunction();
    void Trapezoid();
    void TransformCoordinates();

    void BuildSpriteTable();
    void ScaleRotate(bool padded);
    void ScaleBitmap();
    void Wave();
    void TransformAndProject();
    void Wireframe(bool over_picture);
    void PackPicture(uint32_t width, uint32_t height, uint32_t bits);

    Cx4BusPort* m_bus = nullptr;
    std::array<uint8_t, Cx4RamBytes> m_ram{};
    std::array<uint8_t, Cx4RegisterBytes> m_registers{};
    bool m_in_transfer = false;
    // The work picture, one byte per pixel, sized once for the largest (271 x 255, whole tiles).
    std::vector<uint8_t> m_picture;
};

} // namespace vorlan::coprocessors
