#include "platform/extended.h"

#include "platform/errors.h"

#include <cfloat>
#include <cmath>

namespace altavan {

namespace {

// Faults are detected by explicit tests on operands and results rather than through the
// floating-point environment, whose flag reads the optimiser may move across the operation.

void RejectNaN(Extended a)
{
    if (std::isnan(a))
        throw InvalidOpError();
}

// Checks the result of an operation on the operands a and b.
Extended Checked(Extended result, Extended a, Extended b)
{
    if (std::isnan(result))
        throw InvalidOpError();
    if (std::isinf(result) && std::isfinite(a) && std::isfinite(b))
        throw OverflowError();
    return result;
}

// Whether a (not NaN) lies in [-2^63, 2^63), the range of a 64-bit integer.
bool FitsInt64(Extended a)
{
    const Extended limit = 9223372036854775808.0L; // 2^63, exact in the extended format
    return a >= -limit && a < limit;
}

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
// Sine and cosine are the x87 instructions, as in the platform's run time: their results differ
// from a software sinl/cosl in the last bit, and near the functions' zeros by more, since they
// reduce the angle by a 66-bit pi.

// fsin/fcos leave angles of 2^63 and more unreduced: those take their exact remainder by 2 pi first, as fprem1 gives it.
Extended X87Angle(Extended a)
{
    return fabsl(a) < 9223372036854775808.0L ? a : remainderl(a, 2 * Pi());
}

Extended SinOf(Extended a)
{
    Extended x = X87Angle(a);
    asm("fsin" : "+t"(x));
    return x;
}

Extended CosOf(Extended a)
{
    Extended x = X87Angle(a);
    asm("fcos" : "+t"(x));
    return x;
}
#else
Extended SinOf(Extended a)
{
    return sinl(a);
}

Extended CosOf(Extended a)
{
    return cosl(a);
}
#endif

} // namespace

Extended Add(Extended a, Extended b)
{
    RejectNaN(a);
    RejectNaN(b);
    return Checked(a + b, a, b);
}

Extended Sub(Extended a, Extended b)
{
    RejectNaN(a);
    RejectNaN(b);
    return Checked(a - b, a, b);
}

Extended Mul(Extended a, Extended b)
{
    RejectNaN(a);
    RejectNaN(b);
    return Checked(a * b, a, b);
}

Extended Div(Extended a, Extended b)
{
    RejectNaN(a);
    RejectNaN(b);
    if (b == 0) {
        if (a == 0)
            throw InvalidOpError();
        if (std::isfinite(a))
            throw ZeroDivideError();
    }
    return Checked(a / b, a, b);
}

Extended Sqrt(Extended a)
{
    RejectNaN(a);
    if (a < 0)
        throw InvalidOpError();
    return sqrtl(a);
}

Extended Sin(Extended a)
{
    RejectNaN(a);
    if (std::isinf(a))
        throw InvalidOpError();
    return SinOf(a);
}

Extended Cos(Extended a)
{
    RejectNaN(a);
    if (std::isinf(a))
        throw InvalidOpError();
    return CosOf(a);
}

Extended Pi()
{
    return 3.14159265358979323846264338327950288L;
}

double StoreDouble(Extended a)
{
    RejectNaN(a);
    if (std::isfinite(a)) {
        // DBL_MAX plus half its last place: from there on the nearest double is infinity.
        const Extended overflowEdge = ldexpl(1.0L, DBL_MAX_EXP) - ldexpl(1.0L, DBL_MAX_EXP - DBL_MANT_DIG - 1);
        if (fabsl(a) >= overflowEdge)
            throw OverflowError();
    }
    return static_cast<double>(a);
}

int64_t Round(Extended a)
{
    RejectNaN(a);
    // nearbyintl follows the current rounding mode, which the program never leaves: to nearest, ties to even.
    const Extended rounded = nearbyintl(a);
    if (!FitsInt64(rounded))
        throw InvalidOpError();
    return static_cast<int64_t>(rounded);
}

int64_t Trunc(Extended a)
{
    RejectNaN(a);
    const Extended cut = truncl(a);
    if (!FitsInt64(cut))
        throw InvalidOpError();
    return static_cast<int64_t>(cut);
}

Extended Int(Extended a)
{
    RejectNaN(a);
    return truncl(a);
}

} // namespace altavan
