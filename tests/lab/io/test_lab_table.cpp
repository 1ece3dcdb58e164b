#include "lab/engine/statistics.h"
#include "lab/io/table/table_reader.h"
#include "platform/cp1251.h"
#include "results/rtf.h"
#include "results/table_text.h"

#include "lab/lab_support.h"
#include "lab/saved_table.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

using namespace altavan;

namespace {

// The text with each carriage return replaced by `lineEnd`.
std::string WithLineEnds(const std::string& text, const std::string& lineEnd)
{
    std::string out;
    for (const char ch : text) {
        if (ch == '\r') {
            out += lineEnd;
        } else {
            out += ch;
        }
    }
    return out;
}

// UTF-8 text in code page 1251.
std::string ToCp1251(const std::string& text)
{
    std::string out;
    for (const char32_t ch : Utf8ToUtf32(text)) {
        out += static_cast<char>(*EncodeCp1251(ch));
    }
    return out;
}

// A table as the Windows rich-edit control writes it: generator group, language and
// paragraph controls, Cyrillic as byte escapes and one heading line as Unicode escapes.
const char* const RichEditTable =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0\\nouicompat\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 Times New "
    "Roman;}}\r\n{\\colortbl ;\\red0\\green0\\blue0;}\r\n{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
    "\\pard\\cf1\\f0\\fs20\\lang1049\\'d2\\'e0\\'e1\\'eb\\'e8\\'f6\\'e0 1.\\par\r\n"
    "\\u1047?\\u1085?\\u1072?\\u1095?\\u1077?\\u1085?\\u1080?\\u1103? \\'ef\\'e5\\'f0\\'e5\\'ec\\'e5\\'f9\\'e5"
    "\\'ed\\'e8\\'ff \\'f7\\'e0\\'f1\\'f2\\'e8\\'f6\\'fb\\par\r\n"
    "\\'e7\\'e0 \\'e8\\'ed\\'f2\\'e5\\'f0\\'e2\\'e0\\'eb \\'e2\\'f0\\'e5\\'ec\\'e5\\'ed\\'e8 5 \\'f1 \\par\r\n"
    " r, \\'ec\\'ea\\'ec\\par\r\n  5,6\\par\r\n  4,96\\par\r\n  0,07\\par\r\n  3\\par\r\n\\par\r\n}\r\n";

// The table's heading lines as the main program writes them, without values.
const std::string Heading = "Таблица 1.\r\nЗначения перемещения частицы\r\nза интервал времени 5 с \r\n r, мкм\r\n";

// A zip archive of the named parts, as office documents are packed.
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& parts)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("archive.zip").toStdString();
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        return {};
    }
    for (const auto& [name, content] : parts) {
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// A table whose lines carry every kind of Unicode space word processors put into runs of spaces.
const char* const SpacedTable = "Таблица 1.\u2006 \rЗначения перемещения частицы\rза интервал\u00A0времени 5\u202Fс \r"
                                "\u2006 r, мкм\r\u2006 \u2006 5,6\r\u00A0\u00A04,96\u3000\r\u202F0,07\r\t3\r"
                                "\u2000\u2001\u2002\u2003\u2004\u2005\u2007\u2008\u2009\u200A1,25\u205F\r";

// The heading of a table in WordprocessingML and ODF paragraphs.
const char* const WordHeading =
    "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr><w:r><w:t>Таблица 1.</w:t></w:r></w:p>"
    "<w:p><w:r><w:t>Значения перемещения</w:t></w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>"
    "<w:r><w:t>частицы</w:t></w:r><w:r><w:commentReference w:id=\"0\"/></w:r></w:p>"
    "<w:p><w:r><w:t xml:space=\"preserve\">за интервал времени </w:t></w:r><w:del><w:r><w:delText>7</w:delText>"
    "</w:r></w:del><w:r><w:t>5 с</w:t></w:r><w:r><w:br/><w:t xml:space=\"preserve\"> r, мкм</w:t></w:r></w:p>";
const char* const OdfHeading =
    "<text:h>Таблица 1.</text:h><text:p>Значения <text:span>перемещения</text:span> частицы<text:note>"
    "<text:note-citation>1</text:note-citation><text:note-body><text:p>сноска</text:p></text:note-body>"
    "</text:note></text:p><text:p>за интервал времени 5 с<text:line-break/><text:s/>r,<text:s/>мкм</text:p>";

// A WordprocessingML document: the heading, then the values 5,6 4,96 0,07 3 as a paragraph with a
// tab before its value and a one-column table.
std::string WordDocument()
{
    const std::string document =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>") +
        WordHeading +
        "<w:p><w:r><w:tab/><w:t>5,6</w:t></w:r></w:p><w:tbl><w:tblPr/><w:tr><w:tc><w:tcPr/><w:p><w:r><w:t>4,96</w:t>"
        "</w:r></w:p></w:tc></w:tr><w:tr><w:tc><w:p><w:r><w:t>0,07</w:t></w:r></w:p></w:tc></w:tr><w:tr><w:tc><w:p>"
        "<w:r><w:t>3</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/><w:sectPr/></w:body></w:document>";
    const std::string types =
        "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Override PartName=\"/word/main.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    return ZipOf({{"[Content_Types].xml", types}, {"word/main.xml", document}});
}

// An ODF text document with the same heading and values.
std::string OdfDocument()
{
    const std::string content =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
                    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"><office:body><office:text>"
                    "<text:sequence-decls><text:sequence-decl text:name=\"Table\"/></text:sequence-decls>") +
        OdfHeading +
        "<text:p><text:s text:c=\"3\"/><text:tab/>5,6</text:p><table:table><table:table-row><table:table-cell><text:p>4,96</text:p>"
        "</table:table-cell></table:table-row><table:table-row><table:table-cell><text:p>0,07</text:p>"
        "</table:table-cell></table:table-row><table:table-row><table:table-cell><text:p>3</text:p>"
        "</table:table-cell></table:table-row></table:table></office:text></office:body></office:document-content>";
    return ZipOf({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", content}});
}

// The table in bytes saved under the name in a fresh folder; a refusal leaves its message, from
// the file's name on, in `error`.
SavedTable ReadSaved(const QString& name, const QByteArray& bytes, QString& error)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    Put(path, bytes.toStdString());
    const SavedTable table = ReadTable(path, error);
    error.remove(dir.path() + "/");
    return table;
}

} // namespace

