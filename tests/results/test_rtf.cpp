/*
 * Tests the RTF writer by comparing its output with exact expected bytes for plain text, escapes,
 * formatted runs and hostile font names. Most checks take a document from PlainRtfDocument or a
 * hand-built RtfDocument, pass it through WriteRtf, and compare either the whole output or the
 * body that Body cuts out between a known header and the closing brace. The last test saves
 * documents with SaveFileSafely and has LibreOffice convert them to UTF-8 text, so a real reader
 * must find the same paragraphs the source text held.
 */
#include "results/rtf.h"
#include "results/safe_save.h"
#include "results/table_text.h"

#include "libreoffice.h"

#include <QtTest>

using namespace altavan;

namespace {

// Everything before the text of the first paragraph, for a document in the default format only.
const std::string PlainHeader = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n"
                                "{\\fonttbl{\\f0\\fnil\\fcharset204 Times New Roman;}}\n"
                                "{\\colortbl ;\\red0\\green0\\blue0;}\n"
                                "\\pard\\f0\\fs20\\cf1 ";

// The body of a document: what stands between the header and the closing brace.
std::string Body(const std::string& rtf, const std::string& header)
{
    // The prefix, the length and the closing "}\n" are each checked before substr runs, so a wrong
    // frame gives a readable marker rather than a bad cut; for example PlainHeader + "}\n" yields
    // an empty body.
    if (rtf.compare(0, header.size(), header) != 0 || rtf.size() < header.size() + 2 ||
        rtf.compare(rtf.size() - 2, 2, "}\n") != 0) {
        return "<unexpected frame>";
    }
    return rtf.substr(header.size(), rtf.size() - header.size() - 2);
}

// A run of text in a format different from the default.
RtfRun Run(const std::string& text, const std::string& face, int halfPoints, RtfColor color, bool bold, bool italic,
           bool underline)
{
    RtfRun run;
    run.Text = text;
    run.Face = face;
    run.HalfPoints = halfPoints;
    run.Color = color;
    run.Bold = bold;
    run.Italic = italic;
    run.Underline = underline;
    return run;
}

// The paragraphs a reader should find in a text whose paragraphs end in carriage returns.
QStringList ExpectedParagraphs(const std::string& text)
{
    // Each carriage return becomes a paragraph break; one trailing break is dropped so "x\ry\r"
    // gives ["x", "y"], while "\r\rlast" keeps an empty paragraph and "" gives one empty
    // paragraph.
    QString expected = QString::fromStdString(text);
    expected.replace('\r', '\n');
    if (expected.endsWith('\n')) {
        expected.chop(1);
    }
    return expected.split('\n');
}

} // namespace

class TestRtf : public QObject {
    Q_OBJECT

private slots:
    void TwoLineTableGoldenBytes();
    void EmptyBoxGivesDocumentWithoutText();
    void EscapesText_data();
    void EscapesText();
    void WritesFormatsOfRuns();
    void FaceNamesCannotBreakTheFontTable();
    void LibreOfficeReadsTheSameParagraphs();
};

void TestRtf::TwoLineTableGoldenBytes()
{
    // The golden bytes cover the whole header, the non-ASCII text escaped as single \' bytes, one
    // \par with a newline after each paragraph, and the brace closing the file.
    const std::string rtf = WriteRtf(PlainRtfDocument(TableText("5", "  5,6\r  5,32\r")));
    const std::string expected = PlainHeader +
                                 "\\'d2\\'e0\\'e1\\'eb\\'e8\\'f6\\'e0 1.\\par\n"
                                 "\\'c7\\'ed\\'e0\\'f7\\'e5\\'ed\\'e8\\'ff \\'ef\\'e5\\'f0\\'e5\\'ec\\'e5\\'f9\\'e5"
                                 "\\'ed\\'e8\\'ff \\'f7\\'e0\\'f1\\'f2\\'e8\\'f6\\'fb\\par\n"
                                 "\\'e7\\'e0 \\'e8\\'ed\\'f2\\'e5\\'f0\\'e2\\'e0\\'eb \\'e2\\'f0\\'e5\\'ec\\'e5\\'ed"
                                 "\\'e8 5 \\'f1 \\par\n"
                                 " r, \\'ec\\'ea\\'ec\\par\n"
                                 "  5,6\\par\n"
                                 "  5,32\\par\n"
                                 "}\n";
    QCOMPARE(QString::fromStdString(rtf), QString::fromStdString(expected));
}

void TestRtf::EmptyBoxGivesDocumentWithoutText()
{
    QCOMPARE(QString::fromStdString(WriteRtf(PlainRtfDocument(""))), QString::fromStdString(PlainHeader + "}\n"));
    // A default-built document and a document from an empty string must give identical output: the
    // full header with no paragraph text.
    QCOMPARE(QString::fromStdString(WriteRtf(RtfDocument{})), QString::fromStdString(PlainHeader + "}\n"));
}

