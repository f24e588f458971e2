// The least machine that shows the picture unit: a console for its memories and register
// blocks, the renderer under test and a frame buffer. Register writes go through the console's
// write dispatch.
#pragma once

#include "core/console/console.h"
#include "ppu/ppu_renderer.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace vorlan::tests {

namespace reg = core::reg;
namespace latch = core::latch;

constexpr int32_t FrameBufferWidth = 520;
constexpr int32_t FrameBufferHeight = 240;

class PpuFixture {
public:
    PpuFixture()
        : console(std::make_unique<core::Console>()),
          ppu(std::make_unique<ppu::PpuRenderer>(console.get())),
          pixels(static_cast<size_t>(FrameBufferWidth) * FrameBufferHeight, 0xDEAD) {
        console->WriteIo(0x2100, 0x0F); // display on, full brightness
        frame.pixels = pixels.data();
        frame.pitch = FrameBufferWidth * 2;
        frame.width = 256;
        frame.height = 224;
        frame.pixel_size = 2;
        ppu->SetFrame(&frame);
    }

    // Through the console's own write dispatch, which tells the renderer and stores the byte:
    // a register the two read differently shows here too.
    void Write(uint16_t address, uint8_t value) { console->WriteIo(address, value); }

    // BGnHOFS and BGnVOFS of layer 0-3 as the console holds them after two writes each.
    void SetScroll(uint32_t layer, uint16_t h, uint16_t v) {
        console->Registers().Set16(reg::BgScroll + 4 * layer, h);
        console->Registers().Set16(reg::BgScroll + 4 * layer + 2, v);
    }

    // CGRAM as the console's data port stores it, the renderer told of a port write first.
    void SetColour(uint32_t index, uint16_t colour) {
        ppu->OnRegisterWrite(0x2122, static_cast<uint8_t>(colour >> 8));
        console->Cgram()[2 * index] = static_cast<uint8_t>(colour);
        console->Cgram()[2 * index + 1] = static_cast<uint8_t>(colour >> 8);
    }

    void WriteVram(uint32_t byte_address, uint8_t value) {
        ppu->OnVramWrite(static_cast<uint16_t>(byte_address), value);
        console->Vram()[byte_address & 0xFFFF] = value;
    }

    void WriteVramWord(uint32_t word_address, uint16_t value) {
        WriteVram((2 * word_address) & 0xFFFF, static_cast<uint8_t>(value));
        WriteVram((2 * word_address + 1) & 0xFFFF, static_cast<uint8_t>(value >> 8));
    }

    // The mode 7 plane: the 128 x 128 map's entries from tile_at(col, row) and the 256
    // characters' pixels from pixel(character, px, py), through the renderer's VRAM writes.
    template <class TileAt, class TilePixel> void WriteMode7Plane(TileAt tile_at, TilePixel pixel) {
        for (uint32_t row = 0; row < 128; ++row)
            for (uint32_t col = 0; col < 128; ++col)
                WriteVram((row * 128 + col) * 2, static_cast<uint8_t>(tile_at(col, row)));
        for (uint32_t t = 0; t < 256; ++t)
            for (uint32_t py = 0; py < 8; ++py)
                for (uint32_t px = 0; px < 8; ++px)
                    WriteVram(t * 128 + py * 16 + px * 2 + 1, pixel(t, px, py));
    }

    // A 4-bit character at VRAM word `word` whose every pixel has colour index `index`.
    void WriteSolid4(uint32_t word, uint32_t index) {
        for (uint32_t r = 0; r < 8; ++r) {
            const uint16_t low =
                static_cast<uint16_t>(((index & 1) ? 0xFF : 0) | ((index & 2) ? 0xFF00 : 0));
            const uint16_t high =
                static_cast<uint16_t>(((index & 4) ? 0xFF : 0) | ((index & 8) ? 0xFF00 : 0));
            WriteVramWord(word + r, low);
            WriteVramWord(word + 8 + r, high);
        }
    }

    // OAM as the console's OAM data port writes it: the renderer is told, then the byte stored.
    void WriteOam(uint32_t byte_address, uint8_t value) {
        ppu->OnOamWrite(static_cast<uint16_t>(byte_address), value);
        console->Oam()[byte_address] = value;
    }

    void SetSprite(uint32_t n, int32_t x, uint8_t y, uint8_t tile, uint8_t attributes, bool large) {
        WriteOam(4 * n, static_cast<uint8_t>(x & 0xFF));
        WriteOam(4 * n + 1, y);
        WriteOam(4 * n + 2, tile);
        WriteOam(4 * n + 3, attributes);
        const uint32_t high = 512 + n / 4;
        const uint32_t shift = 2 * (n % 4);
        uint8_t bits = console->Oam()[high];
        bits = static_cast<uint8_t>(bits & ~(3u << shift));
        bits = static_cast<uint8_t>(bits | (((x >> 8) & 1) << shift) |
                                    ((large ? 1 : 0) << (shift + 1)));
        WriteOam(high, bits);
    }

    void SetVCounter(int32_t v) {
        console->Registers().Set16(reg::VCounter, static_cast<uint16_t>(v));
    }

    void RenderLine(int32_t v) {
        SetVCounter(v);
        ppu->RenderLine();
    }

    // Renders lines 0 to last of a frame.
    void RenderFrame(int32_t last) {
        for (int32_t v = 0; v <= last; ++v)
            RenderLine(v);
    }

    const uint16_t* Row(int32_t v) const {
        return pixels.data() + static_cast<size_t>(v - 1) * FrameBufferWidth;
    }
    uint16_t Pixel(int32_t v, int32_t x) const { return Row(v)[x]; }

    std::unique_ptr<core::Console> console;
    std::unique_ptr<ppu::PpuRenderer> ppu;
    std::vector<uint16_t> pixels;
    ppu::VideoFrame frame;
};

} // namespace vorlan::tests
