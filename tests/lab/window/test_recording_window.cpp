// The lab window's page of a recording as a user drives it: a synthetic TIFF stack opened by
// "Открыть запись…", its beads circled where the truth puts them, the boxes re-locating the shown
// frame, "Анализ" giving what the core's analysis of the same file gives, "Отмена" keeping the
// earlier results, the exports, the calibration's units, and part of the recording chosen from the
// slider and by a rectangle dragged over the frame.

#include "lab/engine/render.h"
#include "lab/io/recording/recording.h"
#include "lab/jobs/recording_analysis.h"
#include "lab/report/figures_text.h"
#include "lab/report/tracks_report.h"
#include "lab/window/frame_view.h"
#include "lab/support/msd_series.h"
#include "lab/support/rendered_file.h"
#include "lab/window/lab_window.h"
#include "lab/window/setting_names.h"
#include "platform/controls.h"
#include "platform/messagebox.h"
#include "results/save_dialog.h"

#include <QChart>
#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace altavan;

namespace {

constexpr double PixelSizeUm = 0.2;
constexpr double FrameIntervalS = 0.05;

// Beads far enough from the frame's edges and from each other for their position to be a fair
// test of a circle's.
std::vector<TruePosition> Clear(const std::vector<TruePosition>& truth, int width, int height)
{
    std::vector<TruePosition> clear;
    for (const TruePosition& t : truth) {
        bool alone = t.X > 7 && t.Y > 7 && t.X < width - 8 && t.Y < height - 8;
        for (const TruePosition& other : truth) {
            alone = alone && (other.Bead == t.Bead || std::hypot(other.X - t.X, other.Y - t.Y) > 12);
        }
        if (alone) {
            clear.push_back(t);
        }
    }
    return clear;
}

// The distance from a point to the nearest of the beads.
double Nearest(const std::vector<Feature>& beads, double x, double y)
{
    double nearest = INFINITY;
    for (const Feature& bead : beads) {
        nearest = std::min(nearest, std::hypot(bead.X - x, bead.Y - y));
    }
    return nearest;
}

} // namespace

class TestRecordingWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(Folder.isValid());
        Path = Folder.filePath("beads.tif");
        Settings.Beads = 10;
        Settings.Frames = 40;
        Settings.Width = 120;
        Settings.Height = 100;
        Settings.PixelSizeUm = PixelSizeUm;
        Settings.FrameIntervalS = FrameIntervalS;
        Settings.Seed = 12;
        Truth = WriteRendered(Settings, Path);
    }

    void init()
    {
        Boxes.clear();
        SetBoxInterceptor([this](BoxKind, const QString&, const QString& text) {
            Boxes << text;
            return false;
        });
        SetSaveDialogHook([this](const SaveDialogRequest& request) {
            Requests << request.Title;
            return SaveDialogAnswer{request.Title == QStringLiteral("Открыть запись") ? Path : SaveTo,
                                    request.SelectedFilter};
        });
        Window = new LabWindow;
        Window->show();
        QVERIFY(QTest::qWaitForWindowActive(Window));
        auto* charts = Window->findChild<QTabWidget*>("charts");
        QTabBar* bar = charts->tabBar();
        int page = -1;
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabText(i) == QStringLiteral("Запись")) {
                page = i;
            }
        }
        QVERIFY(page >= 0);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
        QCOMPARE(charts->currentIndex(), page);
        View = Window->findChild<FrameView*>("frameView");
        QVERIFY(View && View->isVisible());
    }

    void cleanup()
    {
        delete Window;
        Window = nullptr;
        SetBoxInterceptor({});
        SetSaveDialogHook({});
    }

    // Opened: the file's calibration in the boxes, marked as the file's; every clear bead of the
    // frame circled within a pixel of its true place, nothing circled elsewhere, on the first
    // frame, the last, and one before it reached by reading the file again; the minimum
    // brightness left to its automatic choice.
    void CirclesTheBeadsWhereTheTruthIs()
    {
        Open();
        QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join('\n')));
        QCOMPARE(Window->findChild<EditBox*>("recordingPixelSize")->text(), QStringLiteral("0,2"));
        QCOMPARE(Window->findChild<EditBox*>("recordingFrameInterval")->text(), QStringLiteral("0,05"));
        QCOMPARE(Window->findChild<QLabel*>("pixelSizeFromFile")->text(), QStringLiteral("из файла"));
        QCOMPARE(Window->findChild<QLabel*>("frameIntervalFromFile")->text(), QStringLiteral("из файла"));
        CheckBeadsOf(0);
        auto* slider = Window->findChild<QSlider*>("frameSlider");
        QCOMPARE(slider->maximum(), 39);
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_End);
        CheckBeadsOf(39);
        QTest::keyClick(slider, Qt::Key_Left);
        CheckBeadsOf(38);
        QCOMPARE(Window->findChild<QLabel*>("frameLabel")->text(), QStringLiteral("кадр 39 из 40"));

        // The circle is on screen: its ring crosses the line right of a bead's centre.
        const Feature bead = View->Beads().front();
        const QImage shown = View->grab().toImage();
        const QPointF centre = View->ToView(bead.X, bead.Y);
        const double radius = View->ToView(bead.X + 5.5, bead.Y).x() - centre.x();
        bool ring = false;
        for (int dx = -2; dx <= 2; ++dx) {
            const QColor c = shown.pixelColor(int(centre.x() + radius) + dx, int(centre.y()));
            ring = ring || (c.red() > 200 && c.green() > 150 && c.blue() < 120);
        }
        QVERIFY(ring);

        // A box edited by hand is no longer the file's.
        Edit("recordingPixelSize", "0,25");
        QVERIFY(Window->findChild<QLabel*>("pixelSizeFromFile")->text().isEmpty());
    }

    // A changed box re-locates the shown frame at once: a floor above every bead leaves none, a
    // bad diameter is named and circles nothing, a good one brings them back.
    void RelocatesOnAChangedBox()
    {
        Edit("minMass", "400");
        Open();
        const std::size_t found = View->Beads().size();
        QVERIFY(found >= 5);
        auto* beadsLabel = Window->findChild<QLabel*>("beadsLabel");
        QCOMPARE(beadsLabel->text(), QStringLiteral("Бусин на кадре: %1").arg(found));
        Edit("minMass", "1000000");
        QCOMPARE(View->Beads().size(), std::size_t(0));
        QCOMPARE(beadsLabel->text(), QStringLiteral("Бусин на кадре: 0"));
        Edit("minMass", "400");
        QCOMPARE(View->Beads().size(), found);
        Edit("diameter", "8");
        QVERIFY(View->Beads().empty());
        QVERIFY2(beadsLabel->text().startsWith("Диаметр: «8» — нужно нечётное"), qPrintable(beadsLabel->text()));
        Edit("diameter", "9");
        QVERIFY(!View->Beads().empty());
        // An empty floor is the automatic one, shown beside the box.
        Edit("minMass", "");
        QVERIFY(Window->findChild<QLabel*>("minMassAuto")->text().startsWith("авто: "));
        QVERIFY(Boxes.isEmpty());
    }

    // "Анализ" shows what the core's analysis of the same file with the same settings gives:
    // the summary, the MSD with its fit and band, the displacements, the tracks on the frame;
    // the exports write the same tracks and MSD, and the frame with its overlay.
    void AnalysisMatchesTheCore()
    {
        Edit("minMass", "400");
        Open();
        // The synthetic frames are instants (an empty box would mean the whole interval).
        Edit("recordingExposure", "0");
        Edit("recordingTemperature", "293");
        Edit("recordingViscosity", "0,001");
        Edit("recordingRadius", "0,5");
        Analyse();
        QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join('\n')));

        RecordingAnalysisSettings settings;
        settings.Locate.MinMass = 400;
        // The search range box holds "авто" at first.
        settings.AutoSearchRange = true;
        settings.PixelSizeUm = PixelSizeUm;
        settings.Tracks.FrameIntervalS = FrameIntervalS;
        settings.Tracks.TemperatureK = 293;
        settings.Tracks.ViscosityPaS = 0.001;
        settings.Tracks.RadiusUm = 0.5;
        const RecordingAnalysis core = CoreAnalysis(settings);
        TracksSource source;
        source.File = Path.toStdString();
        source.PixelSizeUm = PixelSizeUm;
        source.IntervalFromFile = true;
        source.Seed = settings.Tracks.Seed;
        source.Replicates = settings.Tracks.Replicates;
        source.TemperatureK = 293;
        source.ViscosityPaS = 0.001;
        source.RadiusUm = 0.5;
        source.FromRecording = true;
        source.RecordingKind = "TIFF";
        source.Frames = 40;
        source.Localisations = core.Localisations;
        source.MinMass = 400;
        source.Range = core.Range;
        QVERIFY(core.Range.Auto);
        QCOMPARE(Window->findChild<QLabel*>("searchRangeAuto")->text(),
                 "авто: " + QString::fromStdString(Number(core.Range.RangePx, 3)));
        // Left on auto, the contrast is read from the first frames as the core reads it.
        QVERIFY(core.ContrastRead && core.ContrastRead->Decided);
        QCOMPARE(core.Contrast, BeadContrast::Bright);
        source.Contrast = core.Contrast;
        source.ContrastRead = core.ContrastRead;
        const QString summary = Window->findChild<QPlainTextEdit*>("results")->toPlainText();
        QCOMPARE(summary.split('\n'),
                 QString::fromStdString(TracksSummaryText(core.Figures, source, TrackBoxName)).split('\n'));
        // Its hints name the boxes, never an option of the command line.
        QVERIFY2(summary.contains("(Допуск радиуса)") && !summary.contains("--"), qPrintable(summary));

        QChart* msd = Window->findChild<QChartView*>("msdChart")->chart();
        const auto [points, fit, band] = FindMsdSeries(msd);
        QVERIFY(points && fit && band);
        QVERIFY(points->count() >= 10);
        for (int i = 0; i < points->count(); ++i) {
            const TrackMsdPoint& lag = core.Figures.Msd[std::size_t(i)];
            QCOMPARE(points->at(i), QPointF(lag.LagSeconds, lag.MeanSquareUm2));
            QCOMPARE(fit->at(i).y(), lag.FitUm2);
            QCOMPARE(band->upperSeries()->at(i).y(), lag.FitHighUm2);
        }
        // The histogram counts every displacement component of the core's within its span.
        QChart* histogram = Window->findChild<QChartView*>("histogramChart")->chart();
        auto* observed = qobject_cast<QLineSeries*>(histogram->series().value(0));
        QVERIFY(observed);
        double counted = 0;
        for (int i = 0; i + 1 < observed->count(); i += 2) {
            counted += observed->at(i).y();
        }
        const double spread = 4 * std::sqrt(core.Figures.PredictedComponentVarianceUm2);
        double within = 0;
        for (const double v : core.Figures.DisplacementComponentsUm) {
            within += std::fabs(v) < spread * 0.999;
        }
        QCOMPARE(counted, within);
        // The tracks' own D, each counted once.
        QChart* perTrack = Window->findChild<QChartView*>("perTrackChart")->chart();
        auto* perTrackBars = qobject_cast<QLineSeries*>(perTrack->series().value(0));
        QVERIFY(perTrackBars);
        double trackCount = 0;
        for (int i = 0; i + 1 < perTrackBars->count(); i += 2) {
            trackCount += perTrackBars->at(i).y();
        }
        QCOMPARE(trackCount, double(core.Figures.Diagnostics.PerTrackDiffusion.size()));
        QVERIFY(Window->findChild<QChartView*>("msdLogLogChart")->chart()->series().size() == 2);

        auto* exportTracks = Window->findChild<QPushButton*>("exportTracks");
        SaveTo = Folder.filePath("tracks.csv");
        QTest::mouseClick(exportTracks, Qt::LeftButton);
        QCOMPARE(Read(SaveTo), QByteArray::fromStdString(TrajectoriesCsv(core.Linked, PixelSizeUm, FrameIntervalS)));
        SaveTo = Folder.filePath("msd.csv");
        QTest::mouseClick(Window->findChild<QPushButton*>("exportMsd"), Qt::LeftButton);
        QCOMPARE(Read(SaveTo), QByteArray::fromStdString(TracksMsdCsv(core.Figures)));
        // Onto the open recording: refused, the recording left as it was.
        const QByteArray recording = Read(Path);
        SaveTo = Path;
        QTest::mouseClick(exportTracks, Qt::LeftButton);
        QCOMPARE(Read(Path), recording);
        QCOMPARE(Window->findChild<QLabel*>("status")->text(),
                 QStringLiteral("Файл %1 — это открытая запись или один из её кадров; выберите другое имя.").arg(Path));
        // The last frame, with the whole tracks behind its beads.
        auto* slider = Window->findChild<QSlider*>("frameSlider");
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_End);
        SaveTo = Folder.filePath("frame.png");
        QTest::mouseClick(Window->findChild<QPushButton*>("saveFrame"), Qt::LeftButton);
        const QImage picture(SaveTo);
        QCOMPARE(picture.size(), QSize(600, 500));
        // Yellow rings and the tracks' other colours over grey: the overlay is in the picture.
        int yellow = 0;
        int tracks = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                yellow += c.red() > 200 && c.green() > 150 && c.blue() < 120;
                tracks += c.hsvSaturation() > 100 && std::abs(c.hsvHue() - 52) > 20;
            }
        }
        QVERIFY(yellow > 100);
        QVERIFY2(tracks > 50, qPrintable(QString::number(tracks)));

        // The window's chart saving takes the recording's MSD from its tab.
        auto* charts = Window->findChild<QTabWidget*>("charts");
        QTest::mouseClick(charts->tabBar(), Qt::LeftButton, {}, charts->tabBar()->tabRect(0).center());
        SaveTo = Folder.filePath("msd.svg");
        QTest::mouseClick(Window->findChild<QPushButton*>("saveChart"), Qt::LeftButton);
        QVERIFY(Read(SaveTo).contains("<title>Средний квадрат смещения треков</title>"));
        QVERIFY(Boxes.isEmpty());
    }

    // "Отмена" of a second analysis leaves the first one's summary and charts as they were.
    void CancelKeepsEarlierResults()
    {
        Edit("minMass", "400");
        Open();
        Analyse();
        const QString summary = Window->findChild<QPlainTextEdit*>("results")->toPlainText();
        QVERIFY(summary.startsWith("Запись: "));
        QChart* msd = Window->findChild<QChartView*>("msdChart")->chart();
        const QList<QAbstractSeries*> series = msd->series();
        // A second run with other settings would change the figures.
        Edit("minLength", "20");
        auto* analyse = Window->findChild<QPushButton*>("analyseRecording");
        auto* cancel = Window->findChild<QPushButton*>("cancelAnalysis");
        QTest::mouseClick(analyse, Qt::LeftButton);
        QVERIFY(cancel->isEnabled() && !analyse->isEnabled());
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(analyse->isEnabled() && !cancel->isEnabled());
        QTest::qWait(500);
        QCOMPARE(Window->findChild<QPlainTextEdit*>("results")->toPlainText(), summary);
        QCOMPARE(msd->series(), series);
        QCOMPARE(Window->findChild<QLabel*>("status")->text(), QStringLiteral("Анализ отменён; показаны прежние результаты."));
        QVERIFY(Boxes.isEmpty());
    }

    // "Открыть запись…" on a pipe, even one whose writer never sends, answers at once with the
    // error box naming it, and on a device likewise; the recording shown stays.
    void RefusesWhatIsNoFile()
    {
        Open();
        auto* info = Window->findChild<QLabel*>("recordingInfo");
        const QString shown = info->text();
        QVERIFY(shown.startsWith("beads.tif: "));
        const QString pipe = Folder.filePath("pipe.tif");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const int writer = ::open(QFile::encodeName(pipe).constData(), O_RDWR);
        QVERIFY(writer >= 0);
        for (const QString& input : {pipe, QStringLiteral("/dev/zero")}) {
            SetSaveDialogHook([&](const SaveDialogRequest& request) { return SaveDialogAnswer{input, request.SelectedFilter}; });
            Boxes.clear();
            QTest::mouseClick(Window->findChild<QPushButton*>("openRecording"), Qt::LeftButton);
            QCOMPARE(Boxes.size(), 1);
            QVERIFY2(Boxes[0].startsWith(input + QString::fromUtf8(": это ")), qPrintable(Boxes[0]));
            QCOMPARE(info->text(), shown);
        }
        ::close(writer);
        ::unlink(QFile::encodeName(pipe).constData());
    }

    // A video: its rate filled in with the warning that it may be only the playback rate, the
    // stack's pixel size gone; played to its end, the slider and the label learn how many frames
    // it has.
    void PlaysAVideoToItsEnd()
    {
        const QString video = Folder.filePath("beads.mkv");
        RenderSettings settings = Settings;
        settings.Frames = 12;
        settings.Photons = 200;
        settings.Background = 5;
        WriteVideo(video, settings);
        // After the stack, whose pixel size the video does not repeat: the box no longer holds it.
        Open();
        const QString stack = Path;
        Path = video;
        Open();
        Path = stack;
        QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join('\n')));
        QVERIFY(Window->findChild<EditBox*>("recordingPixelSize")->text().isEmpty());
        QCOMPARE(Window->findChild<EditBox*>("recordingFrameInterval")->text(), QStringLiteral("0,05"));
        QVERIFY(Window->findChild<QLabel*>("frameIntervalFromFile")->text().contains("частотой воспроизведения"));
        auto* play = Window->findChild<QPushButton*>("play");
        QTest::mouseClick(play, Qt::LeftButton);
        QCOMPARE(play->text(), QStringLiteral("Пауза"));
        QTRY_COMPARE_WITH_TIMEOUT(play->text(), QStringLiteral("Пуск"), 20000);
        QCOMPARE(Window->findChild<QLabel*>("frameLabel")->text(), QStringLiteral("кадр 12 из 12"));
        QCOMPARE(Window->findChild<QSlider*>("frameSlider")->maximum(), 11);
        QVERIFY(Boxes.isEmpty());
    }

    // A video cut short: analysed up to the cut, and the summary and the status line both say
    // how many of the frames the file declares were read.
    void CutVideoWarned()
    {
        const QString video = Folder.filePath("cut.mkv");
        WriteVideo(video, Settings);
        std::filesystem::resize_file(video.toStdString(), std::filesystem::file_size(video.toStdString()) * 3 / 4);
        const QString stack = Path;
        Path = video;
        Open();
        Path = stack;
        Edit("recordingPixelSize", "0,2");
        Analyse();
        QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join('\n')));
        const QString results = Window->findChild<QPlainTextEdit*>("results")->toPlainText();
        const QRegularExpression cut("Внимание: запись оборвана: из 40 кадров, объявленных в файле, прочитано (\\d+)");
        const QRegularExpressionMatch said = cut.match(results);
        QVERIFY2(said.hasMatch() && said.captured(1).toInt() < 40, qPrintable(results));
        QVERIFY(results.contains(QStringLiteral("кадров %1,").arg(said.captured(1))));
        const QString status = Window->findChild<QLabel*>("status")->text();
        QVERIFY2(status.contains(said.captured(0).mid(QStringLiteral("Внимание: ").size())), qPrintable(status));
    }

    // The units beside the calibration: the file's values follow the unit and stay the file's to
    // the last digit; values typed are read in their unit and stay as typed when the unit changes
    // after them; Enter goes from box to box past the units; a bad rate is named.
    void UnitsBesideTheCalibration()
    {
        Edit("minMass", "400");
        Open();
        auto* pixel = Window->findChild<EditBox*>("recordingPixelSize");
        auto* interval = Window->findChild<EditBox*>("recordingFrameInterval");
        auto* pixelUnit = Window->findChild<QComboBox*>("pixelSizeUnit");
        auto* intervalUnit = Window->findChild<QComboBox*>("frameIntervalUnit");
        auto* pixelMark = Window->findChild<QLabel*>("pixelSizeFromFile");
        QVERIFY(pixelUnit && pixelUnit->isVisible() && intervalUnit && intervalUnit->isVisible());
        QCOMPARE(pixelUnit->currentText(), QStringLiteral("мкм/пиксель"));
        QCOMPARE(intervalUnit->currentText(), QStringLiteral("с"));
        pixelUnit->setCurrentIndex(1);
        intervalUnit->setCurrentIndex(1);
        QCOMPARE(pixelUnit->currentText(), QStringLiteral("пиксель/мкм"));
        QCOMPARE(intervalUnit->currentText(), QStringLiteral("кадр/с"));
        QCOMPARE(pixel->text(), QStringLiteral("5"));
        QCOMPARE(interval->text(), QStringLiteral("20"));
        QCOMPARE(pixelMark->text(), QStringLiteral("из файла"));
        QCOMPARE(Window->findChild<QLabel*>("frameIntervalFromFile")->text(), QStringLiteral("из файла"));

        pixel->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(pixel, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), interval);
        QTest::keyClick(interval, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), Window->findChild<EditBox*>("recordingExposure"));

        auto* results = Window->findChild<QPlainTextEdit*>("results");
        Analyse();
        QVERIFY2(results->toPlainText().contains("\nПиксель 0,2 мкм, интервал между кадрами 0,05 с (по времени в файле), "),
                 qPrintable(results->toPlainText()));
        Edit("recordingPixelSize", "4");
        Edit("recordingFrameInterval", "25");
        Analyse();
        QVERIFY2(results->toPlainText().contains("\nПиксель 0,25 мкм, интервал между кадрами 0,04 с, "),
                 qPrintable(results->toPlainText()));
        QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join('\n')));

        pixelUnit->setCurrentIndex(0);
        QCOMPARE(pixel->text(), QStringLiteral("4"));
        QVERIFY(pixelMark->text().isEmpty());
        Edit("recordingFrameInterval", "0");
        Analyse();
        QCOMPARE(Boxes, QStringList{QStringLiteral("Частота кадров: «0» — нужно число больше нуля.")});
    }

    // Part of the recording: its first and last frames taken from the slider, a region dragged
    // over the frame. The beads are circled within the region alone; the analysis gives what the
    // core's gives for that part, its tracks in those frames and that region in whole-frame
    // pixels; a first frame after the last drops the last; "Все кадры" and "Весь кадр" undo them.
    void PartOfTheRecording()
    {
        Edit("minMass", "400");
        Open();
        auto* slider = Window->findChild<QSlider*>("frameSlider");
        auto* part = Window->findChild<QLabel*>("recordingPart");
        auto* first = Window->findChild<QPushButton*>("firstFrameHere");
        auto* last = Window->findChild<QPushButton*>("lastFrameHere");
        auto* all = Window->findChild<QPushButton*>("allFrames");
        auto* whole = Window->findChild<QPushButton*>("wholeFrame");
        const QString nothing = QStringLiteral("Анализ: все кадры, весь кадр");
        QCOMPARE(part->text(), nothing);
        QVERIFY(first->isEnabled() && last->isEnabled() && !all->isEnabled() && !whole->isEnabled());
        const std::size_t everywhere = View->Beads().size();

        slider->setValue(5);
        QTest::mouseClick(first, Qt::LeftButton);
        slider->setValue(30);
        QTest::mouseClick(last, Qt::LeftButton);
        // From pixel (10, 10) to pixel (89, 79), past a point between.
        QTest::mousePress(View, Qt::LeftButton, {}, View->ToView(10, 10).toPoint());
        QTest::mouseMove(View, View->ToView(50, 40).toPoint());
        QTest::mouseRelease(View, Qt::LeftButton, {}, View->ToView(89, 79).toPoint());
        QCOMPARE(part->text(), QStringLiteral("Анализ: с кадра 6 по 31, область 80 × 70 с углом (10, 10)"));
        QVERIFY(all->isEnabled() && whole->isEnabled());
        const PixelRegion region{10, 10, 80, 70};
        const auto inside = [&](double x, double y) { return x >= 10 && x < 90 && y >= 10 && y < 80; };
        QVERIFY(!View->Beads().empty());
        for (const Feature& bead : View->Beads()) {
            QVERIFY2(inside(bead.X, bead.Y), qPrintable(QString("%1, %2").arg(bead.X).arg(bead.Y)));
        }
        QCOMPARE(Window->findChild<QLabel*>("beadsLabel")->text(),
                 QStringLiteral("Бусин в области: %1").arg(View->Beads().size()));

        Analyse();
        QVERIFY2(Boxes.isEmpty(), qPrintable(Boxes.join('\n')));
        QVERIFY2(Window->findChild<QPlainTextEdit*>("results")->toPlainText().contains(
                     "\nТолько часть записи: кадры 5 … 30 (номера с 0), область 80 × 70 пикселей с углом (10, 10)\n"),
                 qPrintable(Window->findChild<QPlainTextEdit*>("results")->toPlainText()));
        RecordingAnalysisSettings settings;
        settings.Locate.MinMass = 400;
        settings.PixelSizeUm = PixelSizeUm;
        settings.Tracks.FrameIntervalS = FrameIntervalS;
        settings.Part.FirstFrame = 5;
        settings.Part.LastFrame = 30;
        settings.Part.Region = region;
        const RecordingAnalysis core = CoreAnalysis(settings);
        QVERIFY(!core.Linked.empty());
        SaveTo = Folder.filePath("part.csv");
        QTest::mouseClick(Window->findChild<QPushButton*>("exportTracks"), Qt::LeftButton);
        QCOMPARE(Read(SaveTo), QByteArray::fromStdString(TrajectoriesCsv(core.Linked, PixelSizeUm, FrameIntervalS)));
        for (const LinkedTrack& track : core.Linked) {
            for (const LinkedPoint& point : track.Points) {
                QVERIFY(point.Frame >= 5 && point.Frame <= 30);
                QVERIFY(inside(point.X, point.Y));
            }
        }

        slider->setValue(35);
        QTest::mouseClick(first, Qt::LeftButton);
        QCOMPARE(part->text(), QStringLiteral("Анализ: с кадра 36 до конца, область 80 × 70 с углом (10, 10)"));
        QTest::mouseClick(all, Qt::LeftButton);
        QTest::mouseClick(whole, Qt::LeftButton);
        QCOMPARE(part->text(), nothing);
        QVERIFY(!all->isEnabled() && !whole->isEnabled());
        slider->setValue(0);
        QCOMPARE(View->Beads().size(), everywhere);
        QVERIFY(Boxes.isEmpty());
    }

    // A bad or missing box: the error box names it and the results stay empty.
    void BadBoxNamed_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("no pixel size") << "recordingPixelSize" << "" << "Пиксель: ";
        QTest::newRow("zero range") << "searchRange" << "0" << "Дальность поиска: «0» — нужно число больше нуля";
        // The box takes the letters of "auto", but only the word means the range found.
        QTest::newRow("a word but auto") << "searchRange" << "autoa" << "Дальность поиска: «autoa» — не число";
        QTest::newRow("even diameter") << "diameter" << "10" << "Диаметр: «10» — нужно нечётное";
        QTest::newRow("letters") << "recordingViscosity" << "1e" << "Вязкость";
    }
    void BadBoxNamed()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Edit("minMass", "400");
        Open();
        Edit(qPrintable(box), text);
        Analyse();
        QCOMPARE(Boxes.size(), 1);
        QVERIFY2(Boxes[0].startsWith(message), qPrintable(Boxes[0]));
        QVERIFY(Window->findChild<QPlainTextEdit*>("results")->toPlainText().isEmpty());
    }

    // On a page that is no chart, "Сохранить график…" asks for one instead of saving another
    // tab's chart.
    void SaveChartAsksForAChart()
    {
        SaveTo = Folder.filePath("chart.png");
        QFile::remove(SaveTo);
        QTest::mouseClick(Window->findChild<QPushButton*>("saveChart"), Qt::LeftButton);
        QVERIFY2(Boxes.size() == 1 && Boxes[0].startsWith("Выберите вкладку графика"), qPrintable(Boxes.join('\n')));
        QVERIFY(!QFile::exists(SaveTo));
    }

    // Dark beads on a light background, as a school microscope's bright field shows them: the list
    // "Бусины" left on auto reads them as dark and circles them where the truth is; "светлые"
    // moves the circles off them at once, "тёмные" brings them back. Beads whose light halo
    // outshines them are not guessed at: the page says to choose, and so does "Анализ".
    void DarkBeadsFollowTheList()
    {
        RenderSettings dark = Settings;
        dark.Frames = 12;
        dark.Dark = true;
        dark.Background = 800;
        dark.Photons = 6000;
        const QString darkPath = Folder.filePath("dark.tif");
        const std::vector<std::vector<TruePosition>> truth = WriteRendered(dark, darkPath);
        dark.Halo = 1.5;
        const QString haloPath = Folder.filePath("halo.tif");
        WriteRendered(dark, haloPath);
        const QString brightPath = Path;
        Path = darkPath;
        Open();
        auto* contrast = Window->findChild<QComboBox*>("beadContrast");
        QVERIFY(contrast);
        QCOMPARE(contrast->currentText(), QStringLiteral("авто"));
        QCOMPARE(Window->findChild<QLabel*>("contrastAuto")->text(), QStringLiteral("авто: тёмные"));
        const std::vector<TruePosition> clear = Clear(truth[0], dark.Width, dark.Height);
        QVERIFY(clear.size() >= 4);
        // The share of the circles within a pixel of a true bead, and whether every clear bead has one.
        const auto onBeads = [&] {
            std::size_t near = 0;
            for (const Feature& bead : View->Beads()) {
                double nearest = INFINITY;
                for (const TruePosition& t : truth[0]) {
                    nearest = std::min(nearest, std::hypot(bead.X - t.X, bead.Y - t.Y));
                }
                near += nearest < 1 ? 1 : 0;
            }
            return View->Beads().empty() ? 0.0 : double(near) / double(View->Beads().size());
        };
        const auto everyClearBead = [&] {
            return std::all_of(clear.begin(), clear.end(),
                               [&](const TruePosition& t) { return Nearest(View->Beads(), t.X, t.Y) < 1; });
        };
        QVERIFY(everyClearBead());
        QCOMPARE(onBeads(), 1.0);
        contrast->setCurrentIndex(1);
        QVERIFY(Window->findChild<QLabel*>("contrastAuto")->text().isEmpty());
        QVERIFY2(onBeads() < 0.5, qPrintable(QString::number(onBeads())));
        contrast->setCurrentIndex(2);
        QVERIFY(everyClearBead());
        QCOMPARE(onBeads(), 1.0);

        contrast->setCurrentIndex(0);
        Path = haloPath;
        Open();
        Path = brightPath;
        QVERIFY(View->Beads().empty());
        QCOMPARE(Window->findChild<QLabel*>("contrastAuto")->text(), QStringLiteral("авто: не понять"));
        QVERIFY(Window->findChild<QLabel*>("beadsLabel")->text().contains(QStringLiteral("выберите в списке «Бусины»")));
        QVERIFY(Boxes.isEmpty());
        Edit("recordingExposure", "0");
        Analyse();
        QCOMPARE(Boxes.size(), 1);
        QVERIFY2(Boxes.front().contains(QStringLiteral("выберите в списке «Бусины» «светлые» или «тёмные»")),
                 qPrintable(Boxes.front()));
    }

