// The mapper plug-in bridge over a library seam: refusals, the board operations, the state
// bridge through "EXCP", the host callbacks, a plug-in's bank switch under the running CPU and
// the offer of a cartridge to the plug-ins.
#include "core/console/console.h"
#include "core/cpu/main_cpu.h"
#include "core/machine/machine.h"
#include "core/memory/memory_map.h"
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
    // The size LoadAsked asks the host for; a test sets it between a save and a load to try a
    // matching and a mismatching size.
    uint32_t acquire_size = 0;
    // Starts at 99, which is neither of the host's answers 0 and 1, so a test can tell a refusal
    // from a load that never ran.
    uint32_t acquired = 99;
    void* acquired_buffer = reinterpret_cast<void*>(1);
    std::vector<std::vector<uint8_t>> releases; // blocks released by a save, in order
    uint32_t sram_size = 0;
    // The host's answers to host_set_base_board, indexed by the flags value passed.
    uint32_t base_board[3] = {};
    const char* name = "TEST BOARD";
    bool unterminated_name = false;
    uint8_t bank = 0;          // the bank-switching plug-in's 32 KB block at $00:8000
    uint8_t scanline_bank = 0; // the block it switches to at its next scan line
};
// The plug-in functions are plain function pointers and ignore their context argument, so what
// they record and how they are steered lives in this global.
PluginLog g_log;
// The block handed to the latest entry point that went through EntryBare. The fake plug-ins reach
// the host's callbacks and context through it, so it must be set before one of them maps a page or
// moves state.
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
// Mixes the address into the answer, so a read that reached the plug-in differs from the bridge's
// own 0: address $00:8000 has low byte 0x00 and gives 0x5A.
uint8_t Read(void*, uint32_t address) {
    ++g_log.reads;
    return static_cast<uint8_t>(address ^ 0x5A);
}
// Offers a real base and a step of 3, so a bridge that took up the plug-in's DMA source would show
// it in the request; the board test expects the request to keep a null base.
void Dma(void*, uint8_t** base, int32_t* step, const uint8_t*, uint32_t, uint32_t) {
    static uint8_t bytes[4];
    *base = bytes;
    *step = 3;
}
// Hands over two blocks of 8 bytes in one save, 0x11 first and 0x22 second, to show which of them
// the bridge keeps. A failed ASSERT_EQ leaves only this function, not the test that caused the
// call.
void SaveTwice(void*, MapperStateIo* io) {
    for (uint8_t fill : {0x11, 0x22}) {
        void* buffer = nullptr;
        ASSERT_EQ(io->state_acquire(g_block->host_context, &buffer, 0, 8), 1u);
        std::memset(buffer, fill, 8);
        io->state_release(g_block->host_context, buffer, 0, 8);
    }
}
// Saves one block whose size of 100 differs from the other plug-ins' sizes, so that a later load
// can ask for too much (120) or for exactly that.
void SaveHundred(void*, MapperStateIo* io) {
    void* buffer = nullptr;
    io->state_acquire(g_block->host_context, &buffer, 0, 100);
    std::memset(buffer, 0x33, 100);
    io->state_release(g_block->host_context, buffer, 0, 100);
}
// Asks for acquire_size bytes and records the answer. The buffer starts non-null, so finding null
// afterwards proves that the host cleared it on refusal.
void LoadAsked(void*, MapperStateIo* io) {
    void* buffer = reinterpret_cast<void*>(1);
    g_log.acquired = io->state_acquire(g_block->host_context, &buffer, 0, g_log.acquire_size);
    g_log.acquired_buffer = buffer;
    // Releases without looking at the answer, and then once more with a null buffer: the host has
    // to accept a release after a refused acquire as well as one that names no buffer.
    io->state_release(g_block->host_context, buffer, 0, g_log.acquire_size);
    io->state_release(g_block->host_context, nullptr, 0, g_log.acquire_size);
}

// Fills the block's fixed name field, either whole with no terminating zero or with g_log.name.
// The strcpy has no bound of its own, so a test's name must fit the field with its terminator.
void FillName(MapperPluginBlock* block) {
    if (g_log.unterminated_name)
        std::memset(block->name, 'N', sizeof block->name);
    else
        std::strcpy(block->name, g_log.name);
}

