// Cartridge loading: copier-header detection, the header search and its tie-breaks, location
// scoring, deinterleaving, the board flags, the checksum and the report record. The image is
// outside input: every read of it goes through a bounds-checked view.
#include "core/cartridge/cartridge_image.h"

#include "core/cartridge/sram_size.h"
#include "core/memory/little_endian.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace vorlan::core {
namespace {
constexpr uint32_t HeaderBytes = 64;     // $FFC0-$FFFF
constexpr uint32_t HeaderAreaBytes = 80; // $FFB0-$FFFF, with the extended header
constexpr uint32_t ExtendedHeaderBytes = 16;
constexpr uint32_t LoRomHeader = 0x7FC0;
constexpr uint32_t HiRomHeader = 0xFFC0;
constexpr uint32_t ExHiRomHeader = 0x40FFC0;
constexpr uint32_t RomSizeGranule = 8192;
constexpr uint32_t BankBytes = 0x10000;
constexpr uint32_t HalfBankBytes = 0x8000;
constexpr uint32_t PackMinimumBytes = 0x100000;
constexpr uint32_t PackDataBytes = 16384;
// Boards with a chip may map save RAM by host pointer, where the CPU fetches four bytes at once.
constexpr uint32_t SramSpareBytes = 4;

// Places within the header area ($FFB0 is index 0).
constexpr uint32_t AtMakerCode = 0x00;      // $FFB0, two characters
constexpr uint32_t AtGameCode = 0x02;       // $FFB2, four bytes
constexpr uint32_t AtExpansionRam = 0x0D;   // $FFBD
constexpr uint32_t AtSpecialVersion = 0x0E; // $FFBE
constexpr uint32_t AtSubType = 0x0F;        // $FFBF
constexpr uint32_t AtTitle = 0x10;          // $FFC0, 21 bytes
constexpr uint32_t TitleBytes = 21;
constexpr uint32_t AtTitleLast = 0x24;     // $FFD4
constexpr uint32_t AtMapMode = 0x25;       // $FFD5
constexpr uint32_t AtCartridgeType = 0x26; // $FFD6
constexpr uint32_t AtRomSizeCode = 0x27;   // $FFD7
constexpr uint32_t AtSramSizeCode = 0x28;  // $FFD8
constexpr uint32_t AtRegion = 0x29;        // $FFD9
constexpr uint32_t AtLicensee = 0x2A;      // $FFDA
constexpr uint32_t AtVersion = 0x2B;       // $FFDB
constexpr uint32_t AtChecksum = 0x2E;      // $FFDE
constexpr uint32_t AtNativeNmi = 0x3A;     // $FFEA
constexpr uint32_t AtNativeIrq = 0x3E;     // $FFEE
constexpr uint32_t AtEmulationNmi = 0x4A;  // $FFFA
constexpr uint32_t AtReset = 0x4C;         // $FFFC
constexpr uint32_t AtEmulationIrq = 0x4E;  // $FFFE

constexpr uint32_t ExpansionRamBytes[8] = {0, 2048, 4096, 4096, 16384, 16384, 32768, 65536};

// The loaded bytes, with every read checked against the end: bytes past it read as 0.
struct ImageView {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;

