// State files: the acceptance rule on hostile files against a running console, and the
// upgrades of older files made from a current save.
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "engine/files/state_file.h"
#include "engine/files/state_upgrade.h"
#include "tests/support/counter_rom.h"
#include "tests/support/quiet_host.h"
#include "tests/support/state_file_fixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace vorlan::engine {
namespace {

struct RunningConsole {
    explicit RunningConsole(uint8_t sram_code = 3, int frames = 3)
        : rom(tests::CounterRom(sram_code)) {
        machine.LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0);
        Run(frames);
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i)
            machine.RunFrame();
    }
    uint8_t Counter() { return machine.GetConsole()->Wram()[0x10]; }
    // Everything a save holds (WRAM, VRAM, CPU and sound registers), and the memories directly.
    std::vector<uint8_t> Snapshot() {
        std::vector<uint8_t> all = SaveStateFile(machine);
        core::Console* console = machine.GetConsole();
        all.insert(all.end(), console->Wram(), console->Wram() + core::WramBytes);
        all.insert(all.end(), console->Vram(), console->Vram() + core::VramBytes);
        all.insert(all.end(), console->SpcRam(), console->SpcRam() + core::SpcRamBytes);
        return all;
    }

    std::vector<uint8_t> rom;
    tests::QuietHost host;
    core::Machine machine{&host};
};

uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

