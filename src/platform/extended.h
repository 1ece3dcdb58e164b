#pragma once

#include <cstdint>
#include <limits>

namespace altavan {

// The x87 80-bit extended format in which every formula of the model is evaluated.
using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "long double must be the x87 80-bit extended format (64-bit significand)");

// Checked extended arithmetic: division by zero, invalid operations and overflow raise
// ZeroDivideError, InvalidOpError and OverflowError instead of giving special values;
// underflow and inexact results pass silently.

// a + b.
Extended Add(Extended a, Extended b);
// a - b.
Extended Sub(Extended a, Extended b);
// a * b.
Extended Mul(Extended a, Extended b);
// a / b; b = 0 raises ZeroDivideError, or InvalidOpError when a is 0 too.
Extended Div(Extended a, Extended b);
// Square root; a negative argument raises InvalidOpError.
Extended Sqrt(Extended a);
// Sine and cosine of an angle in radians, in extended precision.
Extended Sin(Extended a);
Extended Cos(Extended a);
// The extended value nearest to pi.
Extended Pi();
// Stores an extended value into a 64-bit double (nearest, ties to even); too large raises OverflowError.
double StoreDouble(Extended a);
// Nearest integer, halves to even (2.5 -> 2, 3.5 -> 4); outside the 64-bit range raises InvalidOpError.
int64_t Round(Extended a);
// Cut toward zero to a 64-bit integer; outside the 64-bit range raises InvalidOpError.
int64_t Trunc(Extended a);
// Cut toward zero, keeping the value a real (no range limit).
Extended Int(Extended a);

} // namespace altavan
