// Each operation replaces M by M x T, T being the identity with the named entries.
#include "coprocessors/cx4/cx4_matrix.h"

#include "coprocessors/cx4/cx4_tables.h"

namespace vorlan::coprocessors {
namespace {
// Keeps one row-major matrix and extends it by products on the right: each builder starts from
// Identity, fills in its own entries and hands T to MultiplyBy, and Transform applies the
// accumulated matrix to a point. Because points are row vectors, the operation called first acts
// on the point first. The fourth column stays (0, 0, 0, 1), so Transform needs no w and no
// division.
std::array<double, 16> Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The mask wraps the angle to the table's 512 steps: 0xFFFFFFFC, a 32-bit -4, reads step 508.
double SinOf(uint32_t angle) {
    return Cx4SinTable[angle & (Cx4TableSteps - 1)];
}

double CosOf(uint32_t angle) {
    return Cx4CosTable[angle & (Cx4TableSteps - 1)];
}
} // namespace

void Cx4Matrix::SetIdentity() {
    m_m = Identity();
}

void Cx4Matrix::MultiplyBy(const std::array<double, 16>& t) {
    // The product is built apart because each row of m_m is still being read while its new entries
    // are computed.
    std::array<double, 16> out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m_m[static_cast<std::size_t>(r * 4 + k)] *
                       t[static_cast<std::size_t>(k * 4 + c)];
            out[static_cast<std::size_t>(r * 4 + c)] = sum;
        }
    }
    m_m = out;
}

void Cx4Matrix::RotateX(uint32_t angle) {
    std::array<double, 16> t = Identity();
    t[5] = CosOf(angle), t[6] = SinOf(angle), t[9] = -SinOf(angle), t[10] = CosOf(angle);
    MultiplyBy(t);
}

void Cx4Matrix::RotateY(uint32_t angle) {
    std::array<double, 16> t = Identity();
    t[0] = CosOf(angle), t[2] = -SinOf(angle), t[8] = SinOf(angle), t[10] = CosOf(angle);
    MultiplyBy(t);
}

void Cx4Matrix::RotateZ(uint32_t angle) {
    std::array<double, 16> t = Identity();
    t[0] = CosOf(angle), t[1] = SinOf(angle), t[4] = -SinOf(angle), t[5] = CosOf(angle);
    MultiplyBy(t);
}

void Cx4Matrix::Scale(double sx, double sy) {
    std::array<double, 16> t = Identity();
    t[0] = sx, t[5] = sy;
    MultiplyBy(t);
}

void Cx4Matrix::Translate(double tx, double ty, double tz) {
    std::array<double, 16> t = Identity();
    t[12] = tx, t[13] = ty, t[14] = tz;
    MultiplyBy(t);
}

Cx4Point Cx4Matrix::Transform(double x, double y, double z) const {
    const std::array<double, 16>& m = m_m;
    return {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
            x * m[2] + y * m[6] + z * m[10] + m[14]};
}

} // namespace vorlan::coprocessors
