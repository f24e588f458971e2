// Runs the S-DD1 decompressor over arbitrary input: the first bytes choose the output start,
// direction and length, the rest is the stream (header bits included). Any read outside the
// input or write outside the 64 KB buffer ends the run.
#include "coprocessors/sdd1/sdd1_decompressor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    const uint32_t start = data[0] | (data[1] << 8);
    const uint32_t count = 1 + ((data[2] | (data[3] << 8)) & 0x3FFF); // bounded output
    const int32_t step = (data[4] & 1) ? -1 : 1;
    // A copy of exactly the stream's size, so that the sanitizer sees a read past it.
    const std::vector<uint8_t> stream(data + 5, data + size);
    auto buffer = std::make_unique<uint8_t[]>(65536);
    vorlan::coprocessors::Sdd1Decompressor d;
    d.Decompress({stream.empty() ? nullptr : stream.data(), static_cast<uint32_t>(stream.size())},
                 buffer.get(), start, step, count);
    return 0;
}
