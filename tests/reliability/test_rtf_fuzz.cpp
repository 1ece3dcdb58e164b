/*
 * Fuzzes the RTF writer. Draws builds random documents whose formatted runs mix ASCII, Cyrillic,
 * code page 1251 extras, control characters, the rest of the basic plane and the planes above it.
 * Each document goes through WriteRtf, and the output must be 7-bit, must balance its braces and
 * must be read by RtfReader, a strict reader that rejects anything outside the constructs it
 * knows. Expected derives what a reader should find by passing each character through Kept and
 * dropping ';' from face names, and the first test compares that with the reader's result
 * character by character, format included. The second test corrupts the UTF-8 of texts and faces
 * and checks only structure and paragraph count. The third has LibreOffice convert a few documents
 * to UTF-8 text and compares paragraph texts, and it skips when LibreOffice is absent.
 */
#include "platform/cp1251.h"
#include "results/rtf.h"
#include "results/safe_save.h"

#include "../results/libreoffice.h"
#include "draws.h"

#include <QtTest>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace altavan;

namespace {

// One character of a run's format as a reader sees it.
struct Format {
    // The face name as the font table gives it: the reader ends a name at ';', so a ';' can never
    // be part of it.
    std::u32string Face;
    // Font size in half points as \fs sets it; a group that sets none reads 24.
    int HalfPoints = 0;
    RtfColor Color;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;

    // Same format in every property.
    bool operator==(const Format& other) const
    {
        return Face == other.Face && HalfPoints == other.HalfPoints && Color == other.Color && Bold == other.Bold &&
               Italic == other.Italic && Underline == other.Underline;
    }
};

// A character with its format.
struct Styled {
    // The character after Kept, so line breaks of every kind already appear here as LineBreak.
    char32_t Ch;
    Format Fmt;

    // Same character in the same format.
    bool operator==(const Styled& other) const { return Ch == other.Ch && Fmt == other.Fmt; }
};

using Paragraph = std::vector<Styled>;

// Characters a line break inside a paragraph is read back as.
constexpr char32_t LineBreak = U'\u2028';

// What a reader keeps of a character of the text: a tab stays, the three kinds of line break
// become one, other control characters have no place in a paragraph.
std::optional<char32_t> Kept(char32_t ch)
{
    if (ch == U'\t')
        return ch;
    // Example: '\v' is read back as U+2028, the same as '\n'.
    if (ch == U'\n' || ch == U'\v' || ch == LineBreak)
        return LineBreak;
    // Example: '\r' (0x0D), 0x01 and 0x7F yield nothing, so such a character leaves no trace in
    // the expected text.
    if (ch < 0x20 || ch == 0x7F)
        return std::nullopt;
    return ch;
}

// The text a reader should find for a UTF-8 text.
std::u32string KeptText(const std::string& text)
{
    std::u32string kept;
    for (char32_t ch : QString::fromStdString(text).toStdU32String()) {
        if (const auto k = Kept(ch))
            kept += *k;
    }
    return kept;
}

// The paragraphs a reader should find in a document.
std::vector<Paragraph> Expected(const RtfDocument& document)
{
    std::vector<Paragraph> paragraphs;
    for (const RtfParagraph& paragraph : document.Paragraphs) {
        Paragraph chars;
        for (const RtfRun& run : paragraph.Runs) {
            Format format;
            // The face goes through the same Kept rules as the text, and then its ';' are dropped,
            // because the reader's font table takes ';' as the end of a name.
            for (char32_t ch : KeptText(run.Face))
                if (ch != U';')
                    format.Face += ch;
            format.HalfPoints = run.HalfPoints;
            format.Color = run.Color;
            format.Bold = run.Bold;
            format.Italic = run.Italic;
            format.Underline = run.Underline;
            // Each kept character carries its run's format, so a run whose text is empty adds
            // nothing to the expectation.
            for (char32_t ch : KeptText(run.Text))
                chars.push_back({ch, format});
        }
        // An empty paragraph is still pushed, so the count of paragraphs always equals
        // document.Paragraphs.size().
        paragraphs.push_back(chars);
    }
    return paragraphs;
}

// A small strict RTF reader for what the writer may produce: groups, the font and colour
// tables, paragraph and line marks, tabs, 1251 byte escapes, Unicode escapes with one
// fallback character, and the character formats. Anything else is an error.
class RtfReader {
public:
    // Reads `rtf`, which must outlive the reader.
    explicit RtfReader(const std::string& rtf) : Text(rtf) {}

