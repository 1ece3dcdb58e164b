#include "platform/errorbox_rules.h"

#include "platform/cp1251.h"

namespace altavan {

namespace {

// Lower case of Latin and Cyrillic capitals; other characters stay as they are.
char32_t ToLower(char32_t ch)
{
    if (ch >= U'A' && ch <= U'Z')
        return ch + (U'a' - U'A');
    if (ch >= 0x0410 && ch <= 0x042F) // А..Я
        return ch + 0x20;
    if (ch >= 0x0400 && ch <= 0x040F) // Ѐ..Џ, Ё among them
        return ch + 0x50;
    if (ch == 0x0490) // Ґ
        return 0x0491;
    return ch;
}

} // namespace

std::string ApplicationTitle(const std::string& programPath)
{
    const size_t folderEnd = programPath.find_last_of("/\\");
    std::string name = folderEnd == std::string::npos ? programPath : programPath.substr(folderEnd + 1);
    const size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    std::u32string characters = Utf8ToUtf32(name);
    for (size_t i = 1; i < characters.size(); ++i)
        characters[i] = ToLower(characters[i]);
    return Utf32ToUtf8(characters);
}

std::string ErrorBoxText(const std::string& message)
{
    // The last byte of a UTF-8 character beyond ASCII is above 0x7F, as is the character's code.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

} // namespace altavan
