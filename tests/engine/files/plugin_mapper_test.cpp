// The mapper plug-in bridge over a library seam: refusals, the board operations, the state
// bridge through "EXCP", the host callbacks and the offer of a cartridge to the plug-ins.
#include "core/console/console.h"
#include "core/machine/machine.h"
#include "core/state/state_block.h"
#include "engine/files/plugin_mapper.h"
#include "engine/files/state_file.h"
#include "tests/support/counter_rom.h"
#include "tests/support/quiet_host.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>

namespace vorlan::engine {
namespace {

// What the fake plug-ins did, reset by each test.
struct PluginLog {
    int terminates = 0;
    int reads = 0;
    uint32_t acquire_size = 0;
    uint32_t acquired = 99;
    void* acquired_buffer = reinterpret_cast<void*>(1);
    std::vector<std::vector<uint8_t>> releases; // blocks released by a save, in order
    uint32_t sram_size = 0;
    uint32_t base_board[3] = {};
    const char* name = "TEST BOARD";
    bool unterminated_name = false;
};
PluginLog g_log;
MapperPluginBlock* g_block = nullptr;

void Terminate(void*) {
    ++g_log.terminates;
}
int32_t Accept(void*) {
    return 1;
}
int32_t Refuse(void*) {
    return 0;
}
uint8_t Read(void*, uint32_t address) {
    ++g_log.reads;
    return static_cast<uint8_t>(address ^ 0x5A);
}
void Dma(void*, uint8_t** base, int32_t* step, const uint8_t*, uint32_t, uint32_t) {
    static uint8_t bytes[4];
    *base = bytes;
    *step = 3;
}
void SaveTwice(void*, MapperStateIo* io) {
    for (uint8_t fill : {0x11, 0x22}) {
        void* buffer = nullptr;
        ASSERT_EQ(io->state_acquire(g_block->host_context, &buffer, 0, 8), 1u);
        std::memset(buffer, fill, 8);
        io->state_release(g_block->host_context, buffer, 0, 8);
    }
}
void SaveHundred(void*, MapperStateIo* io) {
    void* buffer = nullptr;
    io->state_acquire(g_block->host_context, &buffer, 0, 100);
    std::memset(buffer, 0x33, 100);
    io->state_release(g_block->host_context, buffer, 0, 100);
}
void LoadAsked(void*, MapperStateIo* io) {
    void* buffer = reinterpret_cast<void*>(1);
    g_log.acquired = io->state_acquire(g_block->host_context, &buffer, 0, g_log.acquire_size);
    g_log.acquired_buffer = buffer;
    io->state_release(g_block->host_context, buffer, 0, g_log.acquire_size);
    io->state_release(g_block->host_context, nullptr, 0, g_log.acquire_size);
}

void FillName(MapperPluginBlock* block) {
    if (g_log.unterminated_name)
        std::memset(block->name, 'N', sizeof block->name);
    else
        std::strcpy(block->name, g_log.name);
}

int32_t EntryNone(MapperPluginBlock*) {
    return 0;
}
int32_t EntryNoInitialize(MapperPluginBlock* block) {
    block->plugin_terminate = &Terminate;
    return 1;
}
int32_t EntryInitializeRefuses(MapperPluginBlock* block) {
    block->plugin_initialize = &Refuse;
    block->plugin_terminate = &Terminate;
    return 1;
}
int32_t EntryBare(MapperPluginBlock* block) {
    g_block = block;
    FillName(block);
    block->plugin_initialize = &Accept;
    block->plugin_terminate = &Terminate;
    block->plugin_dma_source = &Dma;
    return 1;
}
int32_t EntryFull(MapperPluginBlock* block) {
    EntryBare(block);
    block->plugin_read = &Read;
    block->plugin_save_state = &SaveTwice;
    block->plugin_load_state = &LoadAsked;
    return 1;
}
int32_t EntryHundred(MapperPluginBlock* block) {
    EntryFull(block);
    block->plugin_save_state = &SaveHundred;
    return 1;
}
int32_t EntryCallbacks(MapperPluginBlock* block) {
    EntryBare(block);
    g_log.sram_size = block->host_get_sram_size(block->host_context);
    for (uint32_t flags = 0; flags < 3; ++flags)
        g_log.base_board[flags] = block->host_set_base_board(block->host_context, flags);
    return 1;
}

// Libraries by path: each a table of exports.
struct FakeLibraries {
    std::map<std::u16string, std::map<std::string, void*>> files;
    int opens = 0;
    int closes = 0;
    std::vector<std::u16string> opened;
};

class FakeLibrary final : public PluginLibrary {
public:
    explicit FakeLibrary(FakeLibraries* all) : m_all(all) {}
    bool Open(const std::u16string& path) override {
        auto it = m_all->files.find(path);
        if (it == m_all->files.end())
            return false;
        ++m_all->opens;
        m_all->opened.push_back(path);
        m_exports = &it->second;
        return true;
    }
    void* Find(const char* name) override {
        auto it = m_exports->find(name);
        return it == m_exports->end() ? nullptr : it->second;
    }
    void Close() override {
        ++m_all->closes;
        m_exports = nullptr;
    }

private:
    FakeLibraries* m_all;
    std::map<std::string, void*>* m_exports = nullptr;
};

template <typename Entry> std::map<std::string, void*> Exports(Entry entry) {
    return {{MapperPluginEntryName, reinterpret_cast<void*>(entry)}};
}

struct Rig {
    explicit Rig(std::vector<uint8_t> image = tests::CounterRom(3)) : rom(std::move(image)) {
        g_log = PluginLog{};
        g_block = nullptr;
        machine.LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0);
        libraries.files[u"none.dll"] = {};
        libraries.files[u"zero.dll"] = Exports(&EntryNone);
        libraries.files[u"noinit.dll"] = Exports(&EntryNoInitialize);
        libraries.files[u"initzero.dll"] = Exports(&EntryInitializeRefuses);
        libraries.files[u"bare.dll"] = Exports(&EntryBare);
        libraries.files[u"full.dll"] = Exports(&EntryFull);
        libraries.files[u"hundred.dll"] = Exports(&EntryHundred);
        libraries.files[u"callbacks.dll"] = Exports(&EntryCallbacks);
        mapper =
            std::make_unique<PluginMapper>(&machine, std::make_unique<FakeLibrary>(&libraries));
    }
    bool BlockIsZero() const {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&mapper->Block());
        for (size_t i = 0; i < sizeof(MapperPluginBlock); ++i) {
            if (bytes[i] != 0)
                return false;
        }
        return true;
    }

