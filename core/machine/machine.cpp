// The machine facade: construction order, the frame, reset order, board selection and the
// memory face.
#include "core/machine/machine.h"

#include "apu/spc700/spc_core.h"
#include "coprocessors/bsx/bsx_mapper.h"
#include "coprocessors/cx4/cx4_mapper.h"
#include "coprocessors/dsp1/dsp1_mapper.h"
#include "coprocessors/dsp2/dsp2_mapper.h"
#include "coprocessors/gsu/super_fx_mapper.h"
#include "coprocessors/sa1/sa1_mapper.h"
#include "coprocessors/sdd1/sdd1_mapper.h"
#include "coprocessors/spc7110/spc7110_mapper.h"
#include "coprocessors/srtc/srtc_mapper.h"
#include "core/board/plain_boards.h"
#include "core/cartridge/cartridge_image.h"
#include "core/console/console.h"
#include "core/cpu/main_cpu.h"
#include "core/scheduler/scheduler.h"
#include "engine/settings/settings_block.h"
#include "ppu/ppu_renderer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vorlan::core {
namespace {

// What the save that began every load of a state moved the clock on by, in the builds before
// the scheduler's chunk.
constexpr int32_t EarlierBuildLoadClocks = 84;

// Record index of each pad word bit, from bit 15 down to bit 4: B Y SELECT START UP DOWN LEFT
// RIGHT A X L R.
constexpr uint32_t PadBitOrder[PadButtonCount] = {PadB,     PadY,    PadSelect, PadStart,
                                                  PadUp,    PadDown, PadLeft,   PadRight,
                                                  PadA,     PadX,    PadL,      PadR};

uint32_t PackPad(const int32_t* record) {
    uint32_t word = 0xFFFF0000u;
    for (uint32_t i = 0; i < PadButtonCount; ++i) {
        if (record[PadBitOrder[i]] != 0)
            word |= 1u << (15 - i);
    }
    return word;
}

int32_t ScaleMouse(int32_t delta, int32_t sensitivity) {
    const int32_t scaled = static_cast<int16_t>(delta) * (sensitivity + 1) / 2;
    return std::clamp(scaled, -127, 127);
}
} // namespace

std::unique_ptr<Machine> Machine::Create(MachineHost* host) {
    return std::unique_ptr<Machine>(new (std::nothrow) Machine(host));
}

Machine::Machine(MachineHost* host) : m_host(host) {
    m_console = std::make_unique<Console>();
    m_cpu = std::make_unique<MainCpu>(m_console.get());
    m_spc = std::make_unique<apu::SpcCore>(m_console.get());
    m_ppu = std::make_unique<ppu::PpuRenderer>(m_console.get());
}

Machine::~Machine() {
    m_console->Cartridge().Unload();
    m_console->SetMapper(nullptr);
    m_console->SetScheduler(nullptr);
    m_scheduler.reset();
}

void Machine::ReadInput() {
    InputQuery pads{nullptr, InputKindJoypads, 5, 8};
    m_host->GetInput(&pads);
    uint32_t* live = m_console->LivePads();
    if (pads.records != nullptr) {
        for (uint32_t pad = 0; pad < PadCount; ++pad)
            live[pad] = PackPad(pads.records + pad * PadButtonCount);
    }
    if (m_settings == nullptr || m_settings->controller_type != ControllerMouse)
        return;
    InputQuery mouse{nullptr, InputKindMouse, 0, 2};
    m_host->GetInput(&mouse);
    if (mouse.records == nullptr)
        return;
    const int32_t sensitivity =
        static_cast<int32_t>(m_console->Latches().Get32(latch::MouseSensitivity));
    const int32_t x = ScaleMouse(mouse.records[0], sensitivity);
    const int32_t y = ScaleMouse(mouse.records[1], sensitivity);
    // The motion also sets the joypad direction bits, so an automatic read sees a direction.
    uint32_t word = 1u | (static_cast<uint32_t>(sensitivity & 3) << 4);
    if (mouse.records[2] != 0)
        word |= 1u << 6;
    if (mouse.records[3] != 0)
        word |= 1u << 7;
    if (x > 0)
        word |= 1u << 8;
    if (x < 0)
        word |= 1u << 9;
    if (y > 0)
        word |= 1u << 10;
    if (y < 0)
        word |= 1u << 11;
    word |= static_cast<uint32_t>(std::abs(x)) << 16;
    if (x < 0)
        word |= 1u << 23;
    word |= static_cast<uint32_t>(std::abs(y)) << 24;
    if (y < 0)
        word |= 1u << 31;
    live[0] = word;
}

