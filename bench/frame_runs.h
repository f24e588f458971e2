// What the frame-loop benchmarks share: their command line ("--frames N", "--runs R" and ROM
// paths), reading a ROM with the benchmark's name before an error, and the median of the runs.
#pragma once

#include "tools/headless/media_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

template <class T> T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace vorlan::bench
