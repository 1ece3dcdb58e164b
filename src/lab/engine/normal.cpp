#include "lab/engine/normal.h"

#include <cmath>

namespace altavan {

SeedStream::SeedStream(uint64_t seed, int64_t particle)
    : State(Mix(seed ^ Mix(static_cast<uint64_t>(particle) + Golden)))
{
}

namespace {

// A uniform deviate in (0, 1], for the logarithms of the tail.
double OpenUniform(SeedStream& stream)
{
    return static_cast<double>(static_cast<int64_t>(stream.Next64() >> 11) + 1) * 0x1.0p-53;
}

} // namespace

NormalDeviates::Draw NormalDeviates::Outside(uint64_t bits, double x, SeedStream stream)
{
    for (;;) {
        const unsigned layer = static_cast<unsigned>(bits & 0xFF);
        const double size = std::fabs(x);
        if (size < ziggurat::Edge[layer + 1])
            return {x, stream};
        if (layer == 0) {
            // Beyond R: Marsaglia's tail, an exponential offset accepted under the curve's ratio.
            double offset = 0;
            double height = 0;
            do {
                offset = -std::log(OpenUniform(stream)) / ziggurat::TailStart;
                height = -std::log(OpenUniform(stream));
            } while (height + height < offset * offset);
            const double tail = ziggurat::TailStart + offset;
            return {x < 0 ? -tail : tail, stream};
        }
        // The wedge between the rectangle and the curve: a uniform height over the layer.
        const double u = static_cast<double>(static_cast<int64_t>(stream.Next64() >> 11)) * 0x1.0p-53;
        const double y = ziggurat::Height[layer] + u * (ziggurat::Height[layer + 1] - ziggurat::Height[layer]);
        if (y < std::exp(-0.5 * size * size))
            return {x, stream};
        bits = stream.Next64();
        x = Abscissa(bits);
    }
}

} // namespace altavan