    // The paragraphs, or nothing with Error set.
    std::optional<std::vector<Paragraph>> Read()
    {
        if (Text.compare(0, 6, "{\\rtf1") != 0)
            return Fail("no RTF header");
        // The State is saved at each '{' and restored at the matching '}', so a font, format or
        // destination set inside a group ends with that group.
        std::vector<State> stack;
        State state;
        // Reading starts with one empty paragraph, and each \par appends another.
        std::vector<Paragraph> paragraphs(1);
        std::vector<std::u32string> faces;
        std::vector<std::optional<RtfColor>> colors;
        std::u32string faceName;
        RtfColor color;
        // Entry 0 of the colour table has no components: the reader's automatic colour.
        bool colorGiven = false;
        int pendingHigh = -1;
        // This is set once the outermost group closes, and after that only newlines may follow.
        bool finished = false;
        // In the font table, characters build faceName until ';' stores it under the current \f
        // index. In the colour table only ';' is allowed; it ends an entry and records nullopt
        // when no component was given. In the body a character is kept only under a known font and
        // a colour that has components.
        auto addChar = [&](char32_t ch) {
            if (state.Where == Destination::FontTable) {
                if (ch == U';')
                    faces[std::size_t(state.Font)] = faceName;
                else
                    faceName += ch;
                return true;
            }
            if (state.Where == Destination::ColorTable) {
                if (ch != U';')
                    return false;
                colors.push_back(colorGiven ? std::optional<RtfColor>(color) : std::nullopt);
                color = RtfColor{};
                colorGiven = false;
                return true;
            }
            // Example: state.Color stays 0 until \cf sets it, and entry 0 has no components, so
            // body text before any \cf fails as text outside a format.
            if (state.Font < 0 || std::size_t(state.Font) >= faces.size() || state.Color < 1 ||
                std::size_t(state.Color) >= colors.size() || !colors[std::size_t(state.Color)])
                return false;
            Format format{faces[std::size_t(state.Font)], state.HalfPoints, *colors[std::size_t(state.Color)],
                          state.Bold, state.Italic, state.Underline};
            paragraphs.back().push_back({ch, format});
            return true;
        };
        std::size_t pos = 0;
        while (pos < Text.size()) {
            // Taken as unsigned char so that bytes from 0x80 up compare as high values and not as
            // negatives.
            const unsigned char c = static_cast<unsigned char>(Text[pos]);
            if (finished) {
                if (c != '\n')
                    return Fail("text after the document");
                ++pos;
                continue;
            }
            if (c >= 0x80)
                return Fail("8-bit byte");
            if (pendingHigh >= 0 && c != '\\')
                return Fail("lone high surrogate");
            if (c == '{') {
                stack.push_back(state);
                ++pos;
                continue;
            }
            if (c == '}') {
                if (stack.empty())
                    return Fail("unbalanced closing brace");
                state = stack.back();
                stack.pop_back();
                // Only the brace that empties the stack, which closes the first group opened,
                // finishes the document.
                finished = stack.empty();
                ++pos;
                continue;
            }
            // Raw CR and LF carry no text in RTF; a line break in text has to come as \line.
            if (c == '\r' || c == '\n') {
                ++pos;
                continue;
            }
            // Any other 7-bit byte is a literal character of the current destination.
            if (c != '\\') {
                if (!addChar(c))
                    return Fail("text outside a format");
                ++pos;
                continue;
            }
            ++pos;
            if (pos >= Text.size())
                return Fail("backslash at the end");
            const char next = Text[pos];
            if (next == '\\' || next == '{' || next == '}') {
                if (pendingHigh >= 0)
                    return Fail("lone high surrogate");
                if (!addChar(char32_t(next)))
                    return Fail("text outside a format");
                ++pos;
                continue;
            }
            if (next == '\'') {
                if (pendingHigh >= 0)
                    return Fail("lone high surrogate");
                bool ok = false;
                // Reads the two hex digits after \'; for example "\'c0" gives the byte 0xC0, which
                // DecodeCp1251 turns into a character.
                const int byte = QByteArray::fromStdString(Text.substr(pos + 1, 2)).toInt(&ok, 16);
                // The length check catches an escape cut off by the end of the text, where substr
                // gives fewer than two digits.
                if (!ok || pos + 3 > Text.size())
                    return Fail("bad byte escape");
                if (!addChar(DecodeCp1251(static_cast<unsigned char>(byte))))
                    return Fail("text outside a format");
                pos += 3;
                continue;
            }
            // A control word is a run of letters, then an optional signed number, then at most one
            // space that only delimits the word.
            std::string word;
            while (pos < Text.size() && std::isalpha(static_cast<unsigned char>(Text[pos])))
                word += Text[pos++];
            if (word.empty())
                return Fail("unknown control symbol");
            std::string number;
            if (pos < Text.size() && Text[pos] == '-')
                number += Text[pos++];
            while (pos < Text.size() && std::isdigit(static_cast<unsigned char>(Text[pos])))
                number += Text[pos++];
            // A lone '-' counts as no number, and a word without a number takes 1, so "\b" turns
            // bold on and "\b0" turns it off.
            const bool hasNumber = !number.empty() && number != "-";
            const long value = hasNumber ? std::stol(number) : 1;
            if (pos < Text.size() && Text[pos] == ' ')
                ++pos;
            if (pendingHigh >= 0 && word != "u")
                return Fail("lone high surrogate");
            // Header and font-table words that carry nothing this check needs are accepted and
            // ignored.
            if (word == "rtf" || word == "ansi" || word == "ansicpg" || word == "deff" || word == "uc" ||
                word == "fnil" || word == "fcharset") {
                continue;
            } else if (word == "fonttbl") {
                state.Where = Destination::FontTable;
            } else if (word == "colortbl") {
                state.Where = Destination::ColorTable;
            } else if (word == "f") {
                state.Font = int(value);
                if (state.Where == Destination::FontTable) {
                    // The table grows to reach the index, and a gap stays an empty name.
                    if (std::size_t(value) >= faces.size())
                        faces.resize(std::size_t(value) + 1);
                    faceName.clear();
                }
            } else if (word == "red" || word == "green" || word == "blue") {
                if (state.Where != Destination::ColorTable)
                    return Fail("colour outside the colour table");
                (word == "red" ? color.Red : word == "green" ? color.Green : color.Blue) = uint8_t(value);
                colorGiven = true;
            } else if (word == "pard") {
                continue;
            } else if (word == "fs") {
                state.HalfPoints = int(value);
            } else if (word == "cf") {
                state.Color = int(value);
            } else if (word == "b") {
                state.Bold = value != 0;
            } else if (word == "i") {
                state.Italic = value != 0;
            } else if (word == "ul") {
                state.Underline = value != 0;
            } else if (word == "ulnone") {
                state.Underline = false;
            } else if (word == "par") {
                // Paragraph marks are allowed only in the body and never inside either table.
                if (state.Where != Destination::Body)
                    return Fail("paragraph mark in a table");
                paragraphs.emplace_back();
            } else if (word == "line" || word == "tab") {
                if (!addChar(word == "line" ? LineBreak : U'\t'))
                    return Fail("text outside a format");
            } else if (word == "u") {
                const uint32_t unit = static_cast<uint32_t>(value < 0 ? value + 0x10000 : value);
                // One fallback character follows for readers without Unicode.
                if (pos >= Text.size() || Text[pos] == '\\' || Text[pos] == '{' || Text[pos] == '}')
                    return Fail("no fallback character");
                ++pos;
                if (unit >= 0xD800 && unit < 0xDC00) {
                    if (pendingHigh >= 0)
                        return Fail("two high surrogates");
                    pendingHigh = int(unit);
                    continue;
                }
                char32_t ch = unit;
                if (unit >= 0xDC00 && unit < 0xE000) {
                    if (pendingHigh < 0)
                        return Fail("lone low surrogate");
                    // Example: 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    ch = 0x10000 + ((char32_t(pendingHigh) - 0xD800) << 10) + (unit - 0xDC00);
                    pendingHigh = -1;
                }
                if (!addChar(ch))
                    return Fail("text outside a format");
            } else {
                return Fail("unknown control word \\" + word);
            }
        }
        // Reaching the end with groups still open fails the read, even if every byte before that
        // was valid.
        if (!finished)
            return Fail("document not closed");
        return paragraphs;
    }

