// What the game-file benchmarks share: a session sink that drops every report and the mean time
// of a piece of work over some rounds.
#pragma once

#include "engine/engine_interfaces.h"

#include <chrono>
#include <cstdint>

namespace vorlan::bench {

class SilentSink final : public engine::SessionSink {
public:
    void Log(const char16_t*) override {}
    void RunShortcut(std::int32_t) override {}
    void GetText(std::int32_t, char16_t*, std::int32_t) override {}
    void ShowText(const char16_t*) override {}
    void ShowMessage(const char16_t*) override {}
};

template <class Work> double Milliseconds(int rounds, Work work) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        work();
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - start;
    return spent.count() / rounds;
}

} // namespace vorlan::bench
