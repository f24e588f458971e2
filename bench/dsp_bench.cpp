// dsp-bench: the cost of the sound synthesizer alone: eight voices with ADSR envelopes, echo,
// FIR and feedback, rendered at an output rate, printed as milliseconds per second of sound
// (median of several runs) for each interpolation.
#include "apu/dsp/dsp_synth.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using vorlan::apu::DspMemory;
using vorlan::apu::DspOptions;
using vorlan::apu::DspSynth;

// Eight looping samples of four blocks each at $1000, with a directory at $0200, and the
// voices keyed on at different pitches.
void SetUpScene(std::vector<uint8_t>& ram, DspSynth& synth) {
    // A fixed seed gives the same sample bytes in each run, so checksums from runs with the same
    // settings can be compared.
    uint32_t seed = 12345;
    for (int s = 0; s < 8; ++s) {
        // Four blocks of 9 bytes make 36 per sample: sample 7 starts at $10FC and ends at $111F.
        const uint16_t start = static_cast<uint16_t>(0x1000 + s * 36);
        ram[0x0200 + s * 4] = static_cast<uint8_t>(start);
        ram[0x0201 + s * 4] = static_cast<uint8_t>(start >> 8);
        // The loop address equals the start address, so a voice that reaches the end block plays
        // the whole sample again.
        ram[0x0202 + s * 4] = static_cast<uint8_t>(start);
        ram[0x0203 + s * 4] = static_cast<uint8_t>(start >> 8);
        for (int b = 0; b < 4; ++b) {
            const uint16_t block = static_cast<uint16_t>(start + b * 9);
            // The block header has the shift, 11, in the high nibble, filter 0 or 1 in bits 2-3,
            // and the end and loop flags in the low bits of the last block. The four headers come
            // out as B0, B4, B0 and B7.
            ram[block] = static_cast<uint8_t>(0xB0 | ((b & 1) << 2) | (b == 3 ? 0x03 : 0x00));
            for (int i = 1; i < 9; ++i) {
                seed = seed * 1103515245 + 12345;
                ram[block + i] = static_cast<uint8_t>(seed >> 16);
            }
        }
    }
    // $5D = 02 points the directory at $0200, where the loop above wrote it. $6D = 80 and $7D = 05
    // give an echo buffer of 5 * 2 KB, $8000 to $A7FF, which does not touch the samples. The eight
    // FIR taps at $0F to $7F, read as signed bytes, add up to 128, a gain of one.
    const uint8_t globals[][2] = {
        {0x6C, 0x00}, {0x5D, 0x02}, {0x0C, 0x60}, {0x1C, 0x60}, {0x2C, 0x30}, {0x3C, 0x30},
        {0x0D, 0x40}, {0x6D, 0x80}, {0x7D, 0x05}, {0x4D, 0xFF}, {0x0F, 0x0C}, {0x1F, 0x21},
        {0x2F, 0x2B}, {0x3F, 0x2B}, {0x4F, 0x13}, {0x5F, 0xFE}, {0x6F, 0xF3}, {0x7F, 0xF9},
    };
    for (const auto& w : globals)
        synth.WriteRegister(w[0], w[1]);
    for (uint32_t v = 0; v < 8; ++v) {
        const uint32_t base = v * 16;
        // Runs from 0x0800 for voice 0 to 0x1D00 for voice 7; 0x1000 steps one sample at a time,
        // so the voices play at 0.5 to about 1.8 times that speed.
        const uint32_t pitch = 0x0800 + v * 0x0300;
        synth.WriteRegister(base + 0, 0x50);
        synth.WriteRegister(base + 1, static_cast<uint8_t>(0x20 + v * 8));
        synth.WriteRegister(base + 2, static_cast<uint8_t>(pitch));
        synth.WriteRegister(base + 3, static_cast<uint8_t>(pitch >> 8));
        synth.WriteRegister(base + 4, static_cast<uint8_t>(v));
        synth.WriteRegister(base + 5, 0xCF); // ADSR: fast attack, decay 4
        synth.WriteRegister(base + 6, 0xE1); // full sustain, slowest sustain decay
    }
    // Key-on comes last, once the samples, directory, pitches and envelopes that the voices start
    // from are in place.
    synth.WriteRegister(0x4C, 0xFF);
}

// Milliseconds of work per second of sound.
double RunOnce(uint32_t param, int32_t rate, int seconds, uint32_t* checksum) {
    // The synthesizer is handed raw pointers to ram, regs and options, so all three are declared
    // before it and outlive it.
    std::vector<uint8_t> ram(65536, 0);
    std::vector<uint8_t> regs(128, 0);
    DspOptions options;
    options.param = param;
    auto synth = std::make_unique<DspSynth>(DspMemory{ram.data(), regs.data()});
    synth->SetOptions(&options);
    synth->SetOutputRate(rate);
    SetUpScene(ram, *synth);
    int16_t frame[2];
    uint32_t sum = 0;
    const auto start = std::chrono::steady_clock::now();
    // The product is taken in 64 bits because a high rate times a long run would overflow an int.
    for (int64_t t = 0; t < int64_t{rate} * seconds; ++t) {
        synth->RenderFrame(frame);
        // Multiplying by 31 makes the sum depend on the order of the frames as well as their
        // values; it wraps as unsigned arithmetic.
        sum = sum * 31 + static_cast<uint16_t>(frame[0] ^ frame[1]);
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *checksum = sum; // keeps the work observable
    return elapsed * 1000.0 / seconds;
}

} // namespace

int main(int argc, char** argv) {
    int32_t rate = 48000;
    int seconds = 10;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        // An option with no value after it falls through to the usage message. Text that is not a
        // number reads as 0, which the check below refuses for seconds and runs.
        if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
            rate = static_cast<int32_t>(std::strtol(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr, "usage: dsp-bench [--rate HZ] [--seconds N] [--runs N]\n");
            return 2;
        }
    }
    if (rate < vorlan::apu::MinOutputRate || rate > vorlan::apu::MaxOutputRate || seconds <= 0 ||
        runs <= 0) {
        std::fprintf(stderr, "dsp-bench: rate %d..%d, seconds and runs above 0\n",
                     vorlan::apu::MinOutputRate, vorlan::apu::MaxOutputRate);
        return 2;
    }
    struct Variant {
        uint32_t param;
        const char* name;
    };
    const Variant variants[] = {
        {0, "linear"},
        {vorlan::apu::DspParamGauss, "gaussian"},
        {vorlan::apu::DspParamSinc, "windowed sinc"},
        {vorlan::apu::DspParamGauss | vorlan::apu::DspParamLowPass, "gaussian + low-pass"},
    };
    std::printf("8 voices, echo with FIR and feedback, %d Hz, %d s x %d runs\n", rate, seconds,
                runs);
    for (const Variant& v : variants) {
        std::vector<double> ms;
        uint32_t checksum = 0;
        for (int r = 0; r < runs; ++r)
            ms.push_back(RunOnce(v.param, rate, seconds, &checksum));
        std::sort(ms.begin(), ms.end());
        // Milliseconds per 1000 ms of sound, divided by 10, are a percentage: 5 ms is 0.5%. The
        // checksum shown is that of the last run.
        std::printf("  %-20s %7.2f ms per second of sound (%.2f%% of real time)  [%08x]\n", v.name,
                    ms[ms.size() / 2], ms[ms.size() / 2] / 10.0, checksum);
    }
    return 0;
}