    // Why the last Read failed.
    std::string Error;

private:
    enum class Destination { Body, FontTable, ColorTable };
    // The formatting and destination that one group holds, copied onto the stack at '{'.
    struct State {
        Destination Where = Destination::Body;
        int Font = 0;
        int HalfPoints = 24;
        int Color = 0;
        bool Bold = false;
        bool Italic = false;
        bool Underline = false;
    };

    // Notes why reading failed.
    std::nullopt_t Fail(const std::string& why)
    {
        Error = why;
        return std::nullopt;
    }

    const std::string& Text;
};

// Where the braces outside escapes stop balancing (the document must open first and close
// last), or nothing when they balance.
std::optional<std::size_t> UnbalancedAt(const std::string& rtf)
{
    // A backslash skips the byte after it, so escaped braces do not count. Text at depth 0 is
    // reported. Example: "{a}}" is reported at offset 3, and text that never closes is reported at
    // rtf.size().
    int depth = 0;
    bool closed = false;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        if (closed) {
            if (rtf[i] != '\n')
                return i;
            continue;
        }
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        if (rtf[i] == '{') {
            ++depth;
        } else if (rtf[i] == '}') {
            if (--depth < 0)
                return i;
            closed = depth == 0;
        } else if (depth == 0) {
            return i;
        }
    }
    if (!closed)
        return rtf.size();
    return std::nullopt;
}

