// The built-in picture stages against straightforward references over random pictures of odd
// widths and pitches (every code path of the pixel doubling), their value tables, and the
// pictures they must refuse.
#include "output/image_surface.h"
#include "output/stage_output.h"
#include "output/stages/blend_stage.h"
#include "output/stages/gamma_stage.h"
#include "output/stages/line_double_stage.h"
#include "output/stages/nearest_scaler.h"
#include "output/stages/pixel_double_stage.h"
#include "output/stages/scanline_stage.h"
#include "output/surface_views.h"
#include "tests/output/picture_rig.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace vorlan::output {
namespace {

using platform::ComPtr;
using shell::CpuFeatureSet;
using testing::PixelAt;
using testing::TestPicture;
namespace result = platform::result;

// Runs each picture stage on random pixels and compares the output, pixel by pixel, with a value
// worked out by plain arithmetic. The output comes about in two ways: with an empty pointer and no
// flag the stage makes a new picture, and with IntoCallerOutput it writes into the picture already
// in the slot, whose guard bytes must survive. PixelsMatch does the comparing and takes the
// expected value as a function of x and y. The random generators have fixed seeds, so a failure
// comes back on the next run. Further tests cover chosen sizes, value tables and refused inputs.
template <class T> ComPtr<T> Make() {
    ComPtr<T> stage;
    EXPECT_EQ(T::Create(stage.Put()), result::Ok);
    return stage;
}

// Fills a new surface row by row through the pitch its description reports, because rows may be
// further apart than width times bytes. It draws one random number a pixel, so the pictures depend
// on the order of the calls that share a generator.
ComPtr<ImageSurface> PoolPicture(DataKind kind, std::int32_t width, std::int32_t height,
                                 std::int32_t bytes, std::mt19937& random) {
    ComPtr<ImageSurface> surface = Make<ImageSurface>();
    surface->SetKind(kind);
    surface->SetSize(width, height, bytes);
    DataDesc d;
    EXPECT_EQ(surface->GetDesc(&d), result::Ok);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            testing::WritePixel(static_cast<std::uint8_t*>(d.data) + y * d.pitch + x * bytes, bytes,
                                static_cast<std::uint32_t>(random()));
    return surface;
}

// The description carries a pointer to the pixels, so the caller keeps the buffer referenced for
// as long as it reads through the result.
DataDesc DescOf(IDataBuffer* buffer) {
    DataDesc d;
    EXPECT_EQ(buffer->GetDesc(&d), result::Ok);
    return d;
}

// Every output pixel (x, y) against expected(x, y); the first difference is reported.
template <class Expected>
::testing::AssertionResult PixelsMatch(const DataDesc& output, std::int32_t width,
                                       std::int32_t height, Expected expected) {
    // The size is compared first, so that a picture smaller than expected is reported and not read
    // beyond its edge.
    if (output.width != width || output.height != height)
        return ::testing::AssertionFailure() << "size " << output.width << "x" << output.height
                                             << " not " << width << "x" << height;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t want = expected(x, y);
            const std::uint32_t got = PixelAt(output, x, y);
            if (got != want)
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << std::hex << got << " not " << want;
        }
    }
    return ::testing::AssertionSuccess();
}

// 1 to 17 give every remainder a loop of up to 16 pixels a step can leave, with and without a full
// step before it; 255 and 301 are long rows with an odd end.
constexpr std::int32_t Widths[] = {1,  2,  3,  4,  5,  6,  7,  8,   9,  10,
                                   11, 12, 13, 14, 15, 16, 17, 255, 301};
// A single row, and an odd number of rows.
constexpr std::int32_t Heights[] = {1, 3};

// The flag tells the stage that the slot already holds the picture to write into. The empty second
// part asks for no particular size.
constexpr StageRequest IntoCallerOutput{request_flags::CallerOutput, {}};

// --- PixelDoubleStage ---

bool Runnable(const CpuFeatureSet& f) {
    // Each term reads "not wanted, or present". Forcing a path on a processor that lacks its
    // instructions would end the test program with an illegal instruction, so such sets are
    // skipped.
    const CpuFeatureSet& have = shell::CpuFeatures::Detected();
    return (!f.mmx || have.mmx) && (!f.mmx_extensions || have.mmx_extensions) &&
           (!f.sse || have.sse) && (!f.sse2 || have.sse2);
}

