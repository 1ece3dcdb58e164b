#include "platform/random.h"

#include <chrono>
#include <ctime>
#include <utility>

namespace altavan {

RandomGenerator::RandomGenerator(SeedSource source)
    : Source(source ? std::move(source) : SeedSource(HighResolutionSeed))
{
}

void RandomGenerator::Randomize()
{
    SeedValue = Source();
}

uint32_t RandomGenerator::Seed() const
{
    return SeedValue;
}

void RandomGenerator::SetSeed(uint32_t seed)
{
    SeedValue = seed;
}

int32_t RandomGenerator::Random(int32_t n)
{
    SeedValue = NextSeed(SeedValue);
    const uint64_t product = uint64_t(static_cast<uint32_t>(n)) * SeedValue;
    return static_cast<int32_t>(static_cast<uint32_t>(product >> 32));
}

int32_t RandomGenerator::RandomRange(int32_t lo, int32_t hi)
{
    // Unsigned arithmetic wraps around like the 32-bit registers the bounds live in.
    const uint32_t low = static_cast<uint32_t>(lo <= hi ? lo : hi);
    const uint32_t high = static_cast<uint32_t>(lo <= hi ? hi : lo);
    const uint32_t draw = static_cast<uint32_t>(Random(static_cast<int32_t>(high - low)));
    return static_cast<int32_t>(low + draw);
}

uint32_t HighResolutionSeed()
{
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) == 0)
        return static_cast<uint32_t>(uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec));
    const auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(tick.count());
}

} // namespace altavan
