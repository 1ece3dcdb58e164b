#include "lab/formats/table_reader.h"

#include "lab/formats/system_reason.h"

#include "lab/formats/office_document.h"
#include "platform/convert.h"
#include "platform/cp1251.h"
#include "platform/errors.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace altavan {

namespace {

// The heading lines of the table, as the main program writes them (without their spaces at the
// ends), and the interval line's two parts round the interval box's text.
const std::string TitleLine = "Таблица 1.";
const std::string CaptionLine = "Значения перемещения частицы";
const std::string IntervalStart = "за интервал времени ";
const std::string IntervalEnd = " с";
const std::string UnitLine = "r, мкм";

// Groups whose text is not part of the document: tables, metadata, pictures, headers.
bool IsSkippedDestination(const std::string& word)
{
    static const char* const names[] = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "headerl", "headerr",
        "headerf", "footer", "footerl", "footerr", "footerf", "listtable", "listoverridetable", "rsidtbl",
        "generator", "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore",
        "fldinst", "pgdsctbl", "filetbl", "revtbl", "footnote", "template", "operator", "author",
        "title", "subject", "keywords", "comment", "doccomm", "company", "bkmkstart", "bkmkend"};
    for (const char* name : names) {
        if (word == name) {
            return true;
        }
    }
    return false;
}

// The value of a hexadecimal digit, or -1.
int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'a' && ch <= 'f') {
        return ch - 'a' + 10;
    }
    if (ch >= 'A' && ch <= 'F') {
        return ch - 'A' + 10;
    }
    return -1;
}

// Collects the characters of an RTF document, joining UTF-16 surrogate pairs of \u escapes.
class TextSink {
public:
    // Adds one character unless it is a fallback to skip or lies in a skipped group.
    void Put(char32_t ch, bool skipped)
    {
        if (skipped) {
            return;
        }
        if (ch >= 0xD800 && ch <= 0xDBFF) {
            High = ch;
            return;
        }
        if (ch >= 0xDC00 && ch <= 0xDFFF && High != 0) {
            Text += 0x10000 + ((High - 0xD800) << 10) + (ch - 0xDC00);
            High = 0;
            return;
        }
        High = 0;
        Text += ch;
    }
    // The text collected.
    const std::u32string& Result() const { return Text; }

private:
    std::u32string Text;
    char32_t High = 0;
};

// The line without spaces and tabs at its ends.
std::string Trimmed(const std::string& line)
{
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\v' || ch == '\f'; };
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && blank(line[begin])) {
        ++begin;
    }
    while (end > begin && blank(line[end - 1])) {
        --end;
    }
    return line.substr(begin, end - begin);
}

// Whether the bytes are valid UTF-8.
bool IsUtf8(const std::string& bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        int more = 0;
        if (byte < 0x80) {
            more = 0;
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            more = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            more = 2;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            more = 3;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(more) >= bytes.size()) {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

// The error for a file that is not a table.
TableError NotATable(const std::string& name, const std::string& expected)
{
    return TableError(name + ": это не таблица программы altavan (нет " + expected + ")");
}

} // namespace

std::string RtfToText(const std::string& rtf)
{
    struct GroupState {
        bool Skipped = false;
        int FallbackLength = 1;
    };
    std::vector<GroupState> outer;
    GroupState current;
    TextSink sink;
    int fallbackLeft = 0;
    bool groupStart = false;

    // A character of the text; inside a \u escape's fallback it is dropped instead.
    auto emit = [&](char32_t ch) {
        if (fallbackLeft > 0) {
            --fallbackLeft;
            return;
        }
        sink.Put(ch, current.Skipped);
    };

    const std::size_t n = rtf.size();
    std::size_t i = 0;
    while (i < n) {
        const char ch = rtf[i];
        if (ch == '{') {
            outer.push_back(current);
            groupStart = true;
            fallbackLeft = 0;
            ++i;
            continue;
        }
        if (ch == '}') {
            if (!outer.empty()) {
                current = outer.back();
                outer.pop_back();
            }
            groupStart = false;
            fallbackLeft = 0;
            ++i;
            continue;
        }
        if (ch == '\r' || ch == '\n') {
            ++i;
            continue;
        }
        if (ch != '\\') {
            groupStart = false;
            emit(DecodeCp1251(static_cast<unsigned char>(ch)));
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            break;
        }
        const char next = rtf[i + 1];
        if (std::isalpha(static_cast<unsigned char>(next))) {
            std::size_t j = i + 1;
            while (j < n && std::isalpha(static_cast<unsigned char>(rtf[j]))) {
                ++j;
            }
            const std::string word = rtf.substr(i + 1, j - i - 1);
            bool hasParameter = false;
            long parameter = 0;
            bool negative = false;
            if (j < n && rtf[j] == '-') {
                negative = true;
                ++j;
            }
            while (j < n && std::isdigit(static_cast<unsigned char>(rtf[j]))) {
                hasParameter = true;
                if (parameter < 1000000000L) {
                    parameter = parameter * 10 + (rtf[j] - '0');
                }
                ++j;
            }
            if (negative) {
                parameter = -parameter;
            }
            if (j < n && rtf[j] == ' ') {
                ++j;
            }
            i = j;
            const bool firstInGroup = groupStart;
            groupStart = false;
            if (firstInGroup && IsSkippedDestination(word)) {
                current.Skipped = true;
                continue;
            }
            if (word == "bin") {
                i += hasParameter && parameter > 0 ? static_cast<std::size_t>(parameter) : 0;
                continue;
            }
            if (word == "uc") {
                current.FallbackLength = hasParameter && parameter >= 0 ? static_cast<int>(parameter) : 1;
                continue;
            }
            if (fallbackLeft > 0) {
                // A control word inside a fallback counts as one of its characters.
                --fallbackLeft;
                continue;
            }
            if (word == "u" && hasParameter) {
                const long unit = parameter < 0 ? parameter + 0x10000 : parameter;
                sink.Put(static_cast<char32_t>(unit & 0xFFFF), current.Skipped);
                fallbackLeft = current.FallbackLength;
            } else if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
                sink.Put(U'\n', current.Skipped);
            } else if (word == "tab" || word == "cell") {
                sink.Put(U'\t', current.Skipped);
            }
            continue;
        }
        groupStart = groupStart && next == '*';
        if (next == '*') {
            current.Skipped = true;
            i += 2;
            continue;
        }
        if (next == '\'') {
            const int high = i + 2 < n ? HexDigit(rtf[i + 2]) : -1;
            const int low = i + 3 < n ? HexDigit(rtf[i + 3]) : -1;
            if (high >= 0 && low >= 0) {
                emit(DecodeCp1251(static_cast<unsigned char>(high * 16 + low)));
                i += 4;
            } else {
                i += 2;
            }
            continue;
        }
        if (next == '\\' || next == '{' || next == '}') {
            emit(static_cast<unsigned char>(next));
        } else if (next == '~') {
            emit(U' ');
        } else if (next == '_') {
            emit(U'-');
        } else if (next == '\r' || next == '\n') {
            // A backslash before a line break is a paragraph mark.
            emit(U'\n');
        }
        i += 2;
    }
    return Utf32ToUtf8(sink.Result());
}