int32_t EntryNone(MapperPluginBlock*) {
    return 0;
}
// Offers a terminate function but no initialize. The bridge must refuse it and still call the
// terminate function once.
int32_t EntryNoInitialize(MapperPluginBlock* block) {
    block->plugin_terminate = &Terminate;
    return 1;
}
int32_t EntryInitializeRefuses(MapperPluginBlock* block) {
    block->plugin_initialize = &Refuse;
    block->plugin_terminate = &Terminate;
    return 1;
}
// The smallest plug-in the bridge accepts, and the base the richer entries build on: they call
// this first and then add or replace functions. It leaves read, save and load unset, which the
// tests use to see the bridge's defaults.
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
// Calls the host from inside the entry point, so the host has to fill in its callbacks and context
// before it calls the plug-in's entry, not after.
int32_t EntryCallbacks(MapperPluginBlock* block) {
    EntryBare(block);
    g_log.sram_size = block->host_get_sram_size(block->host_context);
    for (uint32_t flags = 0; flags < 3; ++flags)
        g_log.base_board[flags] = block->host_set_base_board(block->host_context, flags);
    return 1;
}

// A bank-switching board: $00:8000-$FFFF show the ROM's 32 KB block chosen by a write to
// BankRegister or at a scan line, block 0 at the slow ROM cost and the others at the fast one,
// each switch eight pages in a row. The block is its state.
constexpr uint32_t BankRegister = 0x006000;
// Clocks for one byte access to a page. The cases below multiply them by the number of bytes
// fetched, read or written.
constexpr uint32_t SlowClocks = 8;
constexpr uint32_t FastClocks = 6;
constexpr auto BoardKind = static_cast<uint32_t>(core::PageKind::Board);
constexpr auto OpenBusKind = static_cast<uint32_t>(core::PageKind::OpenBus);

// Points pages 8 to 15, 4 KB each, at one 32 KB block and records the block. Every switch in this
// plug-in goes through here, so g_log.bank and the map stay in step.
void MapBank(uint8_t bank) {
    g_log.bank = bank;
    uint8_t* rom = g_block->host_get_rom(g_block->host_context);
    const uint32_t size = g_block->host_get_rom_size(g_block->host_context);
    const uint32_t cost = bank == 0 ? SlowClocks : FastClocks;
    for (uint32_t page = 8; page < 16; ++page) {
        // Bank 1, page 9 gives 0x8000 + 0x1000 = 0x9000. The remainder makes a bank past the end
        // wrap, so in a 64 KB image bank 2 shows block 0 again. The ROM size must not be zero.
        const uint32_t offset = (bank * 0x8000u + (page - 8) * 0x1000u) % size;
        // A host base points where byte 0 of the page's bank would lie.
        auto* base =
            reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(rom + offset) - page * 0x1000u);
        // For bank 0 the base lies 0x8000 bytes before the ROM buffer, which is why it is computed
        // as an integer; only base plus an address inside the page may be used.
        g_block->host_map_page(g_block->host_context, 0, page, nullptr, BoardKind, base,
                               OpenBusKind, cost);
    }
}
void BanksBuild(void*) {
    // The register's page is 0x6000 >> 12 = 6. It gets no host memory, so a CPU store there goes
    // to the board and arrives in BanksWrite; it costs the slow clocks whichever block is shown.
    g_block->host_map_page(g_block->host_context, 0, BankRegister >> 12, nullptr, BoardKind,
                           nullptr, BoardKind, SlowClocks);
    // Maps the recorded block instead of block 0, so rebuilding the memory map does not lose a
    // switch made earlier; going back to block 0 is left to the reset.
    MapBank(g_log.bank);
}
void BanksReset(void*) {
    MapBank(0);
}
void BanksWrite(void*, uint32_t address, uint8_t value) {
    if (address == BankRegister)
        MapBank(value);
}
// Compares with the block now shown and maps only on a difference. A write to the register leaves
// scanline_bank alone, so a scan line after such a write brings back the block scanline_bank
// names, 0 unless a test sets it.
void BanksScanline(void*) {
    if (g_log.scanline_bank != g_log.bank)
        MapBank(g_log.scanline_bank);
}
void BanksSave(void*, MapperStateIo* io) {
    void* buffer = nullptr;
    if (io->state_acquire(g_block->host_context, &buffer, 0, 1) == 0)
        return;
    *static_cast<uint8_t*>(buffer) = g_log.bank;
    io->state_release(g_block->host_context, buffer, 0, 1);
}
// Loading maps the saved block at once; restoring the recorded number alone would leave the CPU
// reading the old pages. The release runs even when the acquire was refused, here with whatever
// buffer the host left.
void BanksLoad(void*, MapperStateIo* io) {
    void* buffer = nullptr;
    if (io->state_acquire(g_block->host_context, &buffer, 0, 1) != 0)
        MapBank(*static_cast<const uint8_t*>(buffer));
    io->state_release(g_block->host_context, buffer, 0, 1);
}
int32_t EntryBanks(MapperPluginBlock* block) {
    EntryBare(block);
    block->plugin_build_memory_map = &BanksBuild;
    block->plugin_reset = &BanksReset;
    block->plugin_write = &BanksWrite;
    block->plugin_step_scanline = &BanksScanline;
    block->plugin_save_state = &BanksSave;
    block->plugin_load_state = &BanksLoad;
    return 1;
}