struct FeatureCase {
    CpuFeatureSet features;
    const char* why;
};
// Each set adds to the one before it, from a bare processor up to SSE2, so the older paths are
// tested on a newer processor too.
constexpr FeatureCase FeatureSets[] = {
    {{}, "no MMX: one pixel at a time"},
    {{true, false, false, false}, "plain MMX has no path of its own"},
    {{true, true, true, false}, "MMX extensions: 64-bit steps and non-temporal stores"},
    {{true, true, true, true}, "SSE2 where aligned, else the MMX-extension path"},
};

PixelDoubleStage::Path ExpectedPath(const CpuFeatureSet& f, std::int32_t bytes, bool aligned) {
    // SSE2 serves only 4-byte pixels in aligned rows. With 2-byte pixels even the full feature set
    // expects the MMX-extension path.
    if (bytes == 4 && f.sse2 && aligned)
        return PixelDoubleStage::Path::Sse2;
    return f.mmx_extensions ? PixelDoubleStage::Path::MmxExtensions : PixelDoubleStage::Path::Plain;
}

TEST(PixelDoubleStage, EveryPathMatchesTheReference) {
    std::mt19937 random(1234);
    for (const FeatureCase& f : FeatureSets) {
        if (!Runnable(f.features))
            continue;
        ComPtr<PixelDoubleStage> stage;
        // The feature set is passed in at creation, so the stage picks its path by the table's row
        // and not by what the processor offers.
        ASSERT_EQ(PixelDoubleStage::Create(stage.Put(), f.features), result::Ok);
        for (const std::int32_t bytes : {2, 4}) {
            const DataKind kind = bytes == 4 ? DataKind::Xrgb8888 : DataKind::Rgb565;
            for (const std::int32_t w : Widths) {
                for (const std::int32_t h : Heights) {
                    const std::string context = std::string(f.why) + " bytes " +
                                                std::to_string(bytes) + " " + std::to_string(w) +
                                                "x" + std::to_string(h);
                    // Pool pictures: rows on 16-byte boundaries, a new output.
                    auto source = PoolPicture(kind, w, h, bytes, random);
                    const DataDesc s = DescOf(source.Get());
                    ComPtr<IDataBuffer> out;
                    ASSERT_EQ(stage->Process(out.Put(), source.Get(), nullptr), result::Ok);
                    const DataDesc o = DescOf(out.Get());
                    // ChoosePath gets the descriptions of the very pictures just processed, so it
                    // names the path that their sizes and addresses lead to.
                    EXPECT_EQ(stage->ChoosePath(s, o), ExpectedPath(f.features, bytes, true))
                        << context;
                    // Each source pixel covers a 2 x 2 square: output pixels (4,2), (5,2), (4,3)
                    // and (5,3) all come from source pixel (2,1).
                    EXPECT_TRUE(PixelsMatch(o, 2 * w, 2 * h, [&](int x, int y) {
                        return PixelAt(s, x / 2, y / 2);
                    })) << context;

                    // Odd pitches and starts, into a caller's picture with guards.
                    TestPicture odd(kind, w, h, bytes, bytes * 3, bytes);
                    odd.Randomise(random);
                    TestPicture target(kind, 2 * w, 2 * h, bytes, bytes, 2 * bytes);
                    // Process takes a pointer to a pointer that owns a reference, as an output
                    // slot does. AddRef gives the slot a reference of its own and Release takes it
                    // back, so the picture's count ends where it began.
                    IDataBuffer* slot = target.Buffer();
                    slot->AddRef();
                    ASSERT_EQ(stage->Process(&slot, odd.Buffer(), &IntoCallerOutput), result::Ok);
                    slot->Release();
                    // These starts and pitches break the 16-byte alignment, so SSE2 must not be
                    // chosen; which of the other paths runs depends on the feature set.
                    EXPECT_NE(stage->ChoosePath(odd.Desc(), target.Desc()),
                              PixelDoubleStage::Path::Sse2);
                    EXPECT_TRUE(PixelsMatch(target.Desc(), 2 * w, 2 * h, [&](int x, int y) {
                        return odd.At(x / 2, y / 2);
                    })) << context;
                    EXPECT_TRUE(target.GuardsIntact()) << context;
                }
            }
        }
    }
}