    std::vector<uint8_t> rom;
    tests::QuietHost host;
    core::Machine machine{&host};
    FakeLibraries libraries;
    std::unique_ptr<PluginMapper> mapper;
};

TEST(PluginMapperLoad, RefusesAndFreesEveryIncompletePlugin) {
    struct Case {
        const char16_t* path;
        int terminates;
    };
    const Case cases[] = {
        {u"none.dll", 0},     // no entry point
        {u"zero.dll", 0},     // an entry point that answers 0
        {u"noinit.dll", 1},   // no PluginInitialize, a PluginTerminate
        {u"initzero.dll", 1}, // a PluginInitialize that answers 0
    };
    for (const Case& c : cases) {
        Rig rig;
        EXPECT_FALSE(rig.mapper->Load(c.path));
        EXPECT_FALSE(rig.mapper->IsLoaded());
        EXPECT_EQ(rig.libraries.opens, 1);
        EXPECT_EQ(rig.libraries.closes, 1) << "the library is freed";
        EXPECT_TRUE(rig.BlockIsZero());
        EXPECT_EQ(g_log.terminates, c.terminates);
    }
}

TEST(PluginMapperLoad, AcceptsAndUnloadsOnce) {
    Rig rig;
    ASSERT_TRUE(rig.mapper->Load(u"bare.dll"));
    EXPECT_EQ(rig.mapper->Name(), "TEST BOARD");
    rig.mapper.reset();
    EXPECT_EQ(g_log.terminates, 1);
    EXPECT_EQ(rig.libraries.closes, 1);
}

TEST(PluginMapperBoard, ReadsAnswerZeroWithoutTheEntryAndDmaAlwaysGoesThroughTheBus) {
    Rig rig;
    ASSERT_TRUE(rig.mapper->Load(u"bare.dll"));
    EXPECT_EQ(rig.mapper->Read(0x008000), 0);
    core::DmaSourceRequest request;
    request.step = 1;
    EXPECT_FALSE(rig.mapper->DmaSource(request));
    EXPECT_EQ(request.host_base, nullptr);
    ASSERT_TRUE(rig.mapper->Load(u"full.dll"));
    EXPECT_EQ(rig.mapper->Read(0x008000), 0x5A);
    EXPECT_EQ(g_log.reads, 1);
}

