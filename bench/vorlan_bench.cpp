// vorlan-bench: runs each ROM headless for a number of frames, several times, and prints the
// median frames per second of the frame loop per ROM (no picture or sound files are written).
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

double RunOnce(const std::vector<uint8_t>& rom, long frames, bool draw) {
    vorlan::tools::HeadlessHost host(false);
    host.SetDrawing(draw);
    std::unique_ptr<vorlan::core::Machine> machine = vorlan::core::Machine::Create(&host);
    if (!machine->LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0))
        return -1;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < frames; ++i)
        machine->RunFrame();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(frames) / seconds;
}

} // namespace

int main(int argc, char** argv) {
    long frames = 1800;
    long runs = 5;
    bool draw = true;
    std::vector<std::string> roms;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--skip-video") == 0)
            draw = false;
        else
            roms.emplace_back(argv[i]);
    }
    if (roms.empty() || frames <= 0 || runs <= 0) {
        std::fprintf(stderr,
                     "usage: vorlan-bench [--frames N] [--runs R] [--skip-video] ROM...\n");
        return 2;
    }
    for (const std::string& path : roms) {
        std::vector<uint8_t> rom;
        std::string error;
        if (!vorlan::tools::ReadWholeFile(path, rom, error)) {
            std::fprintf(stderr, "vorlan-bench: %s\n", error.c_str());
            return 1;
        }
        std::vector<double> rates;
        for (long r = 0; r < runs; ++r)
            rates.push_back(RunOnce(rom, frames, draw));
        if (rates.front() < 0) {
            std::fprintf(stderr, "vorlan-bench: %s: not a cartridge image\n", path.c_str());
            return 1;
        }
        std::sort(rates.begin(), rates.end());
        const double median = rates[rates.size() / 2];
        std::printf("%s: %.1f fps (median of %ld runs of %ld frames; %.1fx real time)\n",
                    path.c_str(), median, runs, frames, median / 60.0);
    }
    return 0;
}