std::vector<uint8_t> Chunk(const char (&id)[5], std::vector<uint8_t> data) {
    std::vector<uint8_t> out;
    AppendStateChunk(out, StateChunkId(id), data.data(), static_cast<uint32_t>(data.size()));
    return out;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The machine's chunks of a file, without the header.
std::vector<uint8_t> Body(const std::vector<uint8_t>& file) {
    return std::vector<uint8_t>(file.begin() + StateFileHeaderBytes, file.end());
}

// The file with the data of the chunk of this id replaced, or the chunk left out when
// `replace` is false.
std::vector<uint8_t> WithChunk(const std::vector<uint8_t>& file, const char* id, bool replace,
                               const std::vector<uint8_t>& data = {}) {
    std::vector<uint8_t> out;
    for (const StateChunkRef& chunk : ParseStateChunks(file.data(), file.size())) {
        if (std::memcmp(chunk.id_text, id, 4) != 0)
            AppendStateChunk(out, chunk.id, chunk.data, chunk.size);
        else if (replace)
            AppendStateChunk(out, chunk.id, data.data(), static_cast<uint32_t>(data.size()));
    }
    return out;
}

TEST(StateFileHeader, IsTheSixtyBytesOfVersionTwoPointTwo) {
    const auto header = BuildStateFileHeader();
    const std::vector<StateChunkRef> chunks = ParseStateChunks(header.data(), header.size());
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_STREQ(chunks[0].id_text, "VRSF");
    EXPECT_EQ(chunks[0].size, 0u);
    EXPECT_STREQ(chunks[1].id_text, "VERN");
    EXPECT_EQ(Le32(chunks[1].data), 0x2200u);
    EXPECT_STREQ(chunks[2].id_text, "INFO");
    ASSERT_EQ(chunks[2].size, 32u);
    EXPECT_STREQ(reinterpret_cast<const char*>(chunks[2].data), "VORLAN SAVE STATE FILE Ver. 2.2");
}

TEST(StateFileExtension, NamesSlotsAndHistory) {
    EXPECT_EQ(StateFileExtension(0, false), "sv0");
    EXPECT_EQ(StateFileExtension(9, false), "sv9");
    EXPECT_EQ(StateFileExtension(10, false), "s10.svx");
    EXPECT_EQ(StateFileExtension(99, false), "s99.svx");
    EXPECT_EQ(StateFileExtension(0, true), "r00.svx");
    EXPECT_EQ(StateFileExtension(42, true), "r42.svx");
}

TEST(ParseStateChunks, ListsOnlyAWalkThatEndsExactly) {
    const std::vector<uint8_t> two = Concat({Chunk("ABCD", {1, 2}), Chunk("EFGH", {})});
    EXPECT_EQ(ParseStateChunks(two.data(), two.size()).size(), 2u);
    EXPECT_TRUE(ParseStateChunks(two.data(), two.size() - 1).empty()) << "a cut header";
    EXPECT_TRUE(ParseStateChunks(two.data(), 9).empty()) << "a cut chunk";
    std::vector<uint8_t> tail = two;
    tail.push_back(0);
    EXPECT_TRUE(ParseStateChunks(tail.data(), tail.size()).empty()) << "a stray byte";
    const auto chunks = ParseStateChunks(two.data(), two.size());
    ASSERT_NE(FindStateChunk(chunks, "EFGH"), nullptr);
    EXPECT_EQ(FindStateChunk(chunks, "ABCD")->data, two.data() + 8);
    EXPECT_EQ(FindStateChunk(chunks, "WXYZ"), nullptr);
}

// The scheduler's chunk of a file with its DMA clock phase (byte 8) at 8.
std::vector<uint8_t> BadPhase(const std::vector<uint8_t>& file) {
    const std::vector<StateChunkRef> chunks = ParseStateChunks(file.data(), file.size());
    const StateChunkRef* timing = FindStateChunk(chunks, "SCHD");
    std::vector<uint8_t> data(timing->data, timing->data + timing->size);
    data[8] = 8;
    return data;
}

// A current file restores the console, and so does one of a build before the scheduler's chunk,
// the sound CPU's timing chunk, the renderer's width chunk or the synthesizer's chunk, which holds
// every other chunk: it is taken as a current file too.
TEST(LoadStateFile, RestoresACurrentFileAndOneOfAnEarlierBuild) {
    const char* const missing[] = {nullptr, "SCHD", "SPCT", "PPUW", "DSPS"};
    for (const char* earlier : missing) {
        RunningConsole console;
        std::vector<uint8_t> file = SaveStateFile(console.machine);
        if (earlier != nullptr) {
            file = WithChunk(file, earlier, false);
            const std::vector<StateChunkRef> chunks = ParseStateChunks(file.data(), file.size());
            ASSERT_EQ(FindStateChunk(chunks, earlier), nullptr);
            ASSERT_NE(FindStateChunk(chunks, "PPUR"), nullptr);
        }
        const uint8_t saved = console.Counter();
        console.Run(5);
        const StateFileCheck check = LoadStateFile(console.machine, file);
        ASSERT_TRUE(check.accepted) << check.reason;
        EXPECT_EQ(check.version, StateVersion22);
        EXPECT_EQ(console.Counter(), saved) << (earlier != nullptr ? earlier : "current");
    }
}

TEST(LoadStateFile, RefusesHostileFilesAndLeavesTheConsoleAsItWas) {
    RunningConsole source;
    const std::vector<uint8_t> file = SaveStateFile(source.machine);
    const std::vector<StateChunkRef> chunks = ParseStateChunks(file.data(), file.size());
    ASSERT_GE(chunks.size(), 5u);
    const size_t last_boundary = (chunks.back().data - file.data()) - 8;
    const StateChunkRef* spcf = FindStateChunk(chunks, "SPCF");
    ASSERT_NE(spcf, nullptr);

    std::vector<uint8_t> random(4096);
    std::mt19937 generator(16);
    for (uint8_t& byte : random)
        byte = static_cast<uint8_t>(generator());
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0,
                                0,    13,  'I', 'H', 'D',  'R',  0,    0,    0, 1,
                                0,    0,   0,   1,   8,    2,    0,    0,    0};
    png.resize(200, 0);
    uint8_t info[32] = {};
    std::memcpy(info, "VORLAN SAVE STATE FILE Ver. 2.2", 31);
    const std::vector<uint8_t> info_chunk = Chunk("INFO", std::vector<uint8_t>(info, info + 32));
    std::vector<uint8_t> no_zero(32, 'A');
    std::memcpy(no_zero.data(), "VORLAN SAVE STATE FILE Ver. 2.0", 31);
    std::vector<uint8_t> huge = Concat({std::vector<uint8_t>(file.begin(), file.begin() + 60),
                                        {'W', 'R', 'A', 'M', 0xF8, 0xFF, 0xFF, 0xFF, 1, 2, 3}});
    RunningConsole other_sram(5);

    struct Hostile {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Hostile files[] = {
        {"empty", {}},
        {"31 bytes", std::vector<uint8_t>(file.begin(), file.begin() + 31)},
        {"random bytes", random},
        {"a PNG", png},
        {"an SPC dump", std::vector<uint8_t>(spcf->data, spcf->data + spcf->size)},
        {"cut at 59 bytes", std::vector<uint8_t>(file.begin(), file.begin() + 59)},
        {"cut inside a chunk", std::vector<uint8_t>(file.begin(), file.begin() + file.size() / 2)},
        {"cut at a chunk boundary",
         std::vector<uint8_t>(file.begin(), file.begin() + last_boundary)},
        {"VERN of size 0", Concat({Chunk("VRSF", {}), Chunk("VERN", {}), info_chunk, Body(file)})},
        {"INFO without a zero", Concat({Chunk("VRSF", {}), Chunk("INFO", no_zero), Body(file)})},
        {"chunk size 0xFFFFFFF8", huge},
        {"another save-RAM size", SaveStateFile(other_sram.machine)},
        {"the scheduler's chunk of another size",
         WithChunk(file, "SCHD", true, std::vector<uint8_t>(67, 0))},
        {"the DMA clock at phase 8", WithChunk(file, "SCHD", true, BadPhase(file))},
    };
    RunningConsole target(1, 7);
    const std::vector<uint8_t> before = target.Snapshot();
    for (const Hostile& hostile : files) {
        const StateFileCheck check = LoadStateFile(target.machine, hostile.bytes);
        EXPECT_FALSE(check.accepted) << hostile.name;
        EXPECT_FALSE(check.reason.empty()) << hostile.name;
        EXPECT_TRUE(target.Snapshot() == before) << hostile.name << " changed the console";
    }
}

// A file the console refuses says which chunk and what was wrong with it, not only that the
// console did not load it.
TEST(LoadStateFile, NamesTheRefusedChunkAndWhatIsWrongWithIt) {
    RunningConsole source;
    const std::vector<uint8_t> file = SaveStateFile(source.machine);
    const std::vector<StateChunkRef> chunks = ParseStateChunks(file.data(), file.size());
    const StateChunkRef* timing = FindStateChunk(chunks, "SPCT");
    ASSERT_NE(timing, nullptr);
    std::vector<uint8_t> top_rate(timing->data, timing->data + timing->size);
    for (int i = 0; i < 4; ++i)
        top_rate[24 + i] = i == 3 ? 0x7F : 0xFF; // the output rate
    struct Refused {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Refused files[] = {
        {"an output rate of 0x7FFFFFFF", WithChunk(file, "SPCT", true, top_rate),
         "chunk SPCT: the output rate is one no host asks for"},
        {"the DMA clock at phase 8", WithChunk(file, "SCHD", true, BadPhase(file)),
         "chunk SCHD holds a timing the scheduler could not run from"},
    };
    RunningConsole target;
    for (const Refused& refused : files) {
        const StateFileCheck check = LoadStateFile(target.machine, refused.bytes);
        EXPECT_FALSE(check.accepted) << refused.name;
        EXPECT_EQ(check.reason, refused.reason) << refused.name;
    }
}

// --- Upgrades -------------------------------------------------------------------------------

struct InstRow {
    uint32_t to, width, from;
};
// The 2.1 "INST" fields and the 2.0 offsets they come from.
constexpr InstRow InstTable[] = {
    {0x00, 4, 0x04}, {0x04, 2, 0x02}, {0x06, 1, 0x00}, {0x07, 1, 0x08}, {0x08, 1, 0x09},
    {0x09, 1, 0x0A}, {0x0A, 2, 0x0C}, {0x0C, 2, 0x10}, {0x0E, 1, 0x0E}, {0x0F, 1, 0x12},
    {0x10, 4, 0x14}, {0x14, 4, 0x18}, {0x18, 4, 0x1C}, {0x1C, 4, 0x20}, {0x20, 4, 0x24},
    {0x24, 1, 0x28}, {0x25, 1, 0x29}, {0x26, 1, 0x2A}, {0x27, 1, 0x2B}, {0x28, 4, 0x30},
    {0x2C, 1, 0x2C}, {0x2D, 1, 0x34}, {0x2E, 1, 0x35}, {0x2F, 1, 0x40}, {0x30, 4, 0x38},
    {0x34, 4, 0x3C},
};

// A 2.0 "INST" from a 2.1 one: each field back at its old place.
std::vector<uint8_t> Inst20From21(const uint8_t* inst21) {
    std::vector<uint8_t> inst(Inst20Bytes, 0);
    for (const InstRow& row : InstTable)
        std::memcpy(inst.data() + row.from, inst21 + row.to, row.width);
    std::memcpy(inst.data() + 0x36, inst21 + 0x38, 2);
    return inst;
}

// A 2.1 file of the machine's chunks with the board chunks given, as the old writer made it.
std::vector<uint8_t> File21(const std::vector<uint8_t>& body,
                            const std::vector<uint8_t>& loose = {}) {
    return Concat({Chunk("VRSF", {}), Chunk("VERN", {0x00, 0x21, 0, 0}),
                   Chunk("INFO", tests::StateInfoText("VORLAN SAVE STATE FILE Ver. 2.1")), body,
                   loose});
}

struct Section {
    const char* name;
    char id[5];
};
constexpr Section SectionTable[] = {
    {"RAM", "WRAM"},       {"SRAM", "SRAM"},       {"VRAM", "VRAM"},      {"OAM", "OAM "},
    {"PALETTE", "PAL "},   {"SNESREG", "SREG"},    {"HDMASTATE", "HDST"}, {"SPCPORT", "SPCP"},
    {"65816REGS", "CPUR"}, {"PPU_REGBUF", "PPUR"}, {"CLOCKS", "CLCK"},
};

// A 1.x file of the chunks of a current save; "RAM" first, or the header section first.
std::vector<uint8_t> File1x(const std::vector<uint8_t>& file, bool header_first) {
    const auto chunks = ParseStateChunks(file.data(), file.size());
    std::vector<uint8_t> out;
    if (header_first)
        tests::AppendStateSection(out, "VORLAN SAVE STATE FILE Ver. 1.1", nullptr, 0);
    for (const Section& row : SectionTable) {
        const StateChunkRef* chunk = FindStateChunk(chunks, row.id);
        if (chunk != nullptr)
            tests::AppendStateSection(out, row.name, chunk->data, chunk->size);
    }
    const StateChunkRef* inst = FindStateChunk(chunks, "INST");
    const std::vector<uint8_t> inst20 = Inst20From21(inst->data);
    tests::AppendStateSection(out, "INTERNALSTATE", inst20.data(), Inst20Bytes);
    const StateChunkRef* spcf = FindStateChunk(chunks, "SPCF");
    std::vector<uint8_t> spc(spcf->data, spcf->data + 0x10200);
    std::memcpy(spc.data() + Spc1xExtraAt, spcf->data + 0x10200, SpcExtraBytes);
    tests::AppendStateSection(out, "SPCFILE", spc.data(), static_cast<uint32_t>(spc.size()));
    return out;
}

TEST(UpgradeStateFile, LeavesCurrentShortAndUnknownFilesUnconverted) {
    RunningConsole console;
    const std::vector<uint8_t> file = SaveStateFile(console.machine);
    uint16_t version = 0;
    std::vector<uint8_t> out;
    EXPECT_FALSE(UpgradeStateFile(file, version, out));
    EXPECT_FALSE(
        UpgradeStateFile(std::vector<uint8_t>(file.begin(), file.begin() + 31), version, out));
    EXPECT_FALSE(UpgradeStateFile(std::vector<uint8_t>(100, 0x55), version, out));
}

TEST(UpgradeStateFile, ClimbsAOneXFileToTwoPointTwoInOneCall) {
    for (const bool header_first : {false, true}) {
        RunningConsole source;
        const std::vector<uint8_t> file = SaveStateFile(source.machine);
        const std::vector<uint8_t> old = File1x(file, header_first);
        uint16_t version = 0;
        std::vector<uint8_t> out;
        ASSERT_TRUE(UpgradeStateFile(old, version, out)) << header_first;
        EXPECT_EQ(version, StateVersion1x);
        const auto chunks = ParseStateChunks(out.data(), out.size());
        uint32_t word = 0;
        ASSERT_TRUE(ReadChunkWord(*FindStateChunk(chunks, "VERN"), word));
        EXPECT_EQ(word, 0x2200u);
        EXPECT_EQ(FindStateChunk(chunks, "SPCF")->size, 0x10240u);
        EXPECT_EQ(FindStateChunk(chunks, "INST")->size, Inst21Bytes);

        const uint8_t saved = source.Counter();
        source.Run(4);
        const StateFileCheck check = LoadStateFile(source.machine, old);
        ASSERT_TRUE(check.accepted) << check.reason;
        EXPECT_EQ(check.version, StateVersion1x);
        EXPECT_EQ(source.Counter(), saved);
    }
}

std::vector<uint8_t> SpcSection(uint32_t size) {
    std::vector<uint8_t> data(size);
    for (uint32_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    std::vector<uint8_t> out;
    tests::AppendStateSection(out, "RAM", data.data(), 16);
    tests::AppendStateSection(out, "SPCFILE", data.data(), size);
    return out;
}

TEST(ConvertState1xTo20, ExtendsTheSoundSectionAndBoundsEveryRead) {
    std::vector<uint8_t> out;
    ASSERT_TRUE(ConvertState1xTo20(SpcSection(0x10200), out));
    const auto chunks = ParseStateChunks(out.data(), out.size());
    const StateChunkRef* spcf = FindStateChunk(chunks, "SPCF");
    ASSERT_NE(spcf, nullptr);
    ASSERT_EQ(spcf->size, 0x10240u);
    EXPECT_EQ(std::memcmp(spcf->data + 0x10200, spcf->data + 0x10180, 64), 0);
    EXPECT_EQ(spcf->data[0x101FF], static_cast<uint8_t>(0x101FF * 7 + (0x101FF >> 8)));
    EXPECT_TRUE(
        ChunkTextEquals(*FindStateChunk(chunks, "INFO"), "VORLAN SAVE STATE FILE Ver. 2.0"));

    EXPECT_FALSE(ConvertState1xTo20(SpcSection(0x101BF), out)) << "too short to hold the extra";

    std::vector<uint8_t> empty_last;
    const uint8_t ram[4] = {1, 2, 3, 4};
    tests::AppendStateSection(empty_last, "RAM", ram, 4);
    tests::AppendStateSection(empty_last, "VRAM", nullptr, 0);
    ASSERT_TRUE(ConvertState1xTo20(empty_last, out)) << "a last size field ending at the end";
    const auto converted = ParseStateChunks(out.data(), out.size());
    ASSERT_NE(FindStateChunk(converted, "VRAM"), nullptr);
    EXPECT_EQ(FindStateChunk(converted, "VRAM")->size, 0u);

    // 64 characters and no zero, up to the last byte of a buffer of exactly that size: any read
    // past it shows under the address sanitizer.
    std::vector<uint8_t> name;
    tests::AppendStateSection(name, "RAM", ram, 4);
    name.insert(name.end(), 64, 'N');
    const std::vector<uint8_t> exact(name.begin(), name.end());
    EXPECT_FALSE(ConvertState1xTo20(exact, out));
    std::vector<uint8_t> long_name;
    tests::AppendStateSection(long_name, std::string(64, 'L').c_str(), ram, 4);
    EXPECT_FALSE(ConvertState1xTo20(long_name, out)) << "names hold at most 63 characters";

    std::vector<uint8_t> overlong;
    tests::AppendStateSection(overlong, "RAM", ram, 4);
    overlong[4] = 200;
    EXPECT_FALSE(ConvertState1xTo20(overlong, out)) << "a section past the end";
}

TEST(ConvertState20To21, BuildsTheNewInstFromTheTable) {
    std::vector<uint8_t> inst(Inst20Bytes);
    for (uint32_t i = 0; i < Inst20Bytes; ++i)
        inst[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> old = Concat(
        {Chunk("VRSF", {}), Chunk("INFO", tests::StateInfoText("VORLAN SAVE STATE FILE Ver. 2.0")),
         Chunk("INST", inst), Chunk("WRAM", {9})});
    std::vector<uint8_t> out;
    ASSERT_TRUE(ConvertState20To21(old, out));
    const auto chunks = ParseStateChunks(out.data(), out.size());
    const StateChunkRef* converted = FindStateChunk(chunks, "INST");
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->size, Inst21Bytes);
    std::vector<bool> set(Inst21Bytes, false);
    for (const InstRow& row : InstTable) {
        for (uint32_t i = 0; i < row.width; ++i) {
            EXPECT_EQ(converted->data[row.to + i], row.from + i) << "2.1 offset " << row.to + i;
            set[row.to + i] = true;
        }
    }
    EXPECT_EQ(converted->data[0x38], 0x36);
    EXPECT_EQ(converted->data[0x39], 0x37);
    set[0x38] = set[0x39] = true;
    for (uint32_t i = 0; i < Inst21Bytes; ++i) {
        if (!set[i]) {
            EXPECT_EQ(converted->data[i], 0) << "2.1 offset " << i << " is not carried over";
        }
    }
    uint32_t word = 0;
    ASSERT_TRUE(ReadChunkWord(*FindStateChunk(chunks, "VERN"), word));
    EXPECT_EQ(word, 0x2100u);
    EXPECT_TRUE(
        ChunkTextEquals(*FindStateChunk(chunks, "INFO"), "VORLAN SAVE STATE FILE Ver. 2.1"));
    EXPECT_EQ(FindStateChunk(chunks, "WRAM")->data[0], 9);

    inst.resize(60);
    const std::vector<uint8_t> short_inst = Concat(
        {Chunk("VRSF", {}), Chunk("INFO", tests::StateInfoText("VORLAN SAVE STATE FILE Ver. 2.0")),
         Chunk("INST", inst)});
    EXPECT_FALSE(ConvertState20To21(short_inst, out));
    uint16_t version = 0;
    EXPECT_FALSE(UpgradeStateFile(short_inst, version, out));
}

TEST(ConvertState21To22, WrapsTheLooseBoardChunks) {
    struct Case {
        const char* name;
        std::vector<uint8_t> loose;
        std::vector<std::vector<uint8_t>> excp; // the data of each "EXCP", in order
    };
    const auto sa1r = Chunk("SA1R", {1, 2, 3});
    const auto sa1s = Chunk("SA1S", {4, 5});
    const auto sdd1 = Chunk("SDD1", {6});
    const Case cases[] = {
        {"one board's pair", Concat({sa1r, sa1s}), {Concat({sa1r, sa1s})}},
        {"the first of the pair alone", sa1r, {}},
        {"the other board's chunk", sdd1, {sdd1}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(ConvertState21To22(File21(Chunk("WRAM", {7}), c.loose), out)) << c.name;
        const auto chunks = ParseStateChunks(out.data(), out.size());
        std::vector<std::vector<uint8_t>> excp;
        for (const StateChunkRef& chunk : chunks) {
            if (chunk.id == StateChunkId("EXCP"))
                excp.emplace_back(chunk.data, chunk.data + chunk.size);
            EXPECT_NE(chunk.id, StateChunkId("SA1R")) << c.name;
            EXPECT_NE(chunk.id, StateChunkId("SDD1")) << c.name;
        }
        EXPECT_EQ(excp, c.excp) << c.name;
        uint32_t word = 0;
        ASSERT_TRUE(ReadChunkWord(*FindStateChunk(chunks, "VERN"), word));
        EXPECT_EQ(word, 0x2200u) << c.name;
    }
}

TEST(UpgradeStateFile, ATwoPointOneFileRestoresTheSameFramesAsTheCurrentOne) {
    RunningConsole source;
    const std::vector<uint8_t> file = SaveStateFile(source.machine);
    const auto run_from = [](const std::vector<uint8_t>& state, uint16_t version) {
        RunningConsole target(3, 11);
        const StateFileCheck check = LoadStateFile(target.machine, state);
        EXPECT_TRUE(check.accepted) << check.reason;
        EXPECT_EQ(check.version, version);
        target.Run(30);
        return target.Snapshot();
    };
    const std::vector<uint8_t> current = run_from(file, StateVersion22);
    const std::vector<uint8_t> upgraded = run_from(File21(Body(file)), StateVersion21);
    EXPECT_TRUE(current == upgraded);
}

} // namespace
} // namespace vorlan::engine
