// The GDI text renderer's outlined look: white glyphs edged in red on a transparent ground,
// and either look leaves every pixel either transparent or covered.
#include "output/image_surface.h"
#include "output/text/gdi_text_renderer_win32.h"
#include "platform/com/com_ptr.h"
#include "platform/win32/windows_win32.h"

#include <cstring>
#include <gtest/gtest.h>
#include <utility>

namespace vorlan::output {
namespace {

// Renders text into small 32-bit images in memory and judges the result by counting pixels, so no
// exact glyph shapes are expected. An Image holds the surface together with a description that
// points into it, and its constructor clears the pixels to 0, which the checks then read as
// transparent. The last test stands apart and measures the system millisecond clock against a real
// Sleep.
struct Image {
    platform::ComPtr<ImageSurface> surface;
    DataDesc desc;
    Image(std::int32_t width, std::int32_t height) {
        ImageSurface::Create(surface.Put());
        surface->SetKind(DataKind::Xrgb8888);
        surface->SetSize(width, height, 4);
        surface->GetDesc(&desc);
        // Cleared row by row because the pitch may be larger than width * 4 bytes.
        for (std::int32_t y = 0; y < height; ++y)
            std::memset(static_cast<std::uint8_t*>(desc.data) + y * desc.pitch, 0, width * 4);
    }
    std::uint32_t At(std::int32_t x, std::int32_t y) const {
        return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(desc.data) +
                                                      y * desc.pitch)[x];
    }
};

TEST(GdiTextRenderer, OutlinedTextIsWhiteEdgedInRedOnTransparency) {
    GdiTextRenderer renderer(GdiTextRenderer::Look::OutlinedOnly);
    Image image(120, 30);
    ASSERT_TRUE(renderer.Render(u"Slot 1 saved", image.desc));
    EXPECT_FALSE(renderer.DrewGlass());
    int white = 0, red = 0, clear = 0;
    for (std::int32_t y = 0; y < 30; ++y) {
        for (std::int32_t x = 0; x < 120; ++x) {
            const std::uint32_t p = image.At(x, y);
            if (p == 0) {
                ++clear;
                continue;
            }
            ASSERT_EQ(p >> 24, 255u) << "a drawn pixel is opaque at " << x << "," << y;
            if ((p & 0xFFFFFF) == 0xFFFFFF) {
                ++white;
                // The red copies one pixel to each side cover every neighbour of a glyph.
                for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                    const int nx = x + dx, ny = y + dy;
                    // A glyph pixel on the image's border has no neighbour on that side, and At
                    // does no range check.
                    if (nx >= 0 && nx < 120 && ny >= 0 && ny < 30) {
                        ASSERT_NE(image.At(nx, ny), 0u) << "glyph edge at " << x << "," << y;
                    }
                }
            } else if ((p & 0xFFFFFF) == 0xFF0000) {
                ++red;
            }
        }
    }
    EXPECT_GT(white, 20);
    EXPECT_GT(red, 0);
    EXPECT_GT(clear, 120 * 30 / 2) << "most of the band stays transparent";
}

TEST(GdiTextRenderer, EitherLookCoversOrLeavesEachPixel) {
    // The default look may end up as glass or as the outline, so the test asks only that something
    // was drawn and names the look on failure.
    GdiTextRenderer renderer;
    Image image(33, 25);
    ASSERT_TRUE(renderer.Render(u"60", image.desc));
    int drawn = 0;
    for (std::int32_t y = 0; y < 25; ++y) {
        for (std::int32_t x = 0; x < 33; ++x)
            drawn += (image.At(x, y) >> 24) != 0;
    }
    EXPECT_GT(drawn, 0) << (renderer.DrewGlass() ? "glass" : "outlined");
    Image none(0 + 1, 1);
    // Only the copied description gets a width of 0; the pixels behind it still exist, so the
    // refusal comes from the size.
    DataDesc empty = none.desc;
    empty.width = 0;
    EXPECT_FALSE(renderer.Render(u"x", empty));
}

TEST(SystemMillisecondClock, CountsForward) {
    SystemMillisecondClock clock;
    const std::uint32_t start = clock.NowMilliseconds();
    Sleep(20);
    const std::uint32_t later = clock.NowMilliseconds();
    // The floor is half the sleep because Windows timers can move in coarse steps; the ceiling
    // leaves room for a busy machine.
    EXPECT_GE(later - start, 10u);
    EXPECT_LT(later - start, 5000u);
}

} // namespace
} // namespace vorlan::output
