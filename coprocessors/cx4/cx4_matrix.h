// The Cx4's transformation: a 4 x 4 matrix of doubles applied to row vectors (x, y, z, 1),
// built by multiplying rotations, scales and translations onto the right.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorlan::coprocessors {

struct Cx4Point {
    double x = 0, y = 0, z = 0;
};

class Cx4Matrix {
public:
    Cx4Matrix() { SetIdentity(); }
    void SetIdentity();
    // Angles in 512ths of a turn (0..511).
    void RotateX(uint32_t angle);
    void RotateY(uint32_t angle);
    void RotateZ(uint32_t angle);
    void Scale(double sx, double sy);
    void Translate(double tx, double ty, double tz);

    Cx4Point Transform(double x, double y, double z) const;
    double At(int row, int column) const { return m_m[static_cast<std::size_t>(row * 4 + column)]; }

private:
    void MultiplyBy(const std::array<double, 16>& t);

    std::array<double, 16> m_m{};
};

} // namespace vorlan::coprocessors