// Plug-ins that map a page of their own memory at $00:8000 where no board of theirs is the
// console's: one as it refuses the cartridge, one as it ends.
uint8_t g_own_page[0x1000];
// Subtracting 0x8000 makes address $8000 land on the first byte of g_own_page, the same base
// convention MapBank follows.
void MapOwnPage() {
    auto* base = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(g_own_page) - 0x8000u);
    g_block->host_map_page(g_block->host_context, 0, 8, nullptr, OpenBusKind, base, OpenBusKind,
                           FastClocks);
}
// Maps before it answers 0, so the host already has a foreign page in its map when it learns of
// the refusal and has to undo it.
int32_t MapAndRefuse(void*) {
    MapOwnPage();
    return 0;
}
void MapAndTerminate(void*) {
    MapOwnPage();
}
int32_t EntryMapsAndRefuses(MapperPluginBlock* block) {
    EntryBare(block);
    block->plugin_initialize = &MapAndRefuse;
    return 1;
}
// Builds on the bank-switching plug-in because it must first be accepted and installed as the
// console's board; only its ending differs. MapAndTerminate replaces the counting Terminate, so
// g_log.terminates stays 0 for this one.
int32_t EntryMapsAtTheEnd(MapperPluginBlock* block) {
    EntryBanks(block);
    block->plugin_terminate = &MapAndTerminate;
    return 1;
}

// Libraries by path: each a table of exports.
struct FakeLibraries {
    std::map<std::u16string, std::map<std::string, void*>> files;
    // Counts successful opens only; an unknown path leaves both this and the list of opened paths
    // unchanged.
    int opens = 0;
    int closes = 0;
    std::vector<std::u16string> opened;
};

class FakeLibrary final : public PluginLibrary {
public:
    // The table is borrowed and must outlive the library. Rig sees to this by declaring its
    // libraries before the mapper.
    explicit FakeLibrary(FakeLibraries* all) : m_all(all) {}
    bool Open(const std::u16string& path) override {
        auto it = m_all->files.find(path);
        if (it == m_all->files.end())
            return false;
        ++m_all->opens;
        m_all->opened.push_back(path);
        // Points into the shared map, whose entries stay where they are when others are added. It
        // is null before a successful Open and after Close, so Find may be called only in between.
        m_exports = &it->second;
        return true;
    }
    void* Find(const char* name) override {
        auto it = m_exports->find(name);
        return it == m_exports->end() ? nullptr : it->second;
    }
    // Counts calls, not closed libraries, so a second Close of the same library would show up in a
    // test as 2.
    void Close() override {
        ++m_all->closes;
        m_exports = nullptr;
    }

private:
    FakeLibraries* m_all;
    std::map<std::string, void*>* m_exports = nullptr;
};

// Wraps one entry function of whatever signature as a library with a single export, under the name
// the bridge looks up.
template <typename Entry> std::map<std::string, void*> Exports(Entry entry) {
    return {{MapperPluginEntryName, reinterpret_cast<void*>(entry)}};
}

