#include "lab/settings/locating_settings.h"

#include "lab/settings/values.h"

namespace altavan {

namespace {

// A text given, refused when empty: an empty one would silently stand for the default.
const std::string* Given(Setting setting, const std::optional<std::string>& text)
{
    if (text && text->find_first_not_of(" \t") == std::string::npos) {
        throw SettingsError(setting, "значение не задано");
    }
    return text ? &*text : nullptr;
}

// Whether a text asks for the automatic value: "auto" or "авто" in lower, upper or title case,
// blanks around.
bool IsAuto(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    const std::string word = text.substr(first, last - first + 1);
    for (const char* spelling : {"auto", "AUTO", "Auto", "авто", "АВТО", "Авто"}) {
        if (word == spelling) {
            return true;
        }
    }
    return false;
}

} // namespace

LocatingSetup ReadLocatingTexts(const LocatingTexts& texts)
{
    LocatingSetup setup;
    if (const std::string* text = Given(Setting::Diameter, texts.Diameter)) {
        setup.Locate.Diameter = static_cast<int>(ReadCount(Setting::Diameter, *text, 1, MaxDiameter));
        if (setup.Locate.Diameter % 2 == 0 || setup.Locate.Diameter < 3) {
            throw SettingsError(Setting::Diameter, "«" + *text + "» — нужно нечётное число пикселей, не меньше 3");
        }
    }
    if (const std::string* text = Given(Setting::MinMass, texts.MinMass)) {
        setup.Locate.MinMass = ReadNumber(Setting::MinMass, *text, Bound::FromZero);
        setup.AutoMinMass = false;
    }
    if (const std::string* text = Given(Setting::SearchRange, texts.SearchRange)) {
        setup.AutoSearchRange = IsAuto(*text);
        if (!setup.AutoSearchRange) {
            setup.Link.SearchRange = ReadNumber(Setting::SearchRange, *text, Bound::AboveZero);
        }
    }
    if (const std::string* text = Given(Setting::Memory, texts.Memory)) {
        setup.Link.Memory = static_cast<int>(ReadCount(Setting::Memory, *text, 0, MaxMemory));
    }
    if (const std::string* text = Given(Setting::MinLength, texts.MinLength)) {
        setup.Link.MinLength = static_cast<int>(ReadCount(Setting::MinLength, *text, 1, MaxTrackLength));
    }
    return setup;
}

} // namespace altavan
