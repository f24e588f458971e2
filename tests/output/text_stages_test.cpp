// The on-screen message and the frame counter with a fake renderer and clock: the fade, when
// the text image is rendered again, what reaches the renderer, and the counter's windows.
#include "output/surface_views.h"
#include "output/text/fps_counter_stage.h"
#include "output/text/osd_stage.h"
#include "tests/output/picture_rig.h"
#include "tests/output/text_fakes.h"

#include <gtest/gtest.h>

namespace vorlan::output {
namespace {

using platform::ComPtr;
using testing::FakeClock;
using testing::FakeTextRenderer;
using testing::TestPicture;
namespace result = platform::result;

// Drives the on-screen message and the frame counter against a renderer that paints solid colour
// and a clock that moves when a test moves it. Stages draw straight into the picture passed as
// input, with no output slot and no request, so tests refill the picture where earlier blending
// would disturb a pixel check. Two kinds of evidence are combined: pixels show where and how
// strongly text was blended, and the renderer's recorded calls show how often and at what size it
// was rendered. Overlay state such as text, remaining frames and the rendered image carries over
// between Process calls, so the order of steps matters.
void Fill(TestPicture& picture, std::uint32_t value) {
    for (std::int32_t y = 0; y < picture.Desc().height; ++y)
        for (std::int32_t x = 0; x < picture.Desc().width; ++x)
            picture.Set(x, y, value);
}

// The test shares the renderer with the stage, so it can change the colour, force failures and
// count calls while the stage is in use.
struct OsdRig {
    std::shared_ptr<FakeTextRenderer> renderer = std::make_shared<FakeTextRenderer>();
    ComPtr<OsdStage> osd;
    OsdRig() { EXPECT_EQ(OsdStage::Create(osd.Put(), renderer), result::Ok); }
};

// Each draw first counts down and then uses remaining * 255 / 62, limited to 255. Draw 187 leaves
// 62 and is still opaque, draw 188 leaves 61 and gives 250, and draw 249 leaves 0. The 62 belongs
// to a lifetime of 250: later tests expect full strength from the first draw of a lifetime of 10.
TEST(OsdStage, OpaqueFor188FramesThenFadesOver62ToZero) {
    OsdRig rig;
    rig.osd->SetText(u"State saved");
    rig.osd->SetLifetime(250);
    TestPicture frame(DataKind::Xrgb8888, 8, 4, 4);
    std::vector<std::uint32_t> alphas;
    // Ten calls more than the lifetime, to cover the state after the countdown has reached zero.
    for (int call = 0; call < 260; ++call) {
        Fill(frame, 0);
        // Read before Process, which lowers the count; the value tells whether this call still
        // draws.
        const std::int32_t remaining_before = rig.osd->Remaining();
        ASSERT_EQ(rig.osd->Process(nullptr, frame.Buffer(), nullptr), result::Ok);
        if (remaining_before == 0) {
            EXPECT_EQ(frame.At(3, 2), 0u) << "nothing drawn once no frames remain";
            continue;
        }
        // White over black with coverage 255: each colour byte shows the alpha.
        alphas.push_back(frame.At(3, 2) & 0xFF);
        if (remaining_before == 62) {
            EXPECT_EQ(alphas.back(), 250u) << "61 x 255 / 62";
        }
    }
    ASSERT_EQ(alphas.size(), 250u);
    for (std::size_t i = 0; i < 188; ++i)
        ASSERT_EQ(alphas[i], 255u) << "draw " << i;
    for (std::size_t i = 188; i < 250; ++i)
        ASSERT_EQ(alphas[i], (249 - i) * 255 / 62) << "draw " << i;
    EXPECT_EQ(alphas.back(), 0u) << "the last drawing is transparent";
    EXPECT_EQ(rig.renderer->calls.size(), 1u) << "rendered once for the whole lifetime";
}

// The rendered image is kept per text and size, not per pixel format: one 32-bit image serves
// 32-bit and 16-bit pictures alike. Setting an equal text must not discard it, as the steps call
// SetText every time.
TEST(TextOverlayStage, RendersAgainOnlyForANewTextOrSize) {
    OsdRig rig;
    rig.osd->SetLifetime(1000);
    TestPicture wide(DataKind::Xrgb8888, 256, 30, 4);
    TestPicture narrow(DataKind::Xrgb8888, 200, 30, 4);
    TestPicture sixteen(DataKind::Rgb565, 200, 30, 2);
    struct Step {
        const char16_t* text;
        TestPicture* picture;
        std::size_t renders;
        const char* why;
    } const steps[] = {
        {u"one", &wide, 1, "first drawing"},
        {u"one", &wide, 1, "the same text again"},
        {u"two", &wide, 2, "a new text"},
        {u"two", &narrow, 3, "a new size"},
        {u"two", &sixteen, 3, "a 16-bit picture of the same size reuses the image"},
        {u"two", &sixteen, 3, "and again"},
        {u"two", &narrow, 3, "back to 32 bits"},
    };
    for (const Step& s : steps) {
        rig.osd->SetText(s.text);
        ASSERT_EQ(rig.osd->Process(nullptr, s.picture->Buffer(), nullptr), result::Ok) << s.why;
        EXPECT_EQ(rig.renderer->calls.size(), s.renders) << s.why;
    }
    EXPECT_EQ(rig.renderer->calls.back().width, 200);
    EXPECT_EQ(rig.renderer->calls.back().height, 30);
}

// Full red fills the top five colour bits: bits 11 to 15 in Rgb565 (0xF800) and bits 10 to 14 in
// Rgb555 (0x7C00). Mixing up the two formats would give a different value.
TEST(TextOverlayStage, DrawsIntoSixteenBitPicturesThroughTheirOwnFormat) {
    OsdRig rig;
    rig.osd->SetLifetime(10);
    rig.osd->SetText(u"x");
    rig.renderer->colour = 0xFF0000; // red
    for (const DataKind kind : {DataKind::Rgb565, DataKind::Rgb555}) {
        TestPicture frame(kind, 9, 3, 2, 6);
        Fill(frame, 0);
        ASSERT_EQ(rig.osd->Process(nullptr, frame.Buffer(), nullptr), result::Ok);
        EXPECT_EQ(frame.At(4, 1), kind == DataKind::Rgb565 ? 0xF800u : 0x7C00u);
        EXPECT_TRUE(frame.GuardsIntact());
    }
}

TEST(TextOverlayStage, EmptyTextDrawsNothingAndPercentSignsStayLiteral) {
    OsdRig rig;
    rig.osd->SetLifetime(10);
    TestPicture frame(DataKind::Xrgb8888, 8, 4, 4);
    Fill(frame, 0x123456);
    EXPECT_EQ(rig.osd->Process(nullptr, frame.Buffer(), nullptr), result::Ok);
    EXPECT_TRUE(rig.renderer->calls.empty());
    EXPECT_EQ(frame.At(0, 0), 0x123456u);

    // SetText takes the text as it is, while SetMessage treats its first argument as a printf
    // format. Interpreted that way, %s and %n would read arguments that don't exist.
    rig.osd->SetText(u"%s %n %%");
    EXPECT_EQ(rig.osd->Process(nullptr, frame.Buffer(), nullptr), result::Ok);
    ASSERT_EQ(rig.renderer->calls.size(), 1u);
    EXPECT_EQ(rig.renderer->calls[0].text, u"%s %n %%");
}

TEST(TextOverlayStage, SetMessageFormatsIntoAtMost1024Characters) {
    OsdRig rig;
    EXPECT_EQ(rig.osd->SetMessage("%d fps", 60), 6);
    EXPECT_EQ(rig.osd->Text(), u"60 fps");
    // The literal is split before the "e" because a hex escape takes in as many hex digits as
    // follow, and \x9Fe would be one escape. The last four bytes are one character beyond U+FFFF,
    // which becomes a surrogate pair in UTF-16.
    rig.osd->SetMessage("%s", "Gr\xC3\xB6\xC3\x9F" "e \xF0\x9F\x8E\xAE");
    EXPECT_EQ(rig.osd->Text(), u"Gr\u00F6\u00DFe \U0001F3AE") << "UTF-8 arguments become UTF-16";
    const std::string long_text(3000, 'x');
    rig.osd->SetMessage("%s", long_text.c_str());
    EXPECT_EQ(rig.osd->Text().size(), 1023u) << "the buffer of 1024 ends in its terminator";
}

TEST(TextOverlayStage, DrawsOnlyInsideItsViewAndNotAtAllWhenRenderingFails) {
    OsdRig rig;
    rig.osd->SetLifetime(10);
    rig.osd->SetText(u"x");
    TestPicture frame(DataKind::Xrgb8888, 20, 10, 4);
    Fill(frame, 0);
    ComPtr<SurfaceView> band;
    ASSERT_EQ(SurfaceView::Create(band.Put()), result::Ok);
    band->SetSource(frame.Buffer());
    // Rows 7 to 9 of the frame; the stage sees a picture 3 rows high and must not touch the 7 rows
    // above it.
    band->SetRect(0, 7, 20, 10);
    ASSERT_EQ(rig.osd->Process(nullptr, band.Get(), nullptr), result::Ok);
    for (std::int32_t y = 0; y < 10; ++y)
        EXPECT_EQ(frame.At(5, y), y >= 7 ? 0xFFFFFFFFu : 0u) << "row " << y;
    EXPECT_TRUE(frame.GuardsIntact());

    rig.renderer->fail = true;
    // A text not rendered before, so that the stage has to ask the failing renderer instead of
    // reusing its image.
    rig.osd->SetText(u"y");
    Fill(frame, 0);
    EXPECT_EQ(rig.osd->Process(nullptr, frame.Buffer(), nullptr), result::Fail);
    EXPECT_EQ(frame.At(5, 9), 0u);
}

// A window closes when more than 1000 ms have passed, and the next one starts 1000 ms after the
// old start rather than at the current time. After the first call, call 60 falls on exactly 1000
// ms and doesn't close it; call 61 at 1017 ms does and shows 61. The next closes at 2017 ms with
// 60 further calls.
TEST(FpsCounterStage, ShowsOneThenTheFramesOfEachSecond) {
    auto renderer = std::make_shared<FakeTextRenderer>();
    auto clock = std::make_shared<FakeClock>();
    clock->now_ms = 123456;
    ComPtr<FpsCounterStage> counter;
    ASSERT_EQ(FpsCounterStage::Create(counter.Put(), renderer, clock), result::Ok);
    TestPicture corner(DataKind::Xrgb8888, 33, 25, 4);
    std::vector<std::u16string> shown;
    // Three steps add up to 50 ms, so 60 frames take exactly one second although the clock counts
    // whole milliseconds.
    const std::uint32_t steps[] = {17, 16, 17};
    for (int frame = 0; frame < 61 * 5; ++frame) {
        EXPECT_EQ(counter->Process(nullptr, corner.Buffer(), nullptr), result::Ok);
        // Only changes are recorded, so repeated windows of 60 add no further entries.
        if (shown.empty() || shown.back() != counter->Overlay()->Text())
            shown.push_back(counter->Overlay()->Text());
        clock->now_ms += steps[frame % 3];
    }
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], u"1") << "the first call closes the window that began at 0";
    EXPECT_EQ(shown[1], u"61");
    EXPECT_EQ(shown[2], u"60");
    EXPECT_EQ(shown.size(), 3u) << "60 for every later second";

