#include "lab/io/table/table_reader.h"

#include "lab/io/input_file.h"

#include "lab/io/table/office_document.h"
#include "platform/convert.h"
#include "platform/cp1251.h"
#include "platform/errors.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace altavan {

namespace {

// The heading lines of the table, as the main program writes them (without their spaces at the
// ends), and the interval line's two parts round the interval box's text.
const std::string TitleLine = "Таблица 1.";
const std::string CaptionLine = "Значения перемещения частицы";
const std::string IntervalStart = "за интервал времени ";
const std::string IntervalEnd = " с";
const std::string UnitLine = "r, мкм";

// The largest control-word parameter kept: longer digit runs stop there instead of overflowing.
constexpr int64_t MaxParameter = 0x7FFFFFFF;

// The largest file read as a table: a table of the program's lines is about eleven bytes a
// value, so this holds over a million values.
constexpr std::uintmax_t MaxTableBytes = 16u << 20;
const std::string MaxTableText = "16 МиБ";

// Characters of a file's text quoted in a message at most.
constexpr std::size_t MaxQuoted = 40;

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
            AppendUtf8(Text, 0x10000 + ((High - 0xD800) << 10) + (ch - 0xDC00));
            High = 0;
            return;
        }
        High = 0;
        AppendUtf8(Text, ch);
    }
    // The text collected, UTF-8.
    std::string& Result() { return Text; }

private:
    // UTF-8 as it comes: four bytes a character would take a large document's size four times.
    std::string Text;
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

// A file's text as a message quotes it: cut after MaxQuoted characters, so that a huge line
// does not become a huge message.
std::string Quoted(const std::string& text)
{
    std::size_t end = 0;
    for (std::size_t count = 0; end < text.size() && count < MaxQuoted; ++count) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            ++end;
        }
    }
    return end < text.size() ? text.substr(0, end) + "…" : text;
}

// The lines of a text one at a time, without copying the text; "\r\n", "\r" and "\n" end a line.
class Lines {
public:
    explicit Lines(const std::string& text) : Text(text) {}
    // The next line without its end, its Unicode spaces plain; false after the last line.
    bool Next(std::string& line)
    {
        if (At > Text.size()) {
            return false;
        }
        std::size_t end = At;
        while (end < Text.size() && Text[end] != '\r' && Text[end] != '\n') {
            ++end;
        }
        line.assign(Text, At, end - At);
        if (end < Text.size() && Text[end] == '\r' && end + 1 < Text.size() && Text[end + 1] == '\n') {
            ++end;
        }
        At = end + 1;
        ++Number;
        // Word processors turn runs of spaces into Unicode spaces.
        for (const char ch : line) {
            if (static_cast<unsigned char>(ch) >= 0x80) {
                line = WithPlainSpaces(line);
                break;
            }
        }
        return true;
    }
    // The number of the line Next gave last, from 1.
    std::size_t LineNumber() const { return Number; }

private:
    const std::string& Text;
    std::size_t At = 0;
    std::size_t Number = 0;
};

// The error for a file that is not a table.
TableError NotATable(const std::string& name, const std::string& expected)
{
    return TableError(name + ": это не таблица программы altavan (нет " + expected + ")");
}

