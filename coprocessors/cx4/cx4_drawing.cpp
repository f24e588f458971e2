// The Cx4's sprite functions (command 0x00) and the wireframe. They draw into the work
// picture and reach RAM only through the bounded accessors, so no size or count a game
// writes leads outside the 3 KB; every loop ends within RAM or the picture.
#include "coprocessors/cx4/cx4_processor.h"
#include "coprocessors/cx4/cx4_tables.h"
#include "coprocessors/cx4/private/cx4_tiles.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vorlan::coprocessors {
namespace {
// Turns parameters in the registers and RAM into sprite entries, projected line records and tile
// pictures. The bitmap, wave and wireframe functions share one work picture of a byte per pixel:
// each clears, fills or reloads the area it uses, draws, and then packs it to 4-bit or 2-bit
// tiles. Packing has to come last, because the sources are read from the same RAM. The line set-up
// serves both the stored line records and the wireframe's own drawing.
constexpr uint32_t AngleMask = 511;
constexpr uint32_t RamEnd = Cx4RamStart + Cx4RamBytes;
constexpr uint32_t BitmapStart = 0x6600;
constexpr uint32_t SpriteEntries = 128;
constexpr uint32_t WireSize = 96;
constexpr uint32_t WireTiles = 0x6300;
constexpr uint32_t WaveWidth = 256;
constexpr uint32_t WaveHeight = 40;

// The steps are 8.8 fixed point and the count includes both end pixels. The zero defaults stand
// for a line without length.
struct LineStep {
    int64_t x_step = 0;
    int64_t y_step = 0;
    int64_t count = 0;
};

// 8.8 fixed point steps along the longer axis; divisions toward zero.
LineStep SetUpLine(int64_t dx, int64_t dy) {
    LineStep s;
    // Two equal points would divide by zero below; they get a count of 0, so nothing is drawn for
    // them.
    if (dx == 0 && dy == 0)
        return s;
    const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
    // The longer axis steps by exactly 256 and a tie goes to y. For dx = 10 and dy = -3 the steps
    // are 256 and -768 / 10 = -76, with a count of 11.
    if (ax > ay) {
        s.x_step = dx < 0 ? -256 : 256;
        s.y_step = (dy * 256) / ax;
        s.count = ax + 1;
    } else {
        s.y_step = dy < 0 ? -256 : 256;
        s.x_step = (dx * 256) / ay;
        s.count = ay + 1;
    }
    return s;
}

// Negates the angle and scales it to a table index. Byte 1 gives 508 and byte 32 gives 384; bit 7
// drops out, as 4 * 128 is a whole 512. The unsigned wrap is harmless because 512 divides 2^32.
uint32_t Angle(uint8_t byte) {
    return (0u - 4u * byte) & AngleMask;
}

// The even pixel sits in the low half: byte 0xA3 holds 3 for pixel 0 and 0xA for pixel 1.
uint32_t Nibble(uint8_t byte, uint32_t pixel) {
    return (pixel & 1) ? byte >> 4 : byte & 0x0F;
}
} // namespace

