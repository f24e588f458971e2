// The double buffer of sample blocks.
#include "output/sample_buffers.h"

#include <cstring>

namespace vorlan::output {

// Waits for a block that is still lent or taken, because it needs both block locks. A thread must
// not call it while it holds a lent block itself.
void SampleBuffers::Allocate(std::uint32_t block_bytes, std::uint32_t rate_hz, std::uint32_t bits) {
    std::scoped_lock lock(m_flags_lock, m_block_locks[0], m_block_locks[1]);
    // A producer waiting in Lend for its block's lock could otherwise find index 0, allocated and
    // not ready again and take the new blocks for the old ones; the changed number tells it apart.
    m_generation.fetch_add(1, std::memory_order_acq_rel);
    for (auto& block : m_blocks) {
        block.reset(new std::uint8_t[block_bytes]);
        std::memset(block.get(), 0, block_bytes);
    }
    m_block_bytes = block_bytes;
    m_rate_hz = rate_hz;
    m_bits = bits;
    m_ready.store(false, std::memory_order_release);
    m_index.store(0, std::memory_order_release);
    m_allocated.store(true, std::memory_order_release);
}

void SampleBuffers::Free() {
    std::scoped_lock lock(m_flags_lock, m_block_locks[0], m_block_locks[1]);
    m_generation.fetch_add(1, std::memory_order_acq_rel);
    m_allocated.store(false, std::memory_order_release);
    m_ready.store(false, std::memory_order_release);
    for (auto& block : m_blocks)
        block.reset();
    m_block_bytes = 0;
}

void SampleBuffers::Clear() {
    std::scoped_lock lock(m_flags_lock, m_block_locks[0], m_block_locks[1]);
    if (m_allocated.load(std::memory_order_acquire)) {
        for (auto& block : m_blocks)
            std::memset(block.get(), 0, m_block_bytes);
    }
    m_ready.store(false, std::memory_order_release);
    m_index.store(0, std::memory_order_release);
}

// The index is read under the flags lock, which is let go before the wait for the block. The
// consumer may still be copying out of that block, so this call can wait for ReleaseTaken.
std::int16_t* SampleBuffers::Lend(Format* format) {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    {
        std::lock_guard flags(m_flags_lock);
        if (!m_allocated.load(std::memory_order_acquire) || m_ready.load(std::memory_order_acquire))
            return nullptr;
        index = m_index.load(std::memory_order_acquire);
        generation = m_generation.load(std::memory_order_acquire);
    }
    m_block_locks[index].lock();
    // A format change may have freed or replaced the blocks between the two locks.
    if (!m_allocated.load(std::memory_order_acquire) || m_ready.load(std::memory_order_acquire) ||
        m_index.load(std::memory_order_acquire) != index ||
        m_generation.load(std::memory_order_acquire) != generation) {
        m_block_locks[index].unlock();
        return nullptr;
    }
    // The block's lock stays held past the return. These three fields let Return find the lock
    // again and recognise a reallocation.
    m_lent = true;
    m_lent_index = index;
    m_lent_generation = generation;
    *format = {m_block_bytes, m_rate_hz, m_bits};
    return reinterpret_cast<std::int16_t*>(m_blocks[m_lent_index].get());
}

// The block is unlocked before the flags lock is taken: Allocate may hold the flags lock while
// waiting for this very block, and the opposite order would deadlock. A reallocation can slip in
// between, so the generation decides whether the filled data still exists.
bool SampleBuffers::Return(const void* buffer, bool filled) {
    if (!IsLentBlock(buffer))
        return false;
    m_lent = false;
    m_block_locks[m_lent_index].unlock();
    if (!filled)
        return true;
    std::lock_guard flags(m_flags_lock);
    if (m_allocated.load(std::memory_order_acquire) &&
        m_generation.load(std::memory_order_acquire) == m_lent_generation)
        m_ready.store(true, std::memory_order_release);
    return true;
}

const std::uint8_t* SampleBuffers::TakeFilled() {
    {
        std::lock_guard flags(m_flags_lock);
        if (!m_allocated.load(std::memory_order_acquire) ||
            !m_ready.load(std::memory_order_acquire))
            return nullptr;
        // With index 0 just filled, the index becomes 1 and block 1 is taken, which on the first
        // take still holds zeros. The producer fills block 1 next, and the following take returns
        // block 0.
        m_taken_index = 1 - m_index.load(std::memory_order_acquire);
        m_index.store(m_taken_index, std::memory_order_release);
        m_ready.store(false, std::memory_order_release);
    }
    // Only this thread allocates and frees, so the blocks stay as they are.
    m_block_locks[m_taken_index].lock();
    return m_blocks[m_taken_index].get();
}

// Belongs after each TakeFilled that returned a block, on the same thread, since a mutex must be
// unlocked by the thread that locked it.
void SampleBuffers::ReleaseTaken() {
    m_block_locks[m_taken_index].unlock();
}

} // namespace vorlan::output