// Reads the heading's four lines; gives the interval box's text it quotes, or empty with
// `missing` saying which line was expected.
std::optional<std::string> ReadHeading(Lines& lines, std::string& missing)
{
    std::string line;
    bool more = lines.Next(line);
    while (more && Trimmed(line).empty()) {
        more = lines.Next(line);
    }
    if (!more || Trimmed(line) != TitleLine) {
        missing = "заголовка «" + TitleLine + "»";
        return std::nullopt;
    }
    if (!lines.Next(line) || Trimmed(line) != CaptionLine) {
        missing = "строки «" + CaptionLine + "» после «" + TitleLine + "»";
        return std::nullopt;
    }
    // The interval line quotes the interval box's text between its two fixed parts.
    const std::string rest = lines.Next(line) ? Trimmed(line) : std::string();
    if (rest.compare(0, IntervalStart.size(), IntervalStart) != 0 || rest.size() < IntervalStart.size() + IntervalEnd.size() ||
        rest.compare(rest.size() - IntervalEnd.size(), IntervalEnd.size(), IntervalEnd) != 0) {
        missing = "строки «" + IntervalStart + "<t>" + IntervalEnd + "» после «" + CaptionLine + "»";
        return std::nullopt;
    }
    if (!lines.Next(line) || Trimmed(line) != UnitLine) {
        missing = "строки « " + UnitLine + "» после интервала";
        return std::nullopt;
    }
    return rest.substr(IntervalStart.size(), rest.size() - IntervalStart.size() - IntervalEnd.size());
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
            int64_t parameter = 0;
            bool negative = false;
            if (j < n && rtf[j] == '-') {
                negative = true;
                ++j;
            }
            while (j < n && std::isdigit(static_cast<unsigned char>(rtf[j]))) {
                hasParameter = true;
                parameter = std::min(parameter * 10 + (rtf[j] - '0'), MaxParameter);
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
                // A signed 16-bit UTF-16 unit; anything beyond is no character, its fallback
                // still skipped.
                if (parameter >= -0x8000 && parameter <= 0xFFFF) {
                    sink.Put(static_cast<char32_t>((parameter + 0x10000) & 0xFFFF), current.Skipped);
                }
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
    return std::move(sink.Result());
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
    std::string decoded;
    decoded.reserve(text.size() * 2);
    for (const char ch : text) {
        AppendUtf8(decoded, DecodeCp1251(static_cast<unsigned char>(ch)));
    }
    return decoded;
}

SavedTable ParseTable(const std::string& document, const std::string& name)
{
    Lines lines(document);
    std::string missing;
    std::optional<std::string> interval = ReadHeading(lines, missing);
    if (!interval) {
        throw NotATable(name, missing);
    }
    SavedTable table;
    table.IntervalText = std::move(*interval);
    try {
        table.Interval = StrToInt(table.IntervalText);
    } catch (const ConvertError&) {
        table.Interval = 0;
    }
    if (table.Interval <= 0) {
        throw TableError(name + ": интервал в заголовке «" + Quoted(table.IntervalText) +
                         "» — не целое число секунд больше нуля");
    }
    std::string line;
    while (lines.Next(line)) {
        const std::string value = Trimmed(line);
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
            throw TableError(name + ": строка " + std::to_string(lines.LineNumber()) + ": «" + Quoted(value) +
                             "» — не длина шага в мкм (ожидалась строка значения вида 5,32)");
        }
        table.StepsUm.push_back(stepUm);
    }
    if (table.StepsUm.empty()) {
        throw TableError(name + ": в таблице нет длин шагов");
    }
    return table;
}

namespace {

// A file's bytes up to a table's largest size; raises TableError, and TableStopped once the
// stop the file looks at is set.
std::string ReadTableBytes(InputFile& file)
{
    const TableError tooLarge(file.Name() + ": файл больше " + MaxTableText + " — это не таблица программы");
    if (file.Size() > MaxTableBytes) {
        throw tooLarge;
    }
    std::string bytes;
    try {
        bytes = file.ReadAll(MaxTableBytes);
    } catch (const InputError& error) {
        if (file.StopAsked()) {
            throw TableStopped();
        }
        throw TableError(error.what());
    }
    if (bytes.size() > MaxTableBytes) {
        throw tooLarge;
    }
    return bytes;
}

} // namespace

SavedTable ReadTableFile(const std::string& path, const std::atomic<bool>* stop)
{
    std::string bytes;
    {
        InputFile file = OpenInputAs<TableError>(path);
        file.StopOn(stop);
        bytes = ReadTableBytes(file);
    }
    std::string text = TableFileText(bytes, path);
    std::string().swap(bytes);
    return ParseTable(text, path);
}

bool IsTableFile(InputFile& file)
{
    std::string text;
    try {
        text = TableFileText(ReadTableBytes(file), file.Name());
    } catch (const TableError&) {
        return false;
    }
    Lines lines(text);
    std::string missing;
    return ReadHeading(lines, missing).has_value();
}

} // namespace altavan
