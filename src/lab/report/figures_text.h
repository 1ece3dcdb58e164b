#pragma once

#include <cstdint>
#include <string>

namespace altavan {

// A number with `digits` significant digits and a comma as the decimal mark; large and small
// magnitudes as a power of ten with superscript digits; "—" for NaN, "∞" for infinity.
std::string Number(double value, int digits);
// A whole number with its thousands set apart by spaces.
std::string Count(int64_t value);
// A JSON number in full precision; NaN and infinities as null.
std::string JsonNumber(double value);
// A JSON string of UTF-8 text.
std::string JsonString(const std::string& text);

} // namespace altavan