    bool Holds(uint32_t at, uint32_t count) const { return at <= size && count <= size - at; }
    uint8_t Byte(uint32_t at) const { return at < size ? bytes[at] : 0; }
    uint16_t Word(uint32_t at) const {
        return static_cast<uint16_t>(Byte(at) | (Byte(at + 1) << 8));
    }
    ImageView Skip(uint32_t count) const { return {bytes + count, size - count}; }
};

// A header passes when all 64 bytes are present and the checksum complement is the bitwise
// complement of the checksum.
bool IsHeaderAt(const ImageView& image, uint32_t at) {
    if (!image.Holds(at, HeaderBytes))
        return false;
    return image.Word(at + 0x1C) == static_cast<uint16_t>(~image.Word(at + 0x1E));
}

struct HeaderSearch {
    bool hi = false;
    bool lo = false;
    bool lo_interleaved = false; // an interleaved HiROM image also has its header at 0x7FC0
    bool half = false;
    bool ex = false;
    uint32_t half_at = 0;
    uint32_t count = 0;
};

HeaderSearch SearchHeaders(const ImageView& image) {
    HeaderSearch s;
    if (image.size >= BankBytes) {
        s.hi = IsHeaderAt(image, HiRomHeader);
        s.lo = IsHeaderAt(image, LoRomHeader);
        s.lo_interleaved = s.lo;
        s.half_at = (image.size / BankBytes) * HalfBankBytes + LoRomHeader;
        s.half = IsHeaderAt(image, s.half_at);
    }
    if (image.size >= 0x40FF00)
        s.ex = IsHeaderAt(image, ExHiRomHeader);
    s.count = s.hi + s.lo + s.lo_interleaved + s.half + s.ex;
    return s;
}

// Checksum words that a blank or unfinished header carries.
bool IsPlaceholderChecksum(uint16_t word) {
    return word == 0x0000 || word == 0xFFFF || word == 0xFF00 || word == 0x00FF;
}

// A copier put its 512 bytes in front of an image made of whole kilobytes; an image of whole
// kilobytes has none, whatever its first bytes hold.
bool MayHaveCopierHeader(uint32_t size) {
    return size % 1024 == CopierHeaderBytes;
}

// A place the header of an image without a valid checksum may be, with the map byte that
// board's header carries (FastROM bit clear) and the file offset that $00:8000 reads.
struct HeaderCandidate {
    uint32_t at;
    uint8_t map_mode;
    uint32_t code_8000;
};
constexpr HeaderCandidate LoRomCandidate{LoRomHeader, 0x20, 0x000000};
constexpr HeaderCandidate HiRomCandidate{HiRomHeader, 0x21, 0x008000};
constexpr HeaderCandidate ExHiRomCandidate{ExHiRomHeader, 0x25, 0x408000};

// The instructions start-up code begins with: SEI, CLC, XCE, REP, SEP, JMP, JML, the four
// STZ forms, LDA immediate and LDX immediate.
constexpr uint8_t UsualFirstOpcodes[] = {0x78, 0x18, 0xFB, 0xC2, 0xE2, 0x4C, 0x5C,
                                         0x64, 0x74, 0x9C, 0x9E, 0xA9, 0xA2};
// BRK, COP, STP, WDM and $FF: what blank ROM, a data table or a wrong offset shows.
constexpr uint8_t UnlikelyFirstOpcodes[] = {0x00, 0x02, 0xDB, 0x42, 0xFF};

// How much the bytes at a candidate look like that board's header: the map byte, a reset
// vector into ROM, the instruction it points to and a ROM-size byte that fits the image. The
// map byte weighs most, since only the right location holds one that names its own board.
int32_t ScoreCandidate(const ImageView& image, const HeaderCandidate& c) {
    int32_t score = 0;
    if ((image.Byte(c.at + 0x15) & ~0x10u) == c.map_mode)
        score += 4;
    const uint32_t rom_size_code = image.Byte(c.at + 0x17);
    if (rom_size_code < 24 && (1024u << rom_size_code) == std::bit_ceil(image.size))
        score += 1;
    const uint32_t reset = image.Word(c.at + 0x3C);
    if (reset < HalfBankBytes)
        return score;
    score += 2;
    const uint32_t entry = c.code_8000 + (reset - HalfBankBytes);
    if (!image.Holds(entry, 1))
        return score;
    const uint8_t opcode = image.Byte(entry);
    if (std::ranges::find(UsualFirstOpcodes, opcode) != std::end(UsualFirstOpcodes))
        score += 2;
    else if (std::ranges::find(UnlikelyFirstOpcodes, opcode) != std::end(UnlikelyFirstOpcodes))
        score -= 4;
    return score;
}

// The candidate with the best score among those whose header the image holds; LoROM on a tie,
// and when the image is too short for any.
const HeaderCandidate& BestCandidate(const ImageView& image) {
    const HeaderCandidate* best = &LoRomCandidate;
    int32_t best_score = ScoreCandidate(image, LoRomCandidate);
    for (const HeaderCandidate* c : {&HiRomCandidate, &ExHiRomCandidate}) {
        if (!image.Holds(c->at, HeaderBytes))
            continue;
        const int32_t score = ScoreCandidate(image, *c);
        if (score > best_score) {
            best = c;
            best_score = score;
        }
    }
    return *best;
}

// Interleaved images hold the upper halves of the console's banks in the first half of the
// file and the lower halves in the second. A remainder below 64 KB is not copied.
void Deinterleave(uint8_t* dest, const uint8_t* source, uint32_t size) {
    const uint32_t banks = size / BankBytes;
    for (uint32_t i = 0; i < banks; ++i) {
        std::memcpy(dest + BankBytes * i, source + banks * HalfBankBytes + HalfBankBytes * i,
                    HalfBankBytes);
        std::memcpy(dest + BankBytes * i + HalfBankBytes, source + HalfBankBytes * i,
                    HalfBankBytes);
    }
}

uint32_t SumBytes(const uint8_t* bytes, uint32_t begin, uint32_t end) {
    uint32_t sum = 0;
    for (uint32_t i = begin; i < end; ++i)
        sum += bytes[i];
    return sum;
}

bool StartsWith(const uint8_t* title, const char* text) {
    return std::memcmp(title, text, std::strlen(text)) == 0;
}

// The 80 bytes $FFB0-$FFFF of the header at `at`, missing bytes read as 0.
void CopyHeaderArea(const ImageView& image, uint32_t at, uint8_t (&area)[HeaderAreaBytes]) {
    for (uint32_t i = 0; i < HeaderAreaBytes; ++i)
        area[i] = image.Byte(at - ExtendedHeaderBytes + i);
}
} // namespace