void Machine::RunFrame() {
    ppu::VideoFrame frame{nullptr, 0, 520, 488, 16, 0, 0};
    m_host->GetVideoBuffer(&frame);
    m_ppu->SetFrame(frame.pixels != nullptr ? &frame : nullptr);
    frame.width = m_ppu->FrameWidth();
    frame.height = static_cast<int32_t>(m_console->VblankStartLine()) - 1;
    frame.interlace = m_ppu->IsInterlaced() ? 1 : 0;
    frame.field = m_console->Registers()[reg::Stat78] & 0x80;

    ReadInput();
    if (m_scheduler != nullptr)
        m_scheduler->RunFrame();
    // The renderer may have switched width during the frame.
    frame.width = m_ppu->FrameWidth();
    m_ppu->SetFrame(nullptr);

    apu::AudioBlock audio;
    m_host->GetAudioBuffer(&audio);
    if (audio.buffer != nullptr) {
        m_spc->FillAudioBlock(&audio);
        m_host->SubmitAudio(&audio);
    }
    if (frame.pixels != nullptr)
        m_host->PresentVideo(&frame);
}

void Machine::Reset(bool hard) {
    if (hard)
        std::memset(m_console->Wram(), 0x55, WramBytes);
    m_console->Reset(hard);
    m_spc->Reset();
    m_ppu->Reset();
    if (m_scheduler != nullptr)
        m_scheduler->Reset();
    if (Mapper* board = m_console->Board())
        board->Reset();
    m_cpu->Reset();
}

bool Machine::LoadCartridge(const uint8_t* rom, int32_t rom_size, const uint8_t* sram,
                            int32_t sram_size) {
    // A refused image leaves the cartridge, its board and the map as they were.
    if (!m_console->Cartridge().Load(rom, rom_size, sram, sram_size))
        return false;
    CreateMapper();
    return true;
}

void Machine::EjectCartridge() {
    const bool sa1 = (m_console->Cartridge().Flags() & cartridge_flag::Sa1) != 0;
    m_console->Cartridge().Unload();
    // The SA-1 board was the scheduler and its map points into the freed ROM.
    if (sa1)
        m_scheduler = std::make_unique<Scheduler>(m_cpu.get(), m_spc.get(), m_ppu.get(), nullptr,
                                                  m_console.get());
    m_console->SetMapper(nullptr);
    if (m_scheduler != nullptr)
        m_scheduler->SetMapper(nullptr);
    m_board.reset();
    m_base_board.reset();
    // The map still points into the freed ROM; the memory viewer must not read through it.
    m_console->BuildMemoryMap();
}

bool Machine::IsCartridgeLoaded() const {
    return m_console->Cartridge().IsLoaded();
}

void Machine::CopySram(uint8_t* destination, uint32_t size) {
    CartridgeImage& cart = m_console->Cartridge();
    if (cart.Sram() == nullptr)
        return;
    std::memcpy(destination, cart.Sram(), std::min(size, cart.SramSize()));
}

void Machine::SaveState(StateStream& stream) {
    StateImage image;
    m_console->SaveStateBlocks(image);
    m_cpu->SaveState(image);
    m_spc->SaveState(image);
    m_ppu->SaveState(image);
    if (m_scheduler != nullptr)
        m_scheduler->SaveState(image);
    if (Mapper* board = m_console->Board()) {
        StateSerializer extra;
        board->SaveState(extra);
        image.AddExtraChunk(extra);
    }
    image.WriteTo(stream);
}

