#pragma once

#include "platform/extended.h"

#include <cstdint>
#include <string>

namespace altavan {

// Conversions between numbers and text, the platform's way. Texts are UTF-8.
// Accepted beyond plain digits: leading spaces and one leading '+' or '-'; the real
// conversion also takes trailing spaces, the integer conversion nothing after the digits.

// Decimal text to a signed 32-bit integer; raises ConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(const std::string& text);

// Decimal real with an optional exponent (e or E) to a double. Both the comma and
// `separator` (the regional decimal symbol) are taken as decimal mark. Raises ConvertError
// "'<text>' is not a valid floating point value"; a value beyond double range raises OverflowError.
double StrToFloat(const std::string& text, const std::string& separator);

// Decimal text of an integer.
std::string IntToStr(int64_t value);

// The general number format: 15 significant digits, positional for 0 and for magnitudes
// from 1e-4 with at most 15 integer digits, otherwise exponent notation ("1,5E-7");
// trailing fraction zeros and a bare separator are dropped.
std::string FloatToStr(Extended value, const std::string& separator);

} // namespace altavan