TEST(PixelDoubleStage, AViewWithAnOddLeftEdgeTakesAnUnalignedPath) {
    std::mt19937 random(99);
    for (const FeatureCase& f : FeatureSets) {
        if (!Runnable(f.features))
            continue;
        ComPtr<PixelDoubleStage> stage;
        ASSERT_EQ(PixelDoubleStage::Create(stage.Put(), f.features), result::Ok);
        auto surface = PoolPicture(DataKind::Xrgb8888, 67, 5, 4, random);
        auto view = Make<SurfaceView>();
        view->SetSource(surface.Get());
        // The edges are left 1, top 1, right 64 and bottom 5, so the view is 63 x 4 and the output
        // 126 x 8. Its rows start one 4-byte pixel past the surface's 16-byte boundary, which
        // rules SSE2 out even for a 4-byte kind.
        view->SetRect(1, 1, 64, 5);
        const DataDesc s = DescOf(view.Get());
        ComPtr<IDataBuffer> out;
        ASSERT_EQ(stage->Process(out.Put(), view.Get(), nullptr), result::Ok) << f.why;
        const DataDesc o = DescOf(out.Get());
        EXPECT_NE(stage->ChoosePath(s, o), PixelDoubleStage::Path::Sse2) << f.why;
        EXPECT_TRUE(PixelsMatch(o, 126, 8, [&](int x, int y) { return PixelAt(s, x / 2, y / 2); }))
            << f.why;
    }
}

// --- Sizes and refusals shared by the stages ---

TEST(PictureStages, OutputSizesFromTheSource) {
    std::mt19937 random(5);
    auto frame = PoolPicture(DataKind::Xrgb8888, 256, 224, 4, random);
    auto scanlines = Make<ScanlineStage>();
    auto pixel_double = Make<PixelDoubleStage>();
    auto line_double = Make<LineDoubleStage>();
    struct SizeCase {
        IStage* stage;
        bool keep_width;
        std::int32_t width, height;
        const char* why;
    };
    const SizeCase cases[] = {
        {pixel_double.Get(), false, 512, 448, "pixel doubling"},
        {line_double.Get(), false, 256, 448, "line doubling"},
        {scanlines.Get(), false, 512, 448, "scanlines"},
        {scanlines.Get(), true, 256, 448, "scanlines keeping the width"},
    };
    for (const SizeCase& c : cases) {
        // Set anew for each row, since the last two rows share one stage and differ only in this
        // switch.
        scanlines->SetKeepWidth(c.keep_width);
        ComPtr<IDataBuffer> out;
        ASSERT_EQ(c.stage->Process(out.Put(), frame.Get(), nullptr), result::Ok) << c.why;
        const DataDesc o = DescOf(out.Get());
        EXPECT_EQ(o.width, c.width) << c.why;
        EXPECT_EQ(o.height, c.height) << c.why;
        EXPECT_EQ(o.kind, DataKind::Xrgb8888) << c.why;
    }
}