class TestLabTable : public QObject {
    Q_OBJECT

private slots:
    void ReadsBack_data();
    void ReadsBack();
    void ReadsRichEditOutput();
    void ReadsWordProcessorCopies_data();
    void ReadsWordProcessorCopies();
    void RefusesFormatsNotRead_data();
    void RefusesFormatsNotRead();
    void RtfParametersBeyondRange_data();
    void RtfParametersBeyondRange();
    void HostileSourcesAreBounded_data();
    void HostileSourcesAreBounded();
    void MemoryFollowsTheFileNotItsLines();
};

void TestLabTable::ReadsBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("interval");

    const std::string rtfComma = WriteRtf(PlainRtfDocument(TableText("5", ValueLines(","))));
    const std::string rtfPoint = WriteRtf(PlainRtfDocument(TableText("5", ValueLines("."))));
    const std::string textComma = TableText("7", ValueLines(","));
    QTest::newRow("RTF, .doc") << "table.doc" << QByteArray::fromStdString(rtfComma) << 5;
    QTest::newRow("RTF named .txt, point") << "table.txt" << QByteArray::fromStdString(rtfPoint) << 5;
    QTest::newRow("UTF-8 copy, CR LF") << "copy.txt" << QByteArray::fromStdString(WithLineEnds(textComma, "\r\n")) << 7;
    QTest::newRow("UTF-8 copy with BOM, LF")
        << "bom.txt" << QByteArray::fromStdString("\xEF\xBB\xBF" + WithLineEnds(textComma, "\n")) << 7;
    QTest::newRow("code page 1251 copy") << "cp1251.txt" << QByteArray::fromStdString(ToCp1251(textComma)) << 7;
}

// A table saved by the main program's own writers reads back value for value, and the program's
// summary of it holds exactly the count and mean square of the values the table shows.
void TestLabTable::ReadsBack()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, interval);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    Put(path, bytes.toStdString());

    const SavedTable table = ReadTableFile(path.toStdString());
    QCOMPARE(table.Interval, interval);
    QCOMPARE(table.IntervalText, std::to_string(interval));
    QCOMPARE(table.StepsUm, ShownValues());

    Parameters params;
    params.Temperature = 500;
    params.ParticleRadius = 0.35;
    params.Viscosity = 1e-3;
    params.Interval = interval;
    params.Scale = 5;
    const Summary expected = Statistics::OfTable(params, ShownValues());
    QCOMPARE(expected.Count, static_cast<int64_t>(StepLengths().size()));

    const LabResult run = RunLab({"--table", path, "--json"});
    QCOMPARE(run.Err, QByteArray());
    QCOMPARE(run.ExitCode, 0);
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(run.Out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(json["source"].toString(), QString("table"));
    QCOMPARE(json["interval_s"].toInt(), interval);
    QCOMPARE(json["count"].toInteger(), expected.Count);
    QCOMPARE(json["mean_square_step_um2"].toDouble(), expected.MeanSquareStepUm2);
    QCOMPARE(json["boltzmann_J_K"].toDouble(), expected.Boltzmann);
}

