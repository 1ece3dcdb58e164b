#pragma once

#include "lab/engine/normal_tables.h"

#include <cmath>
#include <cstdint>

namespace altavan {

// A reproducible stream of one particle: SplitMix64 started from the experiment's seed and the
// particle's number. The program's walk takes the low 32 bits of each value as a re-seed; the
// Brownian walk takes whole 64-bit values for its normal deviates.
class SeedStream {
public:
    // The stream of particle `particle` in the experiment with seed `seed`.
    SeedStream(uint64_t seed, int64_t particle);
    // The next re-seed value.
    uint32_t Next() { return static_cast<uint32_t>(Next64()); }
    // The next 64-bit value.
    uint64_t Next64()
    {
        State += Golden;
        return Mix(State);
    }

private:
    // SplitMix64's increment and finaliser.
    static constexpr uint64_t Golden = 0x9E3779B97F4A7C15ull;
    static uint64_t Mix(uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    uint64_t State;
};

// Standard normal deviates by the ziggurat method (Marsaglia and Tsang, 2000) in 256 layers with
// constant tables, one 64-bit value of the stream per try: its low 8 bits choose the layer, its
// top 53 bits, as a signed number, the abscissa and its sign. Only the rare tail and wedge tries
// (about 1 in 70) call exp or log, so the deviates are the same bits wherever the C library
// agrees on those.
class NormalDeviates {
public:
    // Deviates drawn from `stream`.
    explicit NormalDeviates(const SeedStream& stream) : Stream(stream) {}
    // The next deviate, mean 0 and variance 1.
    double Next()
    {
        const uint64_t bits = Stream.Next64();
        const double x = Abscissa(bits);
        // Inside the layer's rectangle below the next layer's edge: under the curve whatever the
        // height. No branch on the sign, which would be mispredicted every other time.
        if (std::fabs(x) < ziggurat::Edge[(bits & 0xFF) + 1])
            return x;
        const Draw outside = Outside(bits, x, Stream);
        Stream = outside.Rest;
        return outside.Deviate;
    }
    // The stream as far as it has been drawn.
    const SeedStream& Source() const { return Stream; }

private:
    // A deviate and the stream after it.
    struct Draw {
        double Deviate;
        SeedStream Rest;
    };
    // A try `bits` that fell at `x` in the tail or a wedge: the deviate, with the draws it takes
    // from `stream`. Passed and returned by value, so the stream stays in a register on the
    // common path.
    static Draw Outside(uint64_t bits, double x, SeedStream stream);
    // A try's abscissa in (−x[layer], x[layer]): the top 53 bits by an arithmetic shift, which
    // converts in one instruction, times 2^−52.
    static double Abscissa(uint64_t bits)
    {
        return static_cast<double>(static_cast<int64_t>(bits) >> 11) * 0x1.0p-52 * ziggurat::Edge[bits & 0xFF];
    }

    SeedStream Stream;
};

} // namespace altavan
