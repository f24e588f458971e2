// sa1-bench: the SA-1 board's frame loop. Over the SA-1 benchmark ROM (both CPUs in tight
// loops: frames per second and the SA-1's instructions per second, from the iterations its loop
// counts in I-RAM), and over a ROM given a second time with an SA-1 header, the SA-1 held in
// reset, against the plain scheduler on the same ROM. The figures are medians of several runs.
#include "bench/frame_runs.h"
#include "coprocessors/sa1/sa1_mapper.h"
#include "core/machine/machine.h"
#include "tools/headless/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The SA-1 loop of sa1_bench.s: 11 instructions an iteration, counted at I-RAM 0.
constexpr double InstructionsPerIteration = 11.0;

struct Run {
    double fps = -1;
    double sa1_instructions_per_second = 0;
};

Run RunFrames(const std::vector<uint8_t>& rom, long frames, bool count_sa1) {
    vorlan::tools::HeadlessHost host(false);
    std::unique_ptr<vorlan::core::Machine> machine = vorlan::bench::BootRom(host, rom);
    if (machine == nullptr)
        return {};
    auto* board = dynamic_cast<vorlan::coprocessors::Sa1Mapper*>(machine->GetScheduler());
    auto count = [&] {
        return board != nullptr ? static_cast<uint16_t>(board->Iram()[0] | board->Iram()[1] << 8)
                                : uint16_t{0};
    };
    uint64_t iterations = 0;
    uint16_t last = count();
    const double seconds = vorlan::bench::SecondsForFrames(*machine, frames, [&] {
        if (count_sa1) {
            const uint16_t now = count();
            iterations += static_cast<uint16_t>(now - last);
            last = now;
        }
    });
    return {static_cast<double>(frames) / seconds,
            static_cast<double>(iterations) * InstructionsPerIteration / seconds};
}

// The same image on an SA-1 header: map $23, type $35, 32 KB of BW-RAM (LoROM-style banks).
std::vector<uint8_t> WithSa1Header(std::vector<uint8_t> rom) {
    if (rom.size() >= 0x8000) {
        rom[0x7FD5] = 0x23;
        rom[0x7FD6] = 0x35;
        rom[0x7FD8] = 0x05;
    }
    return rom;
}

} // namespace

int main(int argc, char** argv) {
    using vorlan::bench::Median;
    vorlan::bench::FrameRunArgs args;
    args.frames = 1200;
    vorlan::bench::ReadFrameRunArgs(argc, argv, args);
    const long frames = args.frames;
    const long runs = args.runs;
    const std::vector<std::string>& paths = args.paths;
    if (paths.size() != 2 || frames <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: sa1-bench [--frames N] [--runs R] SA1-ROM PLAIN-ROM\n");
        return 2;
    }
    std::vector<uint8_t> images[2];
    for (int k = 0; k < 2; ++k) {
        if (!vorlan::bench::ReadRom("sa1-bench", paths[k], images[k]))
            return 1;
    }
    const std::vector<uint8_t> held = WithSa1Header(images[1]);
    std::vector<double> fps;
    std::vector<double> ips;
    std::vector<double> plain;
    std::vector<double> reset;
    for (long r = 0; r < runs; ++r) {
        const Run both = RunFrames(images[0], frames, true);
        const Run a = RunFrames(images[1], frames, false);
        const Run b = RunFrames(held, frames, false);
        if (both.fps < 0 || a.fps < 0 || b.fps < 0) {
            std::fprintf(stderr, "sa1-bench: not a cartridge image\n");
            return 1;
        }
        fps.push_back(both.fps);
        ips.push_back(both.sa1_instructions_per_second);
        plain.push_back(a.fps);
        reset.push_back(b.fps);
    }
    std::printf("%s: %.1f frames/s with both CPUs busy, the SA-1 at %.1f million "
                "instructions/s (median of %ld runs of %ld frames)\n",
                paths[0].c_str(), Median(fps), Median(ips) / 1e6, runs, frames);
    std::printf("%s: %.1f frames/s on the plain scheduler, %.1f frames/s on an SA-1 header with "
                "the SA-1 held in reset\n",
                paths[1].c_str(), Median(plain), Median(reset));
    return 0;
}