// The bytes round an offset, for failure messages.
QByteArray Around(const std::string& rtf, std::size_t at)
{
    // A window of 160 bytes that starts up to 120 before the offset, so the fault shows with what
    // led to it.
    const std::size_t from = at < 120 ? 0 : at - 120;
    return "at byte " + QByteArray::number(qulonglong(at)) + ": ..." + QByteArray::fromStdString(rtf.substr(from, 160)) +
           "...";
}

// Whether every byte is 7-bit.
bool SevenBit(const std::string& rtf)
{
    for (char byte : rtf)
        if (static_cast<unsigned char>(byte) >= 0x80)
            return false;
    return true;
}

// What every written document must be: 7-bit, with balanced braces, and readable. The first
// fault, described; empty when there is none, `paragraphs` then holding what was read.
QByteArray ReadWritten(const std::string& rtf, const QByteArray& where, std::vector<Paragraph>& paragraphs)
{
    // The cheap checks come first, so a failure names the most basic fault before the reader runs
    // at all.
    if (!SevenBit(rtf))
        return "not 7-bit, " + where;
    if (const auto unbalanced = UnbalancedAt(rtf))
        return "unbalanced: " + Around(rtf, *unbalanced);
    RtfReader reader(rtf);
    const auto read = reader.Read();
    if (!read)
        return "unreadable, " + where + "\n" + QByteArray::fromStdString(reader.Error);
    paragraphs = *read;
    return QByteArray();
}

