// The DSP-1 at command level: the data port's byte protocol (command byte, 16-bit parameter
// words, result words read back), and the commands, run at once when the last parameter byte
// arrives. One object per board; the state survives resets and is saved with the machine.
#pragma once

#include "coprocessors/dsp1/dsp1_math.h"

#include <array>
#include <cstdint>

namespace vorlan::core {
class StateStream;
}

namespace vorlan::coprocessors {

// What Parameter leaves for Raster, Target and Project. All zero before the first Parameter.
struct Dsp1Projection {
    int16_t fx = 0, fy = 0, fz = 0, lfe = 0, les = 0, aas = 0, azs = 0;
    int16_t sin_aas = 0, cos_aas = 0, sin_azs = 0, cos_azs = 0;
    int16_t centre_x = 0, centre_y = 0;
    int16_t vplane_c = 0, vplane_e = 0;
    int16_t sin_azs_clipped = 0, cos_azs_clipped = 0;
    int16_t sec_azs_c1 = 0, sec_azs_e1 = 0, sec_azs_c2 = 0, sec_azs_e2 = 0;
    int16_t voffset = 0;
};

struct Dsp1State {
    uint8_t command = 0;
    bool awaiting_command = true;
    bool low_byte_received = false;
    uint32_t parameter_index = 0;
    uint32_t parameters_left = 0;
    uint32_t result_index = 0;
    uint32_t results_left = 0;
    std::array<int16_t, 8> parameters{};
    std::array<int16_t, 4> results{};
    std::array<int16_t, 9> matrix_a{};
    std::array<int16_t, 9> matrix_b{};
    std::array<int16_t, 9> matrix_c{};
    Dsp1Projection projection;
    int16_t raster_line = 0;
};

class Dsp1Processor {
public:
    // The port at the low 16 bits of an address: bits 12-15 = 6, or $8000-$BFFF.
    static bool IsPort(uint16_t address) {
        return (address & 0xF000) == 0x6000 || (address >= 0x8000 && address < 0xC000);
    }

    void Write(uint16_t address, uint8_t value);
    uint8_t Read(uint16_t address);
    // The port awaits a command with nothing to read; the chip's data stays.
    void Reset();

    // One chunk "DSP1" with the whole state; a chunk of another size or with counters that
    // would index outside the buffers is ignored.
    void SaveState(core::StateStream& stream);
    void LoadState(core::StateStream& stream);

    const Dsp1State& State() const { return m_state; }

private:
    template <class Stream> void TransferState(Stream& s);
    void RunCommand();
    void RunRaster(int16_t line);
    void RunParameter();
    void RunTarget();
    void RunProject();
    void RunGyrate();
    void RunAttitude(std::array<int16_t, 9>& m);
    // 0, 1, 2: matrix A, B, C.
    std::array<int16_t, 9>& Matrix(int which);

    Dsp1State m_state;
};

} // namespace vorlan::coprocessors
