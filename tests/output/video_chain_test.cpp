// The whole video chain against a fake display: one table over frame sizes, filters, screen
// modes and display formats checked against a reference composition; the places of outside
// stages; interlacing; hostile outside stages; and that a steady chain allocates nothing.
#include "output/image_buffer_pool.h"
#include "tests/output/chain_rig.h"
#include "tests/output/picture_rig.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace vorlan::output {
namespace {

using platform::ComPtr;
using testing::ChainRig;
using testing::TestPicture;
namespace result = platform::result;

// --- The reference composition ---

struct Channels {
    std::uint32_t r, g, b;
    // The widths travel with the values because the displays differ: Top5 needs to know that a
    // green of 63 is full scale in Rgb565 but about a quarter of it in an 8-bit channel.
    std::uint32_t r_bits, g_bits, b_bits;
};

// Splits a packed display pixel by shift and mask. In Rgb565, 0xF800 gives red 31 and zero for the
// other two. Rgb888, Xrgb8888 and None share the 8-bit layout after the switch, where the top byte
// of a 32-bit pixel is masked away.
Channels Decode(DisplayColorFormat format, std::uint32_t v) {
    switch (format) {
    case DisplayColorFormat::Rgb565: return {(v >> 11) & 31, (v >> 5) & 63, v & 31, 5, 6, 5};
    case DisplayColorFormat::Rgb555: return {(v >> 10) & 31, (v >> 5) & 31, v & 31, 5, 5, 5};
    case DisplayColorFormat::Rgb888:
    case DisplayColorFormat::Xrgb8888:
    case DisplayColorFormat::None: break;
    }
    return {(v >> 16) & 255, (v >> 8) & 255, v & 255, 8, 8, 8};
}

// The console's 5-bit channel, read from a display channel of any width: converters widen to
// 0-255 or 0-248 depending on the path, so only the top 5 bits are the console's.
std::uint32_t Top5(std::uint32_t channel, std::uint32_t bits) {
    // Needs bits of at least 5, or the shift count goes negative. A 5-bit channel passes through,
    // a 6-bit 63 gives 31, and both 248 and 255 in 8 bits give 31, which is why either way of
    // widening is accepted.
    return channel >> (bits - 5);
}

// Takes a quarter off, with the quarter rounded down: 31 becomes 31 - 7 = 24 and 255 becomes 255 -
// 63 = 192. It works on the channel at the display's own depth, so the rounding differs between
// formats.
std::uint32_t Dark(std::uint32_t c) {
    return c - (c >> 2);
}

// One step of the reference geometry: where an output pixel comes from.
enum class Op { PixelDouble, LineDouble, DoubleWidth, Scale, Scanlines, ScanlinesKeepWidth };
// The ops stand in the order the chain applies them. The scale size is an absolute output size and
// counts only when ops holds Op::Scale; an empty Geometry means the frame arrives one to one.
struct Geometry {
    std::vector<Op> ops;
    std::int32_t scale_width = 0, scale_height = 0;
};

// Works out the expected steps from the frame size and settings alone, without asking the chain,
// so that the two can disagree. A side above 256 counts as already doubled by the console.
Geometry ExpectedGeometry(std::int32_t w, std::int32_t h, std::int32_t filter, std::int32_t mode,
                          std::int32_t target_w, std::int32_t target_h) {
    const bool wide = w > 256, tall = h > 256;
    Geometry g;
    // Evens out a frame that is doubled on one side only: 512 x 224 and 256 x 448 both become 512
    // x 448. Frames doubled on both sides or on neither are left alone, so at most one of the two
    // ops is added.
    auto doubling = [&] {
        if (wide && !tall)
            g.ops.push_back(Op::LineDouble);
        if (tall && !wide)
            g.ops.push_back(Op::DoubleWidth);
    };
    switch (filter) {
    // All four frame sizes of the table end at 512 x 448 here: the lopsided ones through doubling,
    // 256 x 224 through PixelDouble, and 512 x 448 untouched.
    case 1:
        doubling();
        if (!wide && !tall)
            g.ops.push_back(Op::PixelDouble);
        break;
    case 2: {
        // Multiples are counted from the undoubled picture, so 512 x 448 scales like 256 x 224. On
        // a 640 x 480 target, k is min(640 / 256, 480 / 224) = 2 and both come out as 512 x 448.
        const std::int32_t bw = wide ? w / 2 : w, bh = tall ? h / 2 : h;
        g.scale_width = target_w;
        g.scale_height = target_h;
        // The fit test keeps k at 1 or more. A base larger than the target would give k = 0 and an
        // empty picture, so that case keeps the plain stretch to the target set above.
        if (mode == 1 && bw <= target_w && bh <= target_h) {
            const std::int32_t k = std::min(target_w / bw, target_h / bh);
            g.scale_width = k * bw;
            g.scale_height = k * bh;
        }
        g.ops.push_back(Op::Scale);
        break;
    }
    case 3:
        // The choice of scanline op looks at the original width, not the width after DoubleWidth.
        // So 256 x 448 goes to 512 x 448 and then to 1024 x 896, while 512 x 224 keeps its width
        // and becomes 512 x 448.
        if (tall && !wide)
            g.ops.push_back(Op::DoubleWidth);
        g.ops.push_back(wide ? Op::ScanlinesKeepWidth : Op::Scanlines);
        break;
    // Filter 0 and numbers without a case of their own, such as the 7 in the table test, land
    // here: the frame passes unchanged unless mode 1 asks for the lopsided sizes to be evened out.
    default:
        if (mode == 1)
            doubling();
        break;
    }
    return g;
}

// The source pixel of output pixel (x, y), and whether its row is a dark one; applies the ops
// backwards. Also yields the output size.
struct Traced {
    // After Trace these are coordinates in the console frame, no longer in the display picture.
    std::int32_t x, y;
    bool dark;
};
struct Shape {
    std::int32_t w, h;
};
// Returns one more entry than there are ops: entry 0 is the frame, entry i + 1 the size after op
// i, and the last one the size the display should receive. Trace relies on this indexing.
std::vector<Shape> Shapes(const Geometry& g, std::int32_t w, std::int32_t h) {
    std::vector<Shape> shapes{{w, h}};
    for (const Op op : g.ops) {
        const Shape s = shapes.back();
        switch (op) {
        case Op::PixelDouble: shapes.push_back({2 * s.w, 2 * s.h}); break;
        case Op::LineDouble: shapes.push_back({s.w, 2 * s.h}); break;
        case Op::DoubleWidth: shapes.push_back({2 * s.w, s.h}); break;
        case Op::Scale: shapes.push_back({g.scale_width, g.scale_height}); break;
        case Op::Scanlines: shapes.push_back({2 * s.w, 2 * s.h}); break;
        case Op::ScanlinesKeepWidth: shapes.push_back({s.w, 2 * s.h}); break;
        }
    }
    return shapes;
}
// Undoes the ops from last to first, starting at a display pixel. For PixelDouble, output (7, 3)
// comes from source (3, 1); the integer divisions do the work, as coordinates are not negative.
Traced Trace(const Geometry& g, const std::vector<Shape>& shapes, std::int32_t x, std::int32_t y) {
    Traced t{x, y, false};
    for (std::size_t i = g.ops.size(); i-- > 0;) {
        const Shape in = shapes[i], out = shapes[i + 1];
        switch (g.ops[i]) {
        case Op::PixelDouble:
            t.x /= 2;
            t.y /= 2;
            break;
        case Op::LineDouble: t.y /= 2; break;
        case Op::DoubleWidth: t.x /= 2; break;
        case Op::Scale:
            // The step is a 16.16 fixed-point number cut off before it is multiplied, and that
            // order decides edge pixels. From 256 to 640 the step is 26214, so output 5 gives
            // 131070 >> 16 = 1, where an exact 5 * 256 / 640 would give 2. The 64-bit type keeps
            // the product from overflowing.
            t.x = static_cast<std::int32_t>((t.x * ((std::uint64_t(in.w) << 16) / out.w)) >> 16);
            t.y = static_cast<std::int32_t>((t.y * ((std::uint64_t(in.h) << 16) / out.h)) >> 16);
            break;
        case Op::Scanlines:
            // The parity must be read before y is halved. ExpectedGeometry puts scanline ops last,
            // so y is still the display row here and each odd row is the dark copy of the row
            // above it.
            t.dark = t.y % 2 == 1;
            t.x /= 2;
            t.y /= 2;
            break;
        case Op::ScanlinesKeepWidth:
            t.dark = t.y % 2 == 1;
            t.y /= 2;
            break;
        }
    }
    return t;
}

// Depends on nothing but the coordinates, so MatchesReference can recompute any source pixel
// instead of keeping a copy of the frame. Neighbouring pixels get unrelated values, which makes a
// picture shifted by one pixel show up.
std::uint16_t RandomPixel(std::int32_t x, std::int32_t y) {
    std::uint32_t v =
        static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
    v ^= v >> 13;
    // Shifting a 32-bit value right by 17 leaves 15 bits, the size of a console pixel with red in
    // the low five bits, then green, then blue. Bit 15 stays clear.
    return static_cast<std::uint16_t>((v * 2246822519u) >> 17) & 0x7FFF;
}

struct FormatCase {
    DisplayColorFormat format;
    std::int32_t bytes;
    DataKind kind;
};
// The hostile-stage test picks entries 0, 1 and 3 by index, so reordering this table changes which
// formats that test covers.
constexpr FormatCase Formats[] = {
    {DisplayColorFormat::Xrgb8888, 4, DataKind::Xrgb8888},
    {DisplayColorFormat::Rgb565, 2, DataKind::Rgb565},
    {DisplayColorFormat::Rgb555, 2, DataKind::Rgb555},
    {DisplayColorFormat::Rgb888, 3, DataKind::Rgb888},
};

::testing::AssertionResult MatchesReference(const testing::FakeDisplay& display, const Geometry& g,
                                            std::int32_t w, std::int32_t h) {
    const auto shapes = Shapes(g, w, h);
    // The size is compared first because the loops below run over the display's size and trace
    // through the expected shapes; with different sizes the tracing would mean nothing.
    if (display.width != shapes.back().w || display.height != shapes.back().h)
        return ::testing::AssertionFailure()
               << "display got " << display.width << "x" << display.height << " not "
               << shapes.back().w << "x" << shapes.back().h;
    const DisplayColorFormat format = display.info.color_format;
    for (std::int32_t y = 0; y < display.height; ++y) {
        for (std::int32_t x = 0; x < display.width; ++x) {
            const Traced t = Trace(g, shapes, x, y);
            const Channels got = Decode(format, display.At(x, y));
            // A dark pixel is judged by the display pixel above it rather than by the console
            // colour, because darkening happens after widening and loses low bits. The row above
            // is a bright one that the loop has already checked, and dark rows are odd, so y - 1
            // is never negative.
            if (t.dark) {
                const Channels above = Decode(format, display.At(x, y - 1));
                if (got.r != Dark(above.r) || got.g != Dark(above.g) || got.b != Dark(above.b))
                    return ::testing::AssertionFailure() << "dark pixel " << x << "," << y;
                continue;
            }
            const std::uint16_t p = RandomPixel(t.x, t.y);
            // The console keeps red in its low bits and the display formats keep it in their high
            // ones, so this comparison also catches swapped red and blue.
            if (Top5(got.r, got.r_bits) != (p & 31u) ||
                Top5(got.g, got.g_bits) != ((p >> 5) & 31u) ||
                Top5(got.b, got.b_bits) != ((p >> 10) & 31u))
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " from " << t.x << "," << t.y << " is "
                       << std::hex << display.At(x, y) << " for console " << p;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(VideoChain, EveryFilterModeAndFormatReachesTheDisplayAsTheReference) {
    const Shape sizes[] = {{256, 224}, {512, 224}, {256, 448}, {512, 448}};
    for (const FormatCase& f : Formats) {
        // One rig serves all sizes, filters and modes of a format, so the table also covers a
        // chain whose settings and frame size change from one frame to the next.
        ChainRig rig;
        rig.display.info = {640, 480, f.bytes, f.format};
        for (const Shape size : sizes) {
            for (const std::int32_t filter : {0, 1, 2, 3, 7}) {
                for (const std::int32_t mode : {0, 1, 2}) {
                    rig.settings.filter_type = filter;
                    rig.settings.screen_mode = mode;
                    // Clearing the recorded size makes a frame that never reaches the display fail
                    // on its size, instead of passing on the picture left by the previous round.
                    rig.display.width = rig.display.height = 0;
                    rig.RunFrame(size.w, size.h, RandomPixel);
                    const Geometry g = ExpectedGeometry(size.w, size.h, filter, mode, 640, 480);
                    EXPECT_TRUE(MatchesReference(rig.display, g, size.w, size.h))
                        << "format " << static_cast<int>(f.format) << " frame " << size.w << "x"
                        << size.h << " filter " << filter << " mode " << mode;
                }
            }
        }
        EXPECT_EQ(rig.display.reports, 0);
    }
}

TEST(VideoChain, ScalingByWholeMultiplesAndToSmallTargets) {
    struct ScaleCase {
        std::int32_t w, h, target_w, target_h, mode, out_w, out_h;
        const char* why;
    } const cases[] = {
        {256, 224, 640, 480, 1, 512, 448, "k = 2"},
        {256, 224, 640, 480, 0, 640, 480, "stretched to the target"},
        {512, 448, 640, 480, 1, 512, 448, "base 256 x 224"},
        {256, 224, 200, 150, 1, 200, 150, "a target smaller than the base"},
        {256, 224, 640, 0, 0, 256, 224, "a client area of zero height: no scaling"},
    };
    // Only the output size is compared here; the table test above covers where the pixels come
    // from. The small target is the case where the 256 x 224 base does not fit into 200 x 150, so
    // even mode 1 stretches.
    for (const ScaleCase& c : cases) {
        ChainRig rig;
        rig.settings.filter_type = 2;
        rig.settings.screen_mode = c.mode;
        rig.display.info = {c.target_w, c.target_h, 4, DisplayColorFormat::Xrgb8888};
        rig.RunFrame(c.w, c.h, RandomPixel);
        EXPECT_EQ(rig.display.width, c.out_w) << c.why;
        EXPECT_EQ(rig.display.height, c.out_h) << c.why;
    }
}

// --- Outside stages ---

// Counts its calls and its objects, so a test sees which stages ran and that each is freed.
int g_live_stages = 0;
class RecordingStage final : public platform::ComObject<IStage> {
public:
    // HandBack and DoubleBoth behave well. The others break a promise: FailEmpty and OkNull write
    // no output, TenRows changes the height, ThreeBytes and SixteenBit change the pixel format,
    // and ShortPitch describes rows longer than the distance between them.
    enum class Does {
        HandBack,
        DoubleBoth,
        FailEmpty,
        OkNull,
        TenRows,
        ThreeBytes,
        SixteenBit,
        ShortPitch
    };
    static ComPtr<RecordingStage> Make(Does does, std::vector<int>* log = nullptr, int id = 0) {
        RecordingStage* stage = nullptr;
        platform::CreateComObject(&stage, does, log, id);
        // Adopt takes over the reference that creation gave, without adding another. Callers pass
        // Get() of a temporary to SetStage, so after that statement the composite's own reference
        // is what keeps the stage alive.
        return ComPtr<RecordingStage>::Adopt(stage);
    }

    HResult VORLAN_COMCALL Process(IDataBuffer** out, IDataBuffer* in,
                                   const StageRequest*) override {
        // The call is logged before the behaviour is chosen, so stages that fail are recorded too.
        // The log vector belongs to the test.
        if (m_log)
            m_log->push_back(m_id);
        DataDesc d;
        in->GetDesc(&d);
        switch (m_does) {
        case Does::HandBack:
            // The output carries a reference the caller will release, so handing back the input
            // needs one more; without it the input would be released once too often.
            in->AddRef();
            *out = in;
            return result::Ok;
        case Does::DoubleBoth:
            return Picture(out, d.kind, 2 * d.width, 2 * d.height, d.bytes_per_pixel);
        case Does::FailEmpty: return result::Fail;
        case Does::OkNull: return result::Ok;
        case Does::TenRows: return Picture(out, d.kind, d.width, 10, d.bytes_per_pixel);
        case Does::ThreeBytes: return Picture(out, DataKind::Rgb888, d.width, d.height, 3);
        case Does::SixteenBit: return Picture(out, DataKind::Rgb565, d.width, d.height, 2);
        case Does::ShortPitch: {
            m_short = std::make_unique<TestPicture>(DataKind::Xrgb8888, 64, 8, 4);
            // The memory is 8 rows of 64 four-byte pixels. Only the width in the description is
            // changed, so a reader that trusts it would run past each row and, on the last one,
            // past the buffer.
            DataDesc lie = m_short->Desc();
            lie.width = 640; // rows of 2560 bytes, 256 apart
            auto* view = static_cast<FormatView*>(m_short->Buffer());
            view->SetDesc(lie);
            view->AddRef();
            *out = view;
            return result::Ok;
        }
        }
        return result::Fail;
    }

    RecordingStage(Does does, std::vector<int>* log, int id) : m_does(does), m_log(log), m_id(id) {
        ++g_live_stages;
    }
    ~RecordingStage() override { --g_live_stages; }

private:
    // Makes a fresh surface of the wanted kind and size and passes its creation reference to the
    // caller. The size must be set before the fill, which uses Pixels and Size; the constant fill
    // keeps the contents the same on each run.
    static HResult Picture(IDataBuffer** out, DataKind kind, std::int32_t w, std::int32_t h,
                           std::int32_t bytes) {
        ImageSurface* surface = nullptr;
        ImageSurface::Create(&surface);
        surface->SetKind(kind);
        surface->SetSize(w, h, bytes);
        std::memset(surface->Pixels(), 0x5A, surface->Size());
        *out = surface;
        return result::Ok;
    }

    Does m_does;
    std::vector<int>* m_log;
    int m_id;
    // Holds the memory behind the ShortPitch view after Process returns, since the chain reads the
    // view later. The next call replaces it.
    std::unique_ptr<TestPicture> m_short;
};
using Does = RecordingStage::Does;

TEST(CompositeVideoStage, RunsOnlyTheThreeBandsAndKeepsOneStagePerPriority) {
    {
        ChainRig rig;
        std::vector<int> ran;
        // The priorities sit on both edges of each band, 0 to 15, 16 to 31 and 32 to 47, plus
        // values outside them. Each stage's id is its priority, so the log reads as the running
        // order.
        for (const int priority : {-1, 0, 15, 16, 31, 32, 47, 48, 1000})
            rig.composite->SetStage(RecordingStage::Make(Does::HandBack, &ran, priority).Get(),
                                    priority);
        EXPECT_EQ(rig.composite->StageCount(), 9u) << "every priority is stored";
        rig.RunFrame(256, 224, RandomPixel);
        EXPECT_EQ(ran, (std::vector<int>{0, 15, 16, 31, 32, 47})) << "in order, bands only";

        ran.clear();
        // A null stage removes the entry at 15, and the new stage at 0 replaces the old one while
        // keeping its place in the order. Nine stages minus one removed, with one swapped, leaves
        // the eight counted below.
        rig.composite->SetStage(nullptr, 15);
        rig.composite->SetStage(RecordingStage::Make(Does::HandBack, &ran, 100).Get(), 0);
        EXPECT_EQ(g_live_stages, 8) << "the replaced and the removed stage were released";
        rig.RunFrame(256, 224, RandomPixel);
        EXPECT_EQ(ran, (std::vector<int>{100, 16, 31, 32, 47}));
    }
    // Checked outside the block because the rig, and the composite with it, must be destroyed
    // first.
    EXPECT_EQ(g_live_stages, 0) << "the composite releases its stages";
}

TEST(CompositeVideoStage, AStageAtSixteenTakesThePlaceOfTheBuiltInFilter) {
    ChainRig rig;
    // Filter 1 alone would turn 256 x 224 into 512 x 448, so an unchanged size shows that it did
    // not run.
    rig.settings.filter_type = 1;
    rig.composite->SetStage(RecordingStage::Make(Does::HandBack).Get(), 16);
    rig.RunFrame(256, 224, RandomPixel);
    EXPECT_EQ(rig.display.width, 256) << "no doubling";
    EXPECT_EQ(rig.display.height, 224);
}

TEST(CompositeVideoStage, BalancesAPluginsPictureInWholeMultipleMode) {
    ChainRig rig;
    rig.settings.screen_mode = 1;
    rig.composite->SetStage(RecordingStage::Make(Does::DoubleBoth).Get(), 16);
    // The plug-in turns 256 x 448 into 512 x 896, which seen by itself is large on both sides and
    // would not be widened. Judged by the picture before the plug-in it is tall and narrow, so the
    // width doubles to 1024.
    rig.RunFrame(256, 448, RandomPixel);
    EXPECT_EQ(rig.display.width, 1024) << "judged by the 256 x 448 picture before the plug-in";
    EXPECT_EQ(rig.display.height, 896);
    rig.RunFrame(512, 224, RandomPixel);
    EXPECT_EQ(rig.display.width, 1024);
    EXPECT_EQ(rig.display.height, 896) << "a wide picture is line-doubled";
}

TEST(CompositeVideoStage, SixteenBitDisplaysGetTheFrameConvertedWhereItLies) {
    for (const DisplayColorFormat format :
         {DisplayColorFormat::Rgb565, DisplayColorFormat::Rgb555}) {
        ChainRig rig;
        rig.settings.filter_type = 0;
        rig.settings.screen_gamma = 2.0;
        rig.composite->ApplySettings(&rig.settings);
        rig.display.info = {640, 480, 2, format};
        rig.RunFrame(256, 224, RandomPixel);
        // Equal pointers show that the display was given the source surface itself, converted in
        // place, and not a copy.
        EXPECT_EQ(rig.display.last_pixels, rig.source->FrameSurface()->Pixels());
        EXPECT_TRUE(MatchesReference(rig.display, {}, 256, 224)) << "gamma changes nothing";
    }
}

TEST(CompositeVideoStage, GammaAppliesOnThirtyTwoBitDisplays) {
    ChainRig rig;
    rig.settings.filter_type = 0;
    rig.settings.screen_gamma = 2.0;
    rig.composite->ApplySettings(&rig.settings);
    // 0x4210 is 16 << 10 | 16 << 5 | 16. Widened to 8 bits it is about 128, and gamma 2.0 gives
    // about 255 * (128 / 255)^2 = 64. The limits of 50 and 100 allow for either widening, yet
    // reject both an untouched and a brightened value.
    rig.RunFrame(8, 8, [](int, int) { return std::uint16_t{0x4210}; }); // 16 in each channel
    const std::uint32_t c = rig.display.At(3, 3) & 0xFF;
    EXPECT_LT(c, 100u) << "128-ish darkened by gamma 2.0";
    EXPECT_GT(c, 50u);
}

// --- The message band and the counter box ---

TEST(CompositeVideoStage, TextsLandInTheBandAndTheBox) {
    struct TextCase {
        std::int32_t filter;
        bool text, fps;
        std::int32_t w, h;
        std::int32_t top, bottom, right;
        const char* why;
    } const cases[] = {
        {0, true, false, 256, 224, 194, 224, 256, "band (0, 194, 256, 224)"},
        {1, true, false, 256, 224, 418, 448, 512, "band (0, 418, 512, 448) after doubling"},
        {0, false, true, 256, 224, 0, 25, 33, "counter box (0, 0, 33, 25)"},
        {0, true, false, 256, 20, 0, 20, 256, "a picture shorter than the band"},
    };
    for (const TextCase& c : cases) {
        ChainRig rig;
        rig.settings.filter_type = c.filter;
        rig.settings.show_text = c.text;
        rig.settings.show_fps = c.fps;
        rig.clock->now_ms = 100000;
        rig.composite->ShowMessage(u"Slot 1 saved");
        rig.RunFrame(c.w, c.h, [](int, int) { return std::uint16_t{0}; });
        ASSERT_FALSE(rig.renderer->calls.empty()) << c.why;
        EXPECT_EQ(rig.renderer->calls.back().width, c.right) << c.why;
        EXPECT_EQ(rig.renderer->calls.back().height, c.bottom - c.top) << c.why;
        // The frame is black and the text area is expected to be solid white, so checking each
        // pixel finds both a hole in the area and any text drawn outside it.
        for (std::int32_t y = 0; y < rig.display.height; ++y) {
            for (std::int32_t x = 0; x < rig.display.width; ++x) {
                const bool inside = y >= c.top && y < c.bottom && x < c.right;
                ASSERT_EQ(rig.display.At(x, y) & 0xFFFFFF, inside ? 0xFFFFFFu : 0u)
                    << c.why << " at " << x << "," << y;
            }
        }
    }
}

// --- Interlacing ---

TEST(VideoChain, InterlacedFieldsWeaveWithThePreviousField) {
    ChainRig rig;
    rig.settings.filter_type = 0;
    // Field A writes its row number into red and field B into blue, so a woven row shows both
    // which field it came from and which row of that field. The numbers repeat every 32 rows.
    auto field_a = [](int, int y) { return static_cast<std::uint16_t>(y & 31); };
    auto field_b = [](int, int y) { return static_cast<std::uint16_t>((y & 31) << 10); };
    // With 0x80 the current field goes on the odd rows and the previous one on the even rows.
    // There is no previous field yet, so the even rows must be black.
    rig.RunFrame(256, 224, field_a, 1, 0x80);
    ASSERT_EQ(rig.display.height, 448);
    for (std::int32_t y = 0; y < 448; y += 2)
        ASSERT_EQ(rig.display.At(5, y) & 0xFFFFFF, 0u) << "a fresh previous field is black";
    // The order of these frames matters: each becomes the previous field of the next. Here B is
    // current on even rows with A kept on odd rows; the third frame swaps the places, with B kept
    // and A current.
    rig.RunFrame(256, 224, field_b, 1, 0);
    for (std::int32_t y = 0; y < 224; ++y) {
        const Channels even = Decode(DisplayColorFormat::Xrgb8888, rig.display.At(5, 2 * y));
        const Channels odd = Decode(DisplayColorFormat::Xrgb8888, rig.display.At(5, 2 * y + 1));
        ASSERT_EQ(Top5(even.b, 8), std::uint32_t(y & 31)) << "field 0: current on even rows";
        ASSERT_EQ(Top5(odd.r, 8), std::uint32_t(y & 31)) << "the previous field on odd rows";
    }
    rig.RunFrame(256, 224, field_a, 1, 0x80);
    for (std::int32_t y = 0; y < 224; ++y) {
        const Channels even = Decode(DisplayColorFormat::Xrgb8888, rig.display.At(5, 2 * y));
        const Channels odd = Decode(DisplayColorFormat::Xrgb8888, rig.display.At(5, 2 * y + 1));
        ASSERT_EQ(Top5(even.b, 8), std::uint32_t(y & 31)) << "0x80: the previous field even";
        ASSERT_EQ(Top5(odd.r, 8), std::uint32_t(y & 31)) << "0x80: current on odd rows";
    }
    rig.RunFrame(256, 224, field_a);
    EXPECT_EQ(rig.display.height, 224) << "not interlaced: no weave";
}

TEST(InterlaceStage, APreviousFieldOfANewSizeStartsBlack) {
    // Recycled buffers of the field's size, full of old pixels, wait in the pool.
    {
        // The four surfaces must be freed before the stage is created, so that their filled
        // buffers are there for reuse. A previous field taken from them without clearing would
        // show 0xABAB on the odd rows.
        std::vector<ComPtr<ImageSurface>> old(4);
        for (auto& surface : old) {
            ImageSurface::Create(surface.Put());
            surface->SetSize(40, 6, 2);
            std::memset(surface->Pixels(), 0xAB, surface->Size());
        }
    }
    ComPtr<InterlaceStage> stage;
    ASSERT_EQ(InterlaceStage::Create(stage.Put()), result::Ok);
    TestPicture field(DataKind::Bgr555, 40, 6, 2, 6);
    for (std::int32_t y = 0; y < 6; ++y)
        for (std::int32_t x = 0; x < 40; ++x)
            field.Set(x, y, 0x1234);
    ComPtr<IDataBuffer> out;
    // With a null request the current field lands on the even rows, as with field 0, so 0x1234 is
    // expected there and black between.
    ASSERT_EQ(stage->Process(out.Put(), field.Buffer(), nullptr), result::Ok);
    DataDesc woven;
    ASSERT_EQ(out->GetDesc(&woven), result::Ok);
    ASSERT_EQ(woven.height, 12);
    for (std::int32_t y = 0; y < 12; ++y)
        for (std::int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(testing::PixelAt(woven, x, y), y % 2 ? 0u : 0x1234u) << x << "," << y;
}

TEST(VideoSourceStage, LendsABgr555SurfaceAndClearsItWhole) {
    ComPtr<VideoSourceStage> source;
    ASSERT_EQ(VideoSourceStage::Create(source.Put()), result::Ok);
    ppu::VideoFrame frame;
    frame.width = 520;
    frame.height = 488;
    // The size goes in as 16 and must come back as 2, so the stage overwrites the field; the pitch
    // follows as 520 * 2 = 1040 bytes.
    frame.pixel_size = 16;
    source->GetFrameSurface(frame);
    ASSERT_NE(frame.pixels, nullptr);
    EXPECT_EQ(frame.pitch, 1040);
    EXPECT_EQ(frame.pixel_size, 2);
    EXPECT_EQ(source->FrameSurface()->Kind(), DataKind::Bgr555);
    std::memset(frame.pixels, 0x77, 1040 * 488);
    // Announces a picture smaller than the lent surface. Process must then describe 256 x 239
    // while still pointing at the same first pixel.
    frame.width = 256;
    frame.height = 239;
    source->SetFrameInfo(frame);
    ComPtr<IDataBuffer> out;
    ASSERT_EQ(source->Process(out.Put(), nullptr, nullptr), result::Ok);
    DataDesc d;
    ASSERT_EQ(out->GetDesc(&d), result::Ok);
    EXPECT_EQ(d.width, 256);
    EXPECT_EQ(d.height, 239);
    EXPECT_EQ(d.data, frame.pixels);
    source->ClearFrame();
    // Counts all 1040 * 488 bytes of the lent surface. Clearing only the 256 x 239 view would
    // leave the 0x77 fill to the right of it and below it.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.pixels);
    EXPECT_TRUE(std::all_of(bytes, bytes + 1040 * 488, [](std::uint8_t b) { return b == 0; }))
        << "the whole buffer, not only the view";
}

// --- Hostile outside stages ---

TEST(CompositeVideoStage, HostileStagesNeverReachOutsideABufferOrTheDisplay) {
    const Does hostile[] = {Does::FailEmpty,  Does::OkNull,     Does::TenRows,
                            Does::ThreeBytes, Does::SixteenBit, Does::ShortPitch};
    for (const FormatCase& f : {Formats[0], Formats[1], Formats[3]}) {
        for (const int band : {0, 16, 32}) {
            for (const Does does : hostile) {
                for (const std::int32_t filter : {1, 2, 3}) {
                    // A new rig for each combination starts the report count at zero, so the limit
                    // of one report below belongs to this chain alone.
                    ChainRig rig;
                    rig.display.info = {640, 480, f.bytes, f.format};
                    rig.settings.filter_type = filter;
                    rig.settings.screen_mode = 1;
                    rig.settings.show_fps = true;
                    // The message and the counter make the text drawing work on the hostile
                    // stage's output as well, not just the filters and the display stage.
                    rig.composite->ShowMessage(u"hostile");
                    rig.composite->SetStage(RecordingStage::Make(does).Get(), band);
                    for (int frame = 0; frame < 3; ++frame)
                        rig.RunFrame(256, 224, RandomPixel);
                    const std::string context = "format " + std::to_string(int(f.format)) +
                                                " band " + std::to_string(band) + " behaviour " +
                                                std::to_string(int(does)) + " filter " +
                                                std::to_string(filter);
                    EXPECT_EQ(rig.display.bad_frames, 0) << context;
                    EXPECT_LE(rig.display.reports, 1) << "a skipped frame is reported once";
                    // Two outcomes are accepted: all three frames reach the display, or frames are
                    // skipped and the display hears of it exactly once. Frames lost without a
                    // report fail.
                    EXPECT_TRUE(rig.display.blits == 3 || rig.display.reports == 1) << context;
                }
            }
        }
    }
    EXPECT_EQ(g_live_stages, 0);
}

TEST(DirectDrawOutputStage, ConvertsOrSkipsAPictureNotInTheDisplaysFormat) {
    testing::FakeDisplay display;
    ComPtr<DirectDrawOutputStage> stage;
    ASSERT_EQ(DirectDrawOutputStage::Create(stage.Put()), result::Ok);
    stage->SetDisplay(&display);
    DataDesc target;
    struct TargetCase {
        DisplayColorFormat format;
        std::int32_t bytes;
        DataKind kind;
    } const targets[] = {{DisplayColorFormat::Rgb888, 3, DataKind::Rgb888},
                         {DisplayColorFormat::Xrgb8888, 4, DataKind::Xrgb8888},
                         {DisplayColorFormat::Rgb555, 2, DataKind::Rgb555},
                         {DisplayColorFormat::Rgb565, 2, DataKind::Rgb565},
                         {DisplayColorFormat::None, 1, DataKind::None}};
    for (const TargetCase& t : targets) {
        display.info = {300, 200, t.bytes, t.format};
        // The target description gives the size and format only; data stays null because there are
        // no pixels behind it yet.
        ASSERT_EQ(stage->GetTargetDesc(&target), result::Ok);
        EXPECT_EQ(target.kind, t.kind);
        EXPECT_EQ(target.width, 300);
        EXPECT_EQ(target.bytes_per_pixel, t.bytes);
        EXPECT_EQ(target.data, nullptr);
    }

    display.info = {640, 480, 4, DisplayColorFormat::Xrgb8888};
    TestPicture sixteen(DataKind::Rgb565, 10, 4, 2);
    // 0xF800 is full red in Rgb565, and 31 widens to 255, hence 0xFF0000. The stage gets a null
    // output pointer, as it is the end of the chain and produces no further picture.
    sixteen.Set(1, 1, 0xF800);
    EXPECT_EQ(stage->Process(nullptr, sixteen.Buffer(), nullptr), result::Ok);
    ASSERT_EQ(display.blits, 1) << "a 16-bit picture is converted for a 32-bit display";
    EXPECT_EQ(display.At(1, 1) & 0xFFFFFF, 0xFF0000u);

    TestPicture three(DataKind::Rgb888, 10, 4, 3);
    // Skipping still returns Ok, so a picture that cannot be shown does not look like a failed
    // chain. Five tries must leave the blit count at 1 and add a single report.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stage->Process(nullptr, three.Buffer(), nullptr), result::Ok);
    EXPECT_EQ(display.blits, 1) << "no converter reads RGB888";
    EXPECT_EQ(display.reports, 1) << "skipped frames are reported once";

    TestPicture empty(DataKind::Xrgb8888, 10, 4, 4);
    DataDesc none = empty.Desc();
    none.data = nullptr;
    static_cast<FormatView*>(empty.Buffer())->SetDesc(none);
    EXPECT_EQ(stage->Process(nullptr, empty.Buffer(), nullptr), result::Ok);
    EXPECT_EQ(display.blits, 1);
    // The count is still the one report from the RGB888 frames above, so this check depends on
    // running after them.
    EXPECT_EQ(display.reports, 1) << "no data: skipped silently";
}

// --- Allocation and references ---

TEST(VideoChain, ASteadyChainAllocatesNoBuffersAndReleasesEverything) {
    ImageBufferPool& pool = ImageBufferPool::Global();
    // Records that are not free are buffers in use by a surface. The pool is shared by the whole
    // process, so the test compares this number before and after instead of expecting zero.
    auto held_buffers = [&] {
        std::lock_guard lock(pool.Lock());
        return pool.RecordCount() - pool.FreeCount();
    };
    const std::size_t held_before = held_buffers();
    for (const std::int32_t filter : {1, 2, 3}) {
        ChainRig rig;
        rig.settings.filter_type = filter;
        rig.settings.show_fps = true;
        rig.composite->ShowMessage(u"steady");
        rig.clock->now_ms = 100000; // the counter shows from the first frame on
        rig.composite->SetStage(RecordingStage::Make(Does::HandBack).Get(), 0);
        // Long enough for free buffers of earlier chains to age out of the pool.
        for (int frame = 0; frame < 100; ++frame)
            rig.RunFrame(256, 224, RandomPixel);
        std::size_t records = 0;
        {
            std::lock_guard lock(pool.Lock());
            records = pool.RecordCount();
        }
        // A stale free buffer may still age out; a new one would be an allocation.
        for (int frame = 0; frame < 200; ++frame) {
            // The step adds up to 200 * 17 = 3400 ms, so the measured frames include redraws of
            // the counter text, which must manage without new buffers too.
            rig.clock->now_ms += 17; // the counter's text changes every 60 frames
            rig.RunFrame(256, 224, RandomPixel);
            // Taken after the frame has run and dropped at the end of each pass, so the test does
            // not hold the pool's lock while the chain works.
            std::lock_guard lock(pool.Lock());
            ASSERT_LE(pool.RecordCount(), records) << "filter " << filter << " frame " << frame;
            // The limit follows the count downwards: once a stale buffer has gone and 12 records
            // have become 11, a return to 12 fails as an allocation.
            records = pool.RecordCount();
        }
    }
    // Read after the last rig has left its scope, since a living chain still holds its surfaces.
    EXPECT_EQ(held_buffers(), held_before) << "every surface of the chain was released";
    EXPECT_EQ(g_live_stages, 0);
}

} // namespace
} // namespace vorlan::output