uint32_t MirrorRomOffset(uint32_t offset, uint32_t rom_size) {
    if (rom_size == 0)
        return 0;
    uint32_t prefix = 0;
    uint32_t rest = rom_size;
    for (;;) {
        const uint32_t bit = std::bit_floor(rest);
        rest &= ~bit;
        // The first size bit that the offset lacks, or the last size bit, picks the block.
        if ((offset & bit) == 0 || rest == 0)
            return prefix | ((bit - 1) & offset);
        prefix |= bit;
    }
}

CartridgeImage::CartridgeImage() = default;
CartridgeImage::~CartridgeImage() = default;

void CartridgeImage::Unload() {
    ClearImage();
    m_pack = {};
}

// Frees ROM and save RAM and forgets the analysed header.
void CartridgeImage::ClearImage() {
    m_rom = {};
    m_sram = {};
    std::memset(m_title, 0, sizeof m_title);
    m_cartridge_type = m_map_mode = m_rom_size_code = m_rom_size = 0;
    m_sram_size_code = m_region = m_licensee = m_version = 0;
    std::memset(m_extended_maker, 0, sizeof m_extended_maker);
    m_checksum = 0;
    m_vectors = {};
    m_header_vectors = {};
    m_flags = 0;
    m_hirom = m_interleaved = m_fastrom = m_loaded = m_checksum_ok = false;
    m_info = {};
}

// Where the image's header is, found from the image alone.
struct CartridgeImage::Layout {
    ImageView image; // without any copier header
    HeaderSearch search;
    uint32_t header = LoRomHeader;
    bool interleaved = false;
    uint32_t rom_size = 0; // rounded down to 8 KB
    uint8_t area[HeaderAreaBytes] = {};
};

// Each step reads the layout and the fields the steps before it set; only the first may refuse
// the image, and it runs before anything of the loaded cartridge changes.
bool CartridgeImage::Load(const uint8_t* rom, int32_t rom_size, const uint8_t* sram,
                          int32_t sram_size) {
    Layout layout;
    if (!FindLayout(rom, rom_size, layout))
        return false;
    ClearImage();
    // One game's clock must not reach the next: its "rtc" file, if any, arrives after the load.
    std::memset(m_rtc, 0, sizeof m_rtc);
    ReadHeader(layout);
    ChooseMap(layout);
    std::vector<uint8_t> buffer = CopyRom(layout);
    ApplyMode25(layout, buffer);
    DetectChips(layout, buffer);
    DetectPackLayout(layout, buffer);
    m_flags |= m_hirom ? cartridge_flag::HiRom : cartridge_flag::LoRom;
    m_rom = std::move(buffer);
    m_checksum_ok = ComputeChecksum(m_rom_size) == m_checksum;
    LoadSram(sram, sram_size);
    m_loaded = true;
    FillInfo(layout.area);
    return true;
}

