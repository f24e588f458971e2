// Exact-size recycling of pixel buffers with aging; see image_buffer_pool.h.
#include "output/image_buffer_pool.h"

#include <algorithm>
#include <new>

namespace vorlan::output {
namespace {
// Keeps two lists: m_records has an entry for each allocated buffer until it is freed, and m_free
// has copies of the entries nobody is using. Acquire takes a buffer off the free list, and on null
// the caller goes on to Allocate; Release puts it back. Acquire and Release also advance the
// operation counter by which idle buffers age. No method takes the lock itself.
constexpr std::align_val_t BufferAlignment{16};

// Memory from aligned new must go back through aligned delete with the same alignment.
void FreeBuffer(void* buffer) {
    ::operator delete(buffer, BufferAlignment);
}
} // namespace

ImageBufferPool::ImageBufferPool() {
    m_records.reserve(64);
    m_free.reserve(MaxFreeBuffers + 1);
}

ImageBufferPool::~ImageBufferPool() {
    for (const Record& record : m_free)
        FreeBuffer(record.pointer);
}

ImageBufferPool& ImageBufferPool::Global() {
    static ImageBufferPool pool;
    return pool;
}

void* ImageBufferPool::Acquire(std::size_t size) {
    void* found = nullptr;
    const auto it = std::find_if(m_free.begin(), m_free.end(),
                                 [size](const Record& r) { return r.size == size; });
    if (it != m_free.end()) {
        found = it->pointer;
        m_free.erase(it);
    }
    // Runs after the found buffer has left m_free, so aging cannot free what is about to be
    // returned.
    Age();
    return found;
}

void* ImageBufferPool::Allocate(std::size_t size) {
    void* buffer = ::operator new(size, BufferAlignment, std::nothrow);
    if (!buffer)
        return nullptr;
    try {
        m_records.push_back({size, buffer, m_counter});
    } catch (const std::bad_alloc&) {
        // Without a record, Release would ignore the buffer and it would leak.
        FreeBuffer(buffer);
        return nullptr;
    }
    return buffer;
}

void ImageBufferPool::Release(void* buffer) {
    Record* record = FindRecord(buffer);
    if (!record)
        return;
    // A buffer released twice would be handed out twice.
    if (std::any_of(m_free.begin(), m_free.end(),
                    [buffer](const Record& r) { return r.pointer == buffer; }))
        return;
    // With 17 buffers free, the oldest goes first, so the push below ends at 17 again.
    if (m_free.size() > MaxFreeBuffers) {
        void* oldest = m_free.front().pointer;
        m_free.erase(m_free.begin());
        Forget(oldest);
        record = FindRecord(buffer); // Forget moved the records
    }
    // Stamped before the copy below, because Age reads the stamp in m_free.
    record->stamp = m_counter;
    m_free.push_back(*record); // capacity reserved for MaxFreeBuffers + 1
    Age();
}

void ImageBufferPool::Age() {
    ++m_counter;
    if (m_counter % 16 != 0)
        return;
    for (std::size_t i = 0; i < m_free.size();) {
        const std::uint64_t stamp = m_free[i].stamp;
        // A buffer released at count 100 is stale above 356, and is freed at 368, the next
        // multiple of 16.
        if (stamp + MaxFreeAge < m_counter || stamp > m_counter) {
            void* stale = m_free[i].pointer;
            m_free.erase(m_free.begin() + static_cast<std::ptrdiff_t>(i));
            Forget(stale);
        } else {
            ++i;
        }
    }
}

// Callers take the buffer off m_free first; an entry left there would point to freed memory.
void ImageBufferPool::Forget(void* buffer) {
    const auto it = std::find_if(m_records.begin(), m_records.end(),
                                 [buffer](const Record& r) { return r.pointer == buffer; });
    if (it != m_records.end())
        m_records.erase(it);
    FreeBuffer(buffer);
}

ImageBufferPool::Record* ImageBufferPool::FindRecord(void* buffer) {
    const auto it = std::find_if(m_records.begin(), m_records.end(),
                                 [buffer](const Record& r) { return r.pointer == buffer; });
    return it == m_records.end() ? nullptr : &*it;
}

} // namespace vorlan::output
