// A compressor for the S-DD1's stream format, written from the chip's model and sharing no code
// with the decoder: it simulates the context model bit by bit and lets each run-length
// generator reserve its code word when its run starts, filling it when the run closes.
// Used by the round-trip tests and by the host tool that packs the test ROM's tiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlan::tests {

class Sdd1TestEncoder {
public:
    // The compressed stream whose decoding with the given header bits yields `data`.
    static std::vector<uint8_t> Encode(const std::vector<uint8_t>& data, uint32_t bitplane_type,
                                       uint32_t context_type) {
        Sdd1TestEncoder e(context_type);
        e.Model(data, bitplane_type & 3);
        return e.Finish(bitplane_type & 3);
    }

private:
    // Code index (0-7), next after an MPS, next after an LPS: the chip's state table.
    static constexpr uint8_t Evolution[33][3] = {
        {0, 25, 25}, {0, 2, 1},   {0, 3, 1},   {0, 4, 2},   {0, 5, 3},   {1, 6, 4},   {1, 7, 5},
        {1, 8, 6},   {1, 9, 7},   {2, 10, 8},  {2, 11, 9},  {2, 12, 10}, {2, 13, 11}, {3, 14, 12},
        {3, 15, 13}, {3, 16, 14}, {3, 17, 15}, {4, 18, 16}, {4, 19, 17}, {5, 20, 18}, {5, 21, 19},
        {6, 22, 20}, {6, 23, 21}, {7, 24, 22}, {7, 24, 23}, {0, 26, 1},  {1, 27, 2},  {2, 28, 4},
        {3, 29, 8},  {4, 30, 12}, {5, 31, 16}, {6, 32, 18}, {7, 24, 22},
    };
    struct PendingRun {
        bool open = false;
        uint32_t slot = 0;      // index into m_slots
        uint32_t mps_count = 0; // MPS symbols so far
    };
    struct Ctx {
        uint32_t state = 0;
        uint32_t mps = 0;
    };

    explicit Sdd1TestEncoder(uint32_t context_type) : m_context_type(context_type & 3) {}

    // Bit k of a byte made of eight plane bits, or bit 7 - s of a pair byte at step s.
    void Model(const std::vector<uint8_t>& data, uint32_t type) {
        const uint32_t n = static_cast<uint32_t>(data.size());
        if (type == 3) {
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t k = 0; k < 8; ++k)
                    Symbol(k, (data[i] >> k) & 1);
            return;
        }
        uint32_t p = 0;
        for (uint32_t i = 0; i < n; i += 2) {
            const uint32_t a = data[i];
            const uint32_t b = i + 1 < n ? data[i + 1] : 0;
            for (int s = 7; s >= 0; --s) {
                Symbol(p, (a >> s) & 1);
                Symbol(p + 1, (b >> s) & 1);
            }
            const uint32_t produced = i + 2 < n ? i + 2 : n;
            if (produced % 16 == 0 && type == 1)
                p = (p + 2) % 8;
            else if (produced % 16 == 0 && type == 2)
                p = p == 0 ? 2 : 0;
        }
    }

    uint32_t ContextOf(uint32_t plane) const {
        const uint32_t h = m_hist[plane];
        const uint32_t low1 = h & 1;
        uint32_t m = 0;
        if (m_context_type == 0)
            m = ((h >> 5) & 0xE) + low1;
        else if (m_context_type == 1)
            m = ((h >> 5) & 0xC) + low1;
        else if (m_context_type == 2)
            m = ((h >> 5) & 0x6) + low1;
        else
            m = ((h >> 5) & 0xC) + (h & 3);
        return (plane % 2) * 16 + m;
    }

    void Symbol(uint32_t plane, uint32_t bit) {
        Ctx& c = m_ctx[ContextOf(plane)];
        const uint32_t code = Evolution[c.state][0];
        const bool lps = bit != c.mps;
        PendingRun& r = m_runs[code];
        if (!r.open) {
            r = PendingRun{true, static_cast<uint32_t>(m_slots.size()), 0};
            m_slots.emplace_back();
        }
        const uint32_t full = 1u << code;
        bool closed = false;
        if (lps) {
            // n MPS symbols then the LPS: a 1, then n's low `code` bits inverted, lowest first.
            std::vector<uint8_t>& word = m_slots[r.slot];
            word.push_back(1);
            for (uint32_t i = 0; i < code; ++i)
                word.push_back(((r.mps_count >> i) & 1) ^ 1);
            closed = true;
        } else if (++r.mps_count == full) {
            m_slots[r.slot].push_back(0);
            closed = true;
        }
        if (closed) {
            r.open = false;
            if (lps) {
                if (c.state < 2)
                    c.mps = 1 - c.mps;
                c.state = Evolution[c.state][2];
            } else {
                c.state = Evolution[c.state][1];
            }
        }
        m_hist[plane] = ((m_hist[plane] << 1) | bit) & 0xFFFF;
    }

    std::vector<uint8_t> Finish(uint32_t type) {
        // Runs still open close as full MPS runs: the decoder stops before it needs more.
        for (PendingRun& r : m_runs)
            if (r.open)
                m_slots[r.slot].push_back(0);
        std::vector<uint8_t> bits = {
            static_cast<uint8_t>(type >> 1), static_cast<uint8_t>(type & 1),
            static_cast<uint8_t>(m_context_type >> 1), static_cast<uint8_t>(m_context_type & 1)};
        for (const std::vector<uint8_t>& word : m_slots)
            bits.insert(bits.end(), word.begin(), word.end());
        std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits.size(); ++i)
            out[i / 8] |= static_cast<uint8_t>(bits[i] << (7 - i % 8));
        return out;
    }

    uint32_t m_context_type;
    uint32_t m_hist[8] = {};
    Ctx m_ctx[32] = {};
    PendingRun m_runs[8] = {};
    std::vector<std::vector<uint8_t>> m_slots;
};

} // namespace vorlan::tests
