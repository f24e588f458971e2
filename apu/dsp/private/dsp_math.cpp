// Power-series forms of the functions the synthesizer's tables need; only additions,
// multiplications and divisions, so every build computes the same bits.
#include "apu/dsp/private/dsp_math.h"

namespace vorlan::apu {

namespace {

constexpr double TruePi = 3.14159265358979323846;

// Brings x into [-pi, pi] so the series converges without large cancelling terms.
double ReduceAngle(double x) {
    const double turns = x / (2.0 * TruePi);
    const double whole =
        static_cast<double>(static_cast<int64_t>(turns + (turns < 0 ? -0.5 : 0.5)));
    return x - whole * (2.0 * TruePi);
}

} // namespace

double SeriesSin(double x) {
    x = ReduceAngle(x);
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int k = 1; k < 40; ++k) {
        term *= -x2 / ((2.0 * k) * (2.0 * k + 1.0));
        sum += term;
        if (term == 0.0)
            break;
    }
    return sum;
}

double SeriesCos(double x) {
    x = ReduceAngle(x);
    const double x2 = x * x;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= -x2 / ((2.0 * k - 1.0) * (2.0 * k));
        sum += term;
        if (term == 0.0)
            break;
    }
    return sum;
}

double SeriesExp(double x) {
    if (x < 0.0)
        return 1.0 / SeriesExp(-x);
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 200; ++k) {
        term *= x / k;
        sum += term;
        if (term < sum * 1e-18)
            break;
    }
    return sum;
}

double BesselI0(double x) {
    const double half = x / 2.0;
    double sum = 1.0;
    double t = half;
    int k = 1;
    while (t > 1e-10) {
        sum += t * t;
        ++k;
        t = t * half / k;
    }
    return sum;
}

} // namespace vorlan::apu
