#include "results/value_text.h"

#include "platform/convert.h"
#include "platform/extended.h"
#include "sim/model.h"

#include <cmath>

namespace altavan {

std::string ValueText(double stepLength, int32_t scale, const std::string& separator)
{
    // Every operation rounds to extended on its own; the cut after the last one decides
    // the hundredths, so the order and the precision here are part of the result.
    Extended a = Div(static_cast<Extended>(stepLength), static_cast<Extended>(scale));
    Extended b = Mul(a, MicrometresPerPixel);
    b = Mul(b, 100.0L);
    const Extended k = Int(b);
    const Extended v = std::fabs(Div(k, 100.0L));
    return FloatToStr(v, separator);
}

std::string ValueLine(double stepLength, int32_t scale, const std::string& separator)
{
    return "  " + ValueText(stepLength, scale, separator) + "\r";
}

} // namespace altavan