// The header search, over the image and then past a copier header; a placeholder checksum
// loses a tie between LoROM and HiROM, and without any header the candidate locations are
// scored. False when less than 8 KB of ROM is left.
bool CartridgeImage::FindLayout(const uint8_t* rom, int32_t rom_size, Layout& layout) {
    if (rom == nullptr || rom_size <= 0)
        return false;
    const ImageView whole{rom, static_cast<uint32_t>(rom_size)};
    ImageView image = whole;
    HeaderSearch s = SearchHeaders(image);
    if (s.count == 0 && MayHaveCopierHeader(image.size)) {
        image = whole.Skip(CopierHeaderBytes);
        s = SearchHeaders(image);
    }

    if (s.lo && s.hi) {
        const uint16_t hi_sum = image.Word(HiRomHeader + 0x1E);
        const uint16_t lo_sum = image.Word(LoRomHeader + 0x1E);
        if (hi_sum != lo_sum) {
            if (IsPlaceholderChecksum(hi_sum))
                s.hi = false;
            if (IsPlaceholderChecksum(lo_sum))
                s.lo = false;
        }
    }

    // Homebrew, translations and patched games often carry a checksum that does not match;
    // then the location that looks most like a header of its own board wins.
    if (s.count == 0) {
        const uint32_t at = BestCandidate(image).at;
        s.lo = at == LoRomHeader;
        s.hi = at != LoRomHeader; // the extended HiROM layout is HiROM too
        s.ex = at == ExHiRomHeader;
        s.count = 1;
    }

    layout.header = LoRomHeader;
    if (s.ex) {
        layout.header = ExHiRomHeader;
    } else if (s.lo) {
        layout.header = LoRomHeader;
    } else if (s.hi) {
        layout.header = HiRomHeader;
    } else if (s.lo_interleaved) {
        layout.header = LoRomHeader;
        layout.interleaved = true;
    } else if (s.half) {
        layout.header = s.half_at;
        layout.interleaved = true;
    }

    layout.rom_size = image.size - image.size % RomSizeGranule;
    if (layout.rom_size == 0)
        return false;
    layout.image = image;
    layout.search = s;
    CopyHeaderArea(image, layout.header, layout.area);
    return true;
}

void CartridgeImage::ReadHeader(const Layout& layout) {
    const uint8_t* area = layout.area;
    std::memcpy(m_title, area + AtTitle, TitleBytes);
    m_title[TitleBytes] = 0;
    m_map_mode = area[AtMapMode];
    m_cartridge_type = area[AtCartridgeType];
    m_rom_size_code = area[AtRomSizeCode];
    m_sram_size_code = area[AtSramSizeCode];
    m_region = area[AtRegion];
    m_licensee = area[AtLicensee];
    m_extended_maker[0] = static_cast<char>(area[AtMakerCode]);
    m_extended_maker[1] = static_cast<char>(area[AtMakerCode + 1]);
    m_extended_maker[2] = 0;
    m_version = area[AtVersion];
    m_checksum = LoadLe16(area + AtChecksum);
    m_vectors.native_nmi = LoadLe16(area + AtNativeNmi);
    m_vectors.native_irq = LoadLe16(area + AtNativeIrq);
    m_vectors.emulation_nmi = LoadLe16(area + AtEmulationNmi);
    m_vectors.emulation_irq = LoadLe16(area + AtEmulationIrq);
    m_vectors.reset = LoadLe16(area + AtReset);
    m_header_vectors = m_vectors;
    m_fastrom = (m_map_mode & 0x10) != 0;
    m_rom_size = layout.rom_size;
    m_interleaved = layout.interleaved;
}

// LoROM or HiROM: the one header found decides; with several, the map byte does.
void CartridgeImage::ChooseMap(const Layout& layout) {
    const HeaderSearch& s = layout.search;
    if (s.count <= 1) {
        m_hirom = s.hi;
    } else if (s.ex) {
        m_hirom = true;
    } else {
        switch (m_map_mode & 0x0F) {
        case 0:
        case 3:
            m_hirom = false;
            m_interleaved = !s.lo;
            break;
        case 1:
            m_hirom = true;
            m_interleaved = !s.hi;
            break;
        default: m_hirom = false; break;
        }
    }

    if (StartsWith(m_title, "YUYU NO QUIZ DE GO!GO")) {
        m_hirom = false;
        m_interleaved = false;
    }
}

