#include "platform/convert.h"

#include "platform/errors.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace altavan {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

size_t SkipBlanks(const std::string& text, size_t pos)
{
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    return pos;
}

// Reads the whole text, a number with a point as decimal mark, into the extended format whatever
// the process's regional settings; false when part of it is left unread. errno tells a range error.
#ifdef _WIN32
bool ReadExtended(std::string text, Extended& value)
{
    // mingw-w64's own reading fills all 64 bits of the significand (the Microsoft run time reads
    // only doubles), but it takes the decimal mark of the run time's current locale.
    const size_t point = text.find('.');
    if (point != std::string::npos)
        text.replace(point, 1, localeconv()->decimal_point);
    char* end = nullptr;
    value = __mingw_strtold(text.c_str(), &end);
    return end == text.c_str() + text.size();
}
#else
bool ReadExtended(const std::string& text, Extended& value)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    value = strtold_l(text.c_str(), &end, cLocale);
    return end == text.c_str() + text.size();
}
#endif

ConvertError NotAFloat(const std::string& text)
{
    return ConvertError("'" + text + "' is not a valid floating point value");
}

} // namespace

int32_t StrToInt(const std::string& text)
{
    const ConvertError invalid("'" + text + "' is not a valid integer value");
    size_t pos = SkipBlanks(text, 0);
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size())
        throw invalid;
    // The magnitude is capped as it grows, so a long run of digits cannot overflow it.
    const int64_t limit = negative ? int64_t(2147483648) : int64_t(2147483647);
    int64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        if (!IsDigit(text[pos]))
            throw invalid;
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude > limit)
            throw invalid;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

double StrToFloat(const std::string& text, const std::string& separator)
{
    // Checks the form and rewrites the number with a point as decimal mark for the C library.
    std::string plain;
    size_t pos = SkipBlanks(text, 0);
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        plain += text[pos++];
    bool anyDigit = false;
    bool seenMark = false;
    while (pos < text.size()) {
        if (IsDigit(text[pos])) {
            plain += text[pos++];
            anyDigit = true;
        } else if (!seenMark && text[pos] == ',') {
            plain += '.';
            ++pos;
            seenMark = true;
        } else if (!seenMark && !separator.empty() && text.compare(pos, separator.size(), separator) == 0) {
            plain += '.';
            pos += separator.size();
            seenMark = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        throw NotAFloat(text);
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        plain += 'e';
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
            plain += text[pos++];
        bool exponentDigit = false;
        while (pos < text.size() && IsDigit(text[pos])) {
            plain += text[pos++];
            exponentDigit = true;
        }
        if (!exponentDigit)
            throw NotAFloat(text);
    }
    if (SkipBlanks(text, pos) != text.size())
        throw NotAFloat(text);

    errno = 0;
    Extended value = 0;
    if (!ReadExtended(plain, value))
        throw NotAFloat(text);
    // Beyond the extended range the text is no number; below it the value is simply zero.
    if (errno == ERANGE && std::isinf(value))
        throw NotAFloat(text);
    return StoreDouble(value);
}

std::string IntToStr(int64_t value)
{
    return std::to_string(value);
}

std::string FloatToStr(Extended value, const std::string& separator)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";

    // 15 significant digits, correctly rounded, as "d.dddddddddddddde<exponent>". The decimal
    // mark that printf writes depends on the locale, so only the digits and the exponent are read.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14Le", fabsl(value));
    std::string digits;
    const char* p = buffer;
    for (; *p != 'e' && *p != '\0'; ++p) {
        if (IsDigit(*p))
            digits += *p;
    }
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string result = value < 0 ? "-" : "";
    if (exponent >= 15 || exponent < -4) {
        result += digits[0];
        if (digits.size() > 1)
            result += separator + digits.substr(1);
        result += 'E' + std::to_string(exponent);
    } else if (exponent >= 0) {
        const size_t integerDigits = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= integerDigits)
            result += digits + std::string(integerDigits - digits.size(), '0');
        else
            result += digits.substr(0, integerDigits) + separator + digits.substr(integerDigits);
    } else {
        result += "0" + separator + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    return result;
}

} // namespace altavan