struct Rig {
    // Takes the image by value and keeps it in rom, which is declared first and so is ready before
    // the machine and the mapper are built.
    explicit Rig(std::vector<uint8_t> image = tests::CounterRom(3)) : rom(std::move(image)) {
        // Clears what earlier tests left in the globals. A test therefore sets its g_log options
        // after building the Rig and before loading the plug-in, since the entry points read some
        // of them.
        g_log = PluginLog{};
        g_block = nullptr;
        machine.LoadCartridge(rom.data(), static_cast<int32_t>(rom.size()), nullptr, 0);
        // An empty table: the library opens but has no entry point, unlike a path that is absent
        // and cannot be opened at all.
        libraries.files[u"none.dll"] = {};
        libraries.files[u"zero.dll"] = Exports(&EntryNone);
        libraries.files[u"noinit.dll"] = Exports(&EntryNoInitialize);
        libraries.files[u"initzero.dll"] = Exports(&EntryInitializeRefuses);
        libraries.files[u"bare.dll"] = Exports(&EntryBare);
        libraries.files[u"full.dll"] = Exports(&EntryFull);
        libraries.files[u"hundred.dll"] = Exports(&EntryHundred);
        libraries.files[u"callbacks.dll"] = Exports(&EntryCallbacks);
        libraries.files[u"banks.dll"] = Exports(&EntryBanks);
        libraries.files[u"refusing_mapper.dll"] = Exports(&EntryMapsAndRefuses);
        libraries.files[u"ending_mapper.dll"] = Exports(&EntryMapsAtTheEnd);
        mapper =
            std::make_unique<PluginMapper>(&machine, std::make_unique<FakeLibrary>(&libraries));
    }
    // Looks at the raw bytes, so one leftover function pointer or callback in the block is enough
    // to fail.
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
    // Declared last so that it is destroyed first: unloading calls the plug-in's terminate
    // function, which may map pages through the machine, and then closes a library that still
    // counts in the table above.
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
    // A new Rig for each case sets the counters back to 0, so the counts below belong to one
    // plug-in alone.
    for (const Case& c : cases) {
        Rig rig;
        EXPECT_FALSE(rig.mapper->Load(c.path));
        EXPECT_FALSE(rig.mapper->IsLoaded());
        EXPECT_EQ(rig.libraries.opens, 1);
        EXPECT_EQ(rig.libraries.closes, 1) << "the library is freed";
        // A pointer left in the block would lead into a library that is already closed.
        EXPECT_TRUE(rig.BlockIsZero());
        EXPECT_EQ(g_log.terminates, c.terminates);
    }
}

TEST(PluginMapperLoad, AcceptsAndUnloadsOnce) {
    Rig rig;
    ASSERT_TRUE(rig.mapper->Load(u"bare.dll"));
    EXPECT_EQ(rig.mapper->Name(), "TEST BOARD");
    // Destroying the mapper has to unload the plug-in by itself; the counts of exactly 1 also rule
    // out a second terminate or close.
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
    // Loads over a plug-in that is still loaded, with no Unload in between. The read count of 1
    // below shows that the earlier read, without a plug-in function, never came to Read.
    ASSERT_TRUE(rig.mapper->Load(u"full.dll"));
    EXPECT_EQ(rig.mapper->Read(0x008000), 0x5A);
    EXPECT_EQ(g_log.reads, 1);
}