// The RTF of the Windows rich-edit control, with its extra groups and escapes.
void TestLabTable::ReadsRichEditOutput()
{
    const SavedTable table = ParseTable(TableFileText(RichEditTable, "wordpad.rtf"), "wordpad.rtf");
    QCOMPARE(table.Interval, 5);
    QCOMPARE(table.StepsUm, (std::vector<double>{5.6, 4.96, 0.07, 3}));
}

void TestLabTable::ReadsWordProcessorCopies_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::vector<double>>("values");
    const std::vector<double> spaced{5.6, 4.96, 0.07, 3, 1.25};
    const std::vector<double> documents{5.6, 4.96, 0.07, 3};
    QTest::newRow("RTF, Unicode spaces as escapes")
        << "spaced.txt" << QByteArray::fromStdString(WriteRtf(PlainRtfDocument(SpacedTable))) << spaced;
    QTest::newRow("UTF-8 text, Unicode spaces")
        << "spaced.txt" << QByteArray::fromStdString(WithLineEnds(SpacedTable, "\r\n")) << spaced;
    // Named as some other format: the content decides.
    QTest::newRow("DOCX") << "table.odt" << QByteArray::fromStdString(WordDocument()) << documents;
    QTest::newRow("ODT") << "table.rtf" << QByteArray::fromStdString(OdfDocument()) << documents;
}

// Word processors keep runs of spaces as six-per-em, no-break and other Unicode spaces, each a
// space to the table's lines. In DOCX and ODT, paragraphs, line breaks and table rows make the
// lines, tabs and cells spaces; tab stops, deleted text, comments and notes are no text.
void TestLabTable::ReadsWordProcessorCopies()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(std::vector<double>, values);
    QString error;
    const SavedTable table = ReadSaved(name, bytes, error);
    QCOMPARE(error, QString());
    QCOMPARE(table.IntervalText, std::string("5"));
    QCOMPARE(table.StepsUm, values);
}

void TestLabTable::RefusesFormatsNotRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    const std::string advice = " не поддерживается: сохраните таблицу как RTF, DOCX или ODT";
    // A compound file's header and a directory entry's name in UTF-16.
    const auto compound = [](const std::string& stream) {
        std::string bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        bytes += std::string(504, '\0');
        for (const char ch : stream) {
            bytes += ch;
            bytes += '\0';
        }
        return QByteArray::fromStdString(bytes);
    };
    const auto row = [&](const char* tag, const QString& name, const QByteArray& bytes, const std::string& reason) {
        QTest::newRow(tag) << name << bytes << name + ": " + QString::fromStdString(reason);
    };
    row("Word 97", "table.doc", compound("WordDocument"), "Формат Word 97 (.doc)" + advice);
    row("Excel 97", "table.rtf", compound("Workbook"), "Формат Excel 97 (.xls)" + advice);
    row("PDF", "table.txt", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", "Формат PDF" + advice);
    const std::string sheetTypes =
        "<Types><Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
    row("XLSX", "table.docx", QByteArray::fromStdString(ZipOf({{"[Content_Types].xml", sheetTypes}})),
        "Формат Excel (.xlsx)" + advice);
    row("ODS", "table.odt",
        QByteArray::fromStdString(ZipOf({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}})),
        "Формат электронной таблицы ODF (.ods)" + advice);
    row("other zip", "table.zip", QByteArray::fromStdString(ZipOf({{"table.txt", "Таблица 1."}})),
        "Формат архива ZIP" + advice);
    row("damaged zip", "table.docx", QByteArray("PK\x03\x04\x14\0\0\0", 8), "Архив ZIP повреждён и не читается");
    row("binary", "table.txt", QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0", 10),
        "Файл не текст и не документ, а двоичные данные: сохраните таблицу как RTF, DOCX или ODT");
    row("UTF-16", "table.txt", QByteArray("\xFF\xFE\x22\x04\x30\x04", 6),
        "Текст в кодировке UTF-16 не поддерживается: сохраните таблицу в UTF-8 или как RTF, DOCX или ODT");
}

