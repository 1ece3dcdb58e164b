#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace altavan {

// The face of the results box and of every table written to a file.
inline const char* const DefaultRtfFace = "Times New Roman";
// 10 pt, in the half-points RTF counts font sizes in.
constexpr int DefaultRtfHalfPoints = 20;

// An RGB colour of a run.
struct RtfColor {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;

    // Same components.
    bool operator==(const RtfColor& other) const
    {
        return Red == other.Red && Green == other.Green && Blue == other.Blue;
    }
};

// A stretch of text in one character format; the text is UTF-8.
struct RtfRun {
    std::string Text;
    std::string Face = DefaultRtfFace;
    int HalfPoints = DefaultRtfHalfPoints;
    RtfColor Color;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
};

// One paragraph: its runs in order (none for an empty paragraph).
struct RtfParagraph {
    std::vector<RtfRun> Runs;
};

// The content of the results box: at least one paragraph, as a text box always has.
struct RtfDocument {
    std::vector<RtfParagraph> Paragraphs;
};

// The paragraphs of a text split at each carriage return, all in the default format.
RtfDocument PlainRtfDocument(const std::string& text);

// One 8-bit RTF document in code page 1251: a paragraph mark between paragraphs, characters
// beyond ASCII as 1251 byte escapes or Unicode escapes, and the RTF special characters escaped
// so that no text can pass for a control word.
std::string WriteRtf(const RtfDocument& document);

} // namespace altavan