// Expands the sprite records into 4-byte entries, with two more bits per entry in a packed table
// at 0x6200. Entries below the first free index are left alone, and a start index of 128 or more
// adds nothing.
void Cx4Processor::BuildSpriteTable() {
    uint32_t index = RamByte(0x6626); // the first free entry
    for (uint32_t i = index; i < SpriteEntries; ++i)
        SetRamByte(Cx4RamStart + 4 * i + 1, 0xE0);
    const int32_t origin_x = RamWord(0x6621);
    const int32_t origin_y = RamWord(0x6623);
    const uint32_t records = RamByte(0x6620);
    auto add_entry = [this, &index](int32_t x, int32_t y, uint8_t tile, uint8_t attributes,
                                    uint32_t bits) {
        const uint32_t at = Cx4RamStart + 4 * index;
        SetRamByte(at, static_cast<uint8_t>(x));
        SetRamByte(at + 1, static_cast<uint8_t>(y));
        SetRamByte(at + 2, tile);
        SetRamByte(at + 3, attributes);
        const uint32_t bits_at = 0x6200 + index / 4;
        // Four entries share a byte, so the neighbours' bits must be kept: index 5 changes only
        // bits 2 and 3 of 0x6201.
        const uint32_t shift = 2 * (index % 4);
        const uint8_t old = RamByte(bits_at);
        SetRamByte(bits_at, static_cast<uint8_t>((old & ~(3u << shift)) | (bits << shift)));
        ++index;
    };
    // Lower entries appear in front on the SNES, so the highest priority is placed first; when the
    // table fills up, the lowest priorities are the ones left out. The counter is signed so that
    // it can pass below 0 and end the loop.
    for (int32_t priority = 3; priority >= 0; --priority) {
        for (uint32_t r = 0; r < records && index < SpriteEntries; ++r) {
            const uint32_t record = 0x6220 + 16 * r;
            if (record >= RamEnd)
                break; // the rest of the records lie past RAM and read as 0
            if (((RamByte(record + 4) >> 4) & 3) != static_cast<uint32_t>(priority))
                continue;
            const int32_t x = RamWord(record) - origin_x;
            const int32_t y = RamWord(record + 2) - origin_y;
            const uint8_t tile = RamByte(record + 5);
            const uint8_t attr = RamByte(record + 4);
            const uint8_t flip = RamByte(record + 6);
            const uint32_t a =
                RamByte(record + 7) | (RamByte(record + 8) << 8) | (RamByte(record + 9) << 16);
            // Address 0 means a single sprite with no part list. It takes the large size (bit 1)
            // and bit 8 of x: x = -8 stores 0xF8 and bits 3.
            if (a == 0) {
                add_entry(x, y, tile, attr, 2 | ((x >> 8) & 1));
                continue;
            }
            // Without a bus the count is 0, so the reader below never runs with a null pointer.
            // The count byte is followed by 4-byte parts: flags, x offset, y offset and tile.
            const uint32_t groups = m_bus != nullptr ? m_bus->ReadByte(a) : 0;
            for (uint32_t g = 0; g < groups && index < SpriteEntries; ++g) {
                auto read = [this, a, g](uint32_t k) -> uint8_t {
                    return m_bus->ReadByte((a + 1 + 4 * g + k) & 0xFFFFFF);
                };
                const uint8_t f = read(0);
                int32_t xo = static_cast<int8_t>(read(1));
                int32_t yo = static_cast<int8_t>(read(2));
                const uint8_t t = read(3);
                const int32_t large = (f & 0x20) ? 8 : 0;
                // A flip mirrors the part's whole extent, so its size, 8 or 16, goes in too: a
                // small part at offset 4 covers 4 to 11 and moves to -12.
                if (flip & 0x40)
                    xo = -(xo + large + 8);
                if (flip & 0x80)
                    yo = -(yo + large + 8);
                xo += x;
                // The unsigned casts fold both bounds into one test, since anything under -16
                // wraps to a huge value. Kept are x from -16 to 255 and y from -16 to 240.
                if (static_cast<uint32_t>(xo + 16) >= 0x110 ||
                    static_cast<uint32_t>(yo + y + 16) >= 0x101)
                    continue;
                // A part's own flip bits cancel against the sprite's when both are set; the other
                // six bits come from the record.
                const uint8_t attributes =
                    static_cast<uint8_t>(((flip ^ f) & 0xC0) | (attr & 0x3F));
                add_entry(xo, yo + y, static_cast<uint8_t>(t + tile), attributes,
                          ((xo >> 8) & 1) | ((f & 0x20) ? 2 : 0));
            }
        }
    }
}

