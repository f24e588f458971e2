// General DMA and per-line HDMA between the A bus and the B bus ($2100-$21FF). Both go through
// the console's own I/O dispatch on the B side, charge their cost as they go and hold interrupt
// delivery while they run.
#include "core/board/mapper.h"
#include "core/console/console.h"
#include "core/memory/little_endian.h"
#include "core/scheduler/scheduler.h"

namespace vorlan::core {
namespace {
constexpr int32_t ByteClocks = 8;
constexpr int32_t HdmaLineOverheadClocks = 18;
constexpr int32_t HdmaIndirectFetchClocks = 24;

// B-bus offsets of general DMA by transfer pattern, repeating by byte index & 3.
constexpr uint8_t DmaPattern[8][4] = {
    {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
    {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
};
// HDMA's bytes per line by pattern; pattern 5 moves four bytes as pattern 4 does.
constexpr uint8_t HdmaPattern[8][4] = {
    {0}, {0, 1}, {0, 0}, {0, 0, 1, 1}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 0}, {0, 0, 1, 1},
};
// Bytes per line and table unit of HDMA by pattern.
constexpr uint32_t HdmaUnit[8] = {1, 2, 2, 4, 4, 4, 2, 4};

constexpr uint32_t WramPortBAddress = 0x2180; // WMDATA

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
} // namespace

uint8_t Console::ReadDmaSource(uint32_t address) {
    address &= 0xFFFFFF;
    const uint32_t page = MemoryMap::PageOf(address);
    if (const uint8_t* base = MemoryMap::read_base[page])
        return base[address & 0xFFFF];
    if (IsBusRegister(MemoryMap::read_kind[page], address))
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
    const uint32_t dasb = ch[reg::dma::Dasb];
    switch (address & 0xF) {
    case 0x0: ch[reg::dma::Dmap] = value; return;
    case 0x1: ch[reg::dma::Bbad] = value; return;
    case 0x2: ch[reg::dma::A1t] = value; return;
    case 0x3: ch[reg::dma::A1t + 1] = value; return;
    case 0x4:
        ch[reg::dma::A1b] = value;
        StoreLe32(state + hdma::TableBank, static_cast<uint32_t>(value) << 16);
        return;
    case 0x5:
        ch[reg::dma::Das] = value;
        StoreLe32(state + hdma::DataAddress,
                  (dasb << 16) | (LoadLe32(state + hdma::DataAddress) & 0xFF00) | value);
        return;
    case 0x6:
        ch[reg::dma::Das + 1] = value;
        StoreLe32(state + hdma::DataAddress, (dasb << 16) | (static_cast<uint32_t>(value) << 8) |
                                                 (LoadLe32(state + hdma::DataAddress) & 0xFF));
        return;
    case 0x7:
        ch[reg::dma::Dasb] = value;
        ch[reg::dma::Dasb + 1] = 0;
        return;
    case 0x8:
        ch[reg::dma::A2a] = value;
        state[hdma::TableAddress] = value;
        return;
    case 0x9:
        ch[reg::dma::A2a + 1] = value;
        state[hdma::TableAddress + 1] = value;
        return;
    case 0xA:
        ch[reg::dma::Nltr] = value;
        state[hdma::Repeat] = value >> 7;
        StoreLe32(state + hdma::LineCounter, value & 0x7F);
        return;
    default: return;
    }
}

void Console::RunDma(uint32_t channel) {
    if (m_scheduler == nullptr)
        return;
    uint8_t* ch = DmaChannel(channel);
    const uint8_t dmap = ch[reg::dma::Dmap];
    uint16_t a = LoadLe16(ch + reg::dma::A1t);
    const uint32_t bank = static_cast<uint32_t>(ch[reg::dma::A1b]) << 16;
    const uint32_t count =
        LoadLe16(ch + reg::dma::Das) == 0 ? 65536u : LoadLe16(ch + reg::dma::Das);
    int32_t step = (dmap & 0x08) ? 0 : (dmap & 0x10) ? -1 : 1;
    StoreLe16(ch + reg::dma::A1t, static_cast<uint16_t>(a + step * static_cast<int32_t>(count)));

    DmaSourceRequest source;
    source.step = step;
    source.channel = ch;
    source.address = bank | a;
    source.count = count;
    if (m_board == nullptr || !m_board->DmaSource(source))
        source.host_base = nullptr;
    step = source.step;
    uint8_t* host = source.host_base;

    m_scheduler->Hold(HoldSource::GeneralDma);
    m_scheduler->AddClocks(ByteClocks, true);
    const uint8_t* pattern = DmaPattern[dmap & 7];
    const uint32_t bbad = 0x2100u + ch[reg::dma::Bbad];
    const bool b_to_a = (dmap & 0x80) != 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t b_address = (bbad + pattern[i & 3]) & 0xFFFF;
        const uint32_t a_address = bank | a;
        if (b_address == WramPortBAddress && IsWramOnTheABus(a_address)) {
            // WRAM cannot be both ends of one bus cycle: nothing is written either way and the
            // WRAM port keeps its address.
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
            WriteIo(b_address, byte);
        }
        m_scheduler->AddClocks(ByteClocks, true);
        a = static_cast<uint16_t>(a + step);
    }
    StoreLe16(ch + reg::dma::Das, 0);
    StoreLe16(ch + reg::dma::A1t, a);
    m_scheduler->Release(HoldSource::GeneralDma);
}

void Console::FetchHdmaEntry(uint32_t channel) {
    if (m_scheduler == nullptr)
        return;
    uint8_t* ch = DmaChannel(channel);
    uint8_t* state = HdmaState(channel);
    const uint32_t table_bank = LoadLe32(state + hdma::TableBank);
    uint16_t table = LoadLe16(state + hdma::TableAddress);
    const uint8_t b = ReadDmaSource(table_bank | table);
    int32_t cost = ByteClocks;
    if (b == 0) {
        state[hdma::Repeat] = 0;
        StoreLe32(state + hdma::LineCounter, 0);
        state[hdma::DoTransfer] = 0;
        state[hdma::Active] = 0;
        return;
    }
    if (b == 0x80) {
        // A single transfer followed by 127 idle lines, not a repeat entry.
        state[hdma::Repeat] = 0;
        StoreLe32(state + hdma::LineCounter, 128);
    } else {
        state[hdma::Repeat] = b > 0x80 ? 1 : 0;
        StoreLe32(state + hdma::LineCounter, b & 0x7F);
    }
    table = static_cast<uint16_t>(table + 1);
    state[hdma::DoTransfer] = 1;
    const uint8_t dmap = ch[reg::dma::Dmap];
    if ((dmap & 0x40) == 0) {
        StoreLe32(state + hdma::DataAddress, table_bank | table);
        const uint32_t lines = state[hdma::Repeat] ? LoadLe32(state + hdma::LineCounter) : 1;
        table = static_cast<uint16_t>(table + HdmaUnit[dmap & 7] * lines);
    } else {
        const uint8_t high = ReadDmaSource(table_bank | static_cast<uint16_t>(table + 1));
        const uint8_t low = ReadDmaSource(table_bank | table);
        StoreLe32(state + hdma::DataAddress,
                  (static_cast<uint32_t>(ch[reg::dma::Dasb]) << 16) | (high << 8) | low);
        table = static_cast<uint16_t>(table + 2);
        cost = HdmaIndirectFetchClocks;
    }
    StoreLe16(state + hdma::TableAddress, table);
    m_scheduler->Hold(HoldSource::HdmaTableFetch);
    m_scheduler->AddClocks(cost, true);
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
    for (uint32_t channel = 0; channel < HdmaChannelCount; ++channel) {
        if (!IsHdmaEnabled(channel))
            continue;
        uint8_t* state = HdmaState(channel);
        StoreLe16(state + hdma::TableAddress, LoadLe16(DmaChannel(channel) + reg::dma::A1t));
        StoreLe32(state + hdma::LineCounter, 0);
        FetchHdmaEntry(channel);
    }
}

// A line without HDMA neither costs nor holds: a hold would move a pending delivery to 24
// clocks after its release.
void Console::RunHdmaLine() {
    if (m_scheduler == nullptr || m_regs[reg::Hdmaen] == 0)
        return;
    int32_t cost = HdmaLineOverheadClocks;
    m_scheduler->Hold(HoldSource::HdmaLine);
    for (uint32_t channel = 0; channel < HdmaChannelCount; ++channel) {
        uint8_t* state = HdmaState(channel);
        if (!state[hdma::Active] || !IsHdmaEnabled(channel))
            continue;
        cost += ByteClocks;
        const uint8_t* ch = DmaChannel(channel);
        if (state[hdma::Repeat] || state[hdma::DoTransfer]) {
            state[hdma::DoTransfer] = 0;
            const uint8_t bbad = ch[reg::dma::Bbad];
            // HDMA never writes the WRAM data port. VRAM data goes through the port, which
            // drops what is written outside blank as it does for the CPU.
            if (bbad != (WramPortBAddress & 0xFF)) {
                const uint32_t pattern = ch[reg::dma::Dmap] & 7;
                uint32_t data = LoadLe32(state + hdma::DataAddress);
                for (uint32_t i = 0; i < HdmaUnit[pattern]; ++i) {
                    const uint8_t byte = ReadDmaSource(data);
                    data = (data + 1) & 0xFFFFFF;
                    WriteIo((0x2100u + bbad + HdmaPattern[pattern][i]) & 0xFFFF, byte);
                    cost += ByteClocks;
                }
                StoreLe32(state + hdma::DataAddress, data);
            }
        }
        const uint32_t lines = LoadLe32(state + hdma::LineCounter) - 1;
        StoreLe32(state + hdma::LineCounter, lines);
        if (lines == 0)
            ReloadHdmaChannel(channel);
    }
    m_scheduler->AddClocks(cost, true);
    m_scheduler->Release(HoldSource::HdmaLine);
}

} // namespace vorlan::core
