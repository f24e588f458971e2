// The plain converters 1 to 7: lookup tables over the whole 16-bit source pixel for every
// conversion out of a 16-bit format, per-pixel arithmetic out of XRGB8888.
#include "output/converters/private/converters.h"

#include <cstring>
#include <memory>

namespace vorlan::output {
namespace {

// Turns one picture into another by handing a small per-pixel operation to this row walk. The
// output gives the width and height, so the source must hold at least as many pixels. Both pitches
// count bytes, which lets rows carry padding. Out is the unit the operation stores: a three-byte
// format passes bytes and multiplies x itself. Table converters do their arithmetic in the
// constructor, so their ConvertLines only looks values up, while CreateConverters collects the
// finished objects for the caller.
template <class Out, class In, class PixelOp>
void ForEachPixel(const DataDesc& output, const DataDesc& source, PixelOp op) {
    auto* out_row = static_cast<std::uint8_t*>(output.data);
    const auto* in_row = static_cast<const std::uint8_t*>(source.data);
    for (std::int32_t y = 0; y < output.height; ++y) {
        auto* out = reinterpret_cast<Out*>(out_row);
        const auto* in = reinterpret_cast<const In*>(in_row);
        for (std::int32_t x = 0; x < output.width; ++x)
            op(out, x, in[x]);
        out_row += output.pitch;
        in_row += source.pitch;
    }
}

// The shape every converter shares: the pair it does and its figures.
template <DataKind Source, DataKind Target, std::uint32_t Prio, bool InPlace, std::int32_t Bytes>
class FixedPairConverter : public PixelFormatConverter {
public:
    std::uint32_t Priority() const override { return Prio; }
    // The match is exact and one-way: the reverse pair needs a converter of its own.
    bool CanConvert(DataKind target, DataKind source) const override {
        return target == Target && source == Source;
    }
    bool CanConvertInPlace() const override { return InPlace; }
    std::int32_t TargetBytesPerPixel() const override { return Bytes; }
};

// 1, 2: BGR555 to a 16-bit format by a 16-bit table.
template <DataKind Target, std::uint16_t (*Formula)(std::uint16_t)>
class Bgr555To16Table final : public FixedPairConverter<DataKind::Bgr555, Target, 1, true, 2> {
public:
    // With 65536 entries any 16-bit value is a valid index, bit 15 set or not, so the lookup needs
    // no mask or range check. The table takes 128 KiB.
    Bgr555To16Table() : m_table(new std::uint16_t[65536]) {
        // The counter must be wider than 16 bits: a 16-bit one would wrap from 65535 to 0 and the
        // loop would not end.
        for (std::uint32_t p = 0; p < 65536; ++p)
            m_table[p] = Formula(static_cast<std::uint16_t>(p));
    }
    // Works in place because source and output pixels are both two bytes and p is copied before
    // out[x] is overwritten.
    void ConvertLines(const DataDesc& output, const DataDesc& source) override {
        const std::uint16_t* table = m_table.get();
        ForEachPixel<std::uint16_t, std::uint16_t>(
            output, source,
            [table](std::uint16_t* out, std::int32_t x, std::uint16_t p) { out[x] = table[p]; });
    }
    const char* Name() const override {
        // Any target other than RGB565 gets the RGB555 text, so a third Target would need its own
        // name here.
        return Target == DataKind::Rgb565 ? "table BGR555>RGB565" : "table BGR555>RGB555";
    }

private:
    std::unique_ptr<std::uint16_t[]> m_table;
};

// Swaps the outer channels while widening: the low five bits land in bits 16 to 23 and bits 10 to
// 14 in the low byte. For p = 0x001F, Expand5(31) goes to bits 16 to 23. Bit 15 is masked away, so
// 0x8000 gives the same word as 0.
std::uint32_t Bgr555ToXrgbExpanded(std::uint16_t p) {
    return Expand5(p & 0x1F) << 16 | Expand5((p >> 5) & 0x1F) << 8 | Expand5((p >> 10) & 0x1F);
}

// 3: BGR555 to RGB888 by a 32-bit table, three bytes written per pixel.
class Bgr555ToRgb888Table final
    : public FixedPairConverter<DataKind::Bgr555, DataKind::Rgb888, 1, false, 3> {
public:
    Bgr555ToRgb888Table() : m_table(new std::uint32_t[65536]) {
        for (std::uint32_t p = 0; p < 65536; ++p)
            m_table[p] = Bgr555ToXrgbExpanded(static_cast<std::uint16_t>(p));
    }
    // Cannot run in place: output pixel 0 fills bytes 0 to 2, and byte 2 already belongs to source
    // pixel 1, which has not been read yet.
    void ConvertLines(const DataDesc& output, const DataDesc& source) override {
        const std::uint32_t* table = m_table.get();
        ForEachPixel<std::uint8_t, std::uint16_t>(
            output, source, [table](std::uint8_t* out, std::int32_t x, std::uint16_t p) {
                const std::uint32_t c = table[p];
                // The low byte goes first, so a word of 0x00112233 is stored as 33, 22, 11.
                // Writing single bytes keeps the last pixel from touching anything past width * 3.
                out[x * 3 + 0] = static_cast<std::uint8_t>(c);
                out[x * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
                out[x * 3 + 2] = static_cast<std::uint8_t>(c >> 16);
            });
    }
    const char* Name() const override { return "table BGR555>RGB888"; }

private:
    std::unique_ptr<std::uint32_t[]> m_table;
};

// 4: BGR555 to XRGB8888 by a 32-bit table; channels 0 to 255.
class Bgr555ToXrgb8888Table final
    : public FixedPairConverter<DataKind::Bgr555, DataKind::Xrgb8888, 0, false, 4> {
public:
    Bgr555ToXrgb8888Table() : m_table(new std::uint32_t[65536]) {
        for (std::uint32_t p = 0; p < 65536; ++p)
            m_table[p] = Bgr555ToXrgbExpanded(static_cast<std::uint16_t>(p));
    }
    // Stores the whole word at once, so the output rows must be aligned for 32-bit access.
    void ConvertLines(const DataDesc& output, const DataDesc& source) override {
        const std::uint32_t* table = m_table.get();
        ForEachPixel<std::uint32_t, std::uint16_t>(
            output, source,
            [table](std::uint32_t* out, std::int32_t x, std::uint16_t p) { out[x] = table[p]; });
    }
    const char* Name() const override { return "table BGR555>XRGB8888"; }

private:
    std::unique_ptr<std::uint32_t[]> m_table;
};

// 5: XRGB8888 to RGB888, the three low bytes of each word.
class Xrgb8888ToRgb888 final
    : public FixedPairConverter<DataKind::Xrgb8888, DataKind::Rgb888, 1, false, 3> {
public:
    void ConvertLines(const DataDesc& output, const DataDesc& source) override {
        ForEachPixel<std::uint8_t, std::uint32_t>(
            output, source, [](std::uint8_t* out, std::int32_t x, std::uint32_t c) {
                // The top byte of the source word is dropped, whatever it holds.
                out[x * 3 + 0] = static_cast<std::uint8_t>(c);
                out[x * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
                out[x * 3 + 2] = static_cast<std::uint8_t>(c >> 16);
            });
    }
    const char* Name() const override { return "XRGB8888>RGB888"; }
};

// 6: XRGB8888 to RGB565 or RGB555, by the output's kind.
class Xrgb8888To16 final : public PixelFormatConverter {
public:
    std::uint32_t Priority() const override { return 1; }
    bool CanConvert(DataKind target, DataKind source) const override {
        return source == DataKind::Xrgb8888 &&
               (target == DataKind::Rgb565 || target == DataKind::Rgb555);
    }
    bool CanConvertInPlace() const override { return false; }
    std::int32_t TargetBytesPerPixel() const override { return 2; }
    void ConvertLines(const DataDesc& output, const DataDesc& source) override {
        // CanConvert accepts two targets, so the caller must set output.kind: anything but RGB565
        // is written as RGB555.
        if (output.kind == DataKind::Rgb565) {
            ForEachPixel<std::uint16_t, std::uint32_t>(
                output, source, [](std::uint16_t* out, std::int32_t x, std::uint32_t c) {
                    // Keeps the top 5, 6 and 5 bits of the channels without rounding. 0x00FF8040
                    // gives 31, 32 and 8, packed as 0xFC08.
                    out[x] = static_cast<std::uint16_t>(
                        ((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
                });
            return;
        }
        ForEachPixel<std::uint16_t, std::uint32_t>(
            output, source, [](std::uint16_t* out, std::int32_t x, std::uint32_t c) {
                // Green keeps only five bits here, and bit 15 stays 0: 0x00FF8040 gives 31, 16 and
                // 8, packed as 0x7E08.
                out[x] = static_cast<std::uint16_t>(((c >> 19) & 0x1F) << 10 |
                                                    ((c >> 11) & 0x1F) << 5 | ((c >> 3) & 0x1F));
            });
    }
    const char* Name() const override { return "XRGB8888>RGB565/555"; }
};

// 7: RGB555 or RGB565 to XRGB8888, one table for each source format.
class Rgb16ToXrgb8888 final : public PixelFormatConverter {
public:
    Rgb16ToXrgb8888() : m_from555(new std::uint32_t[65536]), m_from565(new std::uint32_t[65536]) {
        for (std::uint32_t p = 0; p < 65536; ++p) {
            // The same pixel means different colours in the two formats, hence two tables. 0x07E0
            // is red 1, green 31 here, but red 0, green 63 in RGB565.
            m_from555[p] =
                Expand5((p >> 10) & 0x1F) << 16 | Expand5((p >> 5) & 0x1F) << 8 | Expand5(p & 0x1F);
            m_from565[p] =
                Expand5((p >> 11) & 0x1F) << 16 | Expand6((p >> 5) & 0x3F) << 8 | Expand5(p & 0x1F);
        }
    }
    std::uint32_t Priority() const override { return 1; }
    bool CanConvert(DataKind target, DataKind source) const override {
        return target == DataKind::Xrgb8888 &&
               (source == DataKind::Rgb555 || source == DataKind::Rgb565);
    }
    bool CanConvertInPlace() const override { return false; }
    std::int32_t TargetBytesPerPixel() const override { return 4; }
    void ConvertLines(const DataDesc& output, const DataDesc& source) override {
        // The table is chosen once per call, not per pixel, so source.kind must describe the whole
        // picture.
        const std::uint32_t* table =
            source.kind == DataKind::Rgb565 ? m_from565.get() : m_from555.get();
        ForEachPixel<std::uint32_t, std::uint16_t>(
            output, source,
            [table](std::uint32_t* out, std::int32_t x, std::uint16_t p) { out[x] = table[p]; });
    }
    const char* Name() const override { return "table RGB555/565>XRGB8888"; }

private:
    std::unique_ptr<std::uint32_t[]> m_from555;
    std::unique_ptr<std::uint32_t[]> m_from565;
};

// AddRef takes the one reference that Adopt then hands to the ComPtr; without it the pointer would
// release a reference nobody had taken.
template <class T> platform::ComPtr<PixelFormatConverter> Make() {
    auto* converter = new T();
    converter->AddRef();
    return platform::ComPtr<PixelFormatConverter>::Adopt(converter);
}

} // namespace

void CreateConverters(const shell::CpuFeatureSet& features,
                      std::vector<platform::ComPtr<PixelFormatConverter>>& converters) {
    // Earlier entries are dropped, so a repeated call does not double the list. The tables are
    // built anew each time, about 1.25 MiB in all.
    converters.clear();
    converters.push_back(Make<Bgr555To16Table<DataKind::Rgb565, Bgr555ToRgb565>>());
    converters.push_back(Make<Bgr555To16Table<DataKind::Rgb555, Bgr555ToRgb555>>());
    converters.push_back(Make<Bgr555ToRgb888Table>());
    converters.push_back(Make<Bgr555ToXrgb8888Table>());
    converters.push_back(Make<Xrgb8888ToRgb888>());
    converters.push_back(Make<Xrgb8888To16>());
    converters.push_back(Make<Rgb16ToXrgb8888>());
#if defined(__i386__) || defined(__x86_64__)
    // These are added to the table converters, not put in their place, so the list can hold
    // several entries for one pair of formats.
    if (features.mmx) {
        converters.push_back(CreateMmxBgr555ToRgb565());
        converters.push_back(CreateMmxBgr555ToRgb555());
    }
    if (features.mmx_extensions)
        converters.push_back(CreateMmxExtBgr555ToXrgb8888());
    if (features.sse2)
        converters.push_back(CreateSse2Bgr555ToXrgb8888());
#else
    (void)features;
#endif
}

} // namespace vorlan::output
