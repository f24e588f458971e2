// Every converter of every registry a processor can get, against a straightforward reference
// of the pixel formats over random pictures with odd widths, pitches and start addresses; and
// the registry's choice between them.
#include "output/converters/converter_registry.h"
#include "output/image_surface.h"
#include "output/surface_views.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace vorlan::output {
namespace {

using platform::ComPtr;
using shell::CpuFeatureSet;
namespace result = platform::result;

// --- The reference: the formats' bit layouts decoded to channels and encoded again. ---
struct Rgb {
    // Channels are already shifted down to bit 0, so the encoders below can divide and place them
    // without knowing the source layout.
    std::uint32_t r, g, b; // 8-bit channels
};
// 5- and 6-bit channels widened by repeating their top bits in the new low bits.
std::uint32_t Fill5(std::uint32_t v) {
    // The top three bits fill the gap, so both ends of the range are exact: 31 gives 248 | 7 = 255
    // and 0 stays 0, while 16 gives 128 | 4 = 132.
    return (v << 3) | (v >> 2);
}
// Needed only for the green of 5-6-5. Six bits leave a gap of two, so 63 gives 252 | 3 = 255 and
// 32 gives 128 | 2 = 130.
std::uint32_t Fill6(std::uint32_t v) {
    return (v << 2) | (v >> 4);
}

// Red sits in the low five bits of the source and moves to the top of the result. Green is
// doubled, so its lowest bit in the result is 0 and white is not all ones: 0x7FFF gives 0xF800 |
// 0x07C0 | 0x001F = 0xFFDF. Masking blue with 31 drops bit 15.
std::uint32_t FromBgr555To565(std::uint32_t p) {
    const std::uint32_t r = p & 31, g = (p >> 5) & 31, b = (p >> 10) & 31;
    return r << 11 | (g * 2) << 5 | b; // 5-bit green in the top of the 6-bit field
}
// Red and blue trade places and green stays where it was: 0x001F becomes 0x7C00. Bit 15 of the
// result is 0 whatever it was in the source, so a converter that copied it would fail on the
// random pictures.
std::uint32_t FromBgr555To555(std::uint32_t p) {
    const std::uint32_t r = p & 31, g = (p >> 5) & 31, b = (p >> 10) & 31;
    return r << 10 | g << 5 | b;
}
// Serves both the 24-bit and the 32-bit target, as the value is the same and only the number of
// bytes compared differs. For four bytes this also demands a zero top byte.
std::uint32_t FromBgr555ToXrgbFilled(std::uint32_t p) {
    const std::uint32_t r = p & 31, g = (p >> 5) & 31, b = (p >> 10) & 31;
    return Fill5(r) << 16 | Fill5(g) << 8 | Fill5(b);
}
// The three low bits of each channel stay 0, so white is 0xF8F8F8 instead of 0xFFFFFF. The MMX-ext
// and SSE2 converters are held to this result, which is why the same pair of formats has two
// references.
std::uint32_t FromBgr555ToXrgbTimes8(std::uint32_t p) {
    const std::uint32_t r = p & 31, g = (p >> 5) & 31, b = (p >> 10) & 31;
    return (r * 8) << 16 | (g * 8) << 8 | (b * 8);
}
// The random source pixels have a random top byte, which must not reach the three bytes of the
// target pixel.
std::uint32_t FromXrgbLowBytes(std::uint32_t c) {
    return c & 0xFFFFFF;
}
// Channels are cut down without rounding. For 0x00FF8040 red is 255 / 8 = 31, green 128 / 4 = 32
// and blue 64 / 8 = 8, which gives 0xF800 | 0x0400 | 0x0008 = 0xFC08.
std::uint32_t FromXrgbTo565(std::uint32_t c) {
    const Rgb v{(c >> 16) & 255, (c >> 8) & 255, c & 255};
    return (v.r / 8) << 11 | (v.g / 4) << 5 | (v.b / 8);
}
// Green loses three bits here instead of two: 0x00FF8040 gives 31, 16 and 8, so 0x7C00 | 0x0200 |
// 0x0008 = 0x7E08.
std::uint32_t FromXrgbTo555(std::uint32_t c) {
    const Rgb v{(c >> 16) & 255, (c >> 8) & 255, c & 255};
    return (v.r / 8) << 10 | (v.g / 8) << 5 | (v.b / 8);
}
// Red is in the high field here, unlike in the console's format, so the channels keep their order:
// 0x03E0 has green 31 and gives 0x0000FF00.
std::uint32_t From555ToXrgb(std::uint32_t p) {
    return Fill5((p >> 10) & 31) << 16 | Fill5((p >> 5) & 31) << 8 | Fill5(p & 31);
}
std::uint32_t From565ToXrgb(std::uint32_t p) {
    return Fill5((p >> 11) & 31) << 16 | Fill6((p >> 5) & 63) << 8 | Fill5(p & 31);
}

// One pair of formats that a named converter handles. The tests find rows by comparing this name
// with the converter's own, so the text must match exactly. A converter that handles two pairs has
// two rows, and one without a row is passed over by the pixel tests.
struct ConversionCase {
    const char* converter;
    DataKind source;
    DataKind target;
    std::int32_t source_bytes, target_bytes;
    std::uint32_t (*reference)(std::uint32_t);
    const char* why;
};

// BGR555 to XRGB8888 is listed three times on purpose: the table version fills the low bits, the
// other two multiply by 8. Joining those rows under one reference would make correct converters
// fail.
constexpr ConversionCase Conversions[] = {
    {"table BGR555>RGB565", DataKind::Bgr555, DataKind::Rgb565, 2, 2, FromBgr555To565,
     "console frame to a 16-bit 5-6-5 display"},
    {"table BGR555>RGB555", DataKind::Bgr555, DataKind::Rgb555, 2, 2, FromBgr555To555,
     "console frame to a 16-bit 5-5-5 display"},
    {"table BGR555>RGB888", DataKind::Bgr555, DataKind::Rgb888, 2, 3, FromBgr555ToXrgbFilled,
     "console frame to a 24-bit display, three bytes a pixel"},
    {"table BGR555>XRGB8888", DataKind::Bgr555, DataKind::Xrgb8888, 2, 4, FromBgr555ToXrgbFilled,
     "full 0-255 channels by the table"},
    {"XRGB8888>RGB888", DataKind::Xrgb8888, DataKind::Rgb888, 4, 3, FromXrgbLowBytes,
     "filter output to a 24-bit display"},
    {"XRGB8888>RGB565/555", DataKind::Xrgb8888, DataKind::Rgb565, 4, 2, FromXrgbTo565,
     "filter output to 5-6-5"},
    {"XRGB8888>RGB565/555", DataKind::Xrgb8888, DataKind::Rgb555, 4, 2, FromXrgbTo555,
     "filter output to 5-5-5"},
    {"table RGB555/565>XRGB8888", DataKind::Rgb555, DataKind::Xrgb8888, 2, 4, From555ToXrgb,
     "16-bit plug-in output, bit 15 ignored"},
    {"table RGB555/565>XRGB8888", DataKind::Rgb565, DataKind::Xrgb8888, 2, 4, From565ToXrgb,
     "16-bit plug-in output with 6-bit green"},
    {"MMX BGR555>RGB565", DataKind::Bgr555, DataKind::Rgb565, 2, 2, FromBgr555To565,
     "8 pixels a step, tail by formula"},
    {"MMX BGR555>RGB555", DataKind::Bgr555, DataKind::Rgb555, 2, 2, FromBgr555To555,
     "8 pixels a step, tail by formula"},
    {"MMX-ext BGR555>XRGB8888", DataKind::Bgr555, DataKind::Xrgb8888, 2, 4, FromBgr555ToXrgbTimes8,
     "4 pixels a step, channels times 8"},
    {"SSE2 BGR555>XRGB8888", DataKind::Bgr555, DataKind::Xrgb8888, 2, 4, FromBgr555ToXrgbTimes8,
     "8 pixels a step, aligned only where both rows are"},
};

// The names are compared as a whole list, so their order counts as much as their presence.
struct FeatureCase {
    CpuFeatureSet features;
    std::vector<std::string> names;
    const char* why;
};

// These are expected whatever the processor offers, and they come first in each expected list,
// with the feature-dependent names after them.
const std::vector<std::string> PlainNames = {"table BGR555>RGB565",      "table BGR555>RGB555",
                                             "table BGR555>RGB888",      "table BGR555>XRGB8888",
                                             "XRGB8888>RGB888",          "XRGB8888>RGB565/555",
                                             "table RGB555/565>XRGB8888"};

// The list is taken by value, so appending changes a copy and the shared base list stays as it is
// for the next case.
std::vector<std::string> With(std::vector<std::string> names,
                              std::initializer_list<const char*> more) {
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

// Every feature set that DecodeCpuFeatures can give.
std::vector<FeatureCase> FeatureCases() {
    // The flags stand in the order MMX, MMX extensions, SSE, SSE2. SSE alone adds no name to the
    // list, so the third and fourth cases expect the same converters.
    return {
        {{false, false, false, false}, PlainNames, "no CPUID or no MMX"},
        {{true, false, false, false},
         With(PlainNames, {"MMX BGR555>RGB565", "MMX BGR555>RGB555"}),
         "MMX only"},
        {{true, true, false, false},
         With(PlainNames, {"MMX BGR555>RGB565", "MMX BGR555>RGB555", "MMX-ext BGR555>XRGB8888"}),
         "MMX with the extensions but no SSE"},
        {{true, true, true, false},
         With(PlainNames, {"MMX BGR555>RGB565", "MMX BGR555>RGB555", "MMX-ext BGR555>XRGB8888"}),
         "SSE without SSE2"},
        {{true, true, true, true},
         With(PlainNames, {"MMX BGR555>RGB565", "MMX BGR555>RGB555", "MMX-ext BGR555>XRGB8888",
                           "SSE2 BGR555>XRGB8888"}),
         "SSE2"},
    };
}

// Only sets this processor can run: running an instruction it lacks would crash the test.
bool Runnable(const CpuFeatureSet& f) {
    // Each line reads as "not asked for, or present". The set without features passes on any
    // processor, so the tests that filter with this function have at least the table converters to
    // run.
    const CpuFeatureSet& have = shell::CpuFeatures::Detected();
    return (!f.mmx || have.mmx) && (!f.mmx_extensions || have.mmx_extensions) &&
           (!f.sse || have.sse) && (!f.sse2 || have.sse2);
}

// EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
// function that returns one.
ComPtr<ConverterRegistry> NewRegistry(const CpuFeatureSet& features) {
    ComPtr<ConverterRegistry> registry;
    EXPECT_EQ(ConverterRegistry::Create(registry.Put(), features), result::Ok);
    return registry;
}

// No Runnable filter is needed: the converters are only listed by name and none is asked to
// convert, so the SSE2 list can be checked on a processor without SSE2.
TEST(ConverterRegistry, RegistersTheConvertersTheProcessorCanRunInOrder) {
    for (const FeatureCase& c : FeatureCases()) {
        auto registry = NewRegistry(c.features);
        std::vector<std::string> names;
        for (const auto& converter : registry->Converters())
            names.push_back(converter->Name());
        EXPECT_EQ(names, c.names) << c.why;
    }
}

// Puts the lowest address in the lowest bits, as x86 stores pixels: the bytes 00 00 FF read as
// 0xFF0000. Going byte by byte also allows three-byte pixels at any address without touching the
// byte after them.
std::uint32_t ReadPixel(const std::uint8_t* p, std::int32_t bytes) {
    std::uint32_t v = 0;
    for (std::int32_t i = 0; i < bytes; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

constexpr std::uint8_t Canary = 0xCD;

// Pixels keep their natural alignment; rows and starts move off the 16-byte boundary.
struct Layout {
    // Counted in pixels, so the byte distance follows the format: three extra pixels are 6 bytes
    // in a 16-bit row and 12 in a 32-bit one.
    std::int32_t extra_pixels;  // padding after each row's pixels
    std::int32_t offset_pixels; // start past a 16-byte boundary
    const char* why;
};

// Only the first row is sure to start where the offset says. With tight rows of 5 two-byte pixels
// the second row starts at byte 10, so odd widths bring unaligned rows even at offset 0.
constexpr Layout Layouts[] = {
    {0, 0, "tight rows on a 16-byte boundary"},
    {3, 0, "odd padding between rows"},
    {0, 1, "rows off the 16-byte boundary by one pixel"},
    {5, 3, "padding and an offset of three pixels"},
};

// Converts a random picture with ConvertLines into a buffer of canary bytes and checks every
// pixel against the reference, and that nothing outside the rows' pixels was written.
void CheckConversion(PixelFormatConverter& converter, const ConversionCase& c, std::int32_t width,
                     std::int32_t height, const Layout& layout, std::mt19937& random,
                     const std::string& context) {
    // Source and target share the padding in pixels but not the pitch: width 5 with 3 extra pixels
    // gives 16 bytes for a two-byte source and 32 for a four-byte target.
    const std::int32_t in_pitch = (width + layout.extra_pixels) * c.source_bytes;
    const std::int32_t out_pitch = (width + layout.extra_pixels) * c.target_bytes;
    const std::int32_t in_offset = layout.offset_pixels * c.source_bytes;
    const std::int32_t out_offset = layout.offset_pixels * c.target_bytes;
    // Aligned to 16 so that the layout's offset alone decides where the picture starts. Being
    // static, both keep the last picture's bytes, so they are refilled below for each call.
    alignas(16) static std::uint8_t in_buffer[1 << 16];
    alignas(16) static std::uint8_t out_buffer[1 << 16];
    const std::size_t in_bytes = static_cast<std::size_t>(in_pitch) * height;
    const std::size_t out_bytes = static_cast<std::size_t>(out_pitch) * height;
    // The extra 64 bytes are the strip checked behind the picture at the end. Larger widths or
    // heights must still leave room for it.
    ASSERT_LT(in_bytes + in_offset + 64, sizeof in_buffer);
    ASSERT_LT(out_bytes + out_offset + 64, sizeof out_buffer);
    // The whole buffer is filled, not just the picture, because the checks look at the bytes
    // before it, between its rows and behind it.
    std::memset(out_buffer, Canary, sizeof out_buffer);
    for (std::size_t i = 0; i < in_bytes + in_offset; ++i)
        in_buffer[i] = static_cast<std::uint8_t>(random());

    std::uint8_t* in = in_buffer + in_offset;
    std::uint8_t* out = out_buffer + out_offset;
    // Both descriptions have the same width and height; only kind, address, pitch and pixel size
    // differ.
    const DataDesc source{c.source, in, width, height, in_pitch, c.source_bytes};
    const DataDesc output{c.target, out, width, height, out_pitch, c.target_bytes};
    converter.ConvertLines(output, source);

    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t p =
                ReadPixel(in + y * in_pitch + x * c.source_bytes, c.source_bytes);
            const std::uint32_t got =
                ReadPixel(out + y * out_pitch + x * c.target_bytes, c.target_bytes);
            // The expected value comes from the source pixel as it lies in memory after the
            // conversion, so this check relies on the converter leaving its input alone.
            if (got != c.reference(p)) {
                // Stops at the first wrong pixel, since a faulty converter would otherwise report
                // nearly the whole picture.
                ADD_FAILURE() << context << ": pixel " << x << "," << y << " of " << std::hex << p
                              << " gave " << got << " not " << c.reference(p);
                return;
            }
        }
        // Covers the padding of each row, the last included. For width 5, 3 extra pixels and
        // two-byte targets it looks at bytes 10 to 15; tight rows have nothing to check.
        for (std::int32_t b = width * c.target_bytes; b < out_pitch; ++b) {
            if (out[y * out_pitch + b] != Canary) {
                ADD_FAILURE() << context << ": wrote past the row's pixels in row " << y;
                return;
            }
        }
    }
    for (std::int32_t i = 0; i < out_offset; ++i) {
        if (out_buffer[i] != Canary) {
            ADD_FAILURE() << context << ": wrote before the picture";
            return;
        }
    }
    // Starts behind the last row's padding, which the loop above has covered. This is where a wide
    // store that runs on past a tight last row would show.
    for (std::size_t i = 0; i < 64; ++i) {
        if (out[out_bytes + i] != Canary) {
            ADD_FAILURE() << context << ": wrote outside the picture";
            return;
        }
    }
}

TEST(PixelFormatConverter, EveryRegisteredConverterMatchesTheReference) {
    // A fixed seed repeats the same pictures on each run with the same processor features. All
    // cases draw from this one sequence, so adding a case changes the pictures of those after it.
    std::mt19937 random(20240601);
    // Chosen around steps of 4 and 8 pixels: 7 is tail only for an 8-pixel step, 8 has no tail, 9
    // and 17 leave one pixel over.
    const std::int32_t widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 256};
    int checked = 0;
    for (const FeatureCase& f : FeatureCases()) {
        if (!Runnable(f.features))
            continue;
        auto registry = NewRegistry(f.features);
        for (const auto& converter : registry->Converters()) {
            for (const ConversionCase& c : Conversions) {
                // One side is made a std::string so that the texts are compared and not the
                // addresses of two C strings.
                if (converter->Name() != std::string(c.converter))
                    continue;
                ASSERT_TRUE(converter->CanConvert(c.target, c.source)) << c.why;
                ASSERT_EQ(converter->TargetBytesPerPixel(), c.target_bytes) << c.why;
                for (const std::int32_t width : widths) {
                    for (const Layout& layout : Layouts) {
                        const std::string context = std::string(f.why) + " / " + c.converter +
                                                    " / " + c.why + " / " + layout.why +
                                                    " / width " + std::to_string(width);
                        // Three rows are enough to use the pitch twice and to have padding between
                        // rows. With 14 widths and 4 layouts each pair of formats gets 56 pictures
                        // per feature set.
                        CheckConversion(*converter.Get(), c, width, 3, layout, random, context);
                        ++checked;
                    }
                }
            }
        }
    }
    // Without this the test would pass having compared nothing, for instance if the converters'
    // names no longer matched the table.
    EXPECT_GT(checked, 0);
}

TEST(PixelFormatConverter, InPlaceConvertersWorkWhereThePixelsLie) {
    std::mt19937 random(7);
    for (const FeatureCase& f : FeatureCases()) {
        if (!Runnable(f.features))
            continue;
        auto registry = NewRegistry(f.features);
        for (const auto& converter : registry->Converters()) {
            if (!converter->CanConvertInPlace())
                continue;
            for (const ConversionCase& c : Conversions) {
                if (converter->Name() != std::string(c.converter))
                    continue;
                // Laid out for two-byte pixels on both sides, so a converter that works in place
                // must have such rows in the table. Rows start at elements 0, 37 and 74, and only
                // the first is on a 16-byte boundary; 36 pixels are four steps of 8 and a tail of
                // 4.
                alignas(16) std::uint16_t pixels[37 * 3 + 8];
                std::uint16_t original[37 * 3 + 8];
                for (auto& p : pixels)
                    p = static_cast<std::uint16_t>(random());
                // The conversion overwrites its own source, so the reference needs this copy to
                // work from.
                std::memcpy(original, pixels, sizeof pixels);
                // One pixel of padding per row, which must stay as it was.
                const DataDesc desc{c.source, pixels, 36, 3, 37 * 2, 2};
                // Only the kind changes: address and pitch stay equal, which is what makes the
                // call work in place.
                DataDesc output = desc;
                output.kind = c.target;
                converter->ConvertLines(output, desc);
                for (int y = 0; y < 3; ++y) {
                    for (int x = 0; x < 36; ++x)
                        ASSERT_EQ(pixels[y * 37 + x], c.reference(original[y * 37 + x]))
                            << f.why << " / " << c.converter;
                    EXPECT_EQ(pixels[y * 37 + 36], original[y * 37 + 36]) << c.converter;
                }
            }
        }
    }
}

// --- The registry as a stage. ---

ComPtr<ImageSurface> OnePixel(DataKind kind, std::int32_t bytes, std::uint32_t value) {
    // Gives the registry tests a surface with one known pixel. The size is set before the pixel is
    // copied in, and only the low bytes of the value are taken: 0x112233 with 3 bytes is stored as
    // 33 22 11.
    ComPtr<ImageSurface> s;
    EXPECT_EQ(ImageSurface::Create(s.Put()), result::Ok);
    s->SetKind(kind);
    s->SetSize(1, 1, bytes);
    std::memcpy(s->Pixels(), &value, bytes);
    return s;
}

// Expected values are written out as constants, so these cases also hold the converters to results
// that do not come from the reference functions above.
struct EdgeCase {
    DataKind source;
    std::int32_t source_bytes;
    std::uint32_t pixel;
    DataKind target;
    bool plain; // the features under which the case holds: none, or all four
    std::uint32_t expected;
    const char* why;
};

// A pair listed with both true and false shows where the choice of converter is visible: red
// 0x001F becomes 0xFF0000 by the table but 0xF80000 by SSE2.
constexpr EdgeCase Edges[] = {
    {DataKind::Bgr555, 2, 0x001F, DataKind::Rgb565, true, 0xF800, "pure red to 5-6-5"},
    {DataKind::Bgr555, 2, 0x001F, DataKind::Rgb555, true, 0x7C00, "pure red to 5-5-5"},
    {DataKind::Bgr555, 2, 0x001F, DataKind::Rgb888, true, 0xFF0000, "bytes 00 00 FF"},
    {DataKind::Bgr555, 2, 0x001F, DataKind::Xrgb8888, true, 0x00FF0000, "table fills low bits"},
    {DataKind::Bgr555, 2, 0x001F, DataKind::Xrgb8888, false, 0x00F80000, "SSE2 times 8"},
    {DataKind::Bgr555, 2, 0x7FFF, DataKind::Xrgb8888, true, 0x00FFFFFF, "white by the table"},
    {DataKind::Bgr555, 2, 0x7FFF, DataKind::Xrgb8888, false, 0x00F8F8F8, "white by SSE2"},
    {DataKind::Bgr555, 2, 0xFFFF, DataKind::Xrgb8888, true, 0x00FFFFFF, "bit 15 ignored"},
    {DataKind::Bgr555, 2, 0xFFFF, DataKind::Xrgb8888, false, 0x00F8F8F8, "bit 15 ignored"},
    {DataKind::Bgr555, 2, 0xFFFF, DataKind::Rgb565, false, 0xFFDF, "bit 15 ignored by MMX"},
    {DataKind::Rgb565, 2, 0x07E0, DataKind::Xrgb8888, true, 0x0000FF00, "six-bit green"},
    {DataKind::Rgb555, 2, 0x03E0, DataKind::Xrgb8888, true, 0x0000FF00, "five-bit green"},
    {DataKind::Xrgb8888, 4, 0x00FF8040, DataKind::Rgb565, true, 0xFC08, "32 to 5-6-5"},
    {DataKind::Xrgb8888, 4, 0x00FF8040, DataKind::Rgb555, true, 0x7E08, "32 to 5-5-5"},
};

TEST(ConverterRegistry, ConvertsTheEdgeValuesThroughTheChosenConverter) {
    const CpuFeatureSet all{true, true, true, true};
    for (const EdgeCase& c : Edges) {
        const CpuFeatureSet features = c.plain ? CpuFeatureSet{} : all;
        if (!Runnable(features))
            continue;
        auto registry = NewRegistry(features);
        auto input = OnePixel(c.source, c.source_bytes, c.pixel);
        // Only the target kind is filled in; the zeros leave flags, size and pitch unset, so the
        // conversion may not overwrite the input.
        StageRequest request{0, {c.target, nullptr, 0, 0, 0, 0}};
        IDataBuffer* out = nullptr;
        ASSERT_EQ(registry->Process(&out, input.Get(), &request), result::Ok) << c.why;
        // Process hands over a reference with the result. Adopting takes that one over without
        // adding another, so it is released at the end of each turn.
        ComPtr<IDataBuffer> held = ComPtr<IDataBuffer>::Adopt(out);
        DataDesc desc;
        ASSERT_EQ(held->GetDesc(&desc), result::Ok) << c.why;
        EXPECT_EQ(desc.kind, c.target) << c.why;
        // Reads just as many bytes as the result says a pixel has, because a 24-bit surface has no
        // fourth byte to compare.
        EXPECT_EQ(ReadPixel(static_cast<std::uint8_t*>(desc.data), desc.bytes_per_pixel),
                  c.expected)
            << c.why;
    }
}

TEST(ConverterRegistry, PicksTheHighestPriorityLaterOnTies) {
    struct ChoiceCase {
        CpuFeatureSet features;
        DataKind target, source;
        const char* expected; // null: none
        const char* why;
    };
    // Asks for the choice alone and converts nothing, so sets this processor lacks can be tried as
    // well. The target kind comes before the source kind, as in Choose.
    const ChoiceCase cases[] = {
        {{}, DataKind::Xrgb8888, DataKind::Bgr555, "table BGR555>XRGB8888", "only the table"},
        {{true, true, false, false},
         DataKind::Xrgb8888,
         DataKind::Bgr555,
         "MMX-ext BGR555>XRGB8888",
         "priority 3 over 0"},
        {{true, true, true, true},
         DataKind::Xrgb8888,
         DataKind::Bgr555,
         "SSE2 BGR555>XRGB8888",
         "priority 4 over 3"},
        {{true, false, false, false},
         DataKind::Rgb565,
         DataKind::Bgr555,
         "MMX BGR555>RGB565",
         "priority 2 over 1"},
        {{}, DataKind::Rgb888, DataKind::Xrgb8888, "XRGB8888>RGB888", "per-pixel converter"},
        {{}, DataKind::Xrgb8888, DataKind::Rgb888, nullptr, "nothing reads RGB888"},
        {{}, DataKind::Bgr555, DataKind::Xrgb8888, nullptr, "nothing writes BGR555"},
        {{}, DataKind::Rgb565, DataKind::Rgb555, nullptr, "no 16-to-16 between display formats"},
    };
    for (const ChoiceCase& c : cases) {
        auto registry = NewRegistry(c.features);
        PixelFormatConverter* chosen = registry->Choose(c.target, c.source);
        if (!c.expected) {
            EXPECT_EQ(chosen, nullptr) << c.why;
            continue;
        }
        // Must stop here on null, as the next line calls through the pointer.
        ASSERT_NE(chosen, nullptr) << c.why;
        EXPECT_STREQ(chosen->Name(), c.expected) << c.why;
    }
}

// Release returns the count that is left, so the pair reads the number of references without
// changing it.
std::uint32_t ReferencesOf(IDataBuffer* object) {
    object->AddRef();
    return object->Release();
}

TEST(ConverterRegistry, ReturnsTheInputWhenItHasTheTargetKindAndRefusesUnknownPairs) {
    auto registry = NewRegistry({});
    auto input = OnePixel(DataKind::Bgr555, 2, 0x1234);
    // Taken before the call, so that the reference Process adds for its caller can be told apart
    // from those already held.
    const std::uint32_t refs = ReferencesOf(input.Get());

    StageRequest same{0, {DataKind::Bgr555, nullptr, 0, 0, 0, 0}};
    IDataBuffer* out = nullptr;
    ASSERT_EQ(registry->Process(&out, input.Get(), &same), result::Ok);
    EXPECT_EQ(out, input.Get()) << "unconverted";
    EXPECT_EQ(ReferencesOf(input.Get()), refs + 1) << "with one more reference";
    // Gives back the extra reference, since out is a bare pointer that releases nothing itself.
    out->Release();

    auto rgb888 = OnePixel(DataKind::Rgb888, 3, 0x112233);
    StageRequest to_xrgb{0, {DataKind::Xrgb8888, nullptr, 0, 0, 0, 0}};
    // Cleared first, as it still points to the earlier result and the check for an untouched slot
    // would otherwise mean nothing.
    out = nullptr;
    EXPECT_EQ(registry->Process(&out, rgb888.Get(), &to_xrgb), result::InvalidArg);
    EXPECT_EQ(out, nullptr) << "the out slot untouched";

    auto xrgb = OnePixel(DataKind::Xrgb8888, 4, 0);
    StageRequest to_bgr{0, {DataKind::Bgr555, nullptr, 0, 0, 0, 0}};
    EXPECT_EQ(registry->Process(&out, xrgb.Get(), &to_bgr), result::InvalidArg);
    EXPECT_EQ(registry->Process(&out, input.Get(), nullptr), result::InvalidArg)
        << "a request is required";
}

TEST(ConverterRegistry, ConvertsInPlaceOnlyWithFlagOne) {
    // Runs once with the table converters and once with the MMX one chosen for RGB565, as both
    // have to follow the flag.
    for (const CpuFeatureSet features : {CpuFeatureSet{}, CpuFeatureSet{true, true, true, true}}) {
        if (!Runnable(features))
            continue;
        auto registry = NewRegistry(features);
        auto input = OnePixel(DataKind::Bgr555, 2, 0x001F);
        DataDesc before;
        ASSERT_EQ(input->GetDesc(&before), result::Ok);

        StageRequest copy{0, {DataKind::Rgb565, nullptr, 0, 0, 0, 0}};
        IDataBuffer* out = nullptr;
        ASSERT_EQ(registry->Process(&out, input.Get(), &copy), result::Ok);
        DataDesc desc;
        ASSERT_EQ(out->GetDesc(&desc), result::Ok);
        EXPECT_NE(desc.data, before.data) << "without flag 1 a new surface";
        EXPECT_EQ(*static_cast<std::uint16_t*>(before.data), 0x001F) << "input untouched";
        out->Release();

        StageRequest in_place{request_flags::MayWorkInPlace,
                              {DataKind::Rgb565, nullptr, 0, 0, 0, 0}};
        out = nullptr;
        ASSERT_EQ(registry->Process(&out, input.Get(), &in_place), result::Ok);
        ASSERT_EQ(out->GetDesc(&desc), result::Ok);
        EXPECT_EQ(desc.kind, DataKind::Rgb565) << "a FormatView with the target kind";
        EXPECT_EQ(desc.data, before.data) << "over the same pixels";
        // The address from before still reaches the input's pixel, which proves that the input
        // itself was changed: red moved from the low bits to the top.
        EXPECT_EQ(*static_cast<std::uint16_t*>(before.data), 0xF800) << "converted where it lay";
        out->Release();

        StageRequest wide_in_place{request_flags::MayWorkInPlace,
                                   {DataKind::Xrgb8888, nullptr, 0, 0, 0, 0}};
        out = nullptr;
        ASSERT_EQ(registry->Process(&out, input.Get(), &wide_in_place), result::Ok);
        ASSERT_EQ(out->GetDesc(&desc), result::Ok);
        // Only the address is compared here, because the step before has already overwritten the
        // input's pixel. Four bytes would not fit in the two that one input pixel has.
        EXPECT_NE(desc.data, before.data) << "a 16-to-32 converter never works in place";
        out->Release();
    }
}

} // namespace
} // namespace vorlan::output