std::vector<uint8_t> CartridgeImage::CopyRom(const Layout& layout) const {
    const uint32_t size = layout.image.size;
    std::vector<uint8_t> buffer(static_cast<size_t>(size) + RomSpareBytes, 0);
    if (m_interleaved)
        Deinterleave(buffer.data(), layout.image.bytes, size);
    else
        std::memcpy(buffer.data(), layout.image.bytes, size);
    return buffer;
}

// The extended HiROM map, with the two games whose images are laid out otherwise.
void CartridgeImage::ApplyMode25(const Layout& layout, std::vector<uint8_t>& rom) {
    if ((m_map_mode & ~0x10u) != 0x25)
        return;
    const ImageView& image = layout.image;
    uint8_t* out = rom.data();
    if (StartsWith(m_title, "TALES OF PHANTASIA")) {
        m_interleaved = !m_hirom;
        if (m_interleaved && image.size >= 0x600000) {
            Deinterleave(out + 0x400000, image.bytes, 0x200000);
            Deinterleave(out, image.bytes + 0x200000, 0x400000);
        }
    } else if (StartsWith(m_title, "DAIKAIJYUMONOGATARI2")) {
        if (layout.header == HiRomHeader && image.size >= 0x500000) {
            std::memcpy(out, image.bytes + 0x100000, 0x400000);
            std::memcpy(out + 0x400000, image.bytes, 0x100000);
        }
        m_flags |= cartridge_flag::Srtc;
    }
    m_flags |= cartridge_flag::Mode25;
    m_hirom = true;
}

// The coprocessor flags from the cartridge type and the map byte.
void CartridgeImage::DetectChips(const Layout& layout, std::vector<uint8_t>& rom) {
    if ((m_cartridge_type & 0xF0) == 0x10) {
        m_flags |= cartridge_flag::SuperFx;
        m_sram_size_code = layout.area[AtExpansionRam] & 7;
        if (m_sram_size_code == 0)
            m_sram_size_code = 5;
    }

    const uint32_t type_high = m_cartridge_type & 0xF0;
    const uint32_t type_low = m_cartridge_type & 0x0F;
    if (m_map_mode == 0x23 && type_high == 0x30) {
        if (type_low == 4 || type_low == 5) {
            m_flags |= cartridge_flag::Sa1;
            if (m_hirom) {
                Deinterleave(rom.data(), layout.image.bytes, layout.image.size);
                m_hirom = false;
                m_interleaved = true;
            }
        }
    } else if (type_high == 0x40) {
        if (type_low > 2)
            m_flags |= cartridge_flag::Sdd1;
    } else if (type_high == 0x00) {
        if (type_low > 2) {
            m_flags |=
                (type_low == 5 && m_map_mode == 0x20) ? cartridge_flag::Dsp2 : cartridge_flag::Dsp1;
        }
    } else if (type_high == 0xF0) {
        if (type_low == 3 && m_map_mode == 0x20)
            m_flags |= cartridge_flag::Cx4;
        else if (type_low == 9 && m_map_mode == 0x3A)
            m_flags |= cartridge_flag::Spc7110Rtc;
        else if (type_low == 5 && m_map_mode == 0x3A)
            m_flags |= cartridge_flag::Spc7110;
    }
}

// Games with a memory-pack slot, and memory packs loaded as cartridges.
void CartridgeImage::DetectPackLayout(const Layout& layout, std::vector<uint8_t>& rom) {
    if (StartsWith(m_title, "DERBY STALLION 96") || StartsWith(m_title, "SOUND NOVEL-TCOOL"))
        m_flags |= cartridge_flag::BsxPack;

    // Test and homebrew images pad their titles with zeros too, but a pack header has no
    // cartridge type that names a chip: a chip board found above is no pack.
    const uint8_t* area = layout.area;
    const bool looks_like_pack = area[AtTitleLast] == 0 &&
                                 (m_licensee == 0x33 || m_licensee == 0xFF) &&
                                 m_rom_size <= 0x100000 && (m_flags & cartridge_flag::AnyChip) == 0;
    if (!looks_like_pack && !StartsWith(m_title, "Satellaview BS-X"))
        return;
    m_sram_size_code = 5;
    // A pack header keeps its map byte where a cartridge keeps the save-RAM size.
    const bool lo_pack = (area[AtSramSizeCode] & ~0x10u) == 0x20;
    m_flags |= lo_pack ? cartridge_flag::BsxLo : cartridge_flag::BsxHi;
    if (lo_pack == m_hirom) {
        Deinterleave(rom.data(), layout.image.bytes, layout.image.size);
        m_hirom = !lo_pack;
    }
    m_flags &= ~(cartridge_flag::Sdd1 | cartridge_flag::Cx4 | cartridge_flag::SuperFx);
}