TEST(PictureStages, RefuseWhatTheyCannotReadBeforeWriting) {
    std::mt19937 random(6);
    TestPicture three(DataKind::Rgb888, 9, 4, 3);
    three.Randomise(random);
    TestPicture short_pitch(DataKind::Xrgb8888, 9, 4, 4);
    DataDesc bad = short_pitch.Desc();
    // A row of 9 pixels of 4 bytes needs 36 bytes. The view passes this false description on with
    // the real pixel pointer, so short_pitch has to outlive it.
    bad.pitch = 8; // shorter than its row of 36 bytes
    auto lying = Make<FormatView>();
    lying->SetDesc(bad);
    auto gamma = Make<GammaStage>();
    // Gamma must differ from 1.0, at which the stage hands any input straight back and would
    // refuse nothing.
    gamma->SetGamma(2.0);
    // A target of 20 x 20 differs from the 9 x 4 source. With an equal or empty size the scaler
    // would return its input, and with no request it would refuse for that reason instead.
    auto scaler_request = StageRequest{0, {DataKind::None, nullptr, 20, 20, 0, 0}};
    auto pixel_double = Make<PixelDoubleStage>();
    auto line_double = Make<LineDoubleStage>();
    auto scanlines = Make<ScanlineStage>();
    auto scaler = Make<NearestScaler>();
    auto blend = Make<BlendStage>();
    struct RefusalCase {
        IStage* stage;
        IDataBuffer* input;
        const StageRequest* request;
        HResult expected;
        const char* why;
    };
    // The gamma stage answers a pixel format it cannot map with Fail, where the others say
    // InvalidArg; callers that tell the two apart depend on it.
    const RefusalCase cases[] = {
        {pixel_double.Get(), three.Buffer(), nullptr, result::InvalidArg,
         "pixel doubling of 3-byte pixels"},
        {scanlines.Get(), three.Buffer(), nullptr, result::InvalidArg,
         "scanlines of 3-byte pixels"},
        {scaler.Get(), three.Buffer(), &scaler_request, result::InvalidArg,
         "scaling 3-byte pixels would read them as 4-byte ones"},
        {gamma.Get(), three.Buffer(), nullptr, result::Fail, "gamma of 3-byte pixels"},
        {pixel_double.Get(), lying.Get(), nullptr, result::InvalidArg,
         "a pitch shorter than the row"},
        {line_double.Get(), lying.Get(), nullptr, result::InvalidArg,
         "a pitch shorter than the row"},
        {scaler.Get(), lying.Get(), &scaler_request, result::InvalidArg,
         "a pitch shorter than the row"},
        {blend.Get(), lying.Get(), nullptr, result::InvalidArg, "a pitch shorter than the row"},
    };
    for (const RefusalCase& c : cases) {
        ComPtr<IDataBuffer> out;
        EXPECT_EQ(c.stage->Process(out.Put(), c.input, c.request), c.expected) << c.why;
    }
    EXPECT_TRUE(three.GuardsIntact());
}

// --- LineDoubleStage ---

TEST(LineDoubleStage, CopiesEveryRowTwiceForAnyPixelSize) {
    std::mt19937 random(7);
    auto stage = Make<LineDoubleStage>();
    for (const std::int32_t bytes : {1, 2, 3, 4}) {
        for (const std::int32_t w : Widths) {
            // The kind is None on purpose: line doubling copies whole rows and needs only the
            // pixel size, so sizes of 1 and 3 bytes work as well.
            TestPicture source(DataKind::None, w, 3, bytes, 5);
            source.Randomise(random);
            TestPicture target(DataKind::None, w, 6, bytes, 3, 1);
            IDataBuffer* slot = target.Buffer();
            slot->AddRef();
            ASSERT_EQ(stage->Process(&slot, source.Buffer(), &IntoCallerOutput), result::Ok);
            slot->Release();
            // Row y comes from source row y / 2, so rows 0 and 1 repeat row 0, and rows 4 and 5
            // repeat row 2.
            EXPECT_TRUE(
                PixelsMatch(target.Desc(), w, 6, [&](int x, int y) { return source.At(x, y / 2); }))
                << bytes << " bytes, width " << w;
            EXPECT_TRUE(target.GuardsIntact()) << bytes << " bytes, width " << w;
        }
    }
}

// --- ScanlineStage ---

std::uint32_t DarkReference(DataKind kind, std::uint32_t v) {
    // Three quarters of each channel, rounded down, at the channel's own width.
    auto three_quarters = [](std::uint32_t c) { return c - c / 4; };
    // Each channel is cut out, reduced and put back by itself, so nothing spills into its
    // neighbour. The quarter taken off is rounded down: 31 becomes 31 - 7 = 24, 5 becomes 4, and 1
    // to 3 stay as they are.
    switch (kind) {
    case DataKind::Xrgb8888:
        return (v & 0xFF000000u) | three_quarters((v >> 16) & 255) << 16 |
               three_quarters((v >> 8) & 255) << 8 | three_quarters(v & 255);
    case DataKind::Rgb565:
        return three_quarters((v >> 11) & 31) << 11 | three_quarters((v >> 5) & 63) << 5 |
               three_quarters(v & 31);
    case DataKind::Rgb555:
        // The top bit belongs to no channel in this layout and passes through, as the top byte
        // does in the 32-bit one.
        return (v & 0x8000) | three_quarters((v >> 10) & 31) << 10 |
               three_quarters((v >> 5) & 31) << 5 | three_quarters(v & 31);
    // The other kinds come back unchanged. They are named one by one, without a default, so that a
    // compiler can warn when a new kind is not handled here.
    case DataKind::Rgb888:
    case DataKind::Bgr555:
    case DataKind::ValueList:
    case DataKind::None: break;
    }
    return v;
}

