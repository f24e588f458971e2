// General DMA and per-line HDMA between the A bus and the B bus ($2100-$21FF). Both go through
// the console's own I/O dispatch on the B side, charge their cost as they go and hold interrupt
// delivery while they run.
#include "core/board/mapper.h"
#include "core/console/console.h"
#include "core/console/private/scheduler_catch_up.h"
#include "core/cpu/cpu_core.h"
#include "core/memory/little_endian.h"
#include "core/scheduler/scheduler.h"

#include <algorithm>
#include <bit>

namespace vorlan::core {
namespace {
// Every byte a transfer moves, and every byte HDMA reads from its table.
constexpr int32_t ByteClocks = 8;
// Once per $420B write, after the wait for the DMA clock's edge, and once per channel.
constexpr int32_t DmaOverheadClocks = 8;
constexpr int32_t DmaChannelClocks = 8;
// Once per line with HDMA, and once at the frame-start set-up.
constexpr int32_t HdmaOverheadClocks = 18;
// The frame-start set-up begins at dot 1 of its line (clock 4, where H reads 1): a CPU caught
// before that, at the line's start, is held from there.
constexpr int32_t HdmaSetUpClock = 4;

// B-bus offsets by transfer pattern: general DMA repeats them by byte index & 3, and HDMA moves
// the first HdmaUnit of them each line (pattern 5 is pattern 1 twice for both).
constexpr uint8_t DmaPattern[8][4] = {
    {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
    {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
};
// Bytes per line and table unit of HDMA by pattern.
constexpr uint32_t HdmaUnit[8] = {1, 2, 2, 4, 4, 4, 2, 4};

constexpr uint32_t WramPortBAddress = 0x2180; // WMDATA

// The B bus carries eight address bits, so BBAD plus a pattern's offset wraps from $21FF to
// $2100: no transfer reaches $2200 and above, where a board keeps registers of its own.
constexpr uint32_t BBusAddress(uint8_t bbad, uint8_t offset) {
    return 0x2100u | ((bbad + offset) & 0xFFu);
}

// WRAM as the A bus sees it: banks $7E-$7F and the first 8 KB of the system banks.
bool IsWramOnTheABus(uint32_t address) {
    const uint32_t bank = (address >> 16) & 0xFF;
    return (bank & 0xFE) == 0x7E || ((bank & 0x40) == 0 && (address & 0xFFFF) < 0x2000);
}

// The B-bus and DMA registers, which the A-bus side of a transfer cannot reach on an I/O page.
bool IsBusRegister(PageKind kind, uint32_t address) {
    const uint32_t low = address & 0xFFFF;
    return kind == PageKind::Io &&
           ((low >= 0x2100 && low <= 0x21FF) || (low >= 0x4300 && low <= 0x43FF) ||
            low == 0x420B || low == 0x420C);
}
// The channel registers the HDMA runs on: $43x5/$43x6 hold the indirect address, $43x8/$43x9
// the table address and $43xA the line counter, so reads show where the HDMA is. The state
// chunk keeps its copies of them in step.
void SetTableAddress(uint8_t* ch, uint8_t* state, uint16_t address) {
    StoreLe16(ch + reg::dma::A2a, address);
    StoreLe16(state + hdma::TableAddress, address);
}
// $43xA is one byte: bit 7 the repeat flag, bits 6-0 the lines left.
void SetLineCounter(uint8_t* ch, uint8_t* state, uint8_t counter) {
    ch[reg::dma::Nltr] = counter;
    state[hdma::Repeat] = counter >> 7;
    StoreLe32(state + hdma::LineCounter, counter);
}
void SetIndirectAddress(uint8_t* ch, uint8_t* state, uint16_t address) {
    StoreLe16(ch + reg::dma::Das, address);
    StoreLe32(state + hdma::DataAddress,
              (static_cast<uint32_t>(ch[reg::dma::Dasb]) << 16) | address);
}
} // namespace

// Every B-bus address lies on the page of $2100 in bank 0, which only a board could map away
// from the registers: as a rule the write goes straight to them, without the page dispatch.
inline void Console::WriteBBus(uint32_t address, uint8_t value) {
    if (MemoryMap::write_kind[MemoryMap::PageOf(0x2100)] != PageKind::Io) {
        WriteIo(address, value);
        return;
    }
    CatchUpScheduler();
    WriteBBusRegister(address, value);
}

uint8_t Console::ReadDmaSourceIo(uint32_t address) {
    if (IsBusRegister(MemoryMap::read_kind[MemoryMap::PageOf(address)], address))
        return OpenBus();
    return ReadIo(address);
}

uint16_t Console::ReadDmaWord(uint32_t address) {
    const uint8_t high = ReadDmaSource(address + 1);
    const uint8_t low = ReadDmaSource(address);
    return static_cast<uint16_t>(low | (high << 8));
}

void Console::WriteDmaRegister(uint32_t address, uint8_t value) {
    const uint32_t channel = (address >> 4) & 7;
    uint8_t* ch = DmaChannel(channel);
    uint8_t* state = HdmaState(channel);
    const uint16_t das = LoadLe16(ch + reg::dma::Das);
    const uint16_t a2a = LoadLe16(ch + reg::dma::A2a);
    switch (address & 0xF) {
    case 0x0: ch[reg::dma::Dmap] = value; return;
    case 0x1: ch[reg::dma::Bbad] = value; return;
    case 0x2: ch[reg::dma::A1t] = value; return;
    case 0x3: ch[reg::dma::A1t + 1] = value; return;
    case 0x4:
        ch[reg::dma::A1b] = value;
        StoreLe32(state + hdma::TableBank, static_cast<uint32_t>(value) << 16);
        return;
    case 0x5: SetIndirectAddress(ch, state, static_cast<uint16_t>((das & 0xFF00) | value)); return;
    case 0x6:
        SetIndirectAddress(ch, state, static_cast<uint16_t>((das & 0xFF) | (value << 8)));
        return;
    case 0x7:
        ch[reg::dma::Dasb] = value;
        ch[reg::dma::Dasb + 1] = 0;
        SetIndirectAddress(ch, state, das);
        return;
    case 0x8: SetTableAddress(ch, state, static_cast<uint16_t>((a2a & 0xFF00) | value)); return;
    case 0x9:
        SetTableAddress(ch, state, static_cast<uint16_t>((a2a & 0xFF) | (value << 8)));
        return;
    case 0xA: SetLineCounter(ch, state, value); return;
    default: return;
    }
}

// The transfer waits for the next edge of the DMA clock, which divides a master-clock counter
// that runs on across lines and frames by 8, so its phase against the line moves from line to
// line and frame to frame. The CPU's clock runs on meanwhile: it resumes at the first boundary
// of the cycle it is about to make (its next opcode fetch) after the transfer, counted in clocks
// since reset, so a frame end inside the transfer (whose rebase lowers Now()) changes nothing.
void Console::RunGeneralDma(uint8_t channels) {
    if (m_scheduler == nullptr)
        return;
    Scheduler& scheduler = *m_scheduler;
    const int32_t stopped = scheduler.Now();
    const uint32_t frame_ends = scheduler.FrameEnds();
    const uint32_t next_fetch = m_cpu != nullptr ? m_cpu->PBR() | m_cpu->PC() : 0;
    const int32_t cycle_clocks =
        static_cast<int32_t>(MemoryMap::cost1[MemoryMap::PageOf(next_fetch & 0xFFFFFF)]);
    scheduler.Hold(HoldSource::GeneralDma);
    m_general_dma_channels = channels;
    scheduler.AddClocks(scheduler.ClocksToDmaClockEdge() + DmaOverheadClocks, true);
    for (uint32_t channel = 0; channel < 8; ++channel) {
        // An HDMA that came during the transfer takes its channels' bits away.
        if (m_general_dma_channels & (1u << channel))
            RunDma(channel);
    }
    m_general_dma_channels = 0;
    scheduler.Release(HoldSource::GeneralDma);
    if (cycle_clocks > 0) {
        const int32_t rebased =
            static_cast<int32_t>(scheduler.FrameEnds() - frame_ends) * FrameRebaseClocks;
        const int32_t stalled = scheduler.Now() - stopped + rebased;
        scheduler.AddClocks((cycle_clocks - stalled % cycle_clocks) % cycle_clocks, true);
    }
}

// A1T and DAS move with every byte: an HDMA on this channel that falls inside the transfer ends
// it there, leaving them at the next byte and the count not yet moved.
void Console::RunDma(uint32_t channel) {
    if (m_scheduler == nullptr)
        return;
    const uint32_t channel_bit = 1u << channel;
    uint8_t* ch = DmaChannel(channel);
    const uint8_t dmap = ch[reg::dma::Dmap];
    uint16_t a = LoadLe16(ch + reg::dma::A1t);
    const uint32_t bank = static_cast<uint32_t>(ch[reg::dma::A1b]) << 16;
    uint32_t left = LoadLe16(ch + reg::dma::Das) == 0 ? 65536u : LoadLe16(ch + reg::dma::Das);

    DmaSourceRequest source;
    source.step = (dmap & 0x08) ? 0 : (dmap & 0x10) ? -1 : 1;
    source.channel = ch;
    source.address = bank | a;
    source.count = left;
    if (m_board == nullptr || !m_board->DmaSource(source))
        source.host_base = nullptr;
    const int32_t step = source.step;
    uint8_t* host = source.host_base;

    m_scheduler->AddClocks(DmaChannelClocks, true);
    const uint8_t* pattern = DmaPattern[dmap & 7];
    const uint8_t bbad = ch[reg::dma::Bbad];
    const bool b_to_a = (dmap & 0x80) != 0;
    for (uint32_t i = 0; left != 0 && (m_general_dma_channels & channel_bit) != 0; ++i) {
        const uint32_t b_address = BBusAddress(bbad, pattern[i & 3]);
        const uint32_t a_address = bank | a;
        if (b_address == WramPortBAddress && IsWramOnTheABus(a_address)) {
            // WRAM cannot be both ends of one bus cycle: the port is not read and keeps its
            // address; from the port, the WRAM byte is written with what the bus held, 0 here.
            uint8_t* base = MemoryMap::write_base[MemoryMap::PageOf(a_address)];
            if (b_to_a && base != nullptr)
                base[a] = 0;
        } else if (b_to_a) {
            const uint8_t byte = ReadIo(b_address);
            const uint32_t page = MemoryMap::PageOf(a_address);
            if (host != nullptr)
                host[a] = byte;
            else if (uint8_t* base = MemoryMap::write_base[page])
                base[a] = byte;
            // Out of reach as for reads: a write to $420B would start a DMA inside this one.
            else if (!IsBusRegister(MemoryMap::write_kind[page], a_address))
                WriteIo(a_address, byte);
        } else {
            const uint8_t byte = host != nullptr ? host[a] : ReadDmaSource(a_address);
            WriteBBus(b_address, byte);
        }
        a = static_cast<uint16_t>(a + step);
        --left;
        StoreLe16(ch + reg::dma::A1t, a);
        StoreLe16(ch + reg::dma::Das, static_cast<uint16_t>(left));
        m_scheduler->AddClocks(ByteClocks, true);
    }
    SetIndirectAddress(ch, HdmaState(channel), LoadLe16(ch + reg::dma::Das));
}

// Each byte read from the table costs 8 clocks: the line counter, then in indirect mode the
// pointer's two bytes. An end entry stops the channel for the frame; in indirect mode it still
// reads one byte of the pointer that would follow, into $43x6 with $43x5 cleared.
void Console::FetchHdmaEntry(uint32_t channel) {
    if (m_scheduler == nullptr)
        return;
    uint8_t* ch = DmaChannel(channel);
    uint8_t* state = HdmaState(channel);
    const uint32_t table_bank = static_cast<uint32_t>(ch[reg::dma::A1b]) << 16;
    const bool indirect = (ch[reg::dma::Dmap] & 0x40) != 0;
    uint16_t table = LoadLe16(ch + reg::dma::A2a);
    const uint8_t b = ReadDmaSource(table_bank | table);
    table = static_cast<uint16_t>(table + 1);
    SetLineCounter(ch, state, b);
    int32_t bytes_read = 1;
    if (b == 0) {
        state[hdma::DoTransfer] = 0;
        state[hdma::Active] = 0;
        if (indirect) {
            SetIndirectAddress(ch, state,
                               static_cast<uint16_t>(ReadDmaSource(table_bank | table) << 8));
            table = static_cast<uint16_t>(table + 1);
            bytes_read = 2;
        }
    } else {
        state[hdma::DoTransfer] = 1;
        if (indirect) {
            SetIndirectAddress(ch, state, ReadDmaWord(table_bank | table));
            table = static_cast<uint16_t>(table + 2);
            bytes_read = 3;
        }
    }
    SetTableAddress(ch, state, table);
    m_scheduler->Hold(HoldSource::HdmaTableFetch);
    m_scheduler->AddClocks(bytes_read * ByteClocks, true);
    m_scheduler->Release(HoldSource::HdmaTableFetch);
}

void Console::ReloadHdmaChannel(uint32_t channel) {
    FetchHdmaEntry(channel);
}

void Console::InitHdma() {
    for (uint32_t channel = 0; channel < HdmaChannelCount; ++channel) {
        uint8_t* state = HdmaState(channel);
        state[hdma::DoTransfer] = 0;
        state[hdma::Active] = 1;
    }
    const uint8_t enabled = m_regs[reg::Hdmaen];
    if (m_scheduler == nullptr || enabled == 0)
        return;
    m_general_dma_channels &= static_cast<uint8_t>(~enabled);
    m_scheduler->Hold(HoldSource::HdmaLine);
    const int32_t to_start = std::max(0, HdmaSetUpClock - m_scheduler->ClocksIntoLine());
    m_scheduler->AddClocks(to_start + HdmaOverheadClocks, true);
    for (uint32_t channel = 0; channel < HdmaChannelCount; ++channel) {
        if (!IsHdmaEnabled(channel))
            continue;
        uint8_t* ch = DmaChannel(channel);
        SetTableAddress(ch, HdmaState(channel), LoadLe16(ch + reg::dma::A1t));
        FetchHdmaEntry(channel);
    }
    m_scheduler->Release(HoldSource::HdmaLine);
}

// A line without HDMA neither costs nor holds: a hold would move a pending delivery to 24
// clocks after its release. Each channel in use has one slot of 8 clocks for its line counter:
// it counts the counter down, or, when the entry runs out, reads the next entry's counter from
// the table (whose pointer bytes in indirect mode cost 8 more each); the bytes it sends cost 8
// each besides.
void Console::RunHdmaLine() {
    if (m_scheduler == nullptr || m_regs[reg::Hdmaen] == 0)
        return;
    uint32_t active = 0;
    for (uint32_t channel = 0; channel < HdmaChannelCount; ++channel)
        active |= (HdmaState(channel)[hdma::Active] != 0 ? 1u : 0u) << channel;
    const uint8_t used = static_cast<uint8_t>(active & m_regs[reg::Hdmaen]);
    m_general_dma_channels &= static_cast<uint8_t>(~used);
    int32_t cost = HdmaOverheadClocks;
    m_scheduler->Hold(HoldSource::HdmaLine);
    // The used channels in order, lowest first.
    for (uint32_t left = used; left != 0; left &= left - 1) {
        const uint32_t channel = static_cast<uint32_t>(std::countr_zero(left));
        uint8_t* ch = DmaChannel(channel);
        uint8_t* state = HdmaState(channel);
        const uint8_t counter = ch[reg::dma::Nltr];
        if ((counter & 0x80) != 0 || state[hdma::DoTransfer]) {
            state[hdma::DoTransfer] = 0;
            const uint8_t bbad = ch[reg::dma::Bbad];
            // HDMA never writes the WRAM data port. VRAM data goes through the port, which
            // drops what is written outside blank as it does for the CPU.
            if (bbad != (WramPortBAddress & 0xFF)) {
                const uint8_t dmap = ch[reg::dma::Dmap];
                const uint8_t* offsets = DmaPattern[dmap & 7];
                const uint32_t unit = HdmaUnit[dmap & 7];
                const bool indirect = (dmap & 0x40) != 0;
                // Direct entries hold their data in the table, indirect ones at the pointer;
                // either address steps within its bank.
                const uint32_t bank =
                    static_cast<uint32_t>(indirect ? ch[reg::dma::Dasb] : ch[reg::dma::A1b]) << 16;
                uint16_t data = LoadLe16(ch + (indirect ? reg::dma::Das : reg::dma::A2a));
                for (uint32_t i = 0; i < unit; ++i) {
                    const uint8_t byte = ReadDmaSource(bank | data);
                    data = static_cast<uint16_t>(data + 1);
                    WriteBBus(BBusAddress(bbad, offsets[i]), byte);
                }
                cost += static_cast<int32_t>(unit) * ByteClocks;
                if (indirect)
                    SetIndirectAddress(ch, state, data);
                else
                    SetTableAddress(ch, state, data);
            }
        }
        // The whole byte counts down: a counter of $00 goes on to $FF, 127 repeating lines.
        const uint8_t next = static_cast<uint8_t>(counter - 1);
        SetLineCounter(ch, state, next);
        if ((next & 0x7F) == 0)
            ReloadHdmaChannel(channel);
        else
            cost += ByteClocks;
    }
    m_scheduler->AddClocks(cost, true);
    m_scheduler->Release(HoldSource::HdmaLine);
}

} // namespace vorlan::core
