// cpu-bench: the main CPU's interpreter on its own over a ROM (instructions per second, master
// clocks per instruction and the emulated speed they give), then the whole machine's frame loop
// on the same ROM (frames per second). Each figure is the median of several runs.
#include "core/cpu/main_cpu.h"
#include "core/machine/machine.h"
#include "tools/headless/headless_host.h"
#include "tools/headless/media_files.h"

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
constexpr double MasterClockHz = 21442080.0;
constexpr double FrameClocks = 357366.0;

struct InterpreterRun {
    double instructions_per_second;
    double clocks_per_instruction;
};

std::unique_ptr<vorlan::core::Machine> Boot(vorlan::tools::HeadlessHost& host,
                                            const std::vector<uint8_t>& rom) {
    std::unique_ptr<vorlan::core::Machine> machine = vorlan::core::Machine::Create(&host);
    if (machine == nullptr ||
        !machine->LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0))
        return nullptr;
    return machine;
}

// Steps the CPU alone, without the scheduler's events: the interpreter's own rate.
InterpreterRun RunInterpreter(const std::vector<uint8_t>& rom, long instructions) {
    vorlan::tools::HeadlessHost host(false);
    std::unique_ptr<vorlan::core::Machine> machine = Boot(host, rom);
    if (machine == nullptr)
        return {-1, 0};
    uint64_t clocks = 0;
    const auto start = Clock::now();
    for (long i = 0; i < instructions; ++i) {
        vorlan::core::MainCpu::Step();
        clocks += vorlan::core::MainCpu::TakeRunningClocks();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {static_cast<double>(instructions) / seconds,
            static_cast<double>(clocks) / static_cast<double>(instructions)};
}

double RunFrames(const std::vector<uint8_t>& rom, long frames) {
    vorlan::tools::HeadlessHost host(false);
    std::unique_ptr<vorlan::core::Machine> machine = Boot(host, rom);
    if (machine == nullptr)
        return -1;
    const auto start = Clock::now();
    for (long i = 0; i < frames; ++i)
        machine->RunFrame();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(frames) / seconds;
}

template <class T> T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    long instructions = 50'000'000;
    long frames = 1800;
    long runs = 5;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--instructions") == 0 && i + 1 < argc)
            instructions = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::strtol(argv[++i], nullptr, 10);
        else
            path = argv[i];
    }
    if (path.empty() || instructions <= 0 || frames <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: cpu-bench [--instructions N] [--frames N] [--runs R] ROM\n");
        return 2;
    }
    std::vector<uint8_t> rom;
    std::string error;
    if (!vorlan::tools::ReadWholeFile(path, rom, error)) {
        std::fprintf(stderr, "cpu-bench: %s\n", error.c_str());
        return 1;
    }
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
        fps.push_back(RunFrames(rom, frames));
    }
    const double ips = Median(rates);
    const double cpi = Median(clocks);
    const double frame_rate = Median(fps);
    std::printf("%s (median of %ld runs)\n", path.c_str(), runs);
    std::printf("  interpreter alone: %.1f million instructions/s, %.2f master clocks each, "
                "%.1fx the console's speed\n",
                ips / 1e6, cpi, ips * cpi / MasterClockHz);
    std::printf("  whole machine: %.1f frames/s (%.1fx real time), about %.1f million "
                "instructions/s in the frame loop\n",
                frame_rate, frame_rate / 60.0, frame_rate * FrameClocks / cpi / 1e6);
    return 0;
}
