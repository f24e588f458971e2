// The pool's exact-size reuse, its cap on free buffers and the aging of unused ones.
#include "output/image_buffer_pool.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace vorlan::output {
namespace {

TEST(ImageBufferPool, HandsBackReleasedBuffersOfExactlyTheSameSizeOldestFirst) {
    ImageBufferPool pool;
    void* a = pool.Allocate(1024);
    void* b = pool.Allocate(1024);
    void* c = pool.Allocate(2048);
    ASSERT_TRUE(a && b && c);
    for (void* p : {a, b, c})
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << "16-byte aligned";
    pool.Release(b);
    pool.Release(c);
    pool.Release(a);
    EXPECT_EQ(pool.Acquire(1000), nullptr) << "sizes must match exactly";
    EXPECT_EQ(pool.Acquire(1024), b) << "the oldest free buffer of the size first";
    EXPECT_EQ(pool.Acquire(1024), a);
    EXPECT_EQ(pool.Acquire(1024), nullptr);
    EXPECT_EQ(pool.Acquire(2048), c);
    pool.Release(a);
    pool.Release(b);
    pool.Release(c);
}

TEST(ImageBufferPool, KeepsAtMostSeventeenFreeBuffers) {
    ImageBufferPool pool;
    std::vector<void*> buffers;
    for (int i = 0; i < 18; ++i)
        buffers.push_back(pool.Allocate(64));
    for (int i = 0; i < 17; ++i)
        pool.Release(buffers[i]);
    EXPECT_EQ(pool.FreeCount(), 17u);
    pool.Release(buffers[17]);
    EXPECT_EQ(pool.FreeCount(), 17u) << "the 18th release frees the oldest first";
    EXPECT_EQ(pool.RecordCount(), 17u) << "and forgets its record";
    void* reused = pool.Acquire(64);
    EXPECT_EQ(reused, buffers[1]) << "buffer 0 was the one freed";
    pool.Release(reused); // a held buffer is the holder's to return
}

TEST(ImageBufferPool, FreesBuffersUnusedForMoreThan256Operations) {
    ImageBufferPool pool;
    void* old_buffer = pool.Allocate(128);
    void* busy = pool.Allocate(256);
    pool.Release(old_buffer); // operation 1; its stamp is 0
    // Keep the pool busy with another size: each round is one acquire and one release.
    pool.Release(busy); // operation 2
    int operations = 2;
    while (operations < 257) {
        void* p = pool.Acquire(256);
        pool.Release(p);
        operations += 2;
    }
    // 258 operations done; the next multiple of 16 (272) drops a stamp 0 buffer (0 + 256 < 272).
    EXPECT_EQ(pool.RecordCount(), 2u) << "not freed before a multiple of 16 operations";
    while (operations < 272) {
        pool.Release(pool.Acquire(256));
        operations += 2;
    }
    EXPECT_EQ(pool.RecordCount(), 1u) << "the unused buffer aged out";
    EXPECT_EQ(pool.Acquire(128), nullptr);
}

TEST(ImageBufferPool, IgnoresPointersItDoesNotOwnAndSecondReleases) {
    ImageBufferPool pool;
    int not_ours = 0;
    pool.Release(&not_ours);
    EXPECT_EQ(pool.FreeCount(), 0u);
    void* a = pool.Allocate(32);
    pool.Release(a);
    pool.Release(a);
    EXPECT_EQ(pool.FreeCount(), 1u) << "a second release must not hand the buffer out twice";
    EXPECT_EQ(pool.Acquire(32), a);
    EXPECT_EQ(pool.Acquire(32), nullptr);
    pool.Release(a);
}

} // namespace
} // namespace vorlan::output