// Functions 3 and 7: each destination pixel samples the source through the inverse rotation
// about the centre; the products reach 2^42 and are taken in 64 bits.
void Cx4Processor::ScaleRotate(bool padded) {
    const int64_t cx = Reg24(0x7F83), cy = Reg24(0x7F86);
    const uint32_t w = Reg(0x7F89), h = Reg(0x7F8C);
    const uint32_t a = static_cast<uint32_t>(RegWord(0x7F80)) & AngleMask;
    const double scale_x = RegSignedWord(0x7F8F), scale_y = RegSignedWord(0x7F92);
    if (h == 0)
        return;
    // The factors are 16.16: a truncated product of 4096 becomes 65536, a step of one source
    // pixel. Widening comes before the multiplication so that a saturated value cannot overflow.
    const int64_t ka = int64_t{SaturatingTrunc(Cx4CosTable[a] * scale_x)} * 16;
    const int64_t kb = int64_t{SaturatingTrunc(-scale_y * Cx4SinTable[a])} * 16;
    const int64_t kc = int64_t{SaturatingTrunc(scale_x * Cx4SinTable[a])} * 16;
    const int64_t kd = int64_t{SaturatingTrunc(scale_y * Cx4CosTable[a])} * 16;
    // The 16 padding columns lie on the right and stay 0, as the drawing loop stops at w.
    const uint32_t pitch = padded ? w + 16 : w;
    if (pitch == 0)
        return; // a picture 0 pixels wide has no tiles
    std::memset(m_picture.data(), 0, static_cast<size_t>(pitch) * h);
    // Only the tile rows that land in RAM are drawn; the rest would be dropped when packed.
    const uint32_t tile_row_bytes = (pitch + 7) / 8 * 32;
    // A tile row is 8 pixel rows of 32-byte tiles, and a partly fitting one still counts. With a
    // pitch of 64 it takes 256 bytes, so 3 KB hold 12 tile rows, or 96 pixel rows.
    const uint32_t stored_rows =
        std::min(h, (Cx4RamBytes + tile_row_bytes - 1) / tile_row_bytes * 8);
    for (uint32_t r = 0; r < stored_rows; ++r) {
        for (uint32_t c = 0; c < w; ++c) {
            const int64_t dc = int64_t{c} - cx, dr = int64_t{r} - cy;
            const int64_t sx = cx + (dc * ka + dr * kb) / 65536;
            const int64_t sy = cy + (dc * kc + dr * kd) / 65536;
            if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                continue;
            // Source rows follow each other with no padding, so an odd width starts rows in
            // mid-byte: with w = 5, row 1 begins at pixel 5, the high half of byte 2.
            const int64_t pixel = sy * w + sx;
            const uint8_t byte = RamByte(static_cast<uint32_t>(BitmapStart + pixel / 2));
            m_picture[r * pitch + c] =
                static_cast<uint8_t>(Nibble(byte, static_cast<uint32_t>(pixel)));
        }
    }
    PackPicture(pitch, h, 4);
}

// Function 11. A row ends when its source pixel lies past RAM, and the function when the
// source row does, so no scale (0, negative, or 1 on a large picture) keeps it running.
void Cx4Processor::ScaleBitmap() {
    const int64_t x0 = Reg24(0x7F80), y0 = Reg24(0x7F83);
    const int64_t scale_x = RegSignedWord(0x7F86), scale_y = RegSignedWord(0x7F8F);
    const uint32_t w = Reg(0x7F89), h = Reg(0x7F8C);
    if (w == 0 || h == 0)
        return;
    std::memset(m_picture.data(), 0, static_cast<size_t>(w) * h);
    constexpr int64_t BitmapPixels = 2 * (RamEnd - BitmapStart);
    int64_t row_offset = 0;
    // This start keeps source row y0 in place at any scale: with y0 = 16 and a scale of 128, ya
    // begins at 2048 (row 8) and source row 16 arrives at 4096, row 16 again. Columns work the
    // same way around x0.
    for (int64_t ya = y0 * (256 - scale_y); (ya >> 8) < h; ya += scale_y, row_offset += w) {
        if (row_offset >= BitmapPixels)
            break;
        const int64_t row = ya >> 8;
        int64_t xa = (256 - scale_x) * x0;
        for (int64_t i = 0; (xa >> 8) < w; ++i, xa += scale_x) {
            const int64_t source = row_offset + i;
            if (source >= BitmapPixels)
                break;
            const int64_t column = xa >> 8;
            // Pixels left of or above the picture are skipped but still use up source. Below a
            // scale of 256 several source pixels meet in one cell and the last one stays.
            if (column < 0 || row < 0)
                continue;
            const uint8_t byte = RamByte(static_cast<uint32_t>(BitmapStart + source / 2));
            m_picture[static_cast<size_t>(row * w + column)] =
                static_cast<uint8_t>(Nibble(byte, static_cast<uint32_t>(i)));
        }
    }
    PackPicture(w, h, 4);
}