// A format the reader does not take is refused by its name, whatever the file's extension.
void TestLabTable::RefusesFormatsNotRead()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QString error;
    ReadSaved(name, bytes, error);
    QCOMPARE(error, message);
}

void TestLabTable::RtfParametersBeyondRange_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("character") << QByteArray("{\\rtf1 \\u1078?x}") << QString::fromUtf8("жx");
    QTest::newRow("negative unit") << QByteArray("{\\rtf1 \\u-1?x}") << QString(QChar(0xFFFF)) + "x";
    // Beyond a 16-bit unit, and beyond 32 bits: no character, its fallback still skipped.
    QTest::newRow("ten digits") << QByteArray("{\\rtf1 \\u9999999999?x}") << "x";
    QTest::newRow("ten digits, negative") << QByteArray("{\\rtf1 \\u-9999999999?x}") << "x";
    QTest::newRow("forty digits") << QByteArray("{\\rtf1 \\u" + QByteArray(40, '9') + "?x}") << "x";
    QTest::newRow("huge fallback length") << QByteArray("{\\rtf1 \\uc99999999999\\u1078 abc}") << QString::fromUtf8("ж");
    QTest::newRow("binary data beyond the end") << QByteArray("{\\rtf1 x\\bin99999999999999999999 y}") << "x";
}

// A control word's number, however long, is kept within a fixed 64-bit range.
void TestLabTable::RtfParametersBeyondRange()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(RtfToText(rtf.toStdString())), text);
}

void TestLabTable::HostileSourcesAreBounded_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");
    const QString tooLarge = ": файл больше 16 МиБ — это не таблица программы";
    QTest::newRow("endless device") << "/dev/zero" << QString::fromUtf8("/dev/zero: это устройство, а не файл");
    QTest::newRow("file beyond the limit") << "large.txt" << "large.txt" + tooLarge;
    const QString cut = QString(40, 'x') + QString::fromUtf8("…");
    QTest::newRow("huge value line")
        << "line.txt" << "line.txt: строка 5: «" + cut + "» — не длина шага в мкм (ожидалась строка значения вида 5,32)";
    QTest::newRow("huge interval")
        << "interval.txt"
        << "interval.txt: интервал в заголовке «" + QString::fromUtf8("ж").repeated(40) + QString::fromUtf8("…") +
               "» — не целое число секунд больше нуля";
}

// A device without end (refused unread), a file larger than any table and a line of megabytes
// end in one short message, as a user runs the program on them.
void TestLabTable::HostileSourcesAreBounded()
{
    QFETCH(QString, source);
    QFETCH(QString, message);
    QTemporaryDir dir;
    if (source == "large.txt") {
        Put(dir.filePath(source), Heading + std::string(17u << 20, '\n') + "5,32\r\n");
    } else if (source == "line.txt") {
        Put(dir.filePath(source), Heading + std::string(8u << 20, 'x') + "\r\n");
    } else if (source == "interval.txt") {
        std::string wide;
        for (int i = 0; i < 1000000; ++i) {
            wide += "ж";
        }
        std::string table = Heading;
        Put(dir.filePath(source), table.replace(table.find("5 с"), 1, wide));
    }
    const LabResult result = RunLab({"--table", source}, dir.path());
    QCOMPARE(result.ExitCode, 2);
    QCOMPARE(QString::fromUtf8(result.Err), "altavan-lab: " + message + "\n");
    QVERIFY(result.Out.isEmpty());
}

// A table of a million empty lines costs memory like its bytes, not like a million strings.
void TestLabTable::MemoryFollowsTheFileNotItsLines()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer keeps freed memory, so the peak says nothing here");
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath("lines.txt");
    const std::size_t size = 15u << 20;
    Put(path, Heading + std::string(size, '\n') + "5,32\r\n");
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execl(ALTAVAN_LAB_PROGRAM, ALTAVAN_LAB_PROGRAM, "--table", path.toLocal8Bit().constData(), nullptr);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    QCOMPARE(::wait4(child, &status, 0, &usage), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // ru_maxrss is in KiB: the file's bytes a few times over, and the program's libraries.
    const long peakMiB = usage.ru_maxrss / 1024;
    qInfo("peak resident memory reading a 15 MiB table: %ld MiB", peakMiB);
    QVERIFY2(peakMiB < 4 * long(size >> 20) + 64, qPrintable(QString::number(peakMiB)));
}

QTEST_GUILESS_MAIN(TestLabTable)
#include "test_lab_table.moc"
