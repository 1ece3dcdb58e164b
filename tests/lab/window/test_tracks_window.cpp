// The lab window's page of tracks as a user drives it: the boxes, "Открыть треки…", the figures
// in the panel, the MSD chart with its fit and band, the displacements against their Gaussian.

#include "lab/support/msd_series.h"
#include "lab/support/synthetic_tracks.h"
#include "lab/window/lab_window.h"
#include "platform/controls.h"
#include "platform/messagebox.h"
#include "results/save_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <cmath>

using namespace altavan;

class TestTracksWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(Folder.isValid());
        // Beads in the Python library's layout, pixels of 0.1 µm; D = 0.25 µm²/s, σ = 0.05 µm.
        const std::vector<Track> tracks = MakeTracks(SyntheticTracks{}, 31);
        const QByteArray text = QByteArray::fromStdString(PixelTracksCsv(tracks, 0.1));
        QFile file(Folder.filePath("beads.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), text.size());
        // A bead whose frames are 1 s and then 2 s apart.
        QFile uneven(Folder.filePath("uneven.csv"));
        QVERIFY(uneven.open(QIODevice::WriteOnly));
        QVERIFY(uneven.write("particle,frame,t_s,x_um,y_um\n0,0,0,0,0\n0,1,1,0,0\n0,2,3,0,0\n") > 0);
        // The beads of beads.csv in the lab's own layout, in µm with their times.
        QByteArray micrometres = "particle,frame,t_s,x_um,y_um\n";
        for (const Track& track : tracks) {
            for (const TrackPoint& p : track.Points) {
                micrometres += QByteArray::fromStdString(track.Id) + "," + QByteArray::number(qlonglong(p.Frame)) + "," +
                               QByteArray::number(p.Frame * 0.1, 'g', 10) + "," + QByteArray::number(p.XUm, 'g', 10) +
                               "," + QByteArray::number(p.YUm, 'g', 10) + "\n";
            }
        }
        QFile inMicrometres(Folder.filePath("beads_um.csv"));
        QVERIFY(inMicrometres.open(QIODevice::WriteOnly));
        QCOMPARE(inMicrometres.write(micrometres), micrometres.size());
        // The same beads with every fifth stuck to the glass: its first position, noise only.
        const std::vector<Track> stuck = WithStuckBeads(tracks, SyntheticTracks{}.LocalisationError, 5, 3);
        QFile stuckFile(Folder.filePath("stuck.csv"));
        QVERIFY(stuckFile.open(QIODevice::WriteOnly));
        const QByteArray stuckText = QByteArray::fromStdString(PixelTracksCsv(stuck, 0.1));
        QCOMPARE(stuckFile.write(stuckText), stuckText.size());
    }

    void init()
    {
        Boxes.clear();
        SetBoxInterceptor([this](BoxKind, const QString&, const QString& text) {
            Boxes << text;
            return false;
        });
        SetSaveDialogHook([this](const SaveDialogRequest& request) {
            return SaveDialogAnswer{Folder.filePath("beads.csv"), request.SelectedFilter};
        });
        Window = new LabWindow;
        Window->show();
        QVERIFY(QTest::qWaitForWindowExposed(Window));
        ShowPage();
    }

    void cleanup()
    {
        delete Window;
        Window = nullptr;
        SetBoxInterceptor({});
        SetSaveDialogHook({});
    }

    // Boxes filled, the file opened: the figures with intervals in the panel, the MSD chart with
    // its points, fit and band shown, and the histogram beside its Gaussian.
    void OpensTracks()
    {
        Type("pixelSize", "0,1");
        Type("frameInterval", "0,1");
        Type("trackTemperature", "293");
        Type("trackViscosity", "0,001");
        Type("trackRadius", "0,5");
        Open();
        QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join('\n')));
        const QString results = Window->findChild<QPlainTextEdit*>("results")->toPlainText();
        QVERIFY2(results.contains("D̂ = ") && results.contains("k̂ = ") && results.contains("N̂_A = "), qPrintable(results));
        QVERIFY(results.contains("95 % интервал"));
        auto* charts = Window->findChild<QTabWidget*>("charts");
        QCOMPARE(charts->currentIndex(), 0);

        QChart* msd = Window->findChild<QChartView*>("msdChart")->chart();
        const auto [points, fit, band] = FindMsdSeries(msd);
        QVERIFY(points && band && fit);
        QVERIFY(points->count() >= 10);
        // The band holds the fit at every lag, and the first point lies near the line.
        for (int i = 0; i < fit->count(); ++i) {
            QVERIFY(band->lowerSeries()->at(i).y() <= fit->at(i).y() && fit->at(i).y() <= band->upperSeries()->at(i).y());
        }
        QVERIFY(std::fabs(points->at(0).y() / fit->at(0).y() - 1) < 0.1);

        // The histogram's counts add up to the components shown, and the Gaussian's area to the
        // same within a few per cent.
        QChart* histogram = Window->findChild<QChartView*>("histogramChart")->chart();
        QCOMPARE(histogram->series().size(), 2);
        auto* observed = qobject_cast<QLineSeries*>(histogram->series()[0]);
        auto* expected = qobject_cast<QLineSeries*>(histogram->series()[1]);
        QVERIFY(observed && expected);
        double counted = 0, area = 0;
        for (int i = 0; i + 1 < observed->count(); i += 2) {
            counted += observed->at(i).y();
        }
        const double width = observed->at(1).x() - observed->at(0).x();
        for (int i = 0; i + 1 < expected->count(); ++i) {
            area += (expected->at(i + 1).x() - expected->at(i).x()) * (expected->at(i).y() + expected->at(i + 1).y()) / 2;
        }
        QVERIFY2(std::fabs(area / width / counted - 1) < 0.05, qPrintable(QString("%1 %2").arg(area / width).arg(counted)));

        // The diagnostics' tabs, last: the MSD on log–log axes beside a line of slope 1, and the
        // tracks' own D, every track counted once.
        QCOMPARE(charts->tabText(charts->count() - 2), QStringLiteral("MSD треков в логарифмах"));
        QCOMPARE(charts->tabText(charts->count() - 1), QStringLiteral("D по трекам"));
        QChart* logLog = Window->findChild<QChartView*>("msdLogLogChart")->chart();
        QVERIFY2(logLog->title().contains("α = "), qPrintable(logLog->title()));
        QCOMPARE(logLog->axes(Qt::Horizontal).value(0)->type(), QAbstractAxis::AxisTypeLogValue);
        auto* guide = qobject_cast<QLineSeries*>(logLog->series().value(0));
        auto* measured = qobject_cast<QScatterSeries*>(logLog->series().value(1));
        QVERIFY(guide && measured && measured->count() >= 10);
        QCOMPARE(guide->count(), 2);
        QVERIFY(std::fabs(guide->at(1).y() / guide->at(0).y() / (guide->at(1).x() / guide->at(0).x()) - 1) < 1e-9);
        QChart* perTrack = Window->findChild<QChartView*>("perTrackChart")->chart();
        QVERIFY2(perTrack->title().contains("p = "), qPrintable(perTrack->title()));
        auto* tracks = qobject_cast<QLineSeries*>(perTrack->series().value(0));
        QVERIFY(tracks);
        double trackCount = 0;
        for (int i = 0; i + 1 < tracks->count(); i += 2) {
            trackCount += tracks->at(i).y();
        }
        QVERIFY(trackCount >= 10);
        QVERIFY(results.contains("Чистая ли диффузия"));
    }

    // Stuck beads: left out by default, the summary counting them and naming the box that keeps
    // them; with the box ticked they stay in, and D falls.
    void StuckBeadsBox()
    {
        SetSaveDialogHook([this](const SaveDialogRequest& request) {
            return SaveDialogAnswer{Folder.filePath("stuck.csv"), request.SelectedFilter};
        });
        auto* keep = Window->findChild<QCheckBox*>("keepStuck");
        QVERIFY(keep && keep->isVisible() && !keep->isChecked());
        Type("pixelSize", "0,1");
        Type("frameInterval", "0,1");
        Open();
        QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join('\n')));
        auto* results = Window->findChild<QPlainTextEdit*>("results");
        const QString leftOut = results->toPlainText();
        QVERIFY2(leftOut.contains("Отброшены треки неподвижных бусин") && leftOut.contains(") — 6, короткие") &&
                     leftOut.contains("оставить их: флажок «Оставлять неподвижные и короткие треки»"),
                 qPrintable(leftOut));
        ShowPage();
        keep->click();
        QVERIFY(keep->isChecked());
        Open();
        const QString kept = results->toPlainText();
        QVERIFY2(kept.contains("Оставлены в оценках треки неподвижных бусин") &&
                     kept.contains("(флажок «Оставлять неподвижные и короткие треки»)"),
                 qPrintable(kept));
    }

    // Tracks after an experiment replace its figures: the log axes' box no longer brings its
    // MSD back, its paths are gone and the export asks for an experiment first.
    void TracksReplaceAnExperiment()
    {
        auto* charts = Window->findChild<QTabWidget*>("charts");
        Type("particles", "5");
        Type("moves", "50");
        Type("seed", "3");
        auto* start = Window->findChild<QPushButton*>("start");
        charts->setCurrentIndex(0);
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 60000);
        QChart* paths = Window->findChild<QChartView*>("pathsChart")->chart();
        QCOMPARE(paths->series().size(), 6);
        charts->setCurrentIndex(3);
        Type("pixelSize", "0,1");
        Type("frameInterval", "0,1");
        Open();
        QChart* msd = Window->findChild<QChartView*>("msdChart")->chart();
        QCOMPARE(msd->title(), QStringLiteral("Средний квадрат смещения треков"));
        auto* logAxes = Window->findChild<QCheckBox*>("logAxes");
        QTest::mouseClick(logAxes, Qt::LeftButton, {}, QPoint(5, logAxes->height() / 2));
        QVERIFY(!logAxes->isChecked());
        QCOMPARE(msd->title(), QStringLiteral("Средний квадрат смещения треков"));
        QVERIFY(paths->series().isEmpty());
        auto* exportButton = Window->findChild<QPushButton*>("exportCsv");
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QVERIFY2(Boxes.size() == 1 && Boxes[0].startsWith("Сначала проведите опыт"), qPrintable(Boxes.join('\n')));
    }

    // Typed keys: each box takes its quantity's characters (a decimal point too; the temperature
    // whole kelvins), and Enter leads down the form to the drift's check box.
    void KeysAndEnter()
    {
        const struct {
            const char* Box;
            QString Keys;
            QString Text;
            const char* Next;
        } rows[] = {
            {"pixelSize", "0.1x", "0.1", "frameInterval"},
            {"frameInterval", "-0,05", "0,05", "exposure"},
            {"exposure", "0.01", "0.01", "trackTemperature"},
            {"trackTemperature", "293,5", "2935", "temperatureTolerance"},
            {"temperatureTolerance", "1,5", "1,5", "trackViscosity"},
            {"trackViscosity", "1e-3", "1e-3", "trackWater"},
            {"viscosityTolerance", "2e-5", "2e-5", "trackRadius"},
            {"trackRadius", "0.5", "0.5", "radiusTolerance"},
            {"radiusTolerance", "0,05", "0,05", "removeDrift"},
        };
        for (const auto& row : rows) {
            auto* box = Window->findChild<EditBox*>(row.Box);
            QVERIFY2(box, row.Box);
            box->setFocus(Qt::OtherFocusReason);
            QTest::keyClicks(box, row.Keys);
            QCOMPARE(box->text(), row.Text);
            QTest::keyClick(box, Qt::Key_Return);
            QVERIFY(QApplication::focusWidget());
            QCOMPARE(QApplication::focusWidget()->objectName(), QString(row.Next));
        }
    }

    // Without T, η and a: D alone, the panel names what is missing.
    void WithoutTheBeadsFigures()
    {
        Type("pixelSize", "0.1");
        Type("frameInterval", "0.1");
        Open();
        QVERIFY(Boxes.isEmpty());
        const QString results = Window->findChild<QPlainTextEdit*>("results")->toPlainText();
        QVERIFY2(results.contains("k и N_A не вычислены: не заданы Температура, Вязкость, Радиус шариков"), qPrintable(results));
    }

    // A file that asks for a setting names the box to fill in, never the command line's option.
    void FileAsksForTheBox()
    {
        SetSaveDialogHook([this](const SaveDialogRequest& request) {
            return SaveDialogAnswer{Folder.filePath("uneven.csv"), request.SelectedFilter};
        });
        Open();
        QCOMPARE(Boxes.size(), 1);
        QVERIFY2(Boxes[0].contains("непостоянно") && Boxes[0].contains("укажите Интервал между кадрами") &&
                     !Boxes[0].contains("--"),
                 qPrintable(Boxes[0]));
    }

    // A pixel size typed for a file already in µm is not used: the status line says so naming
    // its box, as the command line warns naming its option; without it there is no warning.
    void UnusedPixelSizeNamed()
    {
        SetSaveDialogHook([this](const SaveDialogRequest& request) {
            return SaveDialogAnswer{Folder.filePath("beads_um.csv"), request.SelectedFilter};
        });
        auto* status = Window->findChild<QLabel*>("status");
        Type("pixelSize", "0,1");
        Open();
        QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join('\n')));
        QVERIFY2(status->text().endsWith(". Пиксель: координаты в файле уже в мкм, размер пикселя не нужен."),
                 qPrintable(status->text()));
        QVERIFY(!status->text().contains("--"));
        const QString results = Window->findChild<QPlainTextEdit*>("results")->toPlainText();
        QVERIFY2(results.contains("Пиксель — (координаты в файле в мкм)"), qPrintable(results));
        // Back on the page of tracks, which the figures left for their chart.
        Window->findChild<QTabWidget*>("charts")->setCurrentIndex(3);
        Type("pixelSize", "");
        Open();
        QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join('\n')));
        QVERIFY2(status->text().startsWith("Треки ") && !status->text().contains("Пиксель"), qPrintable(status->text()));
    }

    // A bad or missing box: the error box names it, and the panel keeps what it had.
    void BadBoxNamed_data()
    {
        QTest::addColumn<QString>("pixel");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing pixel") << "" << "Пиксель: координаты в файле в пикселях";
        QTest::newRow("letters") << "0,1a" << "Пиксель: «0,1a» — не число";
        QTest::newRow("zero") << "0" << "Пиксель: «0» — нужно число больше нуля";
    }
    void BadBoxNamed()
    {
        QFETCH(QString, pixel);
        QFETCH(QString, message);
        Type("pixelSize", pixel);
        Type("frameInterval", "0,1");
        Open();
        QCOMPARE(Boxes.size(), 1);
        QVERIFY2(Boxes[0].startsWith(message), qPrintable(Boxes[0]));
        QVERIFY(Window->findChild<QPlainTextEdit*>("results")->toPlainText().isEmpty());
    }

private:
    // The page of tracks, by its tab.
    void ShowPage()
    {
        auto* charts = Window->findChild<QTabWidget*>("charts");
        QVERIFY(charts);
        QTabBar* bar = charts->tabBar();
        int page = -1;
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabText(i) == QStringLiteral("Треки")) {
                page = i;
            }
        }
        QVERIFY(page >= 0);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
        QCOMPARE(charts->currentIndex(), page);
    }

    void Type(const char* box, const QString& text)
    {
        auto* edit = Window->findChild<EditBox*>(box);
        QVERIFY(edit);
        edit->setText(text);
    }
    // Clicks "Открыть треки…" and waits for the analysis on its thread to end.
    void Open()
    {
        auto* push = Window->findChild<QPushButton*>("openTracks");
        QVERIFY(push && push->isVisible() && push->isEnabled());
        QTest::mouseClick(push, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(push->isEnabled(), 60000);
    }

    LabWindow* Window = nullptr;
    QStringList Boxes;
    QTemporaryDir Folder;
};

QTEST_MAIN(TestTracksWindow)
#include "test_tracks_window.moc"
