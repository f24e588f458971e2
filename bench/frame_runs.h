// What the frame-loop benchmarks share: their command line ("--frames N", "--runs R" and ROM
// paths), reading a ROM with the benchmark's name before an error, a machine booted on it, the
// time of a run of frames, and the median of the runs.
#pragma once

#include "core/machine/machine.h"
#include "tools/headless/media_files.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vorlan::bench {

struct FrameRunArgs {
    long frames = 1800;
    long runs = 5;
    std::vector<std::string> paths;
};

// "--name N" at argv[i]: reads N into value and steps i past it.
inline bool ReadCountOption(const char* name, int argc, char** argv, int& i, long& value) {
    if (std::strcmp(argv[i], name) != 0 || i + 1 >= argc)
        return false;
    value = std::strtol(argv[++i], nullptr, 10);
    return true;
}

// Reads the arguments into args; one that extra(i) takes (stepping i past any value of its
// own) is neither a count nor a path. The caller checks what it needs of the result.
template <class Extra>
void ReadFrameRunArgs(int argc, char** argv, FrameRunArgs& args, Extra extra) {
    for (int i = 1; i < argc; ++i) {
        if (!ReadCountOption("--frames", argc, argv, i, args.frames) &&
            !ReadCountOption("--runs", argc, argv, i, args.runs) && !extra(i))
            args.paths.emplace_back(argv[i]);
    }
}

inline void ReadFrameRunArgs(int argc, char** argv, FrameRunArgs& args) {
    ReadFrameRunArgs(argc, argv, args, [](int) { return false; });
}

// The file's bytes; on a failure says why after the benchmark's name and returns false.
inline bool ReadRom(const char* bench, const std::string& path, std::vector<std::uint8_t>& rom) {
    std::string error;
    if (tools::ReadWholeFile(path, rom, error))
        return true;
    std::fprintf(stderr, "%s: %s\n", bench, error.c_str());
    return false;
}

// A machine on the host with the ROM loaded; null when the ROM is no cartridge image.
inline std::unique_ptr<core::Machine> BootRom(core::MachineHost& host,
                                              const std::vector<std::uint8_t>& rom) {
    std::unique_ptr<core::Machine> machine = core::Machine::Create(&host);
    if (machine == nullptr ||
        !machine->LoadCartridge(rom.data(), static_cast<std::int32_t>(rom.size()), nullptr, 0))
        return nullptr;
    return machine;
}

// Seconds by the wall clock for the frames, with after_frame() called after each.
template <class AfterFrame>
double SecondsForFrames(core::Machine& machine, long frames, AfterFrame after_frame) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < frames; ++i) {
        machine.RunFrame();
        after_frame();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double SecondsForFrames(core::Machine& machine, long frames) {
    return SecondsForFrames(machine, frames, [] {});
}

template <class T> T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace vorlan::bench