void Cx4Processor::Wave() {
    uint8_t tiles[2][64];
    UnpackTiles(m_ram.data(), Cx4RamBytes, 0xA00, 8, 8, 2, tiles[0]);
    UnpackTiles(m_ram.data(), Cx4RamBytes, 0xA10, 8, 8, 2, tiles[1]);
    const uint32_t phase = Reg(0x7F83);
    for (uint32_t r = 0; r < WaveHeight; ++r) {
        for (uint32_t c = 0; c < WaveWidth; ++c) {
            // One signed height serves two columns, and the 128-entry table wraps: column 250 with
            // phase 10 reads entry (125 + 10) & 127 = 7.
            const int32_t wv = static_cast<int8_t>(RamByte(0x6B00 + (((c >> 1) + phase) & 0x7F)));
            const int32_t y = static_cast<int32_t>(r) - 24;
            uint8_t pixel = 0;
            // Rows below the wave height are solid colour 2, and the eight rows ending at it show
            // a pattern tile, where y - wv runs from -7 to 0 and so picks tile rows 0 to 7.
            // Anything higher stays 0.
            if (wv < y)
                pixel = 2;
            else if (wv - 8 < y)
                pixel = tiles[(c >> 3) & 1][(7 + y - wv) * 8 + (c & 7)];
            m_picture[r * WaveWidth + c] = pixel;
        }
    }
    PackPicture(WaveWidth, WaveHeight, 2);
}

// Function 5. A vertex at z = 0 with no rotation makes Z + 149 zero: the conversion
// saturates instead of leaving the integer range.
void Cx4Processor::TransformAndProject() {
    Cx4Matrix m;
    m.Translate(0, 0, -149.0);
    m.RotateX(Angle(Reg(0x7F83)));
    m.RotateY(Angle(Reg(0x7F86)));
    m.RotateZ(Angle(Reg(0x7F89)));
    const double distance = Reg(0x7F8C);
    const uint32_t vertices = static_cast<uint32_t>(RegWord(0x7F80));
    for (uint32_t v = 0; v < vertices; ++v) {
        const uint32_t record = Cx4RamStart + 16 * v;
        if (record >= RamEnd)
            break; // records past RAM read as 0 and their stores are dropped
        const Cx4Point p =
            m.Transform(RamWord(record + 1), RamWord(record + 5), RamWord(record + 9));
        // With zero angles, a distance of 144 and z = 149, f is 1 / 149 and 149 f is 1, so the
        // vertex (10, 20) lands at (138, 100).
        const double f = distance / ((p.z + 149) * 144.0);
        // Scale(149 f, 149 f), then Translate(128, 80, 0), written out so that an infinite f
        // meets no zero entry of the matrices.
        SetRamWord(record + 1, SaturatingTrunc(p.x * (149 * f) + 128));
        // The screen position replaces the vertex's own x and y, which the line loop below relies
        // on. A second run needs the vertices loaded afresh.
        SetRamWord(record + 5, SaturatingTrunc(p.y * (149 * f) + 80));
    }
    // Presets for the first two line records. They must be stored before the loop, which
    // overwrites them for the lines that exist.
    SetRamWord(0x6600, 23);
    SetRamByte(0x6602, 0x60);
    SetRamByte(0x6603, 0);
    SetRamWord(0x6605, 64);
    SetRamWord(0x6608, 23);
    SetRamWord(0x660A, 96);
    SetRamWord(0x660D, 64);
    // The mask keeps a count of 0x8000 or more from turning into a huge one through sign
    // extension.
    const uint32_t lines = static_cast<uint32_t>(RamWord(0x6B00)) & 0xFFFF;
    for (uint32_t r = 0; r < lines; ++r) {
        const uint32_t out = 0x6600 + 8 * r;
        if (out >= RamEnd)
            break;
        const uint32_t first = Cx4RamStart + 16 * RamByte(0x6B02 + 2 * r);
        const uint32_t second = Cx4RamStart + 16 * RamByte(0x6B03 + 2 * r);
        const LineStep s = SetUpLine(RamWord(second + 1) - RamWord(first + 1),
                                     RamWord(second + 5) - RamWord(first + 5));
        SetRamWord(out, static_cast<int32_t>(s.count));
        SetRamWord(out + 2, static_cast<int32_t>(s.x_step));
        SetRamWord(out + 5, static_cast<int32_t>(s.y_step));
    }
}

