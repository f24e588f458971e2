// The SA-1 board's share of a state: "SA1S" (I-RAM, the register file $2200-$22FF and, in its
// spare bytes behind a version byte, what a game needs to resume that the register replay
// cannot rebuild) and "SA1R" (the SA-1's registers).
#include "coprocessors/sa1/sa1_mapper.h"

#include "core/memory/little_endian.h"

#include <algorithm>

#include <vector>

namespace vorlan::coprocessors {
namespace {
// The spare bytes of "SA1S": zero in a chunk without them, so version 0 restores nothing.
constexpr uint8_t ExtensionVersion = 1;
namespace ext {
constexpr uint32_t Version = 0;
constexpr uint32_t Requests = 1; // bit per request flag, see PackExtension
constexpr uint32_t Windows = 2;  // bit 0 main window bitmap, bit 1 SA-1 window bitmap
constexpr uint32_t BrfIndex = 3;
constexpr uint32_t Pending = 4;
constexpr uint32_t Lines = 8;
constexpr uint32_t Result = 12; // 8 bytes
constexpr uint32_t BitPosition = 20;
constexpr uint32_t Debt = 24;
constexpr uint32_t Vda = 28;
constexpr uint32_t Brf = 32; // 128 bytes
} // namespace ext

constexpr uint8_t RequestIrqFromMain = 0x01;
constexpr uint8_t RequestDmaEnd = 0x02;
constexpr uint8_t RequestTimer = 0x04;
constexpr uint8_t RequestNmiFromMain = 0x08;
constexpr uint8_t RequestIrqToMain = 0x10;
constexpr uint8_t RequestConversion = 0x20;
constexpr uint8_t ConversionActive = 0x40;
constexpr uint8_t Overflow = 0x80;
} // namespace

void Sa1Mapper::PackExtension() {
    uint8_t* e = m_extension.data();
    m_extension.fill(0);
    e[ext::Version] = ExtensionVersion;
    e[ext::Requests] = static_cast<uint8_t>(
        (m_irq_from_main ? RequestIrqFromMain : 0) | (m_dma_end ? RequestDmaEnd : 0) |
        (m_timer_request ? RequestTimer : 0) | (m_nmi_from_main ? RequestNmiFromMain : 0) |
        (m_irq_to_main ? RequestIrqToMain : 0) | (m_conversion_irq ? RequestConversion : 0) |
        (m_conversion_active ? ConversionActive : 0) | (m_overflow ? Overflow : 0));
    e[ext::Windows] =
        static_cast<uint8_t>((m_main_window_bitmap ? 1 : 0) | (m_sa1_window_bitmap ? 2 : 0));
    e[ext::BrfIndex] = static_cast<uint8_t>(m_brf_index);
    core::StoreLe32(e + ext::Pending, m_sa1_pending);
    core::StoreLe32(e + ext::Lines, Sa1Bus::interrupts);
    const uint64_t result = static_cast<uint64_t>(m_result);
    core::StoreLe32(e + ext::Result, static_cast<uint32_t>(result));
    core::StoreLe32(e + ext::Result + 4, static_cast<uint32_t>(result >> 32));
    core::StoreLe32(e + ext::BitPosition, m_bit_position);
    core::StoreLe32(e + ext::Debt, static_cast<uint32_t>(m_sa1_debt));
    core::StoreLe32(e + ext::Vda, m_vda);
    std::copy(m_brf.begin(), m_brf.end(), e + ext::Brf);
}

void Sa1Mapper::SaveState(core::StateStream& stream) {
    core::StateImage image;
    PackExtension();
    m_state.Write();
    image.AppendBlock(m_state);
    m_cpu->SaveState(image);
    image.WriteTo(stream);
}

void Sa1Mapper::RestoreExtension() {
    const uint8_t* e = m_extension.data();
    if (e[ext::Version] != ExtensionVersion)
        return; // a chunk of the plain form: the plumbing stays as it was
    const uint8_t r = e[ext::Requests];
    m_irq_from_main = (r & RequestIrqFromMain) != 0;
    m_dma_end = (r & RequestDmaEnd) != 0;
    m_timer_request = (r & RequestTimer) != 0;
    m_nmi_from_main = (r & RequestNmiFromMain) != 0;
    m_irq_to_main = (r & RequestIrqToMain) != 0;
    m_conversion_irq = (r & RequestConversion) != 0;
    m_conversion_active = (r & ConversionActive) != 0;
    m_overflow = (r & Overflow) != 0;
    m_brf_index = e[ext::BrfIndex] & 0x70;
    m_sa1_pending = core::LoadLe32(e + ext::Pending) & Sa1SideSources;
    Sa1Bus::interrupts = core::LoadLe32(e + ext::Lines) & Sa1NmiLine;
    if (m_sa1_pending != 0)
        Sa1Bus::interrupts |= Sa1IrqLine;
    m_result = static_cast<int64_t>(core::LoadLe32(e + ext::Result) |
                                    static_cast<uint64_t>(core::LoadLe32(e + ext::Result + 4))
                                        << 32);
    m_sa1_debt = static_cast<int32_t>(core::LoadLe32(e + ext::Debt));
    // A debt beyond a frame's clocks is no state a session leaves; keep the loop bounded.
    m_sa1_debt = std::clamp(m_sa1_debt, -1000, 1000);
    std::copy(e + ext::Brf, e + ext::Brf + m_brf.size(), m_brf.begin());
    m_vda = core::LoadLe32(e + ext::Vda) & 0xFFFFFF;
    m_bit_position = core::LoadLe32(e + ext::BitPosition) & 15;
    FetchVariableLength(false);
    // Each side's window as it was: no order of the BMAPS and BMAP replay gives both.
    m_main_window_bitmap = (e[ext::Windows] & 1) != 0;
    m_sa1_window_bitmap = (e[ext::Windows] & 2) != 0;
    MapWindow(false, m_regs[0x24] & 0x0F);
    MapWindow(true, m_regs[0x25] & 0x0F);
    // The main CPU's sources from the loaded requests and enables.
    SetMainSource(Sa1IrqToMainSource, m_irq_to_main && (m_sie & 0x80));
    SetMainSource(Sa1ConversionSource, m_conversion_irq && (m_sie & 0x20));
}

void Sa1Mapper::LoadState(core::StateStream& stream) {
    std::vector<uint8_t> bytes(stream.Size());
    if (!bytes.empty())
        stream.ReadAll(bytes.data());
    core::StateImage image;
    // A parse that stops part-way still offers the chunks read before the fault.
    image.Parse(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (image.FindBlock(m_state) && m_state.Restore()) {
        for (uint32_t low = 0x2200; low < 0x2300; ++low) {
            const uint8_t value = m_regs[low - 0x2200];
            if (low >= 0x2240 && low <= 0x224F)
                continue;
            const bool special = low == 0x2200 || low == 0x2201 || low == 0x2209 ||
                                 low == 0x220A || low == 0x2236 || low == 0x2237;
            if (low < 0x225C)
                WriteRegister(low, value, value, special);
        }
        UpdateCpuVectors();
        RestoreExtension();
    }
    m_cpu->AfterLoad(image);
}

} // namespace vorlan::coprocessors
