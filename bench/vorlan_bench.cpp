// vorlan-bench: runs each ROM headless for a number of frames, several times, and prints the
// median frames per second of the frame loop per ROM (no picture or sound files are written).
#include "bench/frame_runs.h"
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

// Each run boots its own host and machine, so nothing carries over from the run before. Booting
// comes ahead of the timed call, and -1 reports an image that gave no machine.
double RunOnce(const std::vector<uint8_t>& rom, long frames, bool draw) {
    vorlan::tools::HeadlessHost host(false);
    host.SetDrawing(draw);
    std::unique_ptr<vorlan::core::Machine> machine = vorlan::bench::BootRom(host, rom);
    if (machine == nullptr)
        return -1;
    return static_cast<double>(frames) / vorlan::bench::SecondsForFrames(*machine, frames);
}

} // namespace

int main(int argc, char** argv) {
    bool draw = true;
    vorlan::bench::FrameRunArgs args;
    // The callback sees the index of an argument and returns true for the one it takes,
    // --skip-video; it changes draw by reference, so draw is final only after this call.
    vorlan::bench::ReadFrameRunArgs(argc, argv, args, [&](int i) {
        if (std::strcmp(argv[i], "--skip-video") != 0)
            return false;
        draw = false;
        return true;
    });
    const long frames = args.frames;
    const long runs = args.runs;
    const std::vector<std::string>& roms = args.paths;
    if (roms.empty() || frames <= 0 || runs <= 0) {
        std::fprintf(stderr,
                     "usage: vorlan-bench [--frames N] [--runs R] [--skip-video] ROM...\n");
        return 2;
    }
    for (const std::string& path : roms) {
        std::vector<uint8_t> rom;
        if (!vorlan::bench::ReadRom("vorlan-bench", path, rom))
            return 1;
        std::vector<double> rates;
        for (long r = 0; r < runs; ++r)
            rates.push_back(RunOnce(rom, frames, draw));
        // The same image is booted in each run, so the first result speaks for them, and -1 is
        // caught before it can enter the median.
        if (rates.front() < 0) {
            std::fprintf(stderr, "vorlan-bench: %s: not a cartridge image\n", path.c_str());
            return 1;
        }
        const double median = vorlan::bench::Median(rates);
        // Real time is taken as 60 frames a second, so 300 fps prints as 5.0x.
        std::printf("%s: %.1f fps (median of %ld runs of %ld frames; %.1fx real time)\n",
                    path.c_str(), median, runs, frames, median / 60.0);
    }
    return 0;
}
