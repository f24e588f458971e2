// A text renderer and a clock for tests: the renderer records what it was asked to draw and
// paints its whole image one opaque colour, so a picture shows where and how strongly the
// text was blended.
#pragma once

#include "output/text/text_renderer.h"

#include <string>
#include <vector>

namespace vorlan::output::testing {

class FakeTextRenderer final : public TextRenderer {
public:
    struct Call {
        std::u16string text;
        std::int32_t width, height;
    };

    bool Render(std::u16string_view text, const DataDesc& image) override {
        calls.push_back({std::u16string(text), image.width, image.height});
        if (fail)
            return false;
        for (std::int32_t y = 0; y < image.height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(image.data) +
                                                         y * image.pitch);
            for (std::int32_t x = 0; x < image.width; ++x)
                row[x] = 0xFF000000u | colour;
        }
        return true;
    }

    std::vector<Call> calls;
    std::uint32_t colour = 0xFFFFFF;
    bool fail = false;
};

class FakeClock final : public MillisecondClock {
public:
    std::uint32_t NowMilliseconds() override { return now_ms; }
    std::uint32_t now_ms = 0;
};

} // namespace vorlan::output::testing
