#pragma once

#include <optional>
#include <string>

namespace altavan {

// Code page 1251 (Windows Cyrillic), the single-byte text of the keyboard filter and of RTF files.

// The byte of a Unicode character, or nothing when code page 1251 has no such character.
std::optional<unsigned char> EncodeCp1251(char32_t ch);
// The Unicode character of a byte (the unassigned byte 0x98 gives U+FFFD).
char32_t DecodeCp1251(unsigned char byte);
// Decodes UTF-8 into code points; invalid sequences give U+FFFD.
std::u32string Utf8ToUtf32(const std::string& text);
// Encodes code points as UTF-8.
std::string Utf32ToUtf8(const std::u32string& text);
// Appends one code point as UTF-8 (a surrogate or a value beyond Unicode as U+FFFD).
void AppendUtf8(std::string& text, char32_t ch);

} // namespace altavan