TEST(PluginMapperState, KeepsTheLastBlockReleasedAndAcquiresOnlyItsOwnSize) {
    Rig rig;
    ASSERT_TRUE(rig.mapper->Load(u"full.dll"));
    core::StateSerializer stream;
    rig.mapper->SaveState(stream);
    // SaveTwice released 16 bytes in all; the stream holds 8, so the second block replaced the
    // first and was not appended to it.
    EXPECT_EQ(stream.Bytes(), std::vector<uint8_t>(8, 0x22)) << "only the second block";

    ASSERT_TRUE(rig.mapper->Load(u"hundred.dll"));
    core::StateSerializer hundred;
    rig.mapper->SaveState(hundred);
    ASSERT_EQ(hundred.Size(), 100u);
    // Asks for 120 bytes of a state of 100. The bridge answers 0 with a null buffer and does not
    // hand out a shorter block; the exact size of 100 then succeeds on the same stream.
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
        // Offering installs the mapper as the console's board, which Load alone does not do; the
        // machine's save file asks only an installed board for its state.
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
    // In a cartridge header, save RAM code n stands for 1 KB << n: 9 is exactly 512 KB and 10
    // already 1 MB. The plug-in must be told the size of the buffer that exists, not the size
    // declared.
    for (uint8_t code = 9; code <= 16; ++code) {
        Rig rig(tests::CounterRom(code));
        ASSERT_TRUE(rig.mapper->Load(u"callbacks.dll"));
        EXPECT_EQ(g_log.sram_size, rig.machine.Cartridge()->SramSize()) << int(code);
        EXPECT_LE(g_log.sram_size, 512u * 1024u) << int(code);
    }
    Rig rig;
    ASSERT_TRUE(rig.mapper->Load(u"callbacks.dll"));
    EXPECT_EQ(g_log.base_board[0], 0u) << "flags 0 name no board";
    // Asks the machine directly and compares, so the test checks that the callback passes the
    // answer on as 0 or 1 without fixing which boards this cartridge allows.
    EXPECT_EQ(g_log.base_board[1], rig.machine.SetBaseBoard(1) ? 1u : 0u);
    EXPECT_EQ(g_log.base_board[2], rig.machine.SetBaseBoard(2) ? 1u : 0u);
}

TEST(PluginMapperHost, ReadsTheNameWithinItsThirtyTwoBytes) {
    Rig rig;
    g_log.unterminated_name = true;
    ASSERT_TRUE(rig.mapper->Load(u"bare.dll"));
    // With no zero in the field, the name must end after its 32 bytes; reading on would add bytes
    // from the block's next member.
    EXPECT_EQ(rig.mapper->Name(), std::string(32, 'N'));
    EXPECT_EQ(MapperPluginReport(*rig.mapper),
              "Mapper plugin [" + std::string(32, 'N') + "] is loaded.\n\n");
}

// How the bank-switching plug-in comes to switch the block the CPU runs in.
enum class Switch { CpuWrite, Scanline, StateLoad };

// One way of getting from block `from` to block `to`, and what the next instruction must then load
// and cost. store_clocks is checked only for a switch by the CPU's own write.
struct BankSwitchCase {
    const char* why;
    Switch how;
    uint8_t from;
    uint8_t to;
    uint8_t next_a;       // what the LDA #imm after the switch loads
    int32_t store_clocks; // the STA's own, for a switch by the CPU's write
    int32_t next_clocks;
};

// Each block's code at $00:8000: STA BankRegister, then LDA #$11 in block 0 and LDA #$22 in
// block 1, so the opcode at $00:8003 tells which block the CPU fetched it from.
void PutBankCode(uint8_t* rom) {
    for (uint32_t block : {0u, 1u}) {
        uint8_t* code = rom + block * 0x8000;
        // The bytes are 8D 00 60 A9 and then 11 or 22. The two blocks differ only in that last
        // byte, the operand, so the value loaded into the accumulator shows which block was read.
        const uint8_t bytes[] = {0x8D, BankRegister & 0xFF, (BankRegister >> 8) & 0xFF, 0xA9,
                                 block == 0 ? uint8_t{0x11} : uint8_t{0x22}};
        std::memcpy(code, bytes, sizeof bytes);
    }
}

