#pragma once

#include <cstdint>
#include <functional>

namespace altavan {

// The platform's 32-bit linear congruential generator: seed := seed * 134775813 + 1 (mod 2^32).
class RandomGenerator {
public:
    // Where a re-seed takes its value from.
    using SeedSource = std::function<uint32_t()>;

    // Creates a generator with seed 0 that re-seeds from `source` (default: HighResolutionSeed).
    explicit RandomGenerator(SeedSource source = {});

    // Re-seeds from the seed source.
    void Randomize();
    // The current seed.
    uint32_t Seed() const;
    // Sets the seed directly.
    void SetSeed(uint32_t seed);
    // Advances the seed and returns the upper 32 bits of n * seed (n taken as unsigned 32 bits).
    int32_t Random(int32_t n);
    // lo + Random(hi - lo) for lo <= hi, hi + Random(lo - hi) for swapped bounds (32-bit wrap-around).
    int32_t RandomRange(int32_t lo, int32_t hi);

    // The generator's step: the seed that follows `seed`.
    static constexpr uint32_t NextSeed(uint32_t seed) { return seed * Multiplier + 1u; }

private:
    static constexpr uint32_t Multiplier = 134775813u;

    uint32_t SeedValue = 0;
    SeedSource Source;
};

// The low 32 bits of a high-resolution monotonic counter (a millisecond tick where none is available).
uint32_t HighResolutionSeed();

} // namespace altavan
