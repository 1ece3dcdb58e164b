#include "lab/report/figures_text.h"

#include "lab/report/csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace altavan {

// A number with `digits` significant digits and a comma as the decimal mark; large and small
// magnitudes as a power of ten with superscript digits, as a printed table writes them.
std::string Number(double value, int digits)
{
    if (std::isnan(value)) {
        return "—";
    }
    if (std::isinf(value)) {
        return value > 0 ? "∞" : "−∞";
    }
    // std::to_chars writes a point whatever the process locale (the window runs in the user's).
    char buffer[64];
    const double magnitude = std::fabs(value);
    const bool scientific = magnitude != 0 && (magnitude < 1e-3 || magnitude >= 1e6);
    std::to_chars_result printed{};
    if (scientific) {
        printed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1);
    } else {
        // Positional with `digits` significant digits, trailing zeros of the fraction dropped;
        // zero has no leading digit to count from (its logarithm is −∞).
        const int leading = magnitude == 0 ? 0 : static_cast<int>(std::floor(std::log10(magnitude)));
        const int decimals = magnitude == 0 ? 0 : magnitude < 1 ? digits - 1 - leading : std::max(0, digits - leading - 1);
        printed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    }
    std::string text(buffer, printed.ptr);
    if (!scientific && text.find('.') != std::string::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    std::string exponent;
    const std::size_t e = text.find('e');
    if (e != std::string::npos) {
        exponent = text.substr(e + 1);
        text.erase(e);
    }
    for (char& ch : text) {
        if (ch == '.') {
            ch = ',';
        }
    }
    if (text.rfind('-', 0) == 0) {
        text = "−" + text.substr(1);
    }
    if (exponent.empty()) {
        return text;
    }
    static const char* const superscripts[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string power = "·10";
    bool leading = true;
    for (const char ch : exponent) {
        if (ch == '-') {
            power += "⁻";
        } else if (ch >= '0' && ch <= '9') {
            if (leading && ch == '0') {
                continue;
            }
            leading = false;
            power += superscripts[ch - '0'];
        }
    }
    return text + power;
}

// A whole number with its thousands set apart by spaces.
std::string Count(int64_t value)
{
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ' ';
        }
        grouped += digits[i];
    }
    return value < 0 ? "−" + grouped : grouped;
}

// A JSON number in full precision; NaN and infinities as null.
std::string JsonNumber(double value)
{
    return std::isfinite(value) ? NumberText(value) : "null";
}

// A JSON string.
std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (byte < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
            out += buffer;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

} // namespace altavan
