// coprocessor-bench times the heaviest commands of the command-level chips, each run inside
// one register write: microseconds per call, the median of several runs.
#include "coprocessors/cx4/cx4_processor.h"
#include "coprocessors/dsp1/dsp1_processor.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
using vorlan::coprocessors::Cx4BusPort;
using vorlan::coprocessors::Cx4Processor;
using vorlan::coprocessors::Dsp1Processor;

// A bus without memory behind it: a byte depends on its address alone and writes are dropped, so
// every run reads the same data.
class PatternBus final : public Cx4BusPort {
public:
    uint8_t ReadByte(uint32_t address) override {
        // The 32-bit product wraps and its top byte is returned, which scatters neighbouring
        // addresses: 1 gives 0x9E and 2 gives 0x3C.
        return static_cast<uint8_t>((address * 2654435761u) >> 24);
    }
    void WriteByte(uint32_t, uint8_t) override {}
};

// Calls go through std::function, whose small overhead is part of the figure. calls must not be
// zero.
double MicrosecondsPerCall(uint32_t calls, const std::function<void()>& call) {
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < calls; ++i)
            call();
        const std::chrono::duration<double, std::micro> spent =
            std::chrono::steady_clock::now() - start;
        runs.push_back(spent.count() / calls);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

void SetUpScaleRotate(Cx4Processor& cx4, uint8_t w, uint8_t h) {
    // Fills $6600 to $6BFF, 1536 bytes, which is exactly 64 x 48 pixels at 4 bits each.
    for (uint16_t i = 0x600; i < 0xC00; ++i)
        cx4.Write(static_cast<uint16_t>(0x6000 + i), static_cast<uint8_t>(i * 7));
    // Pairs of an offset from $7F00 and its value. The halves are rounded down, so 255 gives 127.
    const uint8_t registers[][2] = {{0x80, 77},
                                    {0x83, static_cast<uint8_t>(w / 2)},
                                    {0x86, static_cast<uint8_t>(h / 2)},
                                    {0x89, w},
                                    {0x8C, h},
                                    {0x8F, 0x40},
                                    {0x90, 0x01},
                                    {0x92, 0x40},
                                    {0x93, 0x01}};
    for (const auto& r : registers)
        cx4.Write(static_cast<uint16_t>(0x7F00 + r[0]), r[1]);
}

// The function number has to be in place before the write to $7F4F, which is the one that runs it.
void RunFunction(Cx4Processor& cx4, uint8_t function) {
    cx4.Write(0x7F4D, function);
    cx4.Write(0x7F4F, 0x00);
}
} // namespace

int main() {
    PatternBus bus;
    Cx4Processor cx4;
    cx4.SetBus(&bus);
    // 64 x 48 is the largest picture whose 4-bit source (1.5 KB at $6600) and tiles fit RAM.
    for (auto [w, h] : {std::pair<uint8_t, uint8_t>{64, 48}, {255, 255}}) {
        for (uint8_t function : {uint8_t{3}, uint8_t{7}}) {
            // Source and registers are written afresh for each function, so neither starts from
            // what the previous one left in RAM.
            SetUpScaleRotate(cx4, w, h);
            const double us = MicrosecondsPerCall(200, [&] { RunFunction(cx4, function); });
            std::printf("cx4 function %u at %ux%u: %.1f us\n", function, w, h, us);
        }
    }
    cx4.Write(0x7F80, 0x00);
    cx4.Write(0x7F81, 0x80);
    cx4.Write(0x7F82, 0x12);
    cx4.Write(0x7F90, 0xFF);
    cx4.Write(0x7F86, 0x11);
    // The line count, at the most a byte can hold.
    cx4.Write(0x6295, 255);
    const double wire = MicrosecondsPerCall(200, [&] { RunFunction(cx4, 8); });
    std::printf("cx4 wireframe, 255 lines: %.1f us\n", wire);

    Dsp1Processor dsp;
    // Sends a 16-bit word as two bytes, low byte first.
    auto word = [&dsp](uint16_t w) {
        dsp.Write(0x6000, static_cast<uint8_t>(w));
        dsp.Write(0x6001, static_cast<uint8_t>(w >> 8));
    };
    // A command byte, then its seven parameter words. The eight reads below take its four result
    // words, so that the next command starts with nothing left to read.
    dsp.Write(0x6000, 0x02);
    for (uint16_t w : {0x0400, 0x0300, 0x0100, 0x0200, 0x0100, 0x1000, 0xF800})
        word(w);
    for (int i = 0; i < 8; ++i)
        dsp.Read(static_cast<uint16_t>(0x6000 + (i & 1)));
    // This command is given its one word once and is then only read: each eight bytes are one
    // line.
    dsp.Write(0x6000, 0x0A);
    word(0);
    // Each line is computed when the last result byte of the one before is read.
    const double line = MicrosecondsPerCall(100000, [&] {
        // The address alternates between $6000 and $6001, for the low and high byte of each word.
        for (int i = 0; i < 8; ++i)
            dsp.Read(static_cast<uint16_t>(0x6000 + (i & 1)));
    });
    std::printf("dsp1 raster line (computed and read): %.3f us\n", line);
    return 0;
}
