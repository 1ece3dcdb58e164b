#include "help/documents.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace altavan;

namespace {

QString Shipped(ReferenceDocument document)
{
    return QDir(QStringLiteral(ALTAVAN_SOURCE_DIR))
        .absoluteFilePath(QString::fromStdString(DocumentRelativePath(document)));
}

// A row of numbers from a CSV line; empty when a cell is not a number.
QList<double> Numbers(const QString& line)
{
    QList<double> numbers;
    for (const QString& cell : line.split(QLatin1Char(','))) {
        bool ok = false;
        const double value = cell.toDouble(&ok);
        if (!ok)
            return {};
        numbers << value;
    }
    return numbers;
}

} // namespace

// The documents the menu opens are shipped, and a word processor and a spreadsheet program read
// them: LibreOffice, run headless with a profile of its own, converts each one.
class TestReferenceDocuments : public QObject {
    Q_OBJECT

private:
    QString Office;
    QTemporaryDir Work;

    // Converts files with LibreOffice into Work/out; true when it finished cleanly.
    bool Convert(const QString& filter, const QStringList& files)
    {
        QProcess office;
        const QString profile = QUrl::fromLocalFile(Work.filePath(QStringLiteral("profile"))).toString();
        office.start(Office, QStringList{QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                                         QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"),
                                         Work.filePath(QStringLiteral("out"))} + files);
        return office.waitForFinished(180000) && office.exitStatus() == QProcess::NormalExit && office.exitCode() == 0;
    }

    QString ReadOut(const QString& name)
    {
        QFile file(Work.filePath(QStringLiteral("out/") + name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Work.isValid());
        Office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (Office.isEmpty())
            return;
        // One start of LibreOffice converts every text document; the rows below read the results.
        QStringList documents;
        for (ReferenceDocument document : AllReferenceDocuments) {
            if (document != ReferenceDocument::ViscosityXls)
                documents << Shipped(document);
        }
        QVERIFY(Convert(QStringLiteral("txt:Text (encoded):UTF8"), documents));
    }

    void EveryEntryHasItsFile()
    {
        for (ReferenceDocument document : AllReferenceDocuments)
            QVERIFY2(QFile::exists(Shipped(document)), qPrintable(Shipped(document)));
    }

    // The .doc files are RTF in the Cyrillic code page, all 7-bit with escapes.
    void DocumentsAreCyrillicRtf()
    {
        for (ReferenceDocument document : AllReferenceDocuments) {
            if (document == ReferenceDocument::ViscosityXls)
                continue;
            QFile file(Shipped(document));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QVERIFY(bytes.startsWith("{\\rtf1\\ansi\\ansicpg1251"));
            QVERIFY(bytes.contains("\\fcharset204"));
            for (char byte : bytes)
                QVERIFY(static_cast<unsigned char>(byte) < 128);
        }
    }

    void DocumentsOpenInAWordProcessor_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("viscosity") << "Spravka_viscosity_water_air"
                                   << QStringList{"Справка: вязкость воды и воздуха", "1,792", "1,002", "0,282",
                                                  "17,2", "18,1", "21,9", "Па·с", "мкПа·с"};
        QTest::newRow("observation") << "Altavan" << QStringList{"Альтавановское движение: наблюдение", "kT"};
        QTest::newRow("theory") << "Kvartonsky"
                                << QStringList{"диффузия", "2Dt", "6πηa", "5,6 мкм", "√(kTt/(πηa))"};
        QTest::newRow("measurement") << "Mertal" << QStringList{"постоянной Больцмана", "3πηa", "R/k"};
        QTest::newRow("controls") << "uprav"
                                  << QStringList{"Управление программой", "Построить", "Запись в файл",
                                                 "Вязкость среды", "Частица_273К"};
    }

    void DocumentsOpenInAWordProcessor()
    {
        if (Office.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed");
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        const QString text = ReadOut(name + ".txt");
        QVERIFY2(text.size() > 500, qPrintable(name));
        for (const QString& piece : expected)
            QVERIFY2(text.contains(piece), qPrintable(piece));
    }

    // Both sheets hold numbers: temperatures, viscosities in two units that agree, and the
    // physics: water thins and air thickens as they warm.
    void SpreadsheetHoldsNumbers()
    {
        if (Office.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed");
        // Comma-separated, UTF-8, every sheet into a file of its own.
        QVERIFY(Convert(QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,false,false,-1"),
                        {Shipped(ReferenceDocument::ViscosityXls)}));
        struct Sheet {
            QString Name;
            double Unit;
            int Rows;
            bool Rising;
            double At20;
        };
        for (const Sheet& sheet : {Sheet{"Вода", 1e-3, 21, false, 1.002}, Sheet{"Воздух", 1e-6, 11, true, 18.1}}) {
            const QString csv = ReadOut(QStringLiteral("Spravka_viscosity_water_air-") + sheet.Name + ".csv");
            QVERIFY2(!csv.isEmpty(), qPrintable(sheet.Name));
            QList<QList<double>> rows;
            for (const QString& line : csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QList<double> numbers = Numbers(line.trimmed());
                if (!numbers.isEmpty())
                    rows << numbers;
            }
            QCOMPARE(rows.size(), sheet.Rows);
            QCOMPARE(rows.first().first(), 0.0);
            QCOMPARE(rows.last().first(), 100.0);
            for (int i = 0; i < rows.size(); ++i) {
                const QList<double>& row = rows[i];
                QVERIFY(row.size() >= 4);
                QVERIFY(qAbs(row[1] - (row[0] + 273.15)) < 1e-9);
                QVERIFY(qAbs(row[3] - row[2] * sheet.Unit) < 1e-12);
                if (i > 0)
                    QCOMPARE(row[2] > rows[i - 1][2], sheet.Rising);
                if (row[0] == 20.0)
                    QCOMPARE(row[2], sheet.At20);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestReferenceDocuments)
#include "test_reference_documents.moc"
