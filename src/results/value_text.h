#pragma once

#include <cstdint>
#include <string>

namespace altavan {

// The text of one step length converted back to micrometres, cut to hundredths, without sign.
// A scale of 0 raises ZeroDivideError (InvalidOpError when the step length is 0 as well).
std::string ValueText(double stepLength, int32_t scale, const std::string& separator);

// Two spaces, the value text and a carriage return: one line of the displacement table.
std::string ValueLine(double stepLength, int32_t scale, const std::string& separator);

} // namespace altavan