TEST(PluginMapperState, KeepsTheLastBlockReleasedAndAcquiresOnlyItsOwnSize) {
    Rig rig;
    ASSERT_TRUE(rig.mapper->Load(u"full.dll"));
    core::StateSerializer stream;
    rig.mapper->SaveState(stream);
    EXPECT_EQ(stream.Bytes(), std::vector<uint8_t>(8, 0x22)) << "only the second block";

    ASSERT_TRUE(rig.mapper->Load(u"hundred.dll"));
    core::StateSerializer hundred;
    rig.mapper->SaveState(hundred);
    ASSERT_EQ(hundred.Size(), 100u);
    g_log.acquire_size = 120;
    rig.mapper->LoadState(hundred);
    EXPECT_EQ(g_log.acquired, 0u);
    EXPECT_EQ(g_log.acquired_buffer, nullptr);
    g_log.acquire_size = 100;
    rig.mapper->LoadState(hundred);
    EXPECT_EQ(g_log.acquired, 1u);
}

TEST(PluginMapperState, GoesIntoTheMachinesSaveOnlyWhenThePluginSaves) {
    struct Case {
        const char16_t* path;
        bool excp;
    };
    for (const Case& c : {Case{u"bare.dll", false}, Case{u"full.dll", true}}) {
        Rig rig;
        ASSERT_TRUE(OfferMapperPlugins(rig.machine, *rig.mapper, {c.path}));
        const std::vector<uint8_t> file = SaveStateFile(rig.machine);
        const auto chunks = ParseStateChunks(file.data(), file.size());
        const StateChunkRef* excp = FindStateChunk(chunks, "EXCP");
        EXPECT_EQ(excp != nullptr, c.excp);
        if (excp != nullptr) {
            EXPECT_EQ(std::vector<uint8_t>(excp->data, excp->data + excp->size),
                      std::vector<uint8_t>(8, 0x22));
        }
    }
}

TEST(PluginMapperHost, ReportsTheSaveRamTheBufferHolds) {
    for (uint8_t code = 9; code <= 16; ++code) {
        Rig rig(tests::CounterRom(code));
        ASSERT_TRUE(rig.mapper->Load(u"callbacks.dll"));
        EXPECT_EQ(g_log.sram_size, rig.machine.Cartridge()->SramSize()) << int(code);
        EXPECT_LE(g_log.sram_size, 512u * 1024u) << int(code);
    }
    Rig rig;
    ASSERT_TRUE(rig.mapper->Load(u"callbacks.dll"));
    EXPECT_EQ(g_log.base_board[0], 0u) << "flags 0 name no board";
    EXPECT_EQ(g_log.base_board[1], rig.machine.SetBaseBoard(1) ? 1u : 0u);
    EXPECT_EQ(g_log.base_board[2], rig.machine.SetBaseBoard(2) ? 1u : 0u);
}

TEST(PluginMapperHost, ReadsTheNameWithinItsThirtyTwoBytes) {
    Rig rig;
    g_log.unterminated_name = true;
    ASSERT_TRUE(rig.mapper->Load(u"bare.dll"));
    EXPECT_EQ(rig.mapper->Name(), std::string(32, 'N'));
    EXPECT_EQ(MapperPluginReport(*rig.mapper),
              "Mapper plugin [" + std::string(32, 'N') + "] is loaded.\n\n");
}

std::vector<uint8_t> Sa1Rom() {
    std::vector<uint8_t> image = tests::CounterRom(3);
    image[0x7FC0 + 0x15] = 0x23;
    image[0x7FC0 + 0x16] = 0x34;
    tests::FixChecksum(image, 0x7FC0);
    return image;
}

TEST(OfferMapperPlugins, OffersNothingToACartridgeTheMachineRefuses) {
    Rig rig(Sa1Rom());
    ASSERT_FALSE(rig.machine.CanInstallMapper());
    EXPECT_FALSE(OfferMapperPlugins(rig.machine, *rig.mapper, {u"bare.dll"}));
    EXPECT_EQ(rig.libraries.opens, 0) << "no plug-in was even loaded";
    EXPECT_FALSE(rig.machine.InstallMapper(rig.mapper.get()));
}

TEST(OfferMapperPlugins, TheFirstAcceptingPluginInListingOrderWins) {
    Rig rig;
    g_log.name = "FIRST";
    ASSERT_TRUE(
        OfferMapperPlugins(rig.machine, *rig.mapper, {u"none.dll", u"bare.dll", u"full.dll"}));
    EXPECT_EQ(rig.libraries.opened, (std::vector<std::u16string>{u"none.dll", u"bare.dll"}));
    EXPECT_EQ(rig.machine.GetConsole()->Board(), rig.mapper.get());
    EXPECT_EQ(rig.mapper->Read(0x008000), 0) << "the bare plug-in, not the full one";
}

} // namespace
} // namespace vorlan::engine
