// The one process-wide pool of 16-byte aligned pixel buffers. Buffers are recycled by exact
// size, so a chain that runs every frame at the same sizes allocates nothing after its first
// frames; free buffers that nobody takes age out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vorlan::output {

class ImageBufferPool {
public:
    // Most buffers kept on the free list before a release (one more right after it).
    static constexpr std::size_t MaxFreeBuffers = 16;
    // A free buffer untouched for more than this many pool operations is freed.
    static constexpr std::uint64_t MaxFreeAge = 256;

    ImageBufferPool();
    ~ImageBufferPool(); // frees the buffers on the free list, not those still held
    ImageBufferPool(const ImageBufferPool&) = delete;
    ImageBufferPool& operator=(const ImageBufferPool&) = delete;

    static ImageBufferPool& Global();

    // The three operations below expect the caller to hold this lock.
    std::mutex& Lock() { return m_lock; }

    // The oldest free buffer of exactly size bytes, or null.
    void* Acquire(std::size_t size);
    // A new 16-byte aligned buffer, or null when memory cannot be had.
    void* Allocate(std::size_t size);
    // Returns a buffer to the free list; a pointer the pool did not allocate is ignored.
    void Release(void* buffer);

    std::size_t FreeCount() const { return m_free.size(); }
    std::size_t RecordCount() const { return m_records.size(); }

private:
    struct Record {
        std::size_t size;
        void* pointer;
        std::uint64_t stamp;
    };

    void Age();
    void Forget(void* buffer);
    Record* FindRecord(void* buffer);

    std::mutex m_lock;
    std::vector<Record> m_records; // every live buffer, keyed by pointer
    std::vector<Record> m_free;    // oldest release first
    std::uint64_t m_counter = 0;
};

} // namespace vorlan::output
