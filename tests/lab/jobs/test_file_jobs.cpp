// The file jobs both interfaces run: a saved table and a tracks file, with settings away from
// the defaults, give the command line's summary and the window's figures panel the same text,
// every figure and every setting it names.

#include "lab/support/synthetic_tracks.h"
#include "lab/lab_support.h"
#include "lab/window/lab_window.h"
#include "platform/controls.h"
#include "platform/messagebox.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <utility>

using namespace altavan;

namespace {

using Settings = QList<std::pair<QString, QString>>;

} // namespace

class TestFileJobs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(Folder.isValid());
        // The table's own interval, 7 s, is used whatever the interval's box says (the command
        // line takes no --interval with a table).
        QFile table(Folder.filePath("table.txt"));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write("Таблица 1.\r\nЗначения перемещения частицы\r\nза интервал времени 7 с \r\n r, мкм\r\n"
                    "  5,32\r\n  5,39\r\n  5,32\r\n  5,81\r\n  6,02\r\n  4,87\r\n");
        table.close();
        // Beads in the Python library's layout, positions in pixels of 0.1 µm.
        const QByteArray text = QByteArray::fromStdString(PixelTracksCsv(MakeTracks(SyntheticTracks{}, 17), 0.1));
        QFile tracks(Folder.filePath("beads.csv"));
        QVERIFY(tracks.open(QIODevice::WriteOnly));
        QCOMPARE(tracks.write(text), text.size());
    }

    void SameSummaryOnBothInterfaces_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("option");
        // Each setting as an option and as the window's box.
        QTest::addColumn<Settings>("options");
        QTest::addColumn<Settings>("boxes");
        QTest::newRow("table") << "table.txt" << "--table"
                               << Settings{{"--temperature", "300"}, {"--radius", "0,5"}, {"--viscosity", "0,002"},
                                           {"--scale", "4"}}
                               << Settings{{"temperature", "300"}, {"radius", "0,5"}, {"viscosity", "0,002"},
                                           {"interval", "5"}, {"scale", "4"}};
        QTest::newRow("tracks") << "beads.csv" << "--tracks"
                                << Settings{{"--pixel-size", "0,1"}, {"--frame-interval", "0,1"}, {"--exposure", "0,05"},
                                            {"--temperature", "293"}, {"--viscosity", "0,001"}, {"--radius", "0,5"},
                                            {"--radius-tolerance", "0,01"}, {"--temperature-tolerance", "1"},
                                            {"--viscosity-tolerance", "0,00002"}}
                                << Settings{{"pixelSize", "0,1"}, {"frameInterval", "0,1"}, {"exposure", "0,05"},
                                            {"trackTemperature", "293"}, {"trackViscosity", "0,001"},
                                            {"trackRadius", "0,5"}, {"radiusTolerance", "0,01"},
                                            {"temperatureTolerance", "1"}, {"viscosityTolerance", "0,00002"}};
    }

    void SameSummaryOnBothInterfaces()
    {
        QFETCH(QString, file);
        QFETCH(QString, option);
        QFETCH(Settings, options);
        QFETCH(Settings, boxes);
        const QString path = Folder.filePath(file);

        QStringList args{option, path};
        for (const auto& [name, value] : options) {
            args << name << value;
        }
        const LabResult line = RunLab(args);
        QVERIFY2(line.ExitCode == 0, line.Err.constData());

        QStringList errors;
        SetBoxInterceptor([&errors](BoxKind, const QString&, const QString& text) {
            errors << text;
            return false;
        });
        LabWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const auto& [name, value] : boxes) {
            auto* box = window.findChild<EditBox*>(name);
            QVERIFY2(box, qPrintable(name));
            box->setText(value);
        }
        auto* results = window.findChild<QPlainTextEdit*>("results");
        window.OpenFile(path);
        QTRY_VERIFY_WITH_TIMEOUT(!results->toPlainText().isEmpty() || !errors.isEmpty(), 60000);
        SetBoxInterceptor({});
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(results->toPlainText(), QString::fromUtf8(line.Out));
    }

private:
    QTemporaryDir Folder;
};

QTEST_MAIN(TestFileJobs)
#include "test_file_jobs.moc"