// A random character, from every corner the box can hold text from.
char32_t RandomChar(Draws& draws, bool lineBreaks)
{
    // Characters that RTF escapes or that end a font name, so the writer's escaping is tried on
    // them.
    static const std::u32string specials = U"\\{}; ?'*\"";
    static const std::u32string controls = U"\t\n\v\u2028\x01\x1F\x7F\r";
    static const std::u32string cp1251Extras = U"€№«»—…“”‘’•™©®§°±µ¶·ЁёЂђЇїЎўІі";
    switch (draws.Below(10)) {
    case 0:
    case 1:
        // Printable ASCII, from 0x20 up to 0x7E.
        return char32_t(0x20 + draws.Below(0x5F));
    case 2:
        return specials[std::size_t(draws.Below(int(specials.size())))];
    case 3:
        // The 64 basic Cyrillic letters, from U+0410 up to U+044F.
        return char32_t(0x410 + draws.Below(0x40));
    case 4:
        return cp1251Extras[std::size_t(draws.Below(int(cp1251Extras.size())))];
    case 5: {
        const char32_t ch = controls[std::size_t(draws.Below(int(controls.size())))];
        // Without line breaks, a control character that Kept maps to a line break becomes 'x';
        // tabs and dropped controls stay as they are.
        return lineBreaks || Kept(ch) == U'\t' || !Kept(ch) ? ch : U'x';
    }
    case 6:
        // Anywhere in the basic plane outside the surrogates.
        for (;;) {
            // From 0xA0 up to 0xFFFD; a draw that lands among the surrogates is drawn again.
            const char32_t ch = char32_t(0xA0 + draws.Below(0xFFFE - 0xA0));
            if (ch < 0xD800 || ch > 0xDFFF)
                return ch;
        }
    case 7:
        return char32_t(0x10000 + draws.Below(0x100000));
    case 8:
        return draws.Chance(50) ? char32_t(0x7FFF + draws.Below(3)) : char32_t(0xFFFD + draws.Below(2));
    default:
        return char32_t('0' + draws.Below(10));
    }
}

// A UTF-8 text of up to maxLength random characters.
std::string RandomText(Draws& draws, int maxLength, bool lineBreaks)
{
    std::u32string text;
    // A length from 0 up to maxLength, both included, so empty texts come up too.
    const int length = draws.Below(maxLength + 1);
    for (int i = 0; i < length; ++i) {
        text += RandomChar(draws, lineBreaks);
    }
    return QString::fromStdU32String(text).toStdString();
}

// A document of random paragraphs and runs in random formats.
RtfDocument RandomDocument(Draws& draws, bool lineBreaks)
{
    // Faces with RTF specials and ';', an empty face, characters outside code page 1251 and a tab,
    // so the font table's escaping is tried as well.
    static const std::vector<std::string> faces{DefaultRtfFace, "Arial", "Courier New", "Шрифт", "Evil;}{\\b x",
                                                "", "漢字 😀", "Tab\there"};
    RtfDocument document;
    const int paragraphs = 1 + draws.Below(8);
    for (int p = 0; p < paragraphs; ++p) {
        RtfParagraph paragraph;
        const int runs = draws.Below(6);
        for (int r = 0; r < runs; ++r) {
            RtfRun run;
            run.Text = RandomText(draws, 30, lineBreaks);
            // The other runs keep the format that a default RtfRun holds.
            if (draws.Chance(60)) {
                run.Face = faces[std::size_t(draws.Below(int(faces.size())))];
                // Sizes from 1 up to 400 half points.
                run.HalfPoints = 1 + draws.Below(400);
                run.Color = RtfColor{uint8_t(draws.Below(256)), uint8_t(draws.Below(256)), uint8_t(draws.Below(256))};
                run.Bold = draws.Chance(50);
                run.Italic = draws.Chance(50);
                run.Underline = draws.Chance(50);
            }
            paragraph.Runs.push_back(run);
        }
        document.Paragraphs.push_back(paragraph);
    }
    return document;
}

// A readable form of a paragraph's characters for failure messages.
QString Show(const std::vector<Paragraph>& paragraphs)
{
    QStringList lines;
    for (const Paragraph& paragraph : paragraphs) {
        std::u32string text;
        for (const Styled& styled : paragraph)
            text += styled.Ch;
        lines << QString::fromStdU32String(text);
    }
    return lines.join(" | ");
}

} // namespace

class TestRtfFuzz : public QObject {
    Q_OBJECT

private slots:
    void RandomDocumentsReadBackTheSame();
    void BrokenUtf8StillGivesSevenBitBalancedRtf();
    void LibreOfficeReadsTheSameParagraphs();
};