std::string TableFileText(const std::string& bytes, const std::string& name)
{
    std::size_t start = 0;
    while (start < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[start]))) {
        ++start;
    }
    if (bytes.compare(start, 5, "{\\rtf") == 0) {
        return RtfToText(bytes.substr(start));
    }
    if (IsZipArchive(bytes)) {
        return OfficeDocumentText(bytes, name);
    }
    RefuseUnreadFormat(bytes, name);
    std::string text = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
    if (IsUtf8(text)) {
        return text;
    }
    std::u32string decoded;
    decoded.reserve(text.size());
    for (const char ch : text) {
        decoded += DecodeCp1251(static_cast<unsigned char>(ch));
    }
    return Utf32ToUtf8(decoded);
}

SavedTable ParseTable(const std::string& document, const std::string& name)
{
    // Word processors turn runs of spaces into Unicode spaces.
    const std::string text = WithPlainSpaces(document);
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            lines.push_back(line);
            line.clear();
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            line += ch;
        }
    }
    lines.push_back(line);

    std::size_t at = 0;
    while (at < lines.size() && Trimmed(lines[at]).empty()) {
        ++at;
    }
    if (at >= lines.size() || Trimmed(lines[at]) != TitleLine) {
        throw NotATable(name, "заголовка «" + TitleLine + "»");
    }
    ++at;
    if (at >= lines.size() || Trimmed(lines[at]) != CaptionLine) {
        throw NotATable(name, "строки «" + CaptionLine + "» после «" + TitleLine + "»");
    }
    ++at;
    // The interval line quotes the interval box's text between its two fixed parts.
    const std::string intervalLine = at < lines.size() ? lines[at] : std::string();
    const std::string rest = Trimmed(intervalLine);
    if (rest.compare(0, IntervalStart.size(), IntervalStart) != 0 || rest.size() < IntervalStart.size() + IntervalEnd.size() ||
        rest.compare(rest.size() - IntervalEnd.size(), IntervalEnd.size(), IntervalEnd) != 0) {
        throw NotATable(name, "строки «" + IntervalStart + "<t>" + IntervalEnd + "» после «" + CaptionLine + "»");
    }
    SavedTable table;
    table.IntervalText =
        rest.substr(IntervalStart.size(), rest.size() - IntervalStart.size() - IntervalEnd.size());
    try {
        table.Interval = StrToInt(table.IntervalText);
    } catch (const ConvertError&) {
        table.Interval = 0;
    }
    if (table.Interval <= 0) {
        throw TableError(name + ": интервал в заголовке «" + table.IntervalText +
                         "» — не целое число секунд больше нуля");
    }
    ++at;
    if (at >= lines.size() || Trimmed(lines[at]) != UnitLine) {
        throw NotATable(name, "строки « " + UnitLine + "» после интервала");
    }
    ++at;
    for (; at < lines.size(); ++at) {
        const std::string value = Trimmed(lines[at]);
        if (value.empty()) {
            continue;
        }
        double stepUm = 0;
        try {
            stepUm = StrToFloat(value, ".");
        } catch (const PlatformError&) {
            stepUm = -1;
        }
        if (!(stepUm >= 0)) {
            throw TableError(name + ": строка " + std::to_string(at + 1) + ": «" + value +
                             "» — не длина шага в мкм (ожидалась строка значения вида 5,32)");
        }
        table.StepsUm.push_back(stepUm);
    }
    if (table.StepsUm.empty()) {
        throw TableError(name + ": в таблице нет длин шагов");
    }
    return table;
}

SavedTable ReadTableFile(const std::string& path)
{
    const std::filesystem::path file = std::filesystem::u8path(path);
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) {
        throw TableError(path + ": " + RussianSystemReason(EISDIR));
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw TableError(path + ": " + RussianSystemReason(errno));
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
        throw TableError(path + ": " + RussianSystemReason(errno));
    }
    return ParseTable(TableFileText(bytes.str(), path), path);
}

} // namespace altavan
