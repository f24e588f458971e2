// cpu-bench: the main CPU's interpreter on its own over a ROM (instructions per second, master
// clocks per instruction and the emulated speed they give), then the whole machine's frame loop
// on the same ROM (frames per second). Each figure is the median of several runs.
#include "bench/frame_runs.h"
#include "core/cpu/main_cpu.h"
#include "core/machine/machine.h"
#include "tools/headless/headless_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Together with FrameClocks this gives 60.0 frames per second, the rate main divides by for real
// time.
constexpr double MasterClockHz = 21442080.0;
constexpr double FrameClocks = 357366.0;

struct InterpreterRun {
    // Negative when the ROM could not be booted; main tests for that.
    double instructions_per_second;
    double clocks_per_instruction;
};

// Steps the CPU alone, without the scheduler's events: the interpreter's own rate.
InterpreterRun RunInterpreter(const std::vector<uint8_t>& rom, long instructions) {
    // Host and machine are new for each run, so every run starts from the same state. The host is
    // declared first and so outlives the machine.
    vorlan::tools::HeadlessHost host(false);
    std::unique_ptr<vorlan::core::Machine> machine = vorlan::bench::BootRom(host, rom);
    if (machine == nullptr)
        return {-1, 0};
    uint64_t clocks = 0;
    const auto start = Clock::now();
    for (long i = 0; i < instructions; ++i) {
        // Called without an object, so the step acts on the machine just booted, which must stay
        // alive through the loop.
        vorlan::core::MainCpu::Step();
        // Collected after every step, so the sum covers each instruction's clocks.
        clocks += vorlan::core::MainCpu::TakeRunningClocks();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {static_cast<double>(instructions) / seconds,
            static_cast<double>(clocks) / static_cast<double>(instructions)};
}

double RunFrames(const std::vector<uint8_t>& rom, long frames) {
    vorlan::tools::HeadlessHost host(false);
    std::unique_ptr<vorlan::core::Machine> machine = vorlan::bench::BootRom(host, rom);
    if (machine == nullptr)
        return -1;
    // Only the frames are timed; booting is over before this call.
    return static_cast<double>(frames) / vorlan::bench::SecondsForFrames(*machine, frames);
}

} // namespace

int main(int argc, char** argv) {
    using vorlan::bench::Median;
    long instructions = 50'000'000;
    vorlan::bench::FrameRunArgs args;
    // Options the shared parser does not know come here. The index is passed by reference so that
    // an option can also consume its value.
    vorlan::bench::ReadFrameRunArgs(argc, argv, args, [&](int& i) {
        return vorlan::bench::ReadCountOption("--instructions", argc, argv, i, instructions);
    });
    const long frames = args.frames;
    const long runs = args.runs;
    // If several paths are given, the last one is used.
    const std::string path = args.paths.empty() ? std::string() : args.paths.back();
    // Zero counts are refused because they would later divide or leave nothing to take a median
    // of. Wrong usage exits with 2, an unusable ROM with 1.
    if (path.empty() || instructions <= 0 || frames <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: cpu-bench [--instructions N] [--frames N] [--runs R] ROM\n");
        return 2;
    }
    std::vector<uint8_t> rom;
    if (!vorlan::bench::ReadRom("cpu-bench", path, rom))
        return 1;
    std::vector<double> rates;
    std::vector<double> clocks;
    std::vector<double> fps;
    for (long r = 0; r < runs; ++r) {
        const InterpreterRun run = RunInterpreter(rom, instructions);
        if (run.instructions_per_second < 0) {
            std::fprintf(stderr, "cpu-bench: %s: not a cartridge image\n", path.c_str());
            return 1;
        }
        rates.push_back(run.instructions_per_second);
        clocks.push_back(run.clocks_per_instruction);
        // Not checked for failure, as the same ROM has just booted in RunInterpreter.
        fps.push_back(RunFrames(rom, frames));
    }
    // Each median is taken on its own, so the three may come from different runs.
    const double ips = Median(rates);
    const double cpi = Median(clocks);
    const double frame_rate = Median(fps);
    std::printf("%s (median of %ld runs)\n", path.c_str(), runs);
    // Rate times clocks per instruction is master clocks per second: 20 million at 7.5 clocks make
    // 150 million, about 7.0 times the console's.
    std::printf("  interpreter alone: %.1f million instructions/s, %.2f master clocks each, "
                "%.1fx the console's speed\n",
                ips / 1e6, cpi, ips * cpi / MasterClockHz);
    // The instruction rate is an estimate that borrows the interpreter's clocks per instruction:
    // 600 frames/s at 7.5 clocks give about 28.6 million, and 10 times real time.
    std::printf("  whole machine: %.1f frames/s (%.1fx real time), about %.1f million "
                "instructions/s in the frame loop\n",
                frame_rate, frame_rate / 60.0, frame_rate * FrameClocks / cpi / 1e6);
    return 0;
}