TEST(PluginMapperPages, TheNextOpcodeComesFromTheSwitchedBankAtItsCost) {
    // From slow to fast, the store costs 3 * 8 for its fetches and 8 for the register, 32 in all,
    // and the LDA 2 * 6 = 12. On the way back they cost 3 * 6 + 8 = 26 and 2 * 8 = 16.
    const BankSwitchCase cases[] = {
        {"a write to the board's register from the code the switch replaces", Switch::CpuWrite, 0,
         1, 0x22, 3 * SlowClocks + SlowClocks, 2 * FastClocks},
        {"the switch back to the slow block from the fast one", Switch::CpuWrite, 1, 0, 0x11,
         3 * FastClocks + SlowClocks, 2 * SlowClocks},
        {"a switch the plug-in makes at a scan line, between two instructions", Switch::Scanline, 0,
         1, 0x22, 0, 2 * FastClocks},
        {"the plug-in's state load maps the block the state was saved with", Switch::StateLoad, 0,
         1, 0x22, 0, 2 * FastClocks},
    };
    for (const BankSwitchCase& c : cases) {
        SCOPED_TRACE(c.why);
        Rig rig;
        ASSERT_TRUE(OfferMapperPlugins(rig.machine, *rig.mapper, {u"banks.dll"}));
        // Written into the machine's own ROM buffer, not rig.rom, because the plug-in's pages
        // point into that buffer.
        PutBankCode(rig.machine.Cartridge()->Rom());
        const bool by_write = c.how == Switch::CpuWrite;
        // The accumulator holds the block number for the STA to write. Status 0x30 in native mode
        // makes the accumulator 8 bits wide, so the store writes one byte and the LDA is two bytes
        // long. The other kinds of switch start at $8003, past the store.
        const core::CpuRegisterValues start = {.a = c.to,
                                               .s = 0x01FF,
                                               .pc = by_write ? uint16_t{0x8000} : uint16_t{0x8003},
                                               .dbr = 0,
                                               .pbr = 0,
                                               .p = 0x30,
                                               .e = 0};
        // Saves with the new block shown, goes back to the old one and places the CPU there, so
        // that only the state load can bring the new block back.
        if (c.how == Switch::StateLoad) {
            rig.mapper->Write(BankRegister, c.to);
            rig.machine.Cpu()->SetRegisters(start);
            core::StateSerializer saved;
            rig.machine.SaveState(saved);
            rig.mapper->Write(BankRegister, c.from);
            rig.machine.Cpu()->SetRegisters(start);
            ASSERT_TRUE(rig.machine.LoadState(saved));
        } else {
            rig.mapper->Write(BankRegister, c.from);
            rig.machine.Cpu()->SetRegisters(start);
        }
        // Taking the clocks also resets the count, so this drops what the setup used and the next
        // take holds one instruction.
        core::MainCpu::TakeRunningClocks();
        if (by_write) {
            core::MainCpu::Step();
            EXPECT_EQ(static_cast<int32_t>(core::MainCpu::TakeRunningClocks()), c.store_clocks)
                << "the store's own fetches keep the old cost";
        }
        if (c.how == Switch::Scanline) {
            g_log.scanline_bank = c.to;
            rig.mapper->StepScanline();
        }
        ASSERT_EQ(g_log.bank, c.to) << "the plug-in switched";
        // read_base is added to the address within the bank: $8003 on page 8 must give the fourth
        // byte of the new block.
        EXPECT_EQ(core::MemoryMap::read_base[8] + 0x8003,
                  rig.machine.Cartridge()->Rom() + c.to * 0x8000 + 3)
            << "the map shows the new block";
        core::MainCpu::Step();
        EXPECT_EQ(static_cast<int32_t>(core::MainCpu::TakeRunningClocks()), c.next_clocks);
        // An 8-bit load leaves the accumulator's high byte alone, so only the low byte is
        // compared.
        EXPECT_EQ(core::MainCpu::RegisterFile().a & 0xFF, c.next_a)
            << "the opcode after the switch is the new block's";
    }
}

