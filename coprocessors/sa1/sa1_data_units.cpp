// The SA-1 board's data units: normal DMA, type-1 and type-2 character conversion, the
// arithmetic unit and the variable-length reader. All complete inside the register write or
// the DMA call that starts them.
#include "coprocessors/sa1/sa1_mapper.h"

#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/memory/memory_map.h"

namespace vorlan::coprocessors {

// Moves pixels and bytes between the board's memories and computes its results, driven by fields
// that the register writes fill. WriteBitmapPixel and ReadBitmapPixel handle one packed pixel,
// with the lowest index in the lowest bits of a byte, and ConvertTileToPlanar builds on the reader
// to turn one 8 by 8 tile into bit planes. DmaSource feeds it tiles gathered from BW-RAM and
// WriteBrf tiles packed from the register file, while RunDma copies plain bytes. RunArithmetic and
// FetchVariableLength leave their results in m_result and m_vdp for later register reads.
void WriteBitmapPixel(uint32_t bits, uint32_t index, uint8_t* base, uint8_t value) {
    switch (bits) {
    case 2: {
        uint8_t& byte = base[index >> 2];
        const uint32_t shift = 2 * (index & 3);
        byte = static_cast<uint8_t>((byte & ~(3u << shift)) | (value & 3u) << shift);
        return;
    }
    case 4: {
        uint8_t& byte = base[index >> 1];
        const uint32_t shift = 4 * (index & 1);
        byte = static_cast<uint8_t>((byte & ~(15u << shift)) | (value & 15u) << shift);
        return;
    }
    case 8: base[index] = value; return;
    default: return;
    }
}

uint8_t ReadBitmapPixel(uint32_t index, const uint8_t* base, uint32_t bits) {
    switch (bits) {
    case 2: return (base[index >> 2] >> (2 * (index & 3))) & 3;
    case 4: return (base[index >> 1] >> (4 * (index & 1))) & 15;
    case 8: return base[index];
    default: return 0;
    }
}

// stride is the distance in bytes between rows of the packed source; mask must be a power of two
// less one, because each output index is wrapped with it.
void ConvertTileToPlanar(uint32_t bits, const uint8_t* source, uint32_t stride, uint8_t* buffer,
                         uint32_t offset, uint32_t mask) {
    for (uint32_t row = 0; row < 8; ++row) {
        uint8_t planes[8] = {};
        for (uint32_t x = 0; x < 8; ++x) {
            const uint8_t pixel = ReadBitmapPixel(x, source + row * stride, bits);
            for (uint32_t k = 0; k < bits; ++k)
                planes[k] |= static_cast<uint8_t>(((pixel >> k) & 1) << (7 - x));
        }
        // Planes go in pairs of 16 bytes, two bytes to a row: row 3 of plane 5 lands at 16 * 2 + 6
        // + 1 = 39 from offset.
        for (uint32_t k = 0; k < bits; ++k)
            buffer[(offset + 16 * (k >> 1) + 2 * row + (k & 1)) & mask] = planes[k];
    }
}

uint8_t Sa1Mapper::Sa1MapByte(uint32_t address) const {
    const uint8_t* base = Sa1PageMap::read_base[(address >> 12) & 0xFFF];
    return base != nullptr ? base[address & 0xFFFF] : 0;
}

void Sa1Mapper::RunDma() {
    // When either end is I-RAM the length keeps 11 bits, so 0x7FF bytes is the longest copy and a
    // length of 0x800 copies nothing.
    uint32_t n = m_dtc;
    const uint32_t source = m_dcnt & 3;
    const bool to_bwram = (m_dcnt & 0x04) != 0;
    if (source >= 2 || !to_bwram)
        n &= 0x7FF;
    const bool have_bwram = m_bwram != nullptr && m_bwram_size != 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t byte = 0;
        if (source == 0)
            byte = Sa1MapByte((m_sda + i) & 0xFFFFFF); // page by page, 0 without a pointer
        else if (source == 1)
            byte = have_bwram ? m_bwram[((m_sda + i) & 0xFFFF) % m_bwram_size] : 0;
        else
            byte = m_iram[(m_sda + i) & 0x7FF];
        if (to_bwram) {
            if (have_bwram)
                m_bwram[((m_dda + i) & 0xFFFF) % m_bwram_size] = byte;
        } else {
            m_iram[(m_dda + i) & 0x7FF] = byte;
        }
    }
    // The end is recorded even for a length of zero; if CIE bit 5 is clear now, a later CIE write
    // that sets it raises the interrupt.
    m_dma_end = true;
    if (m_cie & 0x20)
        SetInterruptSource(Sa1DmaEndSource, true);
}

