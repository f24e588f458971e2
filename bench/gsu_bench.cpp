// gsu-bench: the GSU's interpreter on its own (instructions per second), over a plot loop that
// fills a 4-bitplane screen of 256 x 128 pixels at high speed forever: PLOT, LOOP and its
// delay slot per pixel, a colour per row. The figure is the median of several runs.
#include "coprocessors/gsu/gsu_host.h"
#include "core/cartridge/sram_size.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The program at ROM offset 0 (GSU address $00:8000).
constexpr uint8_t FillProgram[] = {
    0xA0, 0x01,       // $8000 IBT R0, #1
    0x3D, 0x4E,       // $8002 CMODE: colour 0 is plotted too
    0xD6,             // $8004 INC R6: the frame count
    0xA2, 0x00,       // $8005 IBT R2, #0
    0xF5, 0x80, 0x00, // $8007 IWT R5, #128: rows
    0xFD, 0x17, 0x80, // $800A IWT R13, #$8017
    0xA1, 0x00,       // $800D row: IBT R1, #0
    0xB2, 0x13, 0x56, // $800F FROM R2, TO R3, ADD R6
    0xB3, 0x4E,       // $8012 FROM R3, COLOR
    0xFC, 0x00, 0x01, // $8014 IWT R12, #256
    0x4C,             // $8017 pixel: PLOT
    0x3C,             // $8018 LOOP
    0x01,             // $8019 NOP (the delay slot)
    0xD2,             // $801A INC R2
    0xE5,             // $801B DEC R5
    0x08, 0xEF,       // $801C BNE row
    0x01,             // $801E NOP
    0x05, 0xE3,       // $801F BRA $8004
    0x01,             // $8021 NOP
};

double RunBursts(long bursts) {
    std::vector<uint8_t> rom(0x10000, 0x01);
    std::memcpy(rom.data(), FillProgram, sizeof FillProgram);
    std::vector<uint8_t> ram(vorlan::core::SramBufferBytes, 0);
    vorlan::coprocessors::GsuHost host;
    host.BuildPageTable(
        {rom.data(), static_cast<int32_t>(rom.size()), ram.data(), 0x10000, nullptr});
    host.WriteRegister(0x303A, 0x01); // SCMR: 4 bitplanes, 128 lines
    host.WriteRegister(0x3039, 0x01); // CLSR: high speed
    host.WriteRegister(0x301E, 0x00);
    host.WriteRegister(0x301F, 0x80); // start at $8000
    const auto start = Clock::now();
    for (long i = 0; i < bursts; ++i)
        host.Core().Run();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (host.Core().Regs().go == 0)
        return -1;
    return static_cast<double>(bursts) * vorlan::coprocessors::GsuFastBurstInstructions / seconds;
}

} // namespace

int main(int argc, char** argv) {
    long bursts = 200'000;
    long runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bursts") == 0 && i + 1 < argc) {
            bursts = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: gsu-bench [--bursts N] [--runs R]\n");
            return 2;
        }
    }
    if (bursts <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: gsu-bench [--bursts N] [--runs R]\n");
        return 2;
    }
    std::vector<double> rates;
    for (long r = 0; r < runs; ++r) {
        const double rate = RunBursts(bursts);
        if (rate < 0) {
            std::fprintf(stderr, "gsu-bench: the fill program stopped\n");
            return 1;
        }
        rates.push_back(rate);
    }
    std::sort(rates.begin(), rates.end());
    const double ips = rates[rates.size() / 2];
    // 262 bursts of 682 instructions make one frame of the GSU at high speed.
    std::printf("gsu-bench: %.1f million GSU instructions/s (median of %ld runs), %.0fx what "
                "one high-speed GSU frame a 60th of a second needs\n",
                ips / 1e6, runs,
                ips / (262.0 * vorlan::coprocessors::GsuFastBurstInstructions * 60.0));
    return 0;
}
