#include "results/rtf.h"

#include "platform/cp1251.h"

#include <algorithm>
#include <cstdio>

namespace altavan {

namespace {

// Appends one character of text, escaped for RTF.
void AppendEscaped(std::string& out, char32_t ch)
{
    if (ch == U'\\' || ch == U'{' || ch == U'}') {
        out += '\\';
        out += static_cast<char>(ch);
        return;
    }
    if (ch >= 0x20 && ch < 0x7F) {
        out += static_cast<char>(ch);
        return;
    }
    if (ch == U'\t') {
        out += "\\tab ";
        return;
    }
    if (ch == U'\u2028' || ch == U'\v' || ch == U'\n') {
        out += "\\line ";
        return;
    }
    if (ch < 0x20 || ch == 0x7F) {
        // Other control characters have no meaning in the text of a paragraph.
        return;
    }
    char buffer[16];
    if (const auto byte = EncodeCp1251(ch)) {
        std::snprintf(buffer, sizeof buffer, "\\'%02x", static_cast<unsigned>(*byte));
        out += buffer;
        return;
    }
    // RTF takes a signed 16-bit number; characters beyond the basic plane go as a surrogate pair.
    auto appendUnit = [&](uint32_t unit) {
        const int value = unit > 0x7FFF ? static_cast<int>(unit) - 0x10000 : static_cast<int>(unit);
        std::snprintf(buffer, sizeof buffer, "\\u%d?", value);
        out += buffer;
    };
    if (ch > 0xFFFF) {
        const uint32_t rest = static_cast<uint32_t>(ch) - 0x10000;
        appendUnit(0xD800 + (rest >> 10));
        appendUnit(0xDC00 + (rest & 0x3FF));
    } else {
        appendUnit(static_cast<uint32_t>(ch));
    }
}

// Appends UTF-8 text, escaped for RTF.
void AppendText(std::string& out, const std::string& text)
{
    for (const char32_t ch : Utf8ToUtf32(text)) {
        AppendEscaped(out, ch);
    }
}

// The index of an item in a table, adding it at the end when it is new.
template <typename T>
std::size_t IndexOf(std::vector<T>& table, const T& item)
{
    const auto found = std::find(table.begin(), table.end(), item);
    if (found != table.end()) {
        return static_cast<std::size_t>(found - table.begin());
    }
    table.push_back(item);
    return table.size() - 1;
}

// A face name as the font table may hold it: the semicolon ends an entry there.
std::string FontTableName(const std::string& face)
{
    std::string name;
    for (const char32_t ch : Utf8ToUtf32(face)) {
        if (ch != U';') {
            AppendEscaped(name, ch);
        }
    }
    return name;
}

} // namespace

RtfDocument PlainRtfDocument(const std::string& text)
{
    RtfDocument document;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\r', start);
        RtfParagraph paragraph;
        const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty()) {
            RtfRun run;
            run.Text = piece;
            paragraph.Runs.push_back(std::move(run));
        }
        document.Paragraphs.push_back(std::move(paragraph));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return document;
}

std::string WriteRtf(const RtfDocument& document)
{
    std::vector<std::string> faces{DefaultRtfFace};
    std::vector<RtfColor> colors{RtfColor{}};
    for (const RtfParagraph& paragraph : document.Paragraphs) {
        for (const RtfRun& run : paragraph.Runs) {
            if (run.Text.empty()) {
                continue;
            }
            IndexOf(faces, run.Face);
            IndexOf(colors, run.Color);
        }
    }

    std::string out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl";
    for (std::size_t i = 0; i < faces.size(); ++i) {
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset204 " + FontTableName(faces[i]) + ";}";
    }
    // Entry 0 stays empty (the reader's automatic colour); runs refer to entries from 1 on.
    out += "}\n{\\colortbl ;";
    for (const RtfColor& color : colors) {
        out += "\\red" + std::to_string(color.Red) + "\\green" + std::to_string(color.Green) + "\\blue" +
               std::to_string(color.Blue) + ";";
    }
    out += "}\n\\pard\\f0\\fs" + std::to_string(DefaultRtfHalfPoints) + "\\cf1 ";

    RtfRun current;
    bool firstParagraph = true;
    for (const RtfParagraph& paragraph : document.Paragraphs) {
        if (!firstParagraph) {
            out += "\\par\n";
        }
        firstParagraph = false;
        for (const RtfRun& run : paragraph.Runs) {
            if (run.Text.empty()) {
                continue;
            }
            std::string controls;
            if (run.Face != current.Face) {
                controls += "\\f" + std::to_string(IndexOf(faces, run.Face));
            }
            if (run.HalfPoints != current.HalfPoints) {
                controls += "\\fs" + std::to_string(run.HalfPoints);
            }
            if (!(run.Color == current.Color)) {
                controls += "\\cf" + std::to_string(IndexOf(colors, run.Color) + 1);
            }
            if (run.Bold != current.Bold) {
                controls += run.Bold ? "\\b" : "\\b0";
            }
            if (run.Italic != current.Italic) {
                controls += run.Italic ? "\\i" : "\\i0";
            }
            if (run.Underline != current.Underline) {
                controls += run.Underline ? "\\ul" : "\\ulnone";
            }
            if (!controls.empty()) {
                out += controls + " ";
            }
            AppendText(out, run.Text);
            current = run;
        }
    }
    out += "}\n";
    return out;
}

} // namespace altavan
