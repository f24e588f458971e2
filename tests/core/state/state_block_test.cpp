// Save-state chunks: building a block's chunk, restoring from it, collecting chunks into a
// stream, and parsing streams of any shape (the hostile ones included).
#include "core/state/state_block.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace vorlan::core {
namespace {

// Pins the byte layout of a chunk (four id bytes, a little-endian 32-bit size, then the body) and
// what the block, image and serializer types do with it. The helpers build chunks by hand, so the
// expected bytes do not come from the code under test. A block is given its fields first; Write
// then fills its buffer from them, and Restore copies the buffer back out through the same
// pointers. On saving, written blocks are appended to an image that goes into a serializer; on
// loading, Parse comes first, then FindBlock fills a block's buffer for Restore.
void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
    // Shifting puts the low byte first whatever the host's byte order: 6 becomes 06 00 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// One chunk: id text, the size to store (which may lie), then `body`.
std::vector<uint8_t> Chunk(const char (&id)[5], uint32_t stored_size,
                           const std::vector<uint8_t>& body) {
    // Four characters are copied by count, which leaves out the literal's terminator and lets an
    // id hold zero bytes.
    std::vector<uint8_t> out(id, id + 4);
    PutLe32(out, stored_size);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The honest form: the stored size is the body's real length.
std::vector<uint8_t> Chunk(const char (&id)[5], const std::vector<uint8_t>& body) {
    return Chunk(id, static_cast<uint32_t>(body.size()), body);
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(StateBlock, WriteLaysOutHeaderAndFields) {
    uint8_t a[2] = {0x11, 0x22};
    uint8_t b = 0x33;
    StateBlock block(ChunkId("ABCD"), 6);
    // AddField returns where the field ends, offset plus size: 0 + 2 = 2, then 4 + 1 = 5. The
    // stored size is still the declared 6, so body bytes 2, 3 and 5 belong to no field.
    EXPECT_EQ(block.AddField(a, 0, 2), 2u);
    EXPECT_EQ(block.AddField(&b, 4, 1), 5u);
    EXPECT_EQ(block.RequiredSize(), 5u);
    ASSERT_TRUE(block.Write());
    const std::vector<uint8_t> expected = {'A', 'B',  'C',  'D',  6,    0,    0,
                                           0,   0x11, 0x22, 0x00, 0x00, 0x33, 0x00};
    EXPECT_EQ(block.Buffer(), expected) << "id in reading order, size little-endian, gaps zero";
}

TEST(StateBlock, WriteKeepsUncoveredBytesAndRefusesFieldsBeyondTheSize) {
    uint8_t a = 0x44;
    StateBlock block(ChunkId("GAPS"), 3);
    block.AddField(&a, 0, 1);
    // Eight header bytes and a 3-byte body are put in place beforehand. The field covers body byte
    // 0, index 8, so index 9 must come through Write unchanged, where a fresh buffer would have
    // held zero.
    block.Buffer() = {'G', 'A', 'P', 'S', 3, 0, 0, 0, 0xEE, 0xEE, 0xEE};
    ASSERT_TRUE(block.Write());
    EXPECT_EQ(block.Buffer()[9], 0xEE) << "bytes no field covers keep what the buffer held";
    EXPECT_EQ(block.Buffer()[8], 0x44);

    uint8_t big[8] = {};
    StateBlock small(ChunkId("SMAL"), 4);
    small.AddField(big, 0, 8);
    EXPECT_FALSE(small.Write()) << "a declared size below the fields is not written";
    EXPECT_TRUE(small.Buffer().empty());
}

struct RestoreCase {
    std::vector<uint8_t> buffer;
    bool restored;
    const char* why;
};

TEST(StateBlock, RestoreNeedsAWholeChunkOfItsOwnId) {
    // Two lengths have to suffice, the stored size and the bytes really present. Each is made one
    // short in turn: a stored 4 with 3 bytes there, and a stored 3 with 4 bytes there.
    const RestoreCase cases[] = {
        {Chunk("REST", {1, 2, 3, 4}), true, "a whole chunk of this id"},
        {Chunk("REST", {1, 2, 3, 4, 5}), true, "a longer chunk still holds every field"},
        {Chunk("OTHR", {1, 2, 3, 4}), false, "another id"},
        {Chunk("REST", 4, {1, 2, 3}), false, "a truncated body"},
        {Chunk("REST", 3, {1, 2, 3, 4}), false, "a stored size below the fields"},
        {{'R', 'E', 'S'}, false, "not even a header"},
        {{}, false, "an empty buffer"},
    };
    for (const RestoreCase& c : cases) {
        // 9 occurs in none of the bodies, so even a partly copied field would show after a
        // refusal.
        std::array<uint8_t, 4> live = {9, 9, 9, 9};
        StateBlock block(ChunkId("REST"), 4);
        block.AddField(live.data(), 0, 4);
        block.Buffer() = c.buffer;
        EXPECT_EQ(block.Restore(), c.restored) << c.why;
        const std::array<uint8_t, 4> expected =
            c.restored ? std::array<uint8_t, 4>{1, 2, 3, 4} : std::array<uint8_t, 4>{9, 9, 9, 9};
        EXPECT_EQ(live, expected) << "a refused chunk changes nothing: " << c.why;
    }
}

TEST(StateBlock, RestoreNeverReadsFieldsPastTheBuffer) {
    // Declared 4 bytes but a field of 8: the buffer holds a whole 4-byte chunk whose stored size
    // claims 8. The fields must not be read from beyond the 12 bytes.
    std::array<uint8_t, 8> live{};
    StateBlock block(ChunkId("LIES"), 4);
    block.AddField(live.data(), 0, 8);
    // The stored size alone would pass, 8 against 8 bytes of fields, but header and fields need 16
    // bytes and the buffer has 12.
    block.Buffer() = Chunk("LIES", 8, {1, 2, 3, 4});
    EXPECT_FALSE(block.Restore());
    EXPECT_EQ(live, (std::array<uint8_t, 8>{}));
}

struct ParseCase {
    std::vector<uint8_t> bytes;
    bool complete;
    uint32_t found_abcd; // 0: no "ABCD" chunk of size 2 is found; else its first data byte
    const char* why;
};

TEST(StateImage, ParsesStreamsOfAnyShape) {
    const std::vector<uint8_t> abcd = Chunk("ABCD", {0x5A, 0x00});
    // Parse returns true when whole chunks fill the stream exactly and there is at least one. On
    // damage it returns false but keeps the chunks before it; those after it are lost. Sizes near
    // 4 GiB test the step to the next chunk: 8 + 0xFFFFFFF8 is 0 in 32 bits, so a step computed
    // that way would never move on.
    const ParseCase cases[] = {
        {abcd, true, 0x5A, "one chunk"},
        {Join({abcd, {0x00}}), false, 0x5A, "a trailing byte: false, the chunk still found"},
        {Join({Chunk("WXYZ", {1, 2, 3}), abcd}), true, 0x5A, "a chunk after another"},
        {Join({abcd, Chunk("ABCD", {0x77, 0x00})}), true, 0x5A, "the first of two is used"},
        {Join({Chunk("ABCD", {0x01}), abcd}), true, 0x5A, "a size mismatch is skipped"},
        {Join({abcd, {'E', 'F', 'G', 'H', 5}}), false, 0x5A, "a truncated second header"},
        {Join({abcd, Chunk("EFGH", 10, {1, 2})}), false, 0x5A, "a second body cut short"},
        {Join({abcd, Chunk("EFGH", 0xFFFFFFFFu, {})}), false, 0x5A, "a size of 4 GiB - 1"},
        {Join({abcd, Chunk("EFGH", 0xFFFFFFF8u, {})}), false, 0x5A, "a size that wraps to 0"},
        {Join({Chunk("EFGH", 0xFFFFFFF6u, {}), abcd}), false, 0, "a wrap before the chunk"},
        {Chunk("ABCD", 3, {0x5A, 0x00}), false, 0, "a body one byte short"},
        {{'A', 'B', 'C', 'D', 2, 0, 0}, false, 0, "seven bytes"},
        {{}, false, 0, "no bytes at all"},
        {Join({Chunk("\0\0\0\0", {}), Chunk("\xFF\xFF\xFF\xFF", {9}), abcd}), true, 0x5A,
         "ids of any bytes are just ids"},
        {std::vector<uint8_t>(64, 0x00), true, 0, "zero-filled: eight empty chunks of id 0"},
    };
    for (const ParseCase& c : cases) {
        StateImage image;
        EXPECT_EQ(image.Parse(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.complete)
            << c.why;
        uint8_t live[2] = {0, 0};
        // The declared size takes part in the search: with 2 here, an "ABCD" chunk of one byte is
        // passed over and the next one is found.
        StateBlock block(ChunkId("ABCD"), 2);
        block.AddField(live, 0, 2);
        const bool found = image.FindBlock(block);
        EXPECT_EQ(found, c.found_abcd != 0) << c.why;
        if (found) {
            ASSERT_TRUE(block.Restore()) << c.why;
            EXPECT_EQ(live[0], c.found_abcd) << c.why;
            // The count follows successful finds, not chunks parsed: it is 1 even where the stream
            // holds two "ABCD" chunks.
            EXPECT_EQ(image.FoundCount(), 1u);
        }
    }
}

TEST(StateImage, ZeroLengthChunkIsEightBytes) {
    const std::vector<uint8_t> bytes = Chunk("ABCD", {});
    StateImage image;
    ASSERT_TRUE(image.Parse(bytes.data(), static_cast<uint32_t>(bytes.size())));
    // The smallest chunk is a bare header. Size 0 must match like any other size, and Restore
    // succeeds with no fields to copy.
    StateBlock block(ChunkId("ABCD"), 0);
    ASSERT_TRUE(image.FindBlock(block));
    EXPECT_EQ(block.Buffer().size(), 8u);
    EXPECT_TRUE(block.Restore());
}

TEST(StateImage, ParseCopiesTheBytes) {
    std::vector<uint8_t> bytes = Chunk("ABCD", {0x10, 0x20});
    StateImage image;
    ASSERT_TRUE(image.Parse(bytes.data(), static_cast<uint32_t>(bytes.size())));
    // Assigning the same length overwrites the storage in place, so an image that had kept the
    // pointer would now read 0xFF.
    bytes.assign(bytes.size(), 0xFF);
    StateBlock block(ChunkId("ABCD"), 2);
    ASSERT_TRUE(image.FindBlock(block));
    EXPECT_EQ(block.Buffer()[8], 0x10) << "the caller's bytes may go away after the parse";
}

TEST(StateImage, WriteToCollectsBlocksInOrder) {
    uint8_t one = 1;
    uint8_t two[2] = {2, 3};
    StateBlock first(ChunkId("ONE "), 1);
    first.AddField(&one, 0, 1);
    StateBlock second(ChunkId("TWO "), 2);
    second.AddField(two, 0, 2);
    ASSERT_TRUE(first.Write());
    ASSERT_TRUE(second.Write());
    StateImage image;
    image.AppendBlock(first);
    image.AppendBlock(second);
    one = 0x7F; // the image holds a copy of the chunk as written
    // Rewriting puts 0x7F into the block's own buffer; an image that shared that buffer would
    // write 0x7F where 1 is expected.
    first.Write();
    StateSerializer stream;
    ASSERT_TRUE(image.WriteTo(stream));
    EXPECT_EQ(stream.Bytes(), Join({Chunk("ONE ", {1}), Chunk("TWO ", {2, 3})}));
}

TEST(StateImage, EmptyImageWritesNothing) {
    StateImage image;
    StateSerializer stream;
    const uint8_t before[] = {1, 2, 3};
    // Earlier content makes a stream cleared by the failed write visible.
    stream.WriteAll(before, 3);
    EXPECT_FALSE(image.WriteTo(stream));
    EXPECT_EQ(stream.Size(), 3u) << "the stream keeps what it held";
}

TEST(StateImage, ExtraChunkCarriesTheBoardBytes) {
    StateImage image;
    StateSerializer empty;
    EXPECT_FALSE(image.AddExtraChunk(empty)) << "an empty serializer adds no chunk";
    EXPECT_EQ(image.WrittenCount(), 0u);

    StateSerializer board;
    const uint8_t bytes[] = {0xB0, 0xA1, 0x2D};
    board.WriteAll(bytes, 3);
    ASSERT_TRUE(image.AddExtraChunk(board));
    EXPECT_EQ(image.WrittenCount(), 1u);
    StateSerializer stream;
    ASSERT_TRUE(image.WriteTo(stream));
    // The extra chunk is the serializer's bytes behind an ordinary header, 8 + 3 = 11 bytes under
    // the id "EXCP".
    EXPECT_EQ(stream.Bytes(), Chunk("EXCP", {0xB0, 0xA1, 0x2D}));

    StateImage loaded;
    ASSERT_TRUE(loaded.Parse(stream.Bytes().data(), stream.Size()));
    StateSerializer with_header;
    // Neither call is told a size, so it comes from the chunk. FindExtraChunk hands over all 11
    // bytes, LoadExtraChunk just the 3 of the body.
    ASSERT_TRUE(loaded.FindExtraChunk(with_header));
    EXPECT_EQ(with_header.Bytes(), Chunk("EXCP", {0xB0, 0xA1, 0x2D}));
    StateSerializer body;
    ASSERT_TRUE(loaded.LoadExtraChunk(body));
    EXPECT_EQ(body.Bytes(), (std::vector<uint8_t>{0xB0, 0xA1, 0x2D}));

    StateImage none;
    const std::vector<uint8_t> other = Chunk("WRAM", {1});
    none.Parse(other.data(), static_cast<uint32_t>(other.size()));
    // The body serializer still holds three bytes from the load above, so the return value is what
    // tells that there was no extra chunk.
    EXPECT_FALSE(none.LoadExtraChunk(body));
}

TEST(StateSerializer, HoldsWhatWasLastWritten) {
    StateSerializer stream;
    uint8_t out[4] = {7, 7, 7, 7};
    // ReadAll takes no length: it copies as many bytes as the stream holds, so the destination
    // must have room for Size() bytes.
    stream.ReadAll(out);
    EXPECT_EQ(out[0], 7) << "reading an empty stream copies nothing";
    const uint8_t first[] = {1, 2, 3, 4};
    const uint8_t second[] = {5, 6};
    stream.WriteAll(first, 4);
    stream.WriteAll(second, 2);
    ASSERT_EQ(stream.Size(), 2u) << "each write replaces the whole content";
    stream.ReadAll(out);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 6);
    // A 3 here would be left over from the first write; 7 shows that just two bytes were copied.
    EXPECT_EQ(out[2], 7);
}

} // namespace
} // namespace vorlan::core