void TestRtfFuzz::RandomDocumentsReadBackTheSame()
{
    // A fixed seed, so a failing document number reproduces on every run.
    Draws draws(77001);
    for (int number = 0; number < 3000; ++number) {
        const RtfDocument document = RandomDocument(draws, true);
        const std::string rtf = WriteRtf(document);
        // The full RTF goes into each failure message so that a failing case can be read.
        const QByteArray where = "document " + QByteArray::number(number) + ":\n" + QByteArray::fromStdString(rtf);
        std::vector<Paragraph> paragraphs;
        const QByteArray fault = ReadWritten(rtf, where, paragraphs);
        QVERIFY2(fault.isEmpty(), fault.constData());
        const std::vector<Paragraph> expected = Expected(document);
        // Format counts too: a character in the right place but in the wrong font, size, colour or
        // style fails the comparison.
        QVERIFY2(paragraphs == expected,
                 (where + "\nread:     " + Show(paragraphs).toUtf8() + "\nexpected: " + Show(expected).toUtf8())
                     .constData());
    }
}

void TestRtfFuzz::BrokenUtf8StillGivesSevenBitBalancedRtf()
{
    Draws draws(5150);
    for (int number = 0; number < 2000; ++number) {
        RtfDocument document = RandomDocument(draws, true);
        // Stray bytes of every value, cut sequences and overlong forms.
        for (RtfParagraph& paragraph : document.Paragraphs) {
            for (RtfRun& run : paragraph.Runs) {
                const int count = draws.Below(4);
                for (int i = 0; i < count; ++i) {
                    // Raw bytes of any value are inserted at random offsets; in an empty text they
                    // go in at 0.
                    const std::size_t at = run.Text.empty() ? 0 : std::size_t(draws.Below(int(run.Text.size())));
                    run.Text.insert(at, 1, char(draws.Below(256)));
                }
                // About one face in ten also gets invalid UTF-8 bytes appended, so that invalid
                // input reaches the font table as well.
                if (draws.Chance(10))
                    run.Face += "\xC0\xAF\xE2\x82";
            }
        }
        const std::string rtf = WriteRtf(document);
        const QByteArray where = "document " + QByteArray::number(number) + ":\n" + QByteArray::fromStdString(rtf);
        std::vector<Paragraph> paragraphs;
        const QByteArray fault = ReadWritten(rtf, where, paragraphs);
        QVERIFY2(fault.isEmpty(), fault.constData());
        // Only the paragraph count is compared, since what invalid bytes read back as depends on
        // how they are decoded.
        QCOMPARE(paragraphs.size(), document.Paragraphs.size());
    }
}

void TestRtfFuzz::LibreOfficeReadsTheSameParagraphs()
{
    if (!HasLibreOffice())
        QSKIP("LibreOffice (soffice) is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Draws draws(90210);
    std::vector<std::vector<Paragraph>> expected;
    QStringList files;
    for (int number = 0; number < 6; ++number) {
        // Line breaks inside a paragraph would read as paragraph ends in a plain text file.
        const RtfDocument document = RandomDocument(draws, false);
        // The document number in the file name is what later ties each text output back to its
        // expectation.
        const QString path = dir.filePath(QStringLiteral("fuzz%1.rtf").arg(number));
        SaveFileSafely(path.toStdString(), WriteRtf(document));
        files << path;
        expected.push_back(Expected(document));
    }
    const QString outDir = dir.filePath("out");
    // One call converts all six files into outDir, and each output keeps the base name of its file
    // with the .txt extension.
    const QString error = ConvertRtfWithLibreOffice(files, "txt:Text (encoded):UTF8", outDir);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (std::size_t number = 0; number < expected.size(); ++number) {
        QStringList paragraphs;
        // Only the characters are compared here, because a plain text file keeps no formatting.
        for (const Paragraph& paragraph : expected[number]) {
            std::u32string text;
            for (const Styled& styled : paragraph)
                text += styled.Ch;
            paragraphs << QString::fromStdU32String(text);
        }
        // A word processor takes the last paragraph mark as the end of the text, so an empty
        // paragraph after it is no paragraph of its own.
        if (paragraphs.size() > 1 && paragraphs.last().isEmpty())
            paragraphs.removeLast();
        const QString output = outDir + QStringLiteral("/fuzz%1.txt").arg(number);
        // Each output must hold the same paragraph texts, in the same order, as the expectation.
        QCOMPARE(LibreOfficeParagraphs(output), paragraphs);
    }
}

QTEST_APPLESS_MAIN(TestRtfFuzz)
#include "test_rtf_fuzz.moc"
