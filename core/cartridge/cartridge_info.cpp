// The text tables behind the cartridge report: countries by region byte, makers by licensee
// byte, and the names of the board flags.
#include "core/cartridge/cartridge_info.h"

#include <cstdio>
#include <cstring>

namespace vorlan::core {
namespace {
// Turns the region byte, licensee byte and board flag bits of a cartridge into display text by
// indexing constant tables. CountryText and FlagName check their index against the table length,
// while MakerTableText needs no check because its table has an entry for each value of a byte.
// FormatMakerText starts from the same maker table, and for one licensee value parses two more
// header characters into a second index. The lookups return pointers to string literals, which
// nobody frees; only FormatMakerText writes into a caller's buffer.
constexpr const char* CountryTexts[] = {
    "$00 : JAPAN (NTSC)",
    "$01 : USA (NTSC)",
    "$02 : ASIA, EUROPE and OCEANIA (PAL)",
    "$03 : SWEDEN (PAL)",
    "$04 : FINLAND (PAL)",
    "$05 : DENMARK (PAL)",
    "$06 : FRANCE (PAL)",
    "$07 : HOLLAND (PAL)",
    "$08 : SPAIN (PAL)",
    "$09 : GERMANY, AUSTRIA and SWITZERLAND (PAL)",
    "$0A : ITALY (PAL)",
    "$0B : HONG KONG and CHINA (PAL)",
    "$0C : INDONESIA (PAL)",
    "$0D : KOREA (PAL)",
};

// The position of an entry is its licensee byte, and the $xx prefix only repeats it for the reader
// of the report. An entry removed from the middle would shift the later ones and leave a null
// pointer at index 255, which the %s formats below cannot take, so the UNKNOWN entries have to
// stay as placeholders.
constexpr const char* MakerTexts[256] = {
    "$00 : INVALID",
    "$01 : NINTENDO",
    "$02 : AJINOMOTO",
    "$03 : IMAGENEER ZOOM",
    "$04 : GRAY MATTER",
    "$05 : ZAMUSE",
    "$06 : FALCOM",
    "$07 : UNKNOWN",
    "$08 : CAPCOM (08)",
    "$09 : HOT-B",
    "$0A : JARECO (0A)",
    "$0B : COCONUTS JAPAN (0B)",
    "$0C : COCONUTS JAPAN (0C)",
    "$0D : MICRONET",
    "$0E : TECHNOS JAPAN (0E)",
    "$0F : PAC IN VIDEO (0F)",
    "$10 : BANALEX",
    "$11 : UNKNOWN",
    "$12 : INFOCOM",
    "$13 : ELECTRONIC ARTS",
    "$14 : MASAIYA (14)",
    "$15 : COBRA TEAM",
    "$16 : HUMAN (16)",
    "$17 : KOEI (17)",
    "$18 : HUDSON",
    "$19 : B-AI",
    "$1A : YANOMAN",
    "$1B : UNKNOWN",
    "$1C : TECMO (1C)",
    "$1D : JAPAN CLARY BUSINESS",
    "$1E : OPENSYSTEM",
    "$1F : VIRGIN",
    "$20 : KSS",
    "$21 : SUNSOFT (21)",
    "$22 : POW",
    "$23 : MICRO WORLD",
    "$24 : GAMEPLAN 21 (24)",
    "$25 : UNKNOWN",
    "$26 : GAMEPLAN 21 (26)",
    "$27 : ELECTRO BRAIN",
    "$28 : KEMCO (28)",
    "$29 : SETA",
    "$2A : CULTURE BRAIN (2A)",
    "$2B : IREM (2B)",
    "$2C : PALSOFT",
    "$2D : VISIT",
    "$2E : INTEC",
    "$2F : SYSTEM SACOM",
    "$30 : VIACOM",
    "$31 : CAROZZERIA JAPAN",
    "$32 : DYNAMIC",
    "$33 : NINTENDO & OTHERS",
    "$34 : MAGIFACT",
    "$35 : HECTOR",
    "$36 : UNKNOWN",
    "$37 : UNKNOWN",
    "$38 : CAPCOM (38)",
    "$39 : ACCOLADE (39)",
    "$3A : UNKNOWN",
    "$3B : ARCADE ZONE",
    "$3C : empire",
    "$3D : FUTURLA",
    "$3E : GREMLIN INTERAVTIVE",
    "$3F : UNKNOWN",
    "$40 : SEIKA",
    "$41 : Vivid Image",
    "$42 : UNKNOWN",
    "$43 : UNKNOWN",
    "$44 : UNKNOWN",
    "$45 : UNKNOWN",
    "$46 : SYSTEM 3",
    "$47 : Spectrum HoloByte",
    "$48 : UNKNOWN",
    "$49 : IREM (49)",
    "$4A : UNKNOWN",
    "$4B : Raya Systems",
    "$4C : RENOVATION PRODUCTS",
    "$4D : MALIBU INTERACTIVE",
    "$4E : UNKNOWN",
    "$4F : U.S.GOLD",
    "$50 : ABSOLUTE ENTERTAINMENT",
    "$51 : ACCLAIM ENTERTAINMENT (51)",
    "$52 : ACTIVISION",
    "$53 : AMERICAN SAMMY",
    "$54 : GameTek (54)",
    "$55 : HI TECH EXPRESSIONS",
    "$56 : LJN",
    "$57 : UNKNOWN",
    "$58 : UNKNOWN",
    "$59 : UNKNOWN",
    "$5A : Mindscape",
    "$5B : ROMSTAR",
    "$5C : UNKNOWN",
    "$5D : Williams",
    "$5E : UNKNOWN",
    "$5F : AMERICAN SOFTWORKS",
    "$60 : ASCIIware",
    "$61 : Virgin INTERACTIVE ENTERTAINMENT",
    "$62 : Maxis",
    "$63 : UNKNOWN",
    "$64 : UNKNOWN",
    "$65 : UNKNOWN",
    "$66 : UNKNOWN",
    "$67 : Ocean",
    "$68 : UNKNOWN",
    "$69 : CATAPULT ENTERTAINMENT",
    "$6A : UNKNOWN",
    "$6B : FASA",
    "$6C : UNKNOWN",
    "$6D : UNKNOWN",
    "$6E : RAGE SOFTWARE",
    "$6F : ELECTRO BRAIN",
    "$70 : INFOGRAMES",
    "$71 : Interplay",
    "$72 : JVC",
    "$73 : PARKER BROTHERS",
    "$74 : UNKNOWN",
    "$75 : STORM",
    "$76 : UNKNOWN",
    "$77 : UNKNOWN",
    "$78 : T*HQ (78)",
    "$79 : ACCOLADE (79)",
    "$7A : TRIFFIX ENTERTAINMENT",
    "$7B : T*HQ (7B)",
    "$7C : MICROPROSE",
    "$7D : UNKNOWN",
    "$7E : UNKNOWN",
    "$7F : KEMCO (7F)",
    "$80 : MISAWA ENTERTAINMENT",
    "$81 : TEICHIKU",
    "$82 : NAMCO (82)",
    "$83 : LOZC",
    "$84 : KOEI (84)",
    "$85 : UNKNOWN",
    "$86 : TOKUMA SHOTEN INTERMEDIA",
    "$87 : TSUKUDA ORIGINAL",
    "$88 : DATAM POLYSTAR",
    "$89 : UNKNOWN",
    "$8A : UNKNOWN",
    "$8B : BPS",
    "$8C : VIC TOKAI",
    "$8D : UNKNOWN",
    "$8E : CHARACTER SOFT",
    "$8F : I'MAX",
    "$90 : TAKARA AMUSEMENT",
    "$91 : CHUN SOFT",
    "$92 : VIDEO SYSTEM",
    "$93 : INTERBEC",
    "$94 : UNKNOWN",
    "$95 : VARIE",
    "$96 : YONEZAWA",
    "$97 : KANEKO",
    "$98 : UNKNOWN",
    "$99 : PAC IN VIDEO",
    "$9A : NIHON BUSSAN",
    "$9B : TECMO (9B)",
    "$9C : IMAGINEER (9C)",
    "$9D : UNKNOWN",
    "$9E : UNKNOWN",
    "$9F : UNKNOWN",
    "$A0 : TELENET JAPAN",
    "$A1 : HORI",
    "$A2 : UNKNOWN",
    "$A3 : UNKNOWN",
    "$A4 : KONAMI (A4)",
    "$A5 : K.AMUSEMENT LEASING",
    "$A6 : UNKNOWN",
    "$A7 : TAKARA",
    "$A8 : TECHNOS JAPAN (A8)",
    "$A9 : TECHNOS JAPAN (A9)",
    "$AA : VICTOR",
    "$AB : UNKNOWN",
    "$AC : TOEI ANIMATION",
    "$AD : TOHO",
    "$AE : UNKNOWN",
    "$AF : NAMCO (AF)",
    "$B0 : ACCLAIM ENTERTAINMENT (B0)",
    "$B1 : ASCII",
    "$B2 : BANDAI",
    "$B3 : UNKNOWN",
    "$B4 : ENIX",
    "$B5 : UNKNOWN",
    "$B6 : HALKEN",
    "$B7 : UNKNOWN",
    "$B8 : UNKNOWN",
    "$B9 : UNKNOWN",
    "$BA : CULTURE BRAIN",
    "$BB : SUNSOFT (BB)",
    "$BC : TOSHIBA-EMI",
    "$BD : SONY IMAGESOFT",
    "$BE : UNKNOWN",
    "$BF : SAMMY",
    "$C0 : TAITO (C0)",
    "$C1 : UNKNOWN",
    "$C2 : KEMCO (C2)",
    "$C3 : SQUARE",
    "$C4 : TOKUMA",
    "$C5 : DATA EAST",
    "$C6 : TONKIN HOUSE",
    "$C7 : UNKNOWN",
    "$C8 : KOEI (C8)",
    "$C9 : UNKNOWN",
    "$CA : KONAMI (CA)",
    "$CB : VAP",
    "$CC : UNKNOWN",
    "$CD : MELDAC",
    "$CE : PONY CANYON",
    "$CF : ANGEL",
    "$D0 : TAITO (D0)",
    "$D1 : SOFEL",
    "$D2 : QUEST",
    "$D3 : SIGMA",
    "$D4 : ASK KODANSHA",
    "$D5 : UNKNOWN",
    "$D6 : NAXAT (D6)",
    "$D7 : UNKNOWN",
    "$D8 : CAPCOM (D8)",
    "$D9 : BANPRESTO",
    "$DA : TOMY",
    "$DB : ACCLAIM ENTERTAINMENT (DB)",
    "$DC : UNKNOWN",
    "$DD : MASAIYA (DD)",
    "$DE : HUMAN (DE)",
    "$DF : ALTRON",
    "$E0 : JARECO (E0)",
    "$E1 : UNKNOWN",
    "$E2 : YUTAKA",
    "$E3 : UNKNOWN",
    "$E4 : T&E SOFT",
    "$E5 : EPOCH",
    "$E6 : UNKNOWN",
    "$E7 : ATHENA",
    "$E8 : ASMIK",
    "$E9 : NATSUME",
    "$EA : KING RECORDS",
    "$EB : ATLUS",
    "$EC : EPIC/SONY RECORDS",
    "$ED : MASAIYA (ED)",
    "$EE : IGS",
    "$EF : UNKNOWN",
    "$F0 : UNKNOWN",
    "$F1 : MANDINGO ENTERTAINMENT",
    "$F2 : LEFT FIELD",
    "$F3 : EXTREAM",
    "$F4 : TecMagik",
    "$F5 : UNKNOWN",
    "$F6 : UNKNOWN",
    "$F7 : UNKNOWN",
    "$F8 : UNKNOWN",
    "$F9 : GameTek (F9)",
    "$FA : UNKNOWN",
    "$FB : EUROCOM",
    "$FC : UNKNOWN",
    "$FD : UNKNOWN",
    "$FE : Davidson",
    "$FF : NINTENDO & OTHERS",
};

// Indexed by flag bit minus FirstNamedFlagBit: bit 2 is MODE25, bit 11 is FX and bit 17 is
// SPC7110(RTC). The order must follow the bit numbers. A name added at the end extends the
// accepted range by itself, because FlagName takes the length from the array.
constexpr const char* FlagNames[] = {
    "MODE25", "DSP1", "Nintendo Power", "S-RTC", "BSX-LO", "BSX-HI", "BSX-PACK", "SDD1",
    "CX4",    "FX",   "SA-1",           "DSP2",  "DSP3",   "DSP4",   "SPC7110",  "SPC7110(RTC)",
};
constexpr uint32_t FirstNamedFlagBit = 2;

constexpr uint8_t ExtendedMakerLicensee = 0x33;

// The six characters that isspace accepts in the C locale, compared directly so that the result
// depends neither on the locale nor on the sign of char.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Gives 0 to 15 for a digit in either case, so 'A' and 'a' both give 10, and -1 for the rest. A
// caller must test for the negative value before converting to unsigned.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The two characters of the extended maker code as a hexadecimal number: leading blanks are
// skipped and reading stops at the first character that is no digit.
uint32_t ParseExtendedMakerCode(const char code[2]) {
    uint32_t at = 0;
    // The bound is tested before the character is read, so a code of two blanks ends with at = 2
    // and the value stays 0.
    while (at < 2 && IsBlank(code[at]))
        ++at;
    uint32_t value = 0;
    for (; at < 2; ++at) {
        const int digit = HexDigitValue(code[at]);
        // A terminator or other non-digit ends the number, and what was read so far counts: '8'
        // followed by a zero byte gives 8, while "G1" gives 0.
        if (digit < 0)
            break;
        // The earlier digit moves up one hexadecimal place: "A4" gives 10, then 10 * 16 + 4 = 164.
        // Two digits reach at most 255, the last index of the maker table.
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}
} // namespace

const char* CountryText(uint32_t region) {
    constexpr uint32_t count = sizeof CountryTexts / sizeof CountryTexts[0];
    // The comparison is unsigned, so one test is enough: 13 gives KOREA, 14 and above give the
    // fallback, and the result is never null.
    return region < count ? CountryTexts[region] : "unknown";
}

const char* MakerTableText(uint8_t licensee) {
    return MakerTexts[licensee];
}

void FormatMakerText(uint8_t licensee, const char extended_code[2], char* out, uint32_t size) {
    // With no room even for a terminator, out is not touched.
    if (size == 0)
        return;
    // The extended code is read only for licensee 0x33; for the others its content has no
    // influence.
    if (licensee != ExtendedMakerLicensee) {
        std::snprintf(out, size, "%s", MakerTexts[licensee]);
        return;
    }
    const uint32_t maker = ParseExtendedMakerCode(extended_code);
    // Zero means that no usable code was found ("00", blanks or a non-digit first), and the
    // licensee's own text then stands alone. Code "01" gives "$33 : NINTENDO & OTHERS / $01 :
    // NINTENDO".
    if (maker >= 1 && maker <= 255)
        std::snprintf(out, size, "%s / %s", MakerTexts[licensee], MakerTexts[maker]);
    else
        std::snprintf(out, size, "%s", MakerTexts[licensee]);
}

const char* FlagName(uint32_t bit) {
    constexpr uint32_t count = sizeof FlagNames / sizeof FlagNames[0];
    // The first test keeps the subtraction from wrapping below zero. Bit 17 gives index 15, the
    // last one; bit 18 gives 16, which equals the count and returns null.
    if (bit < FirstNamedFlagBit || bit - FirstNamedFlagBit >= count)
        return nullptr;
    return FlagNames[bit - FirstNamedFlagBit];
}

} // namespace vorlan::core