TEST(ScanlineStage, DarkensEveryOtherRowAtBothWidths) {
    std::mt19937 random(8);
    auto stage = Make<ScanlineStage>();
    const DataKind kinds[] = {DataKind::Xrgb8888, DataKind::Rgb565, DataKind::Rgb555};
    for (const DataKind kind : kinds) {
        const std::int32_t bytes = kind == DataKind::Xrgb8888 ? 4 : 2;
        for (const bool keep : {false, true}) {
            stage->SetKeepWidth(keep);
            // The horizontal factor: 1 when the width is kept, else 2. The height doubles in both
            // cases.
            const std::int32_t f = keep ? 1 : 2;
            for (const std::int32_t w : Widths) {
                TestPicture source(kind, w, 3, bytes, 2 * bytes);
                source.Randomise(random);
                TestPicture target(kind, f * w, 6, bytes, bytes, bytes);
                IDataBuffer* slot = target.Buffer();
                slot->AddRef();
                ASSERT_EQ(stage->Process(&slot, source.Buffer(), &IntoCallerOutput), result::Ok);
                slot->Release();
                EXPECT_TRUE(PixelsMatch(target.Desc(), f * w, 6,
                                        [&](int x, int y) {
                                            const std::uint32_t v = source.At(x / f, y / 2);
                                            // Even rows copy the source and odd rows are the dark
                                            // ones. At double width, output pixel (5,3) is the
                                            // dark value of source pixel (2,1).
                                            return y % 2 ? DarkReference(kind, v) : v;
                                        }))
                    << "kind " << std::hex << static_cast<std::uint32_t>(kind) << " keep " << keep
                    << " width " << std::dec << w;
                EXPECT_TRUE(target.GuardsIntact());
            }
        }
    }
}

TEST(ScanlineStage, DarkValuesOfWhite) {
    struct DarkCase {
        DataKind kind;
        std::int32_t bytes;
        std::uint32_t white, dark;
        const char* why;
    } const cases[] = {
        {DataKind::Xrgb8888, 4, 0x00FFFFFF, 0x00C0C0C0, "8-bit channels 255 to 192"},
        {DataKind::Xrgb8888, 4, 0xFFFFFFFF, 0xFFC0C0C0, "the top byte is left alone"},
        {DataKind::Rgb565, 2, 0xFFFF, 0xC618, "31 to 24, 63 to 48"},
        {DataKind::Rgb555, 2, 0x7FFF, 0x6318, "31 to 24"},
    };
    auto stage = Make<ScanlineStage>();
    for (const DarkCase& c : cases) {
        TestPicture source(c.kind, 1, 1, c.bytes);
        source.Set(0, 0, c.white);
        ComPtr<IDataBuffer> out;
        ASSERT_EQ(stage->Process(out.Put(), source.Buffer(), nullptr), result::Ok);
        const DataDesc o = DescOf(out.Get());
        // A new stage doubles the width, so the 1 x 1 source becomes 2 x 2. Column 1 holds the
        // doubled pixel: plain in row 0, dark in row 1.
        EXPECT_EQ(PixelAt(o, 1, 0), c.white) << c.why;
        EXPECT_EQ(PixelAt(o, 1, 1), c.dark) << c.why;
    }
}

// --- GammaStage ---

