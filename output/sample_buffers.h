// The two sample blocks between the emulation thread, which fills one per frame, and the
// sound stream's thread, which copies the block filled before the latest into the looping
// buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vorlan::output {

// Lock order: allocate, free and clear take the flags lock, then block 0, then block 1. The
// producer and the consumer never hold the flags lock while waiting for a block's lock, and
// the producer never waits for the flags lock while holding a block's.
class SampleBuffers {
public:
    // Both blocks zeroed, ready clear, index 0. Every allocate and free advances the
    // generation, so a block lent before is recognised as stale.
    // The rate and bits are the format the blocks are lent with.
    void Allocate(std::uint32_t block_bytes, std::uint32_t rate_hz, std::uint32_t bits);
    void Free();
    // Zeroes both blocks; ready clear, index 0.
    void Clear();

    // Producer. When the blocks exist and none is waiting to be taken: the block at index,
    // locked until Return, with its size and format. Otherwise null, with no lock held.
    struct Format {
        std::uint32_t block_bytes = 0;
        std::uint32_t rate_hz = 0;
        std::uint32_t bits = 0;
    };
    std::int16_t* Lend(Format* format);
    // Unlocks the lent block; with filled, marks it ready unless the blocks were reallocated
    // or freed meanwhile. False (nothing done) when buffer is not the block lent.
    bool Return(const void* buffer, bool filled);
    // Producer: whether buffer is the block lent and not yet returned.
    bool IsLentBlock(const void* buffer) const {
        return m_lent && buffer && buffer == m_blocks[m_lent_index].get();
    }

    // Consumer. When a block is ready: flips the index, takes the block at the new index (the
    // one filled before the latest) locked, and returns it; null otherwise.
    const std::uint8_t* TakeFilled();
    void ReleaseTaken();

    bool IsAllocated() const { return m_allocated.load(std::memory_order_acquire); }
    bool IsReady() const { return m_ready.load(std::memory_order_acquire); }
    // Stable while a block is lent or taken: allocate and free wait for its lock.
    std::uint32_t BlockBytes() const { return m_block_bytes; }
    std::uint32_t BlockBits() const { return m_bits; }

private:
    std::mutex m_block_locks[2];
    std::mutex m_flags_lock;
    std::unique_ptr<std::uint8_t[]> m_blocks[2];
    std::uint32_t m_block_bytes = 0;
    std::uint32_t m_rate_hz = 0;
    std::uint32_t m_bits = 0;
    // Written under the flags lock; read without it after a block's lock was taken.
    std::atomic<bool> m_ready{false};
    std::atomic<std::uint32_t> m_index{0};
    std::atomic<bool> m_allocated{false};
    std::atomic<std::uint32_t> m_generation{0};

    // The producer's lend, touched by the producer only.
    bool m_lent = false;
    std::uint32_t m_lent_index = 0;
    std::uint32_t m_lent_generation = 0;
    std::uint32_t m_taken_index = 0; // the consumer's
};

} // namespace vorlan::output