bool Machine::LoadState(StateStream& stream) {
    StateImage image;
    std::vector<uint8_t> bytes(stream.Size());
    if (!bytes.empty())
        stream.ReadAll(bytes.data());
    // Every chunk is checked before anything changes.
    m_load_refusal.clear();
    if (!image.Parse(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        m_load_refusal = "the chunks do not run exactly to the end";
        return false;
    }
    const char* part = nullptr;
    if (!m_console->CanLoadStateBlocks(image))
        part = "the console's chunks hold values it never reaches";
    else if (!m_spc->CanLoadState(image))
        part = "the sound chunks hold values the sound unit never reaches";
    else if (!m_ppu->CanLoadState(image))
        part = "the picture unit's chunks hold values it never reaches";
    else if (m_scheduler != nullptr && !m_scheduler->CanLoadState(image))
        part = "chunk SCHD holds a timing the scheduler could not run from";
    if (part != nullptr) {
        m_load_refusal = image.Refusal().empty() ? part : image.Refusal();
        return false;
    }
    // A state of a build before the scheduler's chunk goes on at this machine's own time, as
    // it did in those builds, whose load of a state began with a save of the running machine:
    // that save moved the time on by 84 clocks first.
    if (m_scheduler != nullptr && !m_scheduler->HasChunkIn(image))
        m_scheduler->AddClocks(EarlierBuildLoadClocks, false);
    m_console->LoadStateBlocks(image);
    m_cpu->AfterLoad(image);
    m_spc->LoadState(image);
    m_ppu->LoadState(image);
    // After the console's chunks, whose port bytes were posted again at this machine's time,
    // and before the board's, which sets its interrupt sources against the saved ones.
    if (m_scheduler != nullptr)
        m_scheduler->LoadState(image);
    if (Mapper* board = m_console->Board()) {
        StateSerializer extra;
        if (image.LoadExtraChunk(extra))
            board->LoadState(extra);
    }
    return true;
}

bool Machine::IsOptionalChunk(uint32_t id) {
    return id == SchedulerChunkId || id == apu::SpcTimingChunkId || id == ppu::PpuWidthChunkId ||
           id == apu::DspStateChunkId;
}

bool Machine::IsSizedByContents(uint32_t id) {
    return id == apu::DspStateChunkId;
}

bool Machine::LoadPack(const uint8_t* base, int32_t base_size, const uint8_t* data,
                       int32_t data_size) {
    return m_console->Cartridge().LoadPack(base, base_size, data, data_size);
}

void Machine::SetSettings(const engine::SettingsBlock* settings) {
    m_settings = settings;
    m_console->SetSettings(settings);
    m_spc->SetOptions(settings);
}

bool Machine::CanInstallMapper() const {
    return (m_console->Cartridge().Flags() & cartridge_flag::Sa1) == 0;
}

bool Machine::InstallMapper(Mapper* mapper) {
    if (!CanInstallMapper())
        return false;
    m_board.reset();
    m_console->SetMapper(mapper);
    if (m_scheduler != nullptr)
        m_scheduler->SetMapper(mapper);
    Reset(true);
    return true;
}

void Machine::CreateMapper() {
    m_console->SetMapper(nullptr);
    m_board.reset();
    m_scheduler.reset();
    const uint32_t flags = m_console->Cartridge().Flags();
    Console* console = m_console.get();
    // The SA-1 board (second in the order, after the S-DD1) is the scheduler: its frame loop
    // runs both 65C816s, and it has no plain board of its own.
    if ((flags & cartridge_flag::Sa1) && !(flags & cartridge_flag::Sdd1)) {
        auto sa1 = std::make_unique<coprocessors::Sa1Mapper>(m_cpu.get(), m_spc.get(),
                                                             m_ppu.get(), console);
        m_console->SetMapper(sa1->Face());
        m_scheduler = std::move(sa1);
        Reset(true);
        return;
    }
    if (flags & cartridge_flag::Sdd1)
        m_board = std::make_unique<coprocessors::Sdd1Mapper>(console);
    else if (flags & cartridge_flag::BsxHi)
        m_board = std::make_unique<coprocessors::BsxHiMapper>(console);
    else if (flags & cartridge_flag::BsxLo)
        m_board = std::make_unique<coprocessors::BsxLoMapper>(console);
    else if (flags & cartridge_flag::BsxPack)
        m_board = std::make_unique<BsxPackMapper>(console);
    else if (flags & cartridge_flag::Cx4)
        m_board = std::make_unique<coprocessors::Cx4Mapper>(console);
    else if (flags & (cartridge_flag::Spc7110 | cartridge_flag::Spc7110Rtc))
        m_board = std::make_unique<coprocessors::Spc7110Mapper>(console, m_clock);
    else if (flags & cartridge_flag::Srtc)
        m_board = std::make_unique<coprocessors::SrtcMapper>(console, m_clock, m_calendar);
    else if (flags & cartridge_flag::Mode25)
        m_board = std::make_unique<Mode25Mapper>(console);
    else if (flags & cartridge_flag::Dsp1)
        m_board = std::make_unique<coprocessors::Dsp1Mapper>(console);
    else if (flags & cartridge_flag::SuperFx)
        m_board = std::make_unique<coprocessors::SuperFxMapper>(console);
    else if (flags & cartridge_flag::Dsp2)
        m_board = std::make_unique<coprocessors::Dsp2Mapper>(console);
    else if (flags & cartridge_flag::HiRom)
        m_board = std::make_unique<HiRomMapper>(console);
    else
        m_board = std::make_unique<LoRomMapper>(console);
    m_scheduler = std::make_unique<Scheduler>(m_cpu.get(), m_spc.get(), m_ppu.get(),
                                              m_board.get(), console);
    m_console->SetMapper(m_board.get());
    Reset(true);
}

// A plug-in asks for a plain board to delegate to: bit 0 HiROM, bit 1 LoROM.
bool Machine::SetBaseBoard(uint8_t flags) {
    if ((flags & 3) == 0)
        return false;
    // A plain board enters itself as the console's board when built; the installed one stays.
    Mapper* const installed = m_console->Board();
    if (flags & 1)
        m_base_board = std::make_unique<HiRomMapper>(m_console.get());
    else
        m_base_board = std::make_unique<LoRomMapper>(m_console.get());
    m_console->SetMapper(installed);
    return true;
}

CartridgeImage* Machine::Cartridge() {
    return &m_console->Cartridge();
}

uint8_t Machine::ReadByte(uint32_t address) {
    return m_console->PeekByte(address);
}

void Machine::WriteByte(uint32_t address, uint8_t value) {
    m_console->PokeByte(address, value);
}

} // namespace vorlan::core