TEST(GammaStage, TableValues) {
    auto stage = Make<GammaStage>();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(stage->Table()[i], i) << "gamma 1.0 at creation";
    stage->SetGamma(2.0);
    // 255 x (128 / 255)^2 is about 64.25, stored as 64. The ends 0 and 255 stay where they are.
    EXPECT_EQ(stage->Table()[128], 64);
    EXPECT_EQ(stage->Table()[255], 255);
    EXPECT_EQ(stage->Table()[0], 0);
    auto three = Make<GammaStage>();
    three->SetGamma(3.0);
    stage->SetGamma(5.0);
    // Values are held to the range 0 to 3, and Gamma() returns the held value, not the one passed
    // in.
    EXPECT_EQ(stage->Gamma(), 3.0);
    EXPECT_EQ(stage->Table(), three->Table()) << "5.0 behaves as 3.0";
    // Held to 0, which makes every entry 255.
    stage->SetGamma(-1.0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(stage->Table()[i], 255) << "pow(x, 0) is 1, for 0 too";
    // A NaN compares false with both ends of a range, so a plain range check would let it through.
    // It has to become 1.0, not the 0 that was set just before.
    stage->SetGamma(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(stage->Gamma(), 1.0);
}

TEST(GammaStage, MapsThreeBytesAndKeepsTheFourth) {
    std::mt19937 random(9);
    auto stage = Make<GammaStage>();
    stage->SetGamma(0.7);
    for (const std::int32_t w : Widths) {
        TestPicture source(DataKind::Xrgb8888, w, 3, 4, 12, 4);
        source.Randomise(random);
        TestPicture target(DataKind::Xrgb8888, w, 3, 4, 4);
        IDataBuffer* slot = target.Buffer();
        slot->AddRef();
        ASSERT_EQ(stage->Process(&slot, source.Buffer(), &IntoCallerOutput), result::Ok);
        slot->Release();
        // The expected colours go through the stage's own table, whose values the test above
        // checks; this one is about which byte goes where.
        const auto& t = stage->Table();
        EXPECT_TRUE(PixelsMatch(target.Desc(), w, 3,
                                [&](int x, int y) {
                                    const std::uint32_t v = source.At(x, y);
                                    // The expected top byte is the canary the target held
                                    // beforehand, not the source's: the stage writes three bytes
                                    // of each pixel and leaves the fourth of the output untouched.
                                    return (testing::Canary * 0x01000000u) |
                                           std::uint32_t{t[(v >> 16) & 255]} << 16 |
                                           std::uint32_t{t[(v >> 8) & 255]} << 8 | t[v & 255];
                                }))
            << "width " << w;
        EXPECT_TRUE(target.GuardsIntact());
    }
}

TEST(GammaStage, OneHandsBackA16BitInputAndTwoFailsOnItUnchanged) {
    std::mt19937 random(10);
    TestPicture frame(DataKind::Rgb565, 8, 2, 2);
    frame.Randomise(random);
    const std::uint32_t before = frame.At(3, 1);
    auto stage = Make<GammaStage>();
    // Lets the stage overwrite its input, which makes the last check below count: even with that
    // leave, a refused picture keeps its pixels.
    const StageRequest in_place{request_flags::MayWorkInPlace, {}};
    ComPtr<IDataBuffer> out;
    EXPECT_EQ(stage->Process(out.Put(), frame.Buffer(), nullptr), result::Ok);
    EXPECT_EQ(out.Get(), frame.Buffer()) << "gamma 1.0 hands back the input, whatever the request";
    stage->SetGamma(2.0);
    ComPtr<IDataBuffer> held(frame.Buffer());
    // When the stage fails, ApplyStage leaves the held pointer on the input, so a chain can go on
    // with the picture it had.
    EXPECT_EQ(ApplyStage(held, stage.Get(), &in_place), result::Fail);
    EXPECT_EQ(held.Get(), frame.Buffer());
    EXPECT_EQ(frame.At(3, 1), before);
}

// --- NearestScaler ---

StageRequest ScaleTo(std::int32_t width, std::int32_t height) {
    // Only the width and height of the target description matter here; the kind, data, pitch and
    // pixel size stay empty.
    return {0, {DataKind::None, nullptr, width, height, 0, 0}};
}

TEST(NearestScaler, SamplesBySixteenDotSixteenSteps) {
    std::mt19937 random(11);
    auto stage = Make<NearestScaler>();
    struct ScaleCase {
        // Source width and height, then target width and height. The pairs cover exact doubling,
        // enlarging, shrinking, a one-pixel source and mixes such as 301 x 13 to 17 x 40, narrower
        // but taller.
        std::int32_t sw, sh, w, h;
    } const cases[] = {{256, 224, 640, 480}, {256, 224, 512, 448}, {7, 5, 3, 2},
                       {17, 3, 301, 9},      {301, 13, 17, 40},    {1, 1, 5, 7},
                       {17, 3, 34, 3},       {301, 2, 602, 5},     {512, 448, 640, 480}};
    for (const ScaleCase& c : cases) {
        for (const std::int32_t bytes : {2, 4}) {
            // The kind stays Rgb565 even for 4-byte pixels: the scaler goes by the pixel size and
            // only passes the kind on.
            TestPicture source(DataKind::Rgb565, c.sw, c.sh, bytes, 2 * bytes);
            source.Randomise(random);
            const StageRequest request = ScaleTo(c.w, c.h);
            ComPtr<IDataBuffer> out;
            ASSERT_EQ(stage->Process(out.Put(), source.Buffer(), &request), result::Ok);
            const DataDesc o = DescOf(out.Get());
            EXPECT_EQ(o.kind, DataKind::Rgb565);
            EXPECT_EQ(o.bytes_per_pixel, bytes);
            // The step is source over target in 16.16 fixed point, rounded down. For 7 to 3 it is
            // 152917, which samples columns 0, 2 and 4. As the step is never rounded up, the last
            // column times the step stays below the source width, and no pixel outside is read.
            const std::uint64_t xs = (std::uint64_t(c.sw) << 16) / c.w;
            const std::uint64_t ys = (std::uint64_t(c.sh) << 16) / c.h;
            EXPECT_TRUE(PixelsMatch(o, c.w, c.h,
                                    [&](int x, int y) {
                                        return source.At(static_cast<int>((x * xs) >> 16),
                                                         static_cast<int>((y * ys) >> 16));
                                    }))
                << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h;
        }
    }
}

TEST(NearestScaler, EdgeValues) {
    std::mt19937 random(12);
    auto stage = Make<NearestScaler>();
    TestPicture row(DataKind::Xrgb8888, 256, 224, 4);
    row.Randomise(random);
    // The height is unchanged, so only columns are scaled. The step 256 x 65536 / 640 = 26214.4 is
    // cut to 26214, and the last column still lands on source column 255.
    StageRequest request = ScaleTo(640, 224);
    ComPtr<IDataBuffer> out;
    ASSERT_EQ(stage->Process(out.Put(), row.Buffer(), &request), result::Ok);
    EXPECT_EQ(PixelAt(DescOf(out.Get()), 639, 0), row.At(255, 0)) << "(639 x 26214) >> 16";

    // Exact doubling has a step of 32768, one half, so rows 10 and 11 both come from source row 5,
    // and columns 10 and 11 from source column 5.
    request = ScaleTo(512, 448);
    ASSERT_EQ(stage->Process(out.Put(), row.Buffer(), &request), result::Ok);
    const DataDesc o = DescOf(out.Get());
    EXPECT_EQ(PixelAt(o, 5, 10), PixelAt(o, 5, 11)) << "rows duplicated";
    EXPECT_EQ(PixelAt(o, 10, 10), row.At(5, 5));
    EXPECT_EQ(PixelAt(o, 11, 10), row.At(5, 5));

    // One zero side is enough to make the target empty. In these cases the input itself comes back
    // and no copy is made.
    for (const StageRequest& same : {ScaleTo(256, 224), ScaleTo(0, 0), ScaleTo(640, 0)}) {
        ASSERT_EQ(stage->Process(out.Put(), row.Buffer(), &same), result::Ok);
        EXPECT_EQ(out.Get(), row.Buffer()) << "the same size or an empty target";
    }
    EXPECT_EQ(stage->Process(out.Put(), row.Buffer(), nullptr), result::InvalidArg);
}

// --- BlendStage ---

std::uint32_t BlendReference(std::uint32_t s, std::uint32_t d, std::uint32_t a) {
    // The exact rounded divide by 255.
    return static_cast<std::uint32_t>(std::floor((s * a + d * (255 - a)) / 255.0 + 0.5));
}

TEST(BlendStage, ExhaustiveOverColourPairs) {
    struct AlphaCase {
        bool constant, pixel;
        std::uint32_t k, pixel_alpha;
    };
    std::vector<AlphaCase> cases;
    // The ends, their neighbours and the middle are where a shortcut for dividing by 255 tends to
    // be off by one. Each value is tried as the constant, as the pixel's alpha, and on either side
    // with both in use.
    for (const std::uint32_t a : {0u, 1u, 128u, 254u, 255u}) {
        // The 77 here and the 200 in the next row belong to the mode that is switched off, so a
        // stage that mixed them in would give wrong colours.
        cases.push_back({true, false, a, 77});
        cases.push_back({false, true, 200, a});
        cases.push_back({true, true, a, 200});
        cases.push_back({true, true, 200, a});
    }
    auto stage = Make<BlendStage>();
    TestPicture over(DataKind::Xrgb8888, 256, 256, 4);
    for (const AlphaCase& c : cases) {
        // With both modes on, the alphas are multiplied and rounded first, and the colours are
        // blended with that result: 200 and 128 give 25600 / 255, rounded to 100.
        const std::uint32_t a = c.constant && c.pixel ? BlendReference(c.pixel_alpha, 0, c.k)
                                                      : (c.pixel ? c.pixel_alpha : c.k);
        stage->SetAlphaModes(c.constant, static_cast<std::uint8_t>(c.k), c.pixel);
        TestPicture under(DataKind::Xrgb8888, 256, 256, 4, 4);
        for (int s = 0; s < 256; ++s) {
            for (int d = 0; d < 256; ++d) {
                // Column s and row d together hold every pair of overlay and background value. Red
                // blends s over d, green 255 - s over d and blue s over 255 - d, so a mix-up of
                // channels shows as well.
                over.Set(s, d, c.pixel_alpha << 24 | s << 16 | (255 - s) << 8 | s);
                under.Set(s, d, 0x12000000u | d << 16 | d << 8 | (255 - d));
            }
        }
        // The picture in the slot is background and output at once: the stage reads its pixels and
        // writes the blend over them.
        IDataBuffer* slot = under.Buffer();
        slot->AddRef();
        ASSERT_EQ(stage->Process(&slot, over.Buffer(), &IntoCallerOutput), result::Ok);
        slot->Release();
        EXPECT_TRUE(PixelsMatch(under.Desc(), 256, 256,
                                [&](std::uint32_t s, std::uint32_t d) {
                                    // The result's top byte is 0xFF whatever the alphas were,
                                    // though the background started with 0x12. Example for the
                                    // colours: s 255, d 0 and alpha 128 give red 128, green 0 and
                                    // blue 255.
                                    return 0xFF000000u | BlendReference(s, d, a) << 16 |
                                           BlendReference(255 - s, d, a) << 8 |
                                           BlendReference(s, 255 - d, a);
                                }))
            << "constant " << c.constant << " pixel " << c.pixel << " k " << c.k << " alpha "
            << c.pixel_alpha;
        EXPECT_TRUE(under.GuardsIntact());
    }
}

TEST(BlendStage, CopiesAndBlendsOverTheOverlapOnly) {
    std::mt19937 random(13);
    auto stage = Make<BlendStage>();
    for (const bool blend : {false, true}) {
        // With blend false both modes are off and the 128 has no effect: the overlay is copied as
        // it is, top byte included.
        stage->SetAlphaModes(blend, 128, false);
        TestPicture over(DataKind::Xrgb8888, 40, 30, 4);
        over.Randomise(random);
        // Smaller than the 40 x 30 overlay on both sides, so the overlap is the whole 33 x 25
        // background. A stage that went by the overlay's size would run into the guards.
        TestPicture under(DataKind::Xrgb8888, 33, 25, 4, 4);
        under.Randomise(random);
        IDataBuffer* slot = under.Buffer();
        slot->AddRef();
        ASSERT_EQ(stage->Process(&slot, over.Buffer(), &IntoCallerOutput), result::Ok);
        slot->Release();
        EXPECT_TRUE(under.GuardsIntact()) << "a larger overlay writes only the overlap";
        // The exact colours are compared only for the copy, as the test above covers the blend
        // arithmetic; for the blend the guards are what counts here.
        if (!blend) {
            EXPECT_TRUE(
                PixelsMatch(under.Desc(), 33, 25, [&](int x, int y) { return over.At(x, y); }));
        }
    }
}

} // namespace
} // namespace vorlan::output