void TestRtf::EscapesText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("body");
    QTest::newRow("backslash and braces") << "a\\b{c}d" << "a\\\\b\\{c\\}d";
    QTest::newRow("typed control word stays text") << "{\\rtf1\\par}" << "\\{\\\\rtf1\\\\par\\}";
    QTest::newRow("Cyrillic as 1251 bytes") << QString::fromUtf8("Ёж ё") << "\\'a8\\'e6 \\'b8";
    QTest::newRow("euro sign exists in 1251") << QString::fromUtf8("€") << "\\'88";
    QTest::newRow("Greek omega outside 1251") << QString::fromUtf8("Ω") << "\\u937?";
    QTest::newRow("CJK above 32767 is negative") << QString::fromUtf8("漢") << "\\u28450?";
    QTest::newRow("replacement character") << QString::fromUtf8("\uFFFD") << "\\u-3?";
    // U+1F600 is split into UTF-16 surrogates D83D and DE00, which are 55357 and 56832, written as
    // -10179 and -8704.
    QTest::newRow("astral character as surrogate pair") << QString::fromUtf8("😀") << "\\u-10179?\\u-8704?";
    QTest::newRow("tab") << "a\tb" << "a\\tab b";
    QTest::newRow("paragraphs") << "x\ry\r" << "x\\par\ny\\par\n";
}

void TestRtf::EscapesText()
{
    QFETCH(QString, text);
    QFETCH(QString, body);
    const std::string rtf = WriteRtf(PlainRtfDocument(text.toStdString()));
    QCOMPARE(QString::fromStdString(Body(rtf, PlainHeader)), body);
    for (const char byte : rtf) {
        QVERIFY2(static_cast<unsigned char>(byte) < 0x80, "an RTF file of the box is plain ASCII");
    }
}

void TestRtf::WritesFormatsOfRuns()
{
    const RtfColor red{255, 0, 0};
    const RtfColor green{0, 128, 0};
    RtfDocument document;
    RtfParagraph first;
    first.Runs.push_back(Run("plain ", DefaultRtfFace, 20, RtfColor{}, false, false, false));
    first.Runs.push_back(Run("bold red", "Arial", 24, red, true, false, false));
    RtfParagraph second;
    second.Runs.push_back(Run("italic", "Arial", 24, green, false, true, true));
    // An empty run in a new face must add no entry to the font table and no control words, so
    // Courier New appears nowhere in the expected output.
    second.Runs.push_back(Run("", "Courier New", 30, green, false, false, false));
    second.Runs.push_back(Run(" back", DefaultRtfFace, 20, RtfColor{}, false, false, false));
    document.Paragraphs = {first, second};

    // Only faces and colours that are used get table entries, in order of first use: Arial becomes
    // \f1, and red and green become \cf2 and \cf3 after the default black at \cf1.
    const std::string header = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n"
                               "{\\fonttbl{\\f0\\fnil\\fcharset204 Times New Roman;}"
                               "{\\f1\\fnil\\fcharset204 Arial;}}\n"
                               "{\\colortbl ;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\n"
                               "\\pard\\f0\\fs20\\cf1 ";
    QCOMPARE(QString::fromStdString(Body(WriteRtf(document), header)),
             QString("plain \\f1\\fs24\\cf2\\b bold red\\par\n"
                     "\\cf3\\b0\\i\\ul italic\\f0\\fs20\\cf1\\i0\\ulnone  back"));
}

void TestRtf::FaceNamesCannotBreakTheFontTable()
{
    RtfDocument document;
    document.Paragraphs.resize(1);
    // The face name goes through the same escaping as text, so its ";}{" cannot end the font entry
    // or open a new group.
    document.Paragraphs[0].Runs.push_back(Run("x", "Evil;}{\\b Шрифт", 20, RtfColor{}, false, false, false));
    const std::string rtf = WriteRtf(document);
    QVERIFY2(rtf.find("{\\f1\\fnil\\fcharset204 Evil\\}\\{\\\\b \\'d8\\'f0\\'e8\\'f4\\'f2;}}") != std::string::npos,
             rtf.c_str());
}

void TestRtf::LibreOfficeReadsTheSameParagraphs()
{
    if (!HasLibreOffice()) {
        QSKIP("LibreOffice (soffice) is not installed");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    struct Sample {
        QString Name;
        std::string Text;
    };
    // The samples cover a table, typed control words with characters outside 1251 and an empty
    // paragraph, and an empty file, so conversion checks escaping as well as paragraph splitting.
    const std::vector<Sample> samples{
        {"table.doc", TableText("5", "  5,6\r  5,32\r  0,07\r  0\r")},
        {"typed.txt", "Braces {\\b not bold} and \\par stay text\rΩ 漢 😀 € Ёж\r\rlast"},
        {"empty.doc", ""},
    };
    QStringList files;
    for (const Sample& sample : samples) {
        const QString path = dir.filePath(sample.Name);
        SaveFileSafely(path.toStdString(), WriteRtf(PlainRtfDocument(sample.Text)));
        files << path;
    }
    const QString outDir = dir.filePath("out");
    // All files are converted in one call; each output is then found by its base name with a .txt
    // extension in outDir.
    const QString error = ConvertRtfWithLibreOffice(files, "txt:Text (encoded):UTF8", outDir);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const Sample& sample : samples) {
        const QString output = outDir + "/" + QFileInfo(sample.Name).completeBaseName() + ".txt";
        QCOMPARE(LibreOfficeParagraphs(output), ExpectedParagraphs(sample.Text));
    }
}

QTEST_APPLESS_MAIN(TestRtf)
#include "test_rtf.moc"
