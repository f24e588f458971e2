// Drives the Cx4 from arbitrary input: the state block (RAM and registers) is the input
// repeated, and the input read as writes of three bytes (address selector, offset, value) goes
// to RAM, the registers, $7F47 and $7F4F. The chip reads a 64 KB "ROM" made of the
// input through its bus port. The sanitizer checks that no size, count or address a game can
// write leads outside RAM, the registers or the work picture, and that no double leaves the
// integer range on conversion; the per-input time bounds the loops.
#include "coprocessors/cx4/cx4_processor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
class InputBus final : public vorlan::coprocessors::Cx4BusPort {
public:
    explicit InputBus(const uint8_t* data, size_t size) : m_bytes(65536, 0) {
        std::copy(data, data + std::min<size_t>(size, m_bytes.size()), m_bytes.begin());
    }
    uint8_t ReadByte(uint32_t address) override { return m_bytes[address & 0xFFFF]; }
    void WriteByte(uint32_t address, uint8_t value) override { m_bytes[address & 0xFFFF] = value; }

private:
    std::vector<uint8_t> m_bytes;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorlan::coprocessors;
    InputBus bus(data, size);
    Cx4Processor cx4;
    cx4.SetBus(&bus);
    if (size == 0)
        return 0;
    std::vector<uint8_t> block(Cx4StateBytes, 0);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(data[(i * 7) % size] ^ i);
    cx4.LoadBlock(block.data());
    for (size_t i = 0; i + 2 < size; i += 3) {
        const uint8_t selector = data[i], offset = data[i + 1], value = data[i + 2];
        switch (selector & 3) {
        case 0: cx4.Write(0x7F4F, value); break;
        case 1: cx4.Write(0x7F47, value); break;
        case 2: cx4.Write(static_cast<uint16_t>(0x7F00 + offset), value); break;
        default: cx4.Write(static_cast<uint16_t>(0x6000 + (selector >> 2) * 256 + offset), value);
        }
    }
    return 0;
}
