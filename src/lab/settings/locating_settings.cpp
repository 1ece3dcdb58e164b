#include "lab/settings/locating_settings.h"

#include "lab/settings/values.h"

#include <limits>
#include <utility>
#include <vector>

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

// The region "X,Y,W,H" in whole pixels, blanks allowed around each number.
PixelRegion ReadRegion(const std::string& text)
{
    const std::string quoted = "«" + text + "»";
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == ',') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    std::vector<int64_t> numbers;
    try {
        for (const std::string& part : parts) {
            numbers.push_back(ReadCount(Setting::Roi, part, std::numeric_limits<int64_t>::min(),
                                        std::numeric_limits<int64_t>::max()));
        }
    } catch (const SettingsError&) {
        // A part that is not a whole number leaves fewer than four: the form is what is wrong.
    }
    if (parts.size() != 4 || numbers.size() != 4) {
        throw SettingsError(Setting::Roi, quoted + " — нужно X,Y,W,H: левый верхний угол, ширина и высота в пикселях, "
                                                   "целые числа через запятую, например 10,20,100,80");
    }
    const PixelRegion region{numbers[0], numbers[1], numbers[2], numbers[3]};
    if (region.X < 0 || region.Y < 0) {
        throw SettingsError(Setting::Roi, quoted + " — угол области левее или выше кадра: X и Y от 0");
    }
    if (region.Width < 1 || region.Height < 1) {
        throw SettingsError(Setting::Roi, quoted + " — ширина и высота области не меньше 1 пикселя");
    }
    return region;
}

// The word of `words` the text is (blanks around it allowed), by its place in the list; raises
// SettingsError listing them.
template <typename Value>
Value ReadWord(Setting setting, const std::string& text, const std::vector<std::pair<const char*, Value>>& words)
{
    const std::size_t first = text.find_first_not_of(" \t");
    const std::string word = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    std::string listed;
    for (const auto& [name, value] : words) {
        if (word == name) {
            return value;
        }
        listed += (listed.empty() ? "" : ", ") + std::string(name);
    }
    throw SettingsError(setting, "«" + text + "» — нужно одно из: " + listed);
}

// The frames a recording has, as a message says it.
std::string FramesOf(int64_t frames)
{
    return frames > 0 ? "в записи всего " + std::to_string(frames) + " кадров, номера 0 … " + std::to_string(frames - 1)
                      : std::string("в записи нет ни одного кадра");
}

// Whether a text asks for the automatic value: "auto" or "авто" in lower, upper or title case,
// blanks around.
bool IsAuto(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return false;
    }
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
    RecordingPart& part = setup.Part;
    if (const std::string* text = Given(Setting::FirstFrame, texts.FirstFrame)) {
        part.FirstFrame = ReadCount(Setting::FirstFrame, *text, 0, MaxFrameNumber);
    }
    if (const std::string* text = Given(Setting::LastFrame, texts.LastFrame)) {
        part.LastFrame = ReadCount(Setting::LastFrame, *text, 0, MaxFrameNumber);
        if (*part.LastFrame < part.FirstFrame) {
            throw SettingsError({Setting::FirstFrame, Setting::LastFrame},
                                "последний кадр " + std::to_string(*part.LastFrame) + " раньше первого " +
                                    std::to_string(part.FirstFrame));
        }
    }
    if (const std::string* text = Given(Setting::Roi, texts.Roi)) {
        part.Region = ReadRegion(*text);
    }
    if (const std::string* text = Given(Setting::Contrast, texts.Contrast)) {
        setup.Contrast = ReadWord<std::optional<BeadContrast>>(
            Setting::Contrast, *text, {{"auto", std::nullopt}, {"bright", BeadContrast::Bright}, {"dark", BeadContrast::Dark}});
    }
    if (const std::string* text = Given(Setting::Channel, texts.Channel)) {
        setup.Channel = ReadWord<ColourChannel>(Setting::Channel, *text,
                                                {{"luma", ColourChannel::Luma}, {"red", ColourChannel::Red},
                                                 {"green", ColourChannel::Green}, {"blue", ColourChannel::Blue}});
    }
    return setup;
}

void CheckRecordingPart(const RecordingPart& part, int width, int height, int64_t frames)
{
    if (frames >= 0 && part.FirstFrame >= frames) {
        throw SettingsError(Setting::FirstFrame, "кадра " + std::to_string(part.FirstFrame) + " нет: " + FramesOf(frames));
    }
    if (frames >= 0 && part.LastFrame && *part.LastFrame >= frames) {
        throw SettingsError(Setting::LastFrame, "кадра " + std::to_string(*part.LastFrame) + " нет: " + FramesOf(frames));
    }
    if (const auto& r = part.Region; r && (r->X >= width || r->Y >= height || r->Width > width - r->X ||
                                           r->Height > height - r->Y)) {
        const auto text = [](int64_t value) { return std::to_string(value); };
        throw SettingsError(Setting::Roi, "область " + text(r->X) + "," + text(r->Y) + "," + text(r->Width) + "," +
                                              text(r->Height) + " выходит за кадр " + text(width) + " × " +
                                              text(height) + " пикселей (нужно X + W ≤ " + text(width) +
                                              ", Y + H ≤ " + text(height) + ")");
    }
}

} // namespace altavan