// A fresh save RAM, blank as the board's chip comes, then what the caller saved.
void CartridgeImage::LoadSram(const uint8_t* sram, int32_t sram_size) {
    const bool blank_is_zero = (m_flags & (cartridge_flag::BsxLo | cartridge_flag::BsxHi)) != 0;
    m_sram.assign(SramBufferBytes + SramSpareBytes, blank_is_zero ? 0x00 : 0xFF);
    if (sram != nullptr && sram_size > 0) {
        std::memcpy(m_sram.data(), sram,
                    std::min(static_cast<uint32_t>(sram_size), SramBufferBytes));
    }
}

bool CartridgeImage::LoadPack(const uint8_t* image, int32_t size, const uint8_t* data,
                              int32_t data_size) {
    m_pack = {};
    if (image == nullptr || size <= 0)
        return false;
    const ImageView whole{image, static_cast<uint32_t>(size)};
    ImageView view = whole;
    uint32_t header = 0;
    bool found = false;
    bool interleaved = false;
    for (int pass = 0; pass < 2 && !found; ++pass) {
        if (pass == 1) {
            if (whole.size <= CopierHeaderBytes)
                break;
            view = whole.Skip(CopierHeaderBytes);
        }
        if (view.size < BankBytes)
            continue;
        const uint32_t half_at = (view.size / BankBytes) * HalfBankBytes + LoRomHeader;
        if (IsHeaderAt(view, LoRomHeader)) {
            header = LoRomHeader;
            found = true;
        } else if (IsHeaderAt(view, half_at)) {
            header = half_at;
            interleaved = true;
            found = true;
        }
    }
    if (!found)
        return false;
    uint8_t area[HeaderAreaBytes];
    CopyHeaderArea(view, header, area);
    if (!StartsWith(area + AtTitle, "Satellaview BS-X"))
        return false;

    m_pack.assign(
        std::max<size_t>(static_cast<size_t>(view.size) + RomSpareBytes, PackMinimumBytes), 0);
    if (interleaved)
        Deinterleave(m_pack.data(), view.bytes, view.size);
    else
        std::memcpy(m_pack.data(), view.bytes, view.size);
    if (data != nullptr && data_size >= static_cast<int32_t>(PackDataBytes) && !m_sram.empty())
        std::memcpy(m_sram.data(), data, PackDataBytes);
    return true;
}

void CartridgeImage::SetRtcBlock(const uint8_t* data, int32_t size) {
    if (data == nullptr || size < static_cast<int32_t>(RtcBlockBytes))
        return;
    std::memcpy(m_rtc, data, RtcBlockBytes);
}

void CartridgeImage::GetInfo(CartridgeInfo* info) const {
    if (info != nullptr)
        *info = m_info;
}

uint32_t CartridgeImage::MapPage(uint32_t bank, uint32_t page, uint8_t* write_base,
                                 PageKind write_kind, uint8_t* read_base, PageKind read_kind,
                                 uint32_t cost) {
    const uint32_t index = ((bank & 0xFF) << 4) | (page & 0xF);
    MemoryMap::SetPage(index, write_base, write_kind, read_base, read_kind, cost);
    return index;
}

bool CartridgeImage::IsNtsc() const {
    return (m_flags & cartridge_flag::AnySatellite) != 0 || m_region <= 1;
}

uint32_t CartridgeImage::SramSize() const {
    return m_sram.empty() ? 0 : SramSizeFromCode(m_sram_size_code);
}

