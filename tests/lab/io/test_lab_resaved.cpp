#include "lab/io/table/table_reader.h"
#include "results/rtf.h"
#include "results/safe_save.h"
#include "results/table_text.h"

#include "lab/lab_support.h"
#include "lab/saved_table.h"
#include "results/libreoffice.h"

#include <QtTest>

using namespace altavan;

// A table the program saved, opened in LibreOffice and saved again in each of its formats, as a
// student hands it in.
class TestLabResaved : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void ReadsResavedTable_data();
    void ReadsResavedTable();
    void RefusesWord97();

private:
    QTemporaryDir Dir;
    // The file LibreOffice wrote in a format, by the format's extension.
    QString Resaved(const QString& extension) const { return Dir.filePath(extension + "/table." + extension); }
};

void TestLabResaved::initTestCase()
{
    if (!HasLibreOffice()) {
        QSKIP("LibreOffice (soffice) is not installed");
    }
    QVERIFY(Dir.isValid());
    const QString original = Dir.filePath("table.rtf");
    SaveFileSafely(original.toStdString(), WriteRtf(PlainRtfDocument(TableText("5", ValueLines(",")))));
    const QStringList formats{"rtf", "docx", "odt", "doc", "txt:Text (encoded):UTF8"};
    for (const QString& format : formats) {
        const QString extension = format.section(':', 0, 0);
        const QString error = ConvertRtfWithLibreOffice({original}, format, Dir.filePath(extension));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(QFileInfo::exists(Resaved(extension)), qPrintable(Resaved(extension)));
    }
}

void TestLabResaved::ReadsResavedTable_data()
{
    QTest::addColumn<QString>("extension");
    for (const char* extension : {"rtf", "docx", "odt", "txt"}) {
        QTest::newRow(extension) << extension;
    }
}

// Each re-saved copy holds the interval and the values of the table, value for value, and the
// program analyses it.
void TestLabResaved::ReadsResavedTable()
{
    QFETCH(QString, extension);
    const QString path = Resaved(extension);
    QString error;
    const SavedTable table = ReadTable(path, error);
    QCOMPARE(error, QString());
    QCOMPARE(table.IntervalText, std::string("5"));
    QCOMPARE(table.StepsUm, ShownValues());

    const LabResult run = RunLab({"--table", path, "--json"});
    QCOMPARE(run.Err, QByteArray());
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(run.Out).object()["count"].toInteger(), static_cast<qint64>(ShownValues().size()));
}

// Word 97 is not read: the program says so by the format's name and exits as for bad input.
void TestLabResaved::RefusesWord97()
{
    const QString path = Resaved("doc");
    const LabResult run = RunLab({"--table", path});
    QCOMPARE(run.ExitCode, 2);
    QCOMPARE(QString::fromUtf8(run.Err),
             "altavan-lab: " + path + ": Формат Word 97 (.doc) не поддерживается: сохраните таблицу как RTF, DOCX или ODT\n");
}

QTEST_GUILESS_MAIN(TestLabResaved)
#include "test_lab_resaved.moc"
