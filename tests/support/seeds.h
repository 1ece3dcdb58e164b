#pragma once

#include "platform/random.h"

#include <cstdint>
#include <memory>

namespace altavan {

// Seeds 1, 2, 3, ... for the re-seeds of a run, so that a test knows every walk it draws.
inline RandomGenerator CountingGenerator()
{
    auto next = std::make_shared<uint32_t>(0);
    return RandomGenerator([next] { return ++*next; });
}

} // namespace altavan
