#include "lab/engine/statistics.h"
#include "lab/formats/table_reader.h"
#include "platform/cp1251.h"
#include "results/rtf.h"
#include "results/table_text.h"
#include "results/value_text.h"

#include "lab/lab_support.h"

#include <QtTest>

using namespace altavan;

namespace {

// Step lengths in pixels: the examples whose last hundredth the extended arithmetic decides, a
// zero and a negative draw, and a run of ordinary lengths.
std::vector<double> StepLengths()
{
    std::vector<double> lengths{80, 76, 71, 84, 3, 6, 7, 0, 1, -3, 20, 60};
    for (int d = 55; d <= 95; d += 2) {
        lengths.push_back(d);
    }
    return lengths;
}

// The value lines of the lengths at scale 5, as the main program records them.
std::string ValueLines(const std::string& separator)
{
    std::string lines;
    for (const double d : StepLengths()) {
        lines += ValueLine(d, 5, separator);
    }
    return lines;
}

// The values in µm that the table shows, read with Qt's own conversion.
std::vector<double> ShownValues()
{
    std::vector<double> values;
    for (const double d : StepLengths()) {
        values.push_back(QString::fromStdString(ValueText(d, 5, ".")).toDouble());
    }
    return values;
}

// Writes bytes to a file.
void Put(const QString& path, const std::string& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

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

} // namespace

class TestLabTable : public QObject {
    Q_OBJECT

private slots:
    void ReadsBack_data();
    void ReadsBack();
    void ReadsRichEditOutput();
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
    const SavedTable table = ParseTable(TableFileText(RichEditTable), "wordpad.rtf");
    QCOMPARE(table.Interval, 5);
    QCOMPARE(table.StepsUm, (std::vector<double>{5.6, 4.96, 0.07, 3}));
}

QTEST_GUILESS_MAIN(TestLabTable)
#include "test_lab_table.moc"