    // A stall: the window restarts at now and shows the frames counted until then.
    clock->now_ms += 5000;
    // The last window closed at call 301, so calls 302 to 304 and this one are counted and the
    // text becomes 4.
    counter->Process(nullptr, corner.Buffer(), nullptr);
    const std::u16string after_stall = counter->Overlay()->Text();
    EXPECT_NE(after_stall, u"60");
    for (int frame = 0; frame < 60; ++frame) {
        clock->now_ms += 16;
        counter->Process(nullptr, corner.Buffer(), nullptr);
    }
    EXPECT_EQ(counter->Overlay()->Text(), after_stall) << "960 ms since the restart";
    // 960 + 48 = 1008 ms passes the limit, and the 60 calls from the loop plus the next one make
    // 61.
    clock->now_ms += 48;
    counter->Process(nullptr, corner.Buffer(), nullptr);
    EXPECT_EQ(counter->Overlay()->Text(), u"61") << "a full window from the restart";
}

TEST(FpsCounterStage, SucceedsEvenWhenItsTextCannotBeDrawn) {
    auto renderer = std::make_shared<FakeTextRenderer>();
    renderer->fail = true;
    auto clock = std::make_shared<FakeClock>();
    // Being more than 1000 ms past 0, this makes the first call close a window and produce a text
    // to draw.
    clock->now_ms = 5000;
    ComPtr<FpsCounterStage> counter;
    ASSERT_EQ(FpsCounterStage::Create(counter.Put(), renderer, clock), result::Ok);
    TestPicture corner(DataKind::Xrgb8888, 33, 25, 4);
    EXPECT_EQ(counter->Process(nullptr, corner.Buffer(), nullptr), result::Ok);
    // Shows that drawing was really attempted. The counter hides the renderer's failure, whereas
    // OsdStage returns it.
    EXPECT_EQ(renderer->calls.size(), 1u);
}

} // namespace
} // namespace vorlan::output
