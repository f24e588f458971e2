// Synthetic cartridge images for the header-analysis, board and state tests: a byte pattern
// that no header test passes by chance, a header writer, interleaving, and the checksum.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vorlan::tests {

struct HeaderFields {
    const char* title = "VORLAN TEST";
    uint8_t map_mode = 0x20;
    uint8_t cartridge_type = 0x00;
    uint8_t rom_size_code = 0x08;
    uint8_t sram_size_code = 0x00;
    uint8_t region = 0x01;
    uint8_t licensee = 0x01;
    uint8_t version = 0x00;
    uint16_t checksum = 0x1234;
    bool valid = true; // the complement matches the checksum
    char maker_code[2] = {'0', '0'};
    uint32_t game_code = 0;
    uint8_t expansion_ram = 0x00; // $FFBD
    uint8_t special_version = 0x00;
    uint8_t sub_type = 0x00;
    uint8_t title_last = ' '; // $FFD4 when the title is shorter than 21 bytes
    uint16_t native_nmi = 0x8100;
    uint16_t native_irq = 0x8200;
    uint16_t emulation_nmi = 0x8300;
    uint16_t emulation_irq = 0x8400;
    uint16_t reset = 0x8000;
};

inline void Put16(std::vector<uint8_t>& image, uint32_t at, uint16_t value) {
    image[at] = static_cast<uint8_t>(value);
    image[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline uint16_t Get16(const std::vector<uint8_t>& image, uint32_t at) {
    return static_cast<uint16_t>(image[at] | (image[at + 1] << 8));
}

// Bytes from a small linear congruential generator: varied, and repeatable by seed. The
// generator leaves out CLC, SEI and XCE, the likeliest first instructions of start-up code.
inline std::vector<uint8_t> PatternImage(uint32_t size, uint32_t seed = 1) {
    std::vector<uint8_t> image(size);
    uint32_t state = seed * 2654435761u + 12345u;
    for (uint32_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        uint8_t byte = static_cast<uint8_t>(state >> 16);
        if (byte == 0x18 || byte == 0x78 || byte == 0xFB)
            byte = 0xEA;
        image[i] = byte;
    }
    return image;
}

// Writes the header whose $FFC0 lies at image offset `at` ($FFB0-$FFFF).
inline void WriteHeader(std::vector<uint8_t>& image, uint32_t at, const HeaderFields& f) {
    uint8_t* extended = image.data() + at - 16;
    extended[0] = static_cast<uint8_t>(f.maker_code[0]);
    extended[1] = static_cast<uint8_t>(f.maker_code[1]);
    for (uint32_t i = 0; i < 4; ++i)
        extended[2 + i] = static_cast<uint8_t>(f.game_code >> (8 * i));
    extended[0x0D] = f.expansion_ram;
    extended[0x0E] = f.special_version;
    extended[0x0F] = f.sub_type;
    std::memset(image.data() + at, ' ', 21);
    std::memcpy(image.data() + at, f.title, std::min<size_t>(std::strlen(f.title), 21));
    if (std::strlen(f.title) < 21)
        image[at + 0x14] = f.title_last;
    image[at + 0x15] = f.map_mode;
    image[at + 0x16] = f.cartridge_type;
    image[at + 0x17] = f.rom_size_code;
    image[at + 0x18] = f.sram_size_code;
    image[at + 0x19] = f.region;
    image[at + 0x1A] = f.licensee;
    image[at + 0x1B] = f.version;
    Put16(image, at + 0x1E, f.checksum);
    Put16(image, at + 0x1C, static_cast<uint16_t>(f.valid ? ~f.checksum : f.checksum));
    Put16(image, at + 0x2A, f.native_nmi);
    Put16(image, at + 0x2E, f.native_irq);
    Put16(image, at + 0x3A, f.emulation_nmi);
    Put16(image, at + 0x3C, f.reset);
    Put16(image, at + 0x3E, f.emulation_irq);
}

// The file layout of an image stored interleaved: the upper halves of the console's banks
// first, then the lower halves.
inline std::vector<uint8_t> Interleave(const std::vector<uint8_t>& console_order) {
    const uint32_t banks = static_cast<uint32_t>(console_order.size() / 0x10000);
    std::vector<uint8_t> file(console_order.size());
    for (uint32_t i = 0; i < banks; ++i) {
        std::memcpy(file.data() + 0x8000 * i, console_order.data() + 0x10000 * i + 0x8000, 0x8000);
        std::memcpy(file.data() + banks * 0x8000 + 0x8000 * i, console_order.data() + 0x10000 * i,
                    0x8000);
    }
    return file;
}

// The header checksum of an image in console order, written out the long way: the image is
// repeated into the next power of two, the remainder as often as it fits.
inline uint16_t MirroredByteSum(const std::vector<uint8_t>& image) {
    uint32_t power = 1;
    while (power * 2 <= image.size())
        power *= 2;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < power; ++i)
        sum += image[i];
    const uint32_t rest = static_cast<uint32_t>(image.size()) - power;
    if (rest != 0) {
        for (uint32_t copy = 0; copy < power / rest; ++copy) {
            for (uint32_t i = power; i < image.size(); ++i)
                sum += image[i];
        }
    }
    return static_cast<uint16_t>(sum);
}

// Makes the header at `at` carry the image's own checksum. A checksum and its complement
// always add 0xFF + 0xFF to the byte sum, so writing them does not change the sum.
inline void FixChecksum(std::vector<uint8_t>& image, uint32_t at) {
    Put16(image, at + 0x1E, 0x0000);
    Put16(image, at + 0x1C, 0xFFFF);
    const uint16_t sum = MirroredByteSum(image);
    Put16(image, at + 0x1E, sum);
    Put16(image, at + 0x1C, static_cast<uint16_t>(~sum));
}

} // namespace vorlan::tests