private:
    // Types into a box as a user does, and leaves it with Enter.
    void Edit(const char* name, const QString& text)
    {
        auto* box = Window->findChild<EditBox*>(name);
        QVERIFY2(box && box->isVisible(), name);
        box->setFocus(Qt::OtherFocusReason);
        QVERIFY(box->hasFocus());
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
        QCOMPARE(box->text(), text);
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(!box->hasFocus());
    }
    // An 8-bit video of the beads `settings` draw.
    static void WriteVideo(const QString& path, RenderSettings settings)
    {
        settings.BitDepth = 8;
        Renderer renderer(settings);
        std::unique_ptr<RecordingWriter> writer =
            RecordingWriter::Create(path.toStdString(), settings.Width, settings.Height, 8, PixelSizeUm, FrameIntervalS);
        Frame frame;
        std::vector<TruePosition> truth;
        while (renderer.Next(frame, truth)) {
            writer->Add(frame);
        }
        writer->Finish();
    }
    // Opens the recording by its button and the open dialog.
    void Open()
    {
        auto* open = Window->findChild<QPushButton*>("openRecording");
        QVERIFY(open && open->isVisible() && open->isEnabled());
        Requests.clear();
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(Requests, QStringList{QStringLiteral("Открыть запись")});
    }
    // Clicks "Анализ" and waits for the analysis on its thread to end.
    void Analyse()
    {
        auto* analyse = Window->findChild<QPushButton*>("analyseRecording");
        QVERIFY(analyse->isEnabled());
        QTest::mouseClick(analyse, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(analyse->isEnabled() && !Window->findChild<QPushButton*>("cancelAnalysis")->isEnabled(),
                                 60000);
    }
    // The frame's clear beads each circled within a pixel, and no circle away from a bead.
    void CheckBeadsOf(int frame)
    {
        QCOMPARE(Window->findChild<QSlider*>("frameSlider")->value(), frame);
        const std::vector<TruePosition>& truth = Truth[std::size_t(frame)];
        const std::vector<TruePosition> clear = Clear(truth, Settings.Width, Settings.Height);
        QVERIFY(clear.size() >= 4);
        for (const TruePosition& t : clear) {
            const double miss = Nearest(View->Beads(), t.X, t.Y);
            QVERIFY2(miss < 1, qPrintable(QString("frame %1 bead %2: %3 px").arg(frame).arg(t.Bead).arg(miss)));
        }
        for (const Feature& bead : View->Beads()) {
            double nearest = INFINITY;
            for (const TruePosition& t : truth) {
                nearest = std::min(nearest, std::hypot(bead.X - t.X, bead.Y - t.Y));
            }
            QVERIFY2(nearest < 3, qPrintable(QString("frame %1: circle at %2, %3").arg(frame).arg(bead.X).arg(bead.Y)));
        }
    }
    RecordingAnalysis CoreAnalysis(const RecordingAnalysisSettings& settings)
    {
        std::unique_ptr<RecordingReader> reader = RecordingReader::Open(Path.toStdString());
        const std::atomic<bool> cancelled{false};
        return *AnalyseRecordingFrames(*reader, Path.toStdString(), settings, [](int64_t) {}, cancelled);
    }
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    LabWindow* Window = nullptr;
    FrameView* View = nullptr;
    QStringList Boxes;
    QStringList Requests;
    QString SaveTo;
    QTemporaryDir Folder;
    QString Path;
    RenderSettings Settings;
    std::vector<std::vector<TruePosition>> Truth;
};

QTEST_MAIN(TestRecordingWindow)
#include "test_recording_window.moc"