bool Sa1Mapper::DmaSource(core::DmaSourceRequest& request) {
    const uint32_t bank = (request.address >> 16) & 0xFF;
    if ((m_dcnt & 0x80) == 0 || (m_dcnt & 0x20) == 0 || !m_conversion_active || bank < 0x40 ||
        bank > 0x4F)
        return false;
    // The packed bitmap lies in BW-RAM at the offset the converted data has in the DMA's
    // address space; a bank without BW-RAM declines.
    const uint8_t* page_base = Sa1PageMap::read_base[(request.address >> 12) & 0xFFF];
    if (page_base == nullptr || m_bwram == nullptr || m_bwram_size == 0)
        return false;
    const uint32_t b = m_conversion_bits;
    const uint32_t w = 1u << ((m_cdma >> 2) & 7);
    const uint32_t stride = b * w;
    const uint32_t tile = 8 * b;
    const uint32_t row_bytes = tile * w;
    // Conversion starts on a whole row of tiles. With b = 4 and w = 32 a row is 0x400 bytes, so
    // address 0x400420 gives skip 0x20 and start 0x400400, and skip is added to the count so that
    // the end is still covered.
    const uint32_t skip = request.address % row_bytes;
    const uint32_t start = request.address - skip;
    const uint32_t total = request.count + skip;
    // BW-RAM offset of start: through the page's pointer, read as a bounds-checked view.
    const uintptr_t origin =
        reinterpret_cast<uintptr_t>(page_base) + (start & 0xFFFF) - reinterpret_cast<uintptr_t>(m_bwram);
    auto pixel_byte = [&](uintptr_t at) -> uint8_t {
        return at < m_bwram_size ? m_bwram[at] : 0;
    };
    uint32_t destination = start & 0xFFFF;
    uintptr_t row_source = origin;
    uint8_t character[64];
    for (uint32_t done = 0; done < total; done += row_bytes) {
        for (uint32_t k = 0; k < w; ++k) {
            for (uint32_t row = 0; row < 8; ++row) {
                for (uint32_t i = 0; i < b; ++i)
                    character[row * b + i] = pixel_byte(row_source + row * stride + k * b + i);
            }
            ConvertTileToPlanar(b, character, b, m_conversion.data(), destination, 0xFFFF);
            destination = (destination + tile) & 0xFFFF;
        }
        row_source += row_bytes;
    }
    request.host_base = m_conversion.data();
    return true;
}

void Sa1Mapper::WriteBrf(uint32_t k, uint8_t value) {
    // k is 0 to 15. Writing the last of the 16 triggers the conversion, so the other registers
    // must be filled first; 64 entries, four such groups, make one tile.
    m_brf[(m_brf_index + k) & 0x7F] = value;
    if (k != 15)
        return;
    if ((m_dcnt & 0x80) && (m_dcnt & 0x20)) {
        const uint32_t b = m_conversion_bits;
        const uint32_t half = m_brf_index >= 64 ? 1 : 0;
        uint8_t packed[64] = {};
        for (uint32_t i = 0; i < 64; ++i)
            WriteBitmapPixel(b, i, packed, m_brf[half * 64 + i]);
        // Every byte of the tile wraps inside I-RAM, as a normal DMA's do.
        ConvertTileToPlanar(b, packed, b, m_iram.data(), (m_dda + half * 8 * b) & 0x7FF, 0x7FF);
    }
    m_brf_index = (m_brf_index + 16) & 0x7F;
}

void Sa1Mapper::RunArithmetic() {
    const int64_t ma = static_cast<int16_t>(m_ma);
    switch (m_math_mode) {
    case 0: m_result = ma * static_cast<int16_t>(m_mb); return;
    case 1: {
        if (m_mb == 0) {
            m_result = 0;
            return;
        }
        const int64_t mb = m_mb;
        const int64_t q = ma / mb;
        int64_t r = ma - q * mb;
        if (r < 0)
            r += mb;
        m_result = static_cast<int64_t>((static_cast<uint64_t>(q) & 0xFFFF) |
                                        (static_cast<uint64_t>(r) & 0xFFFF) << 16);
        return;
    }
    default: {
        m_result = static_cast<int64_t>(static_cast<uint64_t>(m_result) +
                                        static_cast<uint64_t>(ma * static_cast<int16_t>(m_mb)));
        // The sum is held in 64 bits and the flag reports whether it has left the signed 40-bit
        // range, which is what the five result registers can show.
        constexpr int64_t Limit = int64_t{1} << 39;
        m_overflow = m_result < -Limit || m_result > Limit - 1;
        return;
    }
    }
}

void Sa1Mapper::FetchVariableLength(bool advance) {
    uint32_t pos = m_bit_position;
    if (advance)
        pos += m_bit_count == 0 ? 16 : m_bit_count;
    // A count of 0 means 16 bits, so pos is at most 15 + 16 = 31 and one step of two bytes is
    // enough: position 12 plus 7 gives 19, which becomes bit 3 of the next word.
    if (pos >= 16) {
        m_vda = (m_vda + 2) & 0xFFFFFF;
        pos -= 16;
    }
    uint32_t value = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t address = (m_vda + k) & 0xFFFFFF;
        const uint8_t* base = core::MemoryMap::read_base[address >> 12];
        value |= static_cast<uint32_t>(base != nullptr ? base[address & 0xFFFF] : 0) << (8 * k);
    }
    // Four bytes are read so that after a shift of up to 15 at least 17 valid bits remain, enough
    // for the 16-bit result registers.
    m_vdp = value >> pos;
    if (advance)
        m_bit_position = pos;
}

} // namespace vorlan::coprocessors
