// The two kernel tables and their by-phase layout, built once per synthesizer.
#include "apu/dsp/private/interpolation.h"

#include "apu/dsp/private/dsp_math.h"

#include <cmath>

namespace vorlan::apu {

// Fills one-sided kernel tables, indexed by distance from the centre, and lays them out by phase.
// Entry 0 of the sinc is set directly because the quotient would be 0/0 there. BuildPhaseTable
// needs a finished table and mirrors it for the newer taps.
void BuildSincTable(KernelTable& table) {
    const double window_norm = BesselI0(10.0);
    for (int n = 0; n < KernelTableSize; ++n) {
        const double x = SynthPi * n / 1024.0;
        const double sinc = n == 0 ? 1.0 : SeriesSin(x) / x;
        const double u = n / 4096.0;
        const double window = BesselI0(10.0 * std::sqrt(1.0 - u * u)) / window_norm;
        table[n] = static_cast<float>(sinc * window);
    }
}

void BuildGaussTable(KernelTable& table) {
    double sum = 0.0;
    for (int n = 0; n < KernelTableSize; ++n) {
        const double x = 1.5 * n / 1024.0;
        const double g = SeriesExp(-0.5 * x * x);
        sum += g;
        table[n] = static_cast<float>(g);
    }
    // This is roughly the weight of the four taps on one side, so the factor 0.5 brings both sides
    // together to about 1.
    const double scale = sum / 1024.0;
    for (float& v : table)
        v = static_cast<float>(v / scale * 0.5);
}

void BuildPhaseTable(const KernelTable& table, KernelPhaseTable& phases) {
    for (int g = 0; g < KernelPhases; ++g) {
        phases[g] = {table[3072 + g], table[2048 + g], table[1024 + g], table[g],
                     table[1024 - g], table[2048 - g], table[3072 - g], table[4096 - g]};
    }
}

} // namespace vorlan::apu