uint16_t CartridgeImage::ComputeChecksum(uint32_t size) const {
    size = std::min<uint32_t>(size, static_cast<uint32_t>(m_rom.size()));
    if (size == 0)
        return 0;
    const uint8_t* rom = m_rom.data();
    const uint32_t power = std::bit_floor(size);
    // A satellite pack's own header is not part of its sum.
    uint32_t skip_begin = power;
    uint32_t skip_end = power;
    if (m_flags & cartridge_flag::BsxHi) {
        skip_begin = 0xFFB0;
        skip_end = 0xFFE0;
    } else if (m_flags & cartridge_flag::BsxLo) {
        skip_begin = 0x7FB0;
        skip_end = 0x7FE0;
    }
    uint32_t low_sum = SumBytes(rom, 0, std::min(skip_begin, power));
    if (skip_end < power)
        low_sum += SumBytes(rom, skip_end, power);
    if (size == power)
        return static_cast<uint16_t>(low_sum);
    const uint32_t high_sum = SumBytes(rom, power, size);
    return static_cast<uint16_t>(low_sum + high_sum * (power / (size - power)));
}

uint16_t CartridgeImage::Vector(VectorKind kind) const {
    switch (kind) {
    case VectorKind::NativeIrq: return m_vectors.native_irq;
    case VectorKind::EmulationIrq: return m_vectors.emulation_irq;
    case VectorKind::NativeNmi: return m_vectors.native_nmi;
    case VectorKind::EmulationNmi: return m_vectors.emulation_nmi;
    case VectorKind::Reset: return m_vectors.reset;
    }
    return 0;
}

void CartridgeImage::SetVector(VectorKind kind, uint16_t value) {
    switch (kind) {
    case VectorKind::NativeIrq: m_vectors.native_irq = value; return;
    case VectorKind::EmulationIrq: m_vectors.emulation_irq = value; return;
    case VectorKind::NativeNmi: m_vectors.native_nmi = value; return;
    case VectorKind::EmulationNmi: m_vectors.emulation_nmi = value; return;
    case VectorKind::Reset: m_vectors.reset = value; return;
    }
}

void CartridgeImage::FillInfo(const uint8_t* area) {
    m_info = {};
    CartridgeInfo& info = m_info;
    info.maker_code = LoadLe16(area + AtMakerCode);
    info.game_code = static_cast<uint32_t>(area[AtGameCode]) |
                     (static_cast<uint32_t>(area[AtGameCode + 1]) << 8) |
                     (static_cast<uint32_t>(area[AtGameCode + 2]) << 16) |
                     (static_cast<uint32_t>(area[AtGameCode + 3]) << 24);
    info.expansion_ram_size = area[AtExpansionRam];
    info.special_version = area[AtSpecialVersion];
    info.cartridge_sub_type = area[AtSubType];
    std::memcpy(info.title, area + AtTitle, TitleBytes);
    info.map_mode = area[AtMapMode];
    info.cartridge_type = area[AtCartridgeType];
    info.rom_size_code = area[AtRomSizeCode];
    info.sram_size_code = area[AtSramSizeCode];
    info.region = area[AtRegion];
    info.version = area[AtVersion];
    info.checksum = LoadLe16(area + AtChecksum);

    std::snprintf(info.country, sizeof info.country, "%s", core::CountryText(m_region));
    FormatMakerText(static_cast<uint8_t>(m_licensee), m_extended_maker, info.maker,
                    sizeof info.maker);

    info.rom_bytes = m_rom_size;
    info.rom_megabits = 1u << ((m_rom_size_code - 7) & 31);
    info.sram_kilobits =
        (m_sram_size_code == 0 || m_sram_size_code > 16) ? 0 : 1u << (m_sram_size_code + 3);
    info.expansion_ram_bytes = ExpansionRamBytes[area[AtExpansionRam] & 7];
    info.flags = m_flags;
    info.hirom = m_hirom;
    info.fastrom = m_fastrom;
    info.interleaved = m_interleaved;
    info.checksum_ok = m_checksum_ok;
    info.ntsc = IsNtsc();

    // The highest named flag wins the map-type text.
    const char* layout = m_hirom ? "HiRom" : "LoRom";
    std::snprintf(info.memory_map, sizeof info.memory_map, "%s", layout);
    for (uint32_t bit = 2; bit <= 17; ++bit) {
        if (m_flags & (1u << bit))
            std::snprintf(info.memory_map, sizeof info.memory_map, "%s/%s", layout, FlagName(bit));
    }
}

} // namespace vorlan::core