// A page mapped while the game runs costs its own clocks for two- and three-byte accesses too,
// not those of the page it replaced: the instruction runs in the fast block and reads from it.
TEST(PluginMapperPages, WordAndLongReadsOfASwitchedPageTakeItsCost) {
    struct Case {
        const char* why;
        uint8_t code[3];
        uint8_t p;
        int32_t clocks;
    };
    // The LDA makes 3 fetches and reads 2 bytes, 5 * 6 = 30; the JML reads 3 bytes, 6 * 6 = 36. If
    // the data still cost the slow block's clocks, the LDA would come to 18 + 16 = 34. Status 0x10
    // leaves the accumulator 16 bits wide.
    const Case cases[] = {
        {"LDA $8010 with a 16-bit accumulator reads a word",
         {0xAD, 0x10, 0x80},
         0x10,
         3 * FastClocks + 2 * FastClocks},
        {"JML [$8010] reads a three-byte pointer",
         {0xDC, 0x10, 0x80},
         0x30,
         3 * FastClocks + 3 * FastClocks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Rig rig;
        ASSERT_TRUE(OfferMapperPlugins(rig.machine, *rig.mapper, {u"banks.dll"}));
        // Offset 0x8000 is the start of block 1, which appears at $00:8000 after the switch below.
        // The operand $8010 lies on the same page as the code.
        std::memcpy(rig.machine.Cartridge()->Rom() + 0x8000, c.code, sizeof c.code);
        rig.mapper->Write(BankRegister, 1);
        rig.machine.Cpu()->SetRegisters(
            {.s = 0x01FF, .pc = 0x8000, .dbr = 0, .pbr = 0, .p = c.p, .e = 0});
        core::MainCpu::TakeRunningClocks();
        core::MainCpu::Step();
        EXPECT_EQ(static_cast<int32_t>(core::MainCpu::TakeRunningClocks()), c.clocks);
    }
}

// A plug-in that is not the console's board maps nothing for good: the pages it mapped (into
// its own memory, freed with its library) go back to the board that is, and the CPU follows.
TEST(PluginMapperPages, APluginThatIsNotTheBoardLeavesTheBoardsPagesAsTheyWere) {
    struct Case {
        const char* why;
        const char16_t* path;
        bool installed_first; // installed, then replaced by the next cartridge's own board
    };
    const Case cases[] = {
        {"it maps its page in PluginInitialize, then refuses the cartridge", u"refusing_mapper.dll",
         false},
        {"it maps its page in PluginTerminate, after the next cartridge's board was built",
         u"ending_mapper.dll", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Rig rig;
        if (c.installed_first) {
            ASSERT_TRUE(OfferMapperPlugins(rig.machine, *rig.mapper, {c.path}));
            // The new cartridge brings its own board, while the plug-in stays loaded in the
            // mapper. Its terminate function therefore runs later, when its mapping no longer
            // belongs to the console's board.
            ASSERT_TRUE(rig.machine.LoadCartridge(
                rig.rom.data(), static_cast<int32_t>(rig.rom.size()), nullptr, 0));
        }
        const core::CpuRegisterValues start = {.pc = 0x8000, .pbr = 0, .e = 1};
        rig.machine.Cpu()->SetRegisters(start);
        // Taken after the CPU is placed and before the plug-in interferes, so the checks compare
        // with the board's real page whatever its cost is.
        const uint8_t* const base = core::MemoryMap::read_base[8];
        const uint32_t cost = core::MemoryMap::cost1[8];
        if (c.installed_first)
            rig.mapper->Unload();
        else
            EXPECT_FALSE(rig.mapper->Load(c.path));
        EXPECT_EQ(core::MemoryMap::read_base[8], base);
        EXPECT_EQ(core::MemoryMap::cost1[8], cost);
        // Two-byte accesses have a cost table of their own, which has to be put back together with
        // the single-byte one.
        EXPECT_EQ(core::MemoryMap::cost2[8], 2 * cost);
        // The CPU keeps its own copy of the base it fetches from; restoring the map alone would
        // leave it running from the plug-in's page.
        EXPECT_EQ(core::MainCpu::RegisterFile().fetch_base, base) << "the CPU fetches the board's";
    }
}

// Changes the map mode and cartridge type bytes of the header at 0x7FC0 to those of an SA-1 game.
// The checksum covers these bytes, so it is fixed last.
std::vector<uint8_t> Sa1Rom() {
    std::vector<uint8_t> image = tests::CounterRom(3);
    image[0x7FC0 + 0x15] = 0x23;
    image[0x7FC0 + 0x16] = 0x34;
    tests::FixChecksum(image, 0x7FC0);
    return image;
}

// The machine is asked before any library is opened, so a refused cartridge runs no plug-in code.
// Installing the mapper directly is refused as well.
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
    // The library without an entry point is opened and passed over, the bare one accepts, and
    // full.dll is not opened at all. Had it won, the read below would give 0x5A.
    EXPECT_EQ(rig.libraries.opened, (std::vector<std::u16string>{u"none.dll", u"bare.dll"}));
    EXPECT_EQ(rig.machine.GetConsole()->Board(), rig.mapper.get());
    EXPECT_EQ(rig.mapper->Read(0x008000), 0) << "the bare plug-in, not the full one";
}

} // namespace
} // namespace vorlan::engine
