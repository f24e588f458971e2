// The DSP-1's port protocol and commands. Fixed-point steps follow the chip: every product
// shifted right by 15 is an arithmetic shift of the 32-bit product, and every intermediate is
// a signed word. Sums the chip forms in 32 bits are formed wider and wrapped explicitly.
#include "coprocessors/dsp1/dsp1_processor.h"

#include "coprocessors/common/chip_state.h"
#include "core/state/state_block.h"

#include <cmath>

namespace vorlan::coprocessors {
namespace {
using dsp1::Cos;
using dsp1::Dsp1CommandTable;
using dsp1::Dsp1Op;
using dsp1::Inverse;
using dsp1::Mul15;
using dsp1::Normalize;
using dsp1::NormalizeDouble;
using dsp1::Sin;
using dsp1::Truncate;

// Turns byte writes on the port into 16-bit parameter words, runs a command once its last word is
// complete, and hands the results back byte by byte. Even addresses carry command and low bytes,
// odd ones high bytes, and the odd access is what moves on to the next word. Results depend on
// earlier commands: Raster, Target and Project read the projection that Parameter leaves in the
// state, and the objective, subjective and scalar commands read matrices filled by the attitude
// commands. A loaded state replaces the live one only after its counters have been checked.
constexpr uint32_t StateChunkId = core::ChunkId("DSP1");
constexpr uint8_t DumpCommand = 0x1F;
constexpr uint8_t RasterCommand = 0x0A;
constexpr uint8_t FirstRefusedCommand = 0x40;
constexpr uint8_t AbortByte = 0x80;
constexpr uint8_t StatusReady = 0x80;
constexpr uint32_t RasterResultWords = 4;

// Keeps the low 16 bits, so a sum of 32768 becomes -32768; intermediates wrap here and do not
// saturate.
int16_t W(int64_t v) {
    return static_cast<int16_t>(v);
}

// A sum the chip keeps in 32 bits: formed in 64 and wrapped, since x x + y y + z z alone
// reaches 3 2^30.
int32_t Wrap32(int64_t v) {
    // Three squares of -32768 add up to 3221225472, which comes out as -1073741824.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

int64_t Square(int16_t v) {
    return static_cast<int64_t>(v) * v;
}

// The command must be below 0x40, the size of the table; Write upholds this by refusing larger
// bytes before any can run.
uint32_t ResultWords(uint8_t command) {
    const int16_t count = Dsp1CommandTable[command].result_words;
    return count < 0 ? dsp1::Dsp1DataRomWords : static_cast<uint32_t>(count);
}

// Project's word results: the quotient toward zero, reduced modulo 65536 in double so that no
// size of z' makes the conversion leave the integer range.
int16_t LowWordOf(double v) {
    // The remainder lies strictly between -65536 and 65536, so the 32-bit cast always fits:
    // 70000.9 gives 4464 and -40000 gives 25536.
    return static_cast<int16_t>(static_cast<int32_t>(std::fmod(std::trunc(v), 65536.0)));
}
} // namespace

// Only the protocol fields change, so matrices and a projection computed before a reset still
// serve the commands after it.
void Dsp1Processor::Reset() {
    m_state.awaiting_command = true;
    m_state.low_byte_received = false;
    m_state.parameter_index = 0;
    m_state.parameters_left = 0;
    m_state.result_index = 0;
    m_state.results_left = 0;
}

void Dsp1Processor::Write(uint16_t address, uint8_t value) {
    if (!IsPort(address))
        return;
    Dsp1State& s = m_state;
    const bool even = (address & 1) == 0;
    if (even && s.awaiting_command) {
        s.command = value;
        s.awaiting_command = false;
        s.parameter_index = 0;
        s.low_byte_received = false;
        // Every command byte ends what was readable, so no read of a new command reaches
        // past the four result words after part of a dump.
        s.result_index = 0;
        s.results_left = 0;
        // The command table has 64 rows, so a larger byte must not reach it; the port simply goes
        // on waiting for a command.
        if (value >= FirstRefusedCommand) {
            s.parameters_left = 0;
            s.awaiting_command = true;
            return;
        }
        s.parameters_left = Dsp1CommandTable[value].parameter_words;
        // Aliases fold onto one byte because Read recognises the dump and raster commands by
        // comparing with a single value each.
        switch (value) {
        case 0x1A:
        case 0x2A:
        case 0x3A: s.command = RasterCommand; break;
        case 0x17:
        case 0x27:
        case 0x3F: s.command = DumpCommand; break;
        default: break;
        }
        return;
    }
    if (even) {
        // This overwrites the whole slot, so a second low byte before the high byte replaces the
        // first.
        s.parameters[s.parameter_index] = static_cast<int16_t>(value);
        s.low_byte_received = true;
        return;
    }
    if (!s.awaiting_command && s.low_byte_received) {
        if (s.parameters_left == 0)
            return;
        const uint16_t low = static_cast<uint16_t>(s.parameters[s.parameter_index]) & 0xFF;
        // The high byte completes the word: 0x34 followed by 0x12 gives 0x1234.
        s.parameters[s.parameter_index] = static_cast<int16_t>(low | (value << 8));
        if (--s.parameters_left != 0) {
            ++s.parameter_index;
            return;
        }
        // The index stays on the last word instead of stepping past it, which is why LoadState can
        // demand an index inside the buffer. The port accepts a new command at once, even with
        // results unread.
        s.awaiting_command = true;
        s.result_index = 0;
        RunCommand();
        s.results_left = ResultWords(s.command);
        return;
    }
    // With no low byte received for the current command, only the abort byte on an odd address
    // gives the command up; other values leave it waiting for its parameters.
    if (!s.awaiting_command && value != AbortByte)
        return;
    s.awaiting_command = true;
    s.low_byte_received = true;
}

uint8_t Dsp1Processor::Read(uint16_t address) {
    if (!IsPort(address))
        return StatusReady;
    Dsp1State& s = m_state;
    const bool odd = (address & 1) != 0;
    if (s.results_left == 0) {
        if (odd)
            s.awaiting_command = true;
        return 0xFF;
    }
    // A dump is served straight from the data ROM, since its 1024 words would not fit the
    // four-word result buffer. The word is fetched before the refill below, so the high byte
    // returned still belongs to the old line.
    const uint16_t word = s.command == DumpCommand
                              ? dsp1::Dsp1DataRom()[s.result_index]
                              : static_cast<uint16_t>(s.results[s.result_index]);
    // Reading the low byte does not advance, so it can be repeated; only the odd read consumes the
    // word.
    if (!odd)
        return static_cast<uint8_t>(word);
    s.awaiting_command = true;
    ++s.result_index;
    // The fourth word of a line triggers the next one, so raster results never run out until a new
    // command byte clears them.
    if (--s.results_left == 0 && s.command == RasterCommand) {
        RunRaster(s.raster_line);
        s.raster_line = static_cast<int16_t>(s.raster_line + 1);
        s.result_index = 0;
        s.results_left = RasterResultWords;
    }
    return static_cast<uint8_t>(word >> 8);
}

std::array<int16_t, 9>& Dsp1Processor::Matrix(int which) {
    if (which == 0)
        return m_state.matrix_a;
    return which == 1 ? m_state.matrix_b : m_state.matrix_c;
}

void Dsp1Processor::RunCommand() {
    const std::array<int16_t, 8>& p = m_state.parameters;
    std::array<int16_t, 4>& r = m_state.results;
    const Dsp1Op op = Dsp1CommandTable[m_state.command].op;
    switch (op) {
    case Dsp1Op::Multiply: r[0] = Mul15(p[0], p[1]); return;
    case Dsp1Op::MultiplyPlusOne: r[0] = W(Mul15(p[0], p[1]) + 1); return;
    case Dsp1Op::Inverse: Inverse(p[0], p[1], r[0], r[1]); return;
    case Dsp1Op::Triangle:
        r[0] = Mul15(Sin(p[0]), p[1]);
        r[1] = Mul15(Cos(p[0]), p[1]);
        return;
    case Dsp1Op::Radius: {
        // The two words are the halves of the doubled sum, low word first. For 256, 0, 0 the sum
        // is 65536, doubled 131072, giving 0 and 2.
        const int32_t sum = Wrap32(Square(p[0]) + Square(p[1]) + Square(p[2]));
        r[0] = W(static_cast<uint32_t>(sum) << 1);
        r[1] = W(sum >> 15);
        return;
    }
    case Dsp1Op::Range:
    case Dsp1Op::RangePlusOne: {
        const int32_t sum = Wrap32(Square(p[0]) + Square(p[1]) + Square(p[2]) - Square(p[3]));
        r[0] = W((sum >> 15) + (op == Dsp1Op::RangePlusOne ? 1 : 0));
        return;
    }
    case Dsp1Op::Distance: {
        const int32_t sum = Wrap32(Square(p[0]) + Square(p[1]) + Square(p[2]));
        // Zero has no leading bit to normalise, so it is answered before the table lookup.
        if (sum == 0) {
            r[0] = 0;
            return;
        }
        int16_t c = 0;
        int16_t e = 0;
        NormalizeDouble(sum, c, e);
        // The square root halves the exponent, which needs an even count; an odd one is evened out
        // by halving the coefficient.
        if (e & 1)
            c = Mul15(c, 0x4000);
        // This is c shifted right by 9: the upper bits pick a square-root node and the low nine
        // interpolate to the next. For c = 0x5234, k is 0x29 and the fraction 0x34 of 0x200.
        const int32_t k = Mul15(c, 0x40);
        const std::array<uint16_t, dsp1::Dsp1DataRomWords>& rom = dsp1::Dsp1DataRom();
        const int16_t a = static_cast<int16_t>(rom[static_cast<size_t>(0xD5 + k)]);
        const int16_t b = static_cast<int16_t>(rom[static_cast<size_t>(0xD6 + k)]);
        const int16_t node = W(a + (((b - a) * (c & 0x1FF)) >> 9));
        r[0] = W(node >> ((static_cast<uint16_t>(e) >> 1) & 15));
        return;
    }
    case Dsp1Op::Rotate: {
        const int16_t s = Sin(p[0]);
        const int16_t c = Cos(p[0]);
        r[0] = W(Mul15(p[2], s) + Mul15(p[1], c));
        r[1] = W(Mul15(c, p[2]) - Mul15(p[1], s));
        return;
    }
    case Dsp1Op::AttitudeA: RunAttitude(m_state.matrix_a); return;
    case Dsp1Op::AttitudeB: RunAttitude(m_state.matrix_b); return;
    case Dsp1Op::AttitudeC: RunAttitude(m_state.matrix_c); return;
    case Dsp1Op::ObjectiveA:
    case Dsp1Op::ObjectiveB:
    case Dsp1Op::ObjectiveC: {
        // Subtracting the first operation of the group yields 0, 1 or 2, so the A, B and C entries
        // of Dsp1Op must stay adjacent and in that order.
        const std::array<int16_t, 9>& m = Matrix(static_cast<int>(op) - int(Dsp1Op::ObjectiveA));
        for (int k = 0; k < 3; ++k)
            r[k] = W(Mul15(m[3 * k], p[0]) + Mul15(m[3 * k + 1], p[1]) + Mul15(m[3 * k + 2], p[2]));
        return;
    }
    case Dsp1Op::SubjectiveA:
    case Dsp1Op::SubjectiveB:
    case Dsp1Op::SubjectiveC: {
        const std::array<int16_t, 9>& m = Matrix(static_cast<int>(op) - int(Dsp1Op::SubjectiveA));
        // Walks the columns where the objective commands walk the rows, which multiplies by the
        // transposed matrix.
        for (int k = 0; k < 3; ++k)
            r[k] = W(Mul15(m[k], p[0]) + Mul15(m[k + 3], p[1]) + Mul15(m[k + 6], p[2]));
        return;
    }
    case Dsp1Op::ScalarA:
    case Dsp1Op::ScalarB:
    case Dsp1Op::ScalarC: {
        const std::array<int16_t, 9>& m = Matrix(static_cast<int>(op) - int(Dsp1Op::ScalarA));
        // The full products are added before the one shift, unlike the objective commands, which
        // shift each product. With three elements of 16384 and three parameters of 1 this gives 1,
        // while shifting separately would give 0.
        const int64_t sum = int64_t{m[0]} * p[0] + int64_t{m[1]} * p[1] + int64_t{m[2]} * p[2];
        r[0] = W(Wrap32(sum) >> 15);
        return;
    }
    case Dsp1Op::Polar: {
        const int16_t sz = Sin(p[0]), cz = Cos(p[0]);
        const int16_t sy = Sin(p[1]), cy = Cos(p[1]);
        const int16_t sx = Sin(p[2]), cx = Cos(p[2]);
        const int16_t x = p[3], y = p[4], z = p[5];
        // Three plane rotations in sequence, each working on the output of the one before, so
        // neither their order nor the rounding after each product can be rearranged.
        const int16_t y1 = W(Mul15(cz, y) - Mul15(x, sz));
        const int16_t x1 = W(Mul15(x, cz) + Mul15(y, sz));
        r[0] = W(Mul15(cy, x1) - Mul15(sy, z));
        const int16_t z1 = W(Mul15(sy, x1) + Mul15(z, cy));
        r[1] = W(Mul15(cx, y1) + Mul15(sx, z1));
        r[2] = W(Mul15(cx, z1) - Mul15(sx, y1));
        return;
    }
    case Dsp1Op::Gyrate: RunGyrate(); return;
    case Dsp1Op::Parameter: RunParameter(); return;
    case Dsp1Op::Raster:
        // Read computes the following lines from this counter, so it starts one past the line
        // worked out here.
        m_state.raster_line = W(p[0] + 1);
        RunRaster(p[0]);
        return;
    case Dsp1Op::Target: RunTarget(); return;
    case Dsp1Op::Project: RunProject(); return;
    case Dsp1Op::MemoryTest: r[0] = 0; return;
    case Dsp1Op::MemorySize: r[0] = 0x0100; return;
    case Dsp1Op::MemoryDump:
    case Dsp1Op::None: return;
    }
}

// Builds a rotation matrix from three angles, scaled by half of the first parameter. With all
// angles 0 the sines vanish and only the diagonal remains, close to h. The nesting of the products
// fixes where each rounding falls, so an algebraically equal regrouping can change low bits.
void Dsp1Processor::RunAttitude(std::array<int16_t, 9>& m) {
    const std::array<int16_t, 8>& p = m_state.parameters;
    const int16_t sz = Sin(p[1]), cz = Cos(p[1]);
    const int16_t sy = Sin(p[2]), cy = Cos(p[2]);
    const int16_t sx = Sin(p[3]), cx = Cos(p[3]);
    const int16_t h = static_cast<int16_t>(p[0] >> 1);
    const int16_t u = Mul15(cz, h);
    const int16_t v = Mul15(sz, h);
    m[0] = Mul15(cy, u);
    m[1] = W(-Mul15(v, cy));
    m[2] = Mul15(sy, h);
    m[3] = W(Mul15(Mul15(sx, u), sy) + Mul15(cx, v));
    m[4] = W(Mul15(cx, u) - Mul15(Mul15(sx, v), sy));
    m[5] = W(-Mul15(Mul15(sx, h), cy));
    m[6] = W(Mul15(sx, v) - Mul15(Mul15(cx, u), sy));
    m[7] = W(Mul15(Mul15(cx, v), sy) + Mul15(sx, u));
    m[8] = Mul15(Mul15(cx, h), cy);
}

// Adds to the three angles the rates u, f and l turned through ay: the first sum is multiplied by
// the secant of ax, the last by its negated tangent, formed as secant times sine.
void Dsp1Processor::RunGyrate() {
    const std::array<int16_t, 8>& p = m_state.parameters;
    std::array<int16_t, 4>& r = m_state.results;
    const int16_t az = p[0], ax = p[1], ay = p[2], u = p[3], f = p[4], l = p[5];
    const int16_t sy = Sin(ay), cy = Cos(ay);
    int16_t csec = 0, esec = 0;
    Inverse(Cos(ax), 0, csec, esec);

    int16_t c = 0, e = 0;
    NormalizeDouble(Wrap32(int64_t{u} * cy - int64_t{f} * sy), c, e);
    // NormalizeDouble reports a left-shift count, so the sum's own exponent is its negative;
    // adding the secant's exponent gives that of the product.
    e = W(esec - e);
    Normalize(Mul15(c, csec), c, e);
    r[0] = W(az + Truncate(c, e));

    r[1] = W(ax + Mul15(u, sy) + Mul15(f, cy));

    NormalizeDouble(Wrap32(int64_t{u} * cy + int64_t{f} * sy), c, e);
    e = W(esec - e);
    int16_t csin = 0;
    // The sine's shift count comes off the same e, so that e covers sum, secant and sine together
    // when the product is normalised.
    Normalize(Sin(ax), csin, e);
    Normalize(W(-Mul15(c, Mul15(csec, csin))), c, e);
    r[2] = W(ay + Truncate(c, e) + l);
}

void Dsp1Processor::RunParameter() {
    const std::array<int16_t, 8>& p = m_state.parameters;
    const std::array<uint16_t, dsp1::Dsp1DataRomWords>& rom = dsp1::Dsp1DataRom();
    Dsp1Projection& j = m_state.projection;
    j.fx = p[0], j.fy = p[1], j.fz = p[2], j.lfe = p[3], j.les = p[4], j.aas = p[5];
    j.azs = p[6];
    j.sin_aas = Sin(j.aas), j.cos_aas = Cos(j.aas);
    j.sin_azs = Sin(j.azs), j.cos_azs = Cos(j.azs);

    // The product is negated before the shift, which rounds differently from negating afterwards:
    // a product of 1 gives -1 here, but 0 the other way.
    j.centre_x = W(j.fx + Mul15(W((-(j.sin_aas * j.sin_azs)) >> 15), j.lfe));
    j.centre_y = W(j.fy + Mul15(Mul15(j.cos_aas, j.sin_azs), j.lfe));
    // Multiplying by 32767 is not neutral: a positive cosine loses one, so 16384 becomes 16383,
    // while 0 and negative values down to -32767 stay as they are.
    const int16_t centre_z = W(j.fz + Mul15(Mul15(j.cos_azs, 32767), j.lfe));

    int16_t e = 0;
    // The exponent starts at 0 and falls by the shift count, so its negative can index the zenith
    // table. A height of 0x1000 takes two shifts and selects row 2.
    Normalize(centre_z, j.vplane_c, e);
    j.vplane_e = e;

    int16_t max = dsp1::Dsp1MaxZenithTable[static_cast<size_t>(-j.vplane_e)];
    int16_t z = j.azs;
    // Limits the zenith angle on either side, with the negative bound one step nearer zero: for a
    // limit of 100, 120 becomes 100 and -120 becomes -99. The bound keeps its sign in max for the
    // correction further down.
    if (j.azs < 0) {
        max = W(-max);
        if (j.azs < max + 1)
            z = W(max + 1);
    } else if (j.azs > max) {
        z = max;
    }

    j.sin_azs_clipped = Sin(z);
    j.cos_azs_clipped = Cos(z);
    Inverse(j.cos_azs_clipped, 0, j.sec_azs_c1, j.sec_azs_e1);

    int16_t c = 0;
    // Here e still holds the plane's exponent from above and must not be cleared. Height times
    // secant times sine is height times tangent, the distance by which the centre moves along the
    // azimuth.
    Normalize(Mul15(j.vplane_c, j.sec_azs_c1), c, e);
    e = W(e + j.sec_azs_e1);
    c = Mul15(Truncate(c, e), j.sin_azs_clipped);
    j.centre_x = W(j.centre_x + Mul15(c, j.sin_aas));
    j.centre_y = W(j.centre_y - Mul15(c, j.cos_aas));

    int16_t vof = 0;
    if (z != j.azs || j.azs == max) {
        // Turns the excess over the limit into an odd step: ten above gives 10, 9, 36 and then
        // -37, while exactly at the limit gives 0, -1, -4 and then 3. The lowest angle is raised
        // by one first.
        int16_t a = W((j.azs == -32768 ? -32767 : j.azs) - max);
        if (a >= 0)
            a = W(a - 1);
        const int16_t aux = W(~W(4 * a));
        const int16_t c0 = static_cast<int16_t>(rom[0x328]);
        const int16_t c1 = static_cast<int16_t>(rom[0x327]);
        const int16_t c2 = static_cast<int16_t>(rom[0x325]);
        const int16_t c3 = static_cast<int16_t>(rom[0x324]);
        // The offset is an odd cubic in aux scaled by les; the cosine is then corrected by an even
        // polynomial in the same value.
        const int16_t poly = W(Mul15(Mul15(aux, c0), aux) + c1);
        vof = W(-Mul15(Mul15(poly, aux), j.les));
        const int16_t q = Mul15(aux, aux);
        const int16_t bend = Mul15(W(Mul15(q, c3) + c2), q);
        j.cos_azs_clipped = W(j.cos_azs_clipped + Mul15(bend, j.cos_azs_clipped));
    }

    j.voffset = Mul15(j.les, j.cos_azs_clipped);

    int16_t csec = 0;
    Inverse(j.sin_azs_clipped, 0, csec, e);
    Normalize(j.voffset, c, e);
    Normalize(Mul15(c, csec), c, e);
    // Negating -32768 would wrap back to itself, so the same value is first rewritten as -16384
    // with the exponent one higher.
    if (c == -32768) {
        c = -16384;
        e = W(e + 1);
    }
    const int16_t vva = Truncate(W(-c), e);

    // This second secant comes from the corrected cosine and serves Raster; the first, taken
    // before the correction, serves Target.
    Inverse(j.cos_azs_clipped, 0, j.sec_azs_c2, j.sec_azs_e2);

    std::array<int16_t, 4>& r = m_state.results;
    r[0] = vof;
    r[1] = vva;
    r[2] = j.centre_x;
    r[3] = j.centre_y;
}

// Divides the plane height by the line's depth term to get the scale, then turns it by the azimuth
// into four matrix words. The second pair also carries the secant.
void Dsp1Processor::RunRaster(int16_t line) {
    const Dsp1Projection& j = m_state.projection;
    std::array<int16_t, 4>& r = m_state.results;
    int16_t c = 0, e = 0;
    Inverse(W(Mul15(line, j.sin_azs) + j.voffset), 0, c, e);
    e = W(e - 7 + j.vplane_e);
    const int16_t c1 = Mul15(c, j.vplane_c);
    // Must be taken before the next Normalize, which changes e.
    int16_t e1 = W(e + j.sec_azs_e2);
    Normalize(c1, c, e);
    c = Truncate(c, e);
    r[0] = Mul15(j.cos_aas, c);
    r[2] = Mul15(j.sin_aas, c);
    Normalize(Mul15(c1, j.sec_azs_c2), c, e1);
    c = Truncate(c, e1);
    r[3] = Mul15(j.cos_aas, c);
    r[1] = W((-(j.sin_aas * c)) >> 15);
}

void Dsp1Processor::RunTarget() {
    const Dsp1Projection& j = m_state.projection;
    const int16_t h = m_state.parameters[0], v = m_state.parameters[1];
    int16_t c = 0, e = 0;
    Inverse(W(Mul15(v, j.sin_azs) + j.voffset), 0, c, e);
    e = W(e - 8 + j.vplane_e);
    const int16_t c1 = Mul15(c, j.vplane_c);
    int16_t e1 = W(e + j.sec_azs_e1);
    Normalize(c1, c, e);
    // The shift and wrap keep only the low byte of h: 300, or 0x12C, becomes 0x2C00.
    c = Mul15(Truncate(c, e), W(h << 8));
    int16_t x = W(j.centre_x + Mul15(c, j.cos_aas));
    int16_t y = W(j.centre_y - Mul15(c, j.sin_aas));
    Normalize(Mul15(c1, j.sec_azs_c1), c, e1);
    c = Mul15(Truncate(c, e1), W(v << 8));
    x = W(x + ((-(c * j.sin_aas)) >> 15));
    y = W(y + Mul15(c, j.cos_aas));
    m_state.results[0] = x;
    m_state.results[1] = y;
}

// Works in floating point from the raw Parameter inputs, not from the fixed-point sines or the
// moved centre.
void Dsp1Processor::RunProject() {
    constexpr double Pi = 3.141592653589793;
    const Dsp1Projection& j = m_state.projection;
    const std::array<int16_t, 8>& p = m_state.parameters;
    std::array<int16_t, 4>& r = m_state.results;
    const double dx = p[0] - j.fx;
    const double dy = p[1] - j.fy;
    const double dz = p[2] - j.fz;
    // Angles are cut to 2048 steps a turn: an azimuth of 0x4000 gives step 512, a quarter turn.
    const double a = (((0x8000 - j.aas) / 32) & 0x7FF) * 2.0 * Pi / 2048.0;
    const double b = ((-(j.azs / 32)) & 0x7FF) * 2.0 * Pi / 2048.0;
    const double sin_a = std::sin(a), cos_a = std::cos(a);
    const double sin_b = std::sin(b), cos_b = std::cos(b);
    const double x1 = cos_a * dx - sin_a * dy;
    const double y1 = dy * cos_a + dx * sin_a;
    const double z1 = sin_b * y1 + cos_b * dz - j.lfe;
    // Points at or beyond this depth get a fixed answer; past this test z1 is negative, so the
    // divisions never meet zero.
    if (z1 >= 0) {
        r[0] = 0;
        r[1] = 224;
        r[2] = W(65535);
        return;
    }
    r[0] = LowWordOf(x1 * j.les / z1);
    r[1] = LowWordOf((y1 * cos_b - dz * sin_b) * j.les / z1);
    // With les 100 and z1 -50 the scale is 512. Values above 32767 are stored as negative words
    // with the same bits.
    const double scale = std::fmin(65535.0, std::fmax(0.0, j.les * 256.0 / -z1));
    r[2] = W(static_cast<int32_t>(scale));
}

// Saving and loading both run through this one walk, so its order is the chunk's layout and any
// change breaks existing states.
template <class Stream> void Dsp1Processor::TransferState(Stream& s) {
    Dsp1State& d = m_state;
    s.U8(d.command);
    s.Flag(d.awaiting_command);
    s.Flag(d.low_byte_received);
    s.U32(d.parameter_index);
    s.U32(d.parameters_left);
    s.U32(d.result_index);
    s.U32(d.results_left);
    for (int16_t& w : d.parameters)
        s.I16(w);
    for (int16_t& w : d.results)
        s.I16(w);
    for (std::array<int16_t, 9>* m : {&d.matrix_a, &d.matrix_b, &d.matrix_c}) {
        for (int16_t& w : *m)
            s.I16(w);
    }
    Dsp1Projection& j = d.projection;
    for (int16_t* w : {&j.fx,
                       &j.fy,
                       &j.fz,
                       &j.lfe,
                       &j.les,
                       &j.aas,
                       &j.azs,
                       &j.sin_aas,
                       &j.cos_aas,
                       &j.sin_azs,
                       &j.cos_azs,
                       &j.centre_x,
                       &j.centre_y,
                       &j.vplane_c,
                       &j.vplane_e,
                       &j.sin_azs_clipped,
                       &j.cos_azs_clipped,
                       &j.sec_azs_c1,
                       &j.sec_azs_e1,
                       &j.sec_azs_c2,
                       &j.sec_azs_e2,
                       &j.voffset})
        s.I16(*w);
    s.I16(d.raster_line);
}

void Dsp1Processor::SaveState(core::StateStream& stream) {
    SaveChipState(StateChunkId, stream, [this](auto& s) { TransferState(s); });
}

void Dsp1Processor::LoadState(core::StateStream& stream) {
    // Loading goes into a temporary, so a rejected chunk leaves the running chip untouched.
    Dsp1Processor loaded;
    if (!LoadChipState(StateChunkId, stream, [&loaded](auto& s) { loaded.TransferState(s); }))
        return;
    // The counters index the parameter, result and data-ROM buffers, the command the table.
    const Dsp1State& s = loaded.m_state;
    const uint32_t readable =
        s.command == DumpCommand ? dsp1::Dsp1DataRomWords : static_cast<uint32_t>(s.results.size());
    // Comparing by subtraction avoids wraparound: index 4 plus 0xFFFFFFFF left would add up to 3
    // and pass. The index test comes first so that the subtraction cannot go below zero.
    const bool parameters_fit = s.parameter_index < s.parameters.size() &&
                                s.parameters_left <= s.parameters.size() - s.parameter_index;
    const bool results_fit =
        s.result_index <= readable && s.results_left <= readable - s.result_index;
    // A refused command byte never runs: it may not wait for parameters.
    const bool runnable = s.command < FirstRefusedCommand || s.parameters_left == 0;
    if (!parameters_fit || !results_fit || !runnable)
        return;
    m_state = s;
}

} // namespace vorlan::coprocessors
