// A compressor for the SPC7110's three modes, written from the chip's model and sharing no code
// with the decoder: the same contexts, histories and order lists drive a binary arithmetic
// encoder that mirrors the decoder's 8-bit interval (an MPS keeps the lower span - p + 1 values,
// an LPS the upper p), with carry propagation into the bits already sent and a final flush.
// Used by the round-trip tests and by the host tool that packs the test ROM's tiles.
#pragma once

#include "coprocessors/spc7110/spc7110_decompressor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlan::tests {

class Spc7110TestEncoder {
public:
    // The stream whose decoding in `mode` starts with `data`: any length for mode 0, pairs of
    // bytes (8 pixels of 2 bits) for mode 1, 32-byte tiles (8 x 8 pixels of 4 bits) for mode 2.
    static std::vector<uint8_t> Encode(const std::vector<uint8_t>& data, uint32_t mode) {
        Spc7110TestEncoder e;
        if (mode == 0)
            e.Mode0(data);
        else if (mode == 1)
            e.Mode1(data);
        else
            e.Mode2(data);
        return e.Flush();
    }

private:
    struct Ctx {
        uint32_t state = 0;
        uint32_t invert = 0;
    };

    // Encodes one symbol (1 = LPS) with context k and adapts as the decoder will.
    void Code(uint32_t k, uint32_t lps) {
        Ctx& c = m_ctx[k];
        const auto& row = coprocessors::Spc7110ProbabilityTable[c.state];
        const uint32_t p = row.probability;
        if (lps == 0) {
            m_span -= p;
        } else {
            m_low += m_span - p + 1;
            m_span = p - 1;
        }
        if (m_low > 0xFF) {
            m_low &= 0xFF;
            size_t i = m_bits.size();
            while (i > 0 && m_bits[i - 1] == 1)
                m_bits[--i] = 0;
            if (i > 0)
                m_bits[i - 1] = 1;
        }
        bool shifted = false;
        while (m_span < 0x7F) {
            m_span = m_span * 2 + 1;
            m_bits.push_back(static_cast<uint8_t>(m_low >> 7));
            m_low = (m_low * 2) & 0xFF;
            shifted = true;
        }
        m_lps = m_lps * 2 + lps;
        m_inv = m_inv * 2 + c.invert;
        if (lps != 0) {
            if (row.toggle_invert != 0)
                c.invert = 1 - c.invert;
            c.state = row.next_after_lps;
        } else if (shifted) {
            c.state = row.next_after_mps;
        }
    }

    // Codes bit `wanted` as the model decodes it: the symbol is the wanted bit turned by the
    // context's invert bit.
    void CodeBit(uint32_t k, uint32_t wanted) { Code(k, wanted ^ m_ctx[k].invert); }

    void Mode0(const std::vector<uint8_t>& data) {
        uint32_t out = 0;
        for (uint8_t byte : data) {
            for (uint32_t i = 0; i < 8; ++i) {
                const uint32_t wanted = (byte >> (7 - i)) & 1;
                const uint32_t n = i % 4;
                const uint32_t low_bits = (1u << n) - 1;
                const uint32_t k = low_bits + ((m_inv ^ m_lps) & low_bits) + (i >= 4 ? 15 : 0);
                const uint32_t predicted = (out >> 15) & 1;
                Code(k, wanted ^ predicted ^ m_ctx[k].invert);
                out = out * 2 + wanted;
            }
        }
    }

    static uint32_t Neighbours(uint32_t left, uint32_t above, uint32_t above_left) {
        if (left == above)
            return above == above_left ? 0 : 1;
        if (above == above_left)
            return 2;
        return left == above_left ? 3 : 4;
    }

    static void Front(std::vector<uint32_t>& list, uint32_t value) {
        auto it = std::find(list.begin(), list.end(), value);
        std::rotate(list.begin(), it, it + 1);
    }

    // The pixel's place in the model's guess list: the running order with the left pixel moved
    // to its front, then a copy with above-left, above and left in front.
    static uint32_t RankOf(std::vector<uint32_t>& order, uint32_t pixel, uint32_t left,
                           uint32_t above, uint32_t above_left) {
        Front(order, left);
        std::vector<uint32_t> w = order;
        Front(w, above_left);
        Front(w, above);
        Front(w, left);
        return static_cast<uint32_t>(std::find(w.begin(), w.end(), pixel) - w.begin());
    }

    void Mode1(const std::vector<uint8_t>& data) {
        std::vector<uint32_t> order = {0, 1, 2, 3};
        uint32_t out = 0;
        for (size_t r = 0; r + 1 < data.size(); r += 2) {
            for (uint32_t x = 0; x < 8; ++x) {
                const uint32_t pixel =
                    ((data[r + 1] >> (7 - x)) & 1) | (((data[r] >> (7 - x)) & 1) << 1);
                const uint32_t left = (out >> 2) & 3;
                const uint32_t above = (out >> 14) & 3;
                const uint32_t above_left = (out >> 16) & 3;
                const uint32_t con = Neighbours(left, above, above_left);
                const uint32_t index = RankOf(order, pixel, left, above, above_left);
                CodeBit(con, index >> 1);
                CodeBit(5 + 2 * con + (index >> 1), index & 1);
                out = out * 4 + pixel;
            }
        }
    }

    void Mode2(const std::vector<uint8_t>& data) {
        std::vector<uint32_t> order(16);
        for (uint32_t i = 0; i < 16; ++i)
            order[i] = i;
        uint32_t out = 0;
        uint32_t prev = 0;
        for (size_t t = 0; t + 32 <= data.size(); t += 32) {
            const uint8_t* tile = data.data() + t;
            for (uint32_t row = 0; row < 8; ++row) {
                const uint8_t planes[4] = {tile[16 + 2 * row + 1], tile[16 + 2 * row],
                                           tile[2 * row + 1], tile[2 * row]};
                for (uint32_t x = 0; x < 8; ++x) {
                    uint32_t pixel = 0;
                    for (uint32_t b = 0; b < 4; ++b)
                        pixel |= ((planes[b] >> (7 - x)) & 1) << b;
                    const uint32_t left = out & 15;
                    const uint32_t above = out >> 28;
                    const uint32_t above_left = prev & 15;
                    const uint32_t con = Neighbours(left, above, above_left);
                    const uint32_t index = RankOf(order, pixel, left, above, above_left);
                    uint32_t node = 0;
                    for (int level = 3; level >= 0; --level) {
                        const uint32_t bit = (index >> level) & 1;
                        CodeBit(node, bit);
                        const uint32_t next = coprocessors::Spc7110Mode2Table[node][bit];
                        node = node == 1 ? next + con : next;
                    }
                    prev = prev * 16 + above;
                    out = out * 16 + pixel;
                }
            }
        }
    }

    // The low register's eight bits end the stream; zero bytes behind keep the decoder's
    // read-ahead inside the data.
    std::vector<uint8_t> Flush() {
        for (int i = 7; i >= 0; --i)
            m_bits.push_back(static_cast<uint8_t>((m_low >> i) & 1));
        std::vector<uint8_t> out((m_bits.size() + 7) / 8 + 8, 0);
        for (size_t i = 0; i < m_bits.size(); ++i)
            out[i / 8] |= static_cast<uint8_t>(m_bits[i] << (7 - i % 8));
        return out;
    }

    std::vector<uint8_t> m_bits;
    uint32_t m_low = 0;
    uint32_t m_span = 0xFF;
    uint32_t m_lps = 0;
    uint32_t m_inv = 0;
    Ctx m_ctx[32];
};

} // namespace vorlan::tests