void Cx4Processor::Wireframe(bool over_picture) {
    Cx4Matrix m;
    m.RotateX(Angle(Reg(0x7F86)));
    m.RotateY(Angle(Reg(0x7F87)));
    m.RotateZ(Angle(Reg(0x7F88)));
    // The scale stays below 1: 128 halves the model, and 0 collapses it onto the centre, where no
    // line has any length.
    const double s = Reg(0x7F90) / 256.0;
    m.Scale(s, s);
    m.Translate(48.0, 48.0, 0);
    uint8_t* picture = m_picture.data();
    // Unpacking the tiles already in RAM lets the new lines add to an earlier drawing instead of
    // replacing it.
    if (over_picture)
        UnpackTiles(m_ram.data(), Cx4RamBytes, WireTiles - Cx4RamStart, WireSize, WireSize, 2,
                    picture);
    else
        std::memset(picture, 0, WireSize * WireSize);

    const uint32_t list = static_cast<uint32_t>(Reg24(0x7F80)) & 0xFFFFFF;
    // Vertex pointers are 16 bits wide and take their bank from the line list.
    const uint32_t bank = list & 0xFF0000;
    auto rom = [this](uint32_t address) -> uint32_t {
        return m_bus != nullptr ? m_bus->ReadByte(address & 0xFFFFFF) : 0;
    };
    // Words in the list and the vertices are stored high byte first: 0x12, 0x34 reads as 0x1234.
    auto rom_word = [&rom](uint32_t address) { return (rom(address) << 8) | rom(address + 1); };
    auto vertex = [&](uint32_t pointer) {
        const uint32_t at = bank | pointer;
        return m.Transform(static_cast<int16_t>(rom_word(at)),
                           static_cast<int16_t>(rom_word(at + 2)),
                           static_cast<int16_t>(rom_word(at + 4)));
    };
    const uint32_t lines = RamByte(0x6295);
    uint32_t previous_second = 0;
    for (uint32_t i = 0; i < lines; ++i) {
        const uint32_t record = list + 5 * i;
        uint32_t first = rom_word(record);
        const uint32_t second = rom_word(record + 2);
        const uint8_t colour = static_cast<uint8_t>(rom(record + 4) & 3);
        // 0xFFFF continues from the end of the line before. The first line has none, so there the
        // value is used as a pointer. The end is remembered only after this test, or a line would
        // start at its own end.
        if (first == 0xFFFF && i > 0)
            first = previous_second;
        previous_second = second;
        const Cx4Point a = vertex(first);
        const Cx4Point b = vertex(second);
        const int64_t x0 = SaturatingTrunc(a.x), y0 = SaturatingTrunc(a.y);
        const LineStep step = SetUpLine(SaturatingTrunc(b.x - a.x), SaturatingTrunc(b.y - a.y));
        int64_t x = x0 << 8, y = y0 << 8;
        // The longer axis moves a whole pixel per step, so a line leaves the picture after at
        // most 97 steps whatever its count.
        for (int64_t k = 0; k < step.count; ++k) {
            const int64_t px = x >> 8, py = y >> 8;
            // The first pixel outside ends the line, so a line that starts outside draws nothing.
            if (px < 0 || py < 0 || px >= WireSize || py >= WireSize)
                break;
            picture[py * WireSize + px] = colour;
            x += step.x_step;
            y += step.y_step;
        }
    }
    PackTiles(picture, WireSize, WireSize, 2, m_ram.data(), Cx4RamBytes, WireTiles - Cx4RamStart);
}

} // namespace vorlan::coprocessors
