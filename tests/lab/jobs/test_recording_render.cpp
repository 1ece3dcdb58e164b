// A synthetic recording written to its file: read back frame for frame as the renderer drew it,
// its truth beside it, the progress counting frames, and a cancel or a refusal leaving nothing.

#include "lab/engine/experiment.h"
#include "lab/settings/render_settings.h"
#include "lab/io/output_file.h"
#include "lab/io/recording/recording.h"
#include "lab/jobs/recording_render.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <stdexcept>

using namespace altavan;

namespace {

RenderSettings Small()
{
    RenderSettings settings;
    settings.Beads = 3;
    settings.Frames = 6;
    settings.Width = 40;
    settings.Height = 30;
    settings.PixelSizeUm = 0.15;
    settings.FrameIntervalS = 0.05;
    settings.DriftPxPerFrame = 0.5;
    settings.Seed = 9;
    return settings;
}

// Every file in a folder, the temporary ones too.
QStringList Files(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

const std::atomic<bool> Never{false};

} // namespace

class TestRecordingRender : public QObject {
    Q_OBJECT

private slots:
    // A TIFF stack (16 bit) and a video (8 bit, lossless) hold the renderer's frames sample for
    // sample with the calibration, and the truth its positions, one row per bead and frame.
    void ReadsBackAsRendered_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("depth");
        QTest::newRow("TIFF") << "beads.tif" << 16;
        QTest::newRow("TIFF, capitals") << "BEADS.TIFF" << 16;
        QTest::newRow("MKV") << "beads.mkv" << 8;
        QTest::newRow("AVI") << "beads.avi" << 8;
    }
    void ReadsBackAsRendered()
    {
        QFETCH(QString, name);
        QFETCH(int, depth);
        QTemporaryDir folder;
        const std::string path = folder.filePath(name).toStdString();
        RenderSettings settings = Small();
        // The file's extension decides the depth, not the settings.
        settings.BitDepth = 24 - depth;
        QList<qint64> heard;
        QVERIFY(RenderRecordingFile(settings, path, [&](int64_t done) { heard << done; }, Never));
        QCOMPARE(heard, (QList<qint64>{1, 2, 3, 4, 5, 6}));
        QCOMPARE(RenderBitDepth(path), depth);

        const std::unique_ptr<RecordingReader> reader = RecordingReader::Open(path);
        const RecordingInfo& info = reader->Info();
        QCOMPARE(info.Width, 40);
        QCOMPARE(info.Height, 30);
        QCOMPARE(info.BitDepth, depth);
        QVERIFY(info.FrameIntervalS && std::fabs(*info.FrameIntervalS - 0.05) < 1e-9);
        if (depth == 16) {
            QVERIFY(info.PixelSizeUm && std::fabs(*info.PixelSizeUm - 0.15) < 1e-9);
        }
        settings.BitDepth = depth;
        Renderer renderer(settings);
        Frame drawn;
        Frame read;
        std::vector<TruePosition> truth;
        QStringList expectedRows;
        int frames = 0;
        while (renderer.Next(drawn, truth)) {
            QVERIFY(reader->Next(read));
            QVERIFY2(read.Pixels == drawn.Pixels, qPrintable(QString("frame %1").arg(frames)));
            for (const TruePosition& bead : truth) {
                expectedRows << QString("%1,%2").arg(bead.Bead).arg(bead.Frame);
            }
            ++frames;
        }
        QVERIFY(!reader->Next(read));
        QCOMPARE(frames, 6);

        QFile file(QString::fromStdString(path + ".truth.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).trimmed().split('\n');
        QCOMPARE(lines[0], QString("particle,frame,t_s,x_um,y_um,x_px,y_px"));
        QStringList rows;
        for (const QString& line : lines.mid(1)) {
            const QStringList cells = line.split(',');
            QCOMPARE(cells.size(), 7);
            QVERIFY(std::fabs(cells[3].toDouble() - 0.15 * cells[5].toDouble()) < 1e-9);
            QVERIFY(std::fabs(cells[2].toDouble() - 0.05 * cells[1].toDouble()) < 1e-9);
            rows << cells[0] + "," + cells[1];
        }
        QCOMPARE(rows, expectedRows);
        QCOMPARE(Files(folder.path()).size(), 2);
    }

    // A cancel before the first frame or in the middle leaves neither file, nor a temporary one;
    // the frames heard stop where it came.
    void CancelLeavesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("after");
        QTest::newRow("TIFF, at once") << "beads.tif" << 0;
        QTest::newRow("TIFF, midway") << "beads.tif" << 3;
        QTest::newRow("video, midway") << "beads.mkv" << 3;
    }
    void CancelLeavesNothing()
    {
        QFETCH(QString, name);
        QFETCH(int, after);
        QTemporaryDir folder;
        const std::string path = folder.filePath(name).toStdString();
        std::atomic<bool> cancelled{after == 0};
        QList<qint64> heard;
        bool temporaryWhileWriting = false;
        const auto progress = [&](int64_t done) {
            heard << done;
            if (done == after) {
                temporaryWhileWriting = Files(folder.path()).size() == 2;
                cancelled.store(true);
            }
        };
        QVERIFY(!RenderRecordingFile(Small(), path, progress, cancelled));
        QCOMPARE(heard.size(), after);
        QCOMPARE(temporaryWhileWriting, after > 0);
        QCOMPARE(Files(folder.path()), QStringList());
    }

    // A format it does not write, settings the renderer refuses and a folder that is not there
    // raise their errors and leave nothing.
    void Refused()
    {
        QTemporaryDir folder;
        RenderSettings settings = Small();
        const auto progress = [](int64_t) {};
        try {
            RenderRecordingFile(settings, folder.filePath("beads.png").toStdString(), progress, Never);
            QFAIL("a PNG was written");
        } catch (const std::invalid_argument& error) {
            QVERIFY2(QString::fromUtf8(error.what()).endsWith("— запись делается в .tif, .tiff, .mkv или .avi"),
                     error.what());
        }
        settings.ExposureS = 1;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 RenderRecordingFile(settings, folder.filePath("beads.tif").toStdString(), progress, Never));
        QCOMPARE(Files(folder.path()), QStringList());
        const std::string missing = folder.filePath("none/beads.tif").toStdString();
        bool raised = false;
        try {
            RenderRecordingFile(Small(), missing, progress, Never);
        } catch (const OutputError&) {
            raised = true;
        } catch (const RecordingError&) {
            raised = true;
        }
        QVERIFY(raised);
        QCOMPARE(Files(folder.path()), QStringList());
    }

    // Texts left out give the renderer's defaults and D of the lab's T, η and a; given ones are
    // read with either decimal mark, the drift with its sign.
    void ReadsTexts()
    {
        const RenderSettings defaults = ReadRenderTexts(RenderTexts{});
        const RenderSettings renderer;
        QCOMPARE(defaults.Beads, renderer.Beads);
        QCOMPARE(defaults.Frames, renderer.Frames);
        QCOMPARE(defaults.SpotWidthPx, renderer.SpotWidthPx);
        QCOMPARE(defaults.FrameIntervalS, renderer.FrameIntervalS);
        QCOMPARE(defaults.DiffusionUm2PerS, ModelDiffusion(Parameters{500, 0.35, 1e-3, 5, 5}) * 1e12);

        RenderTexts texts;
        texts.Beads = "0";
        texts.Width = "64";
        texts.Height = "32";
        texts.Drift = "-0,25";
        texts.PixelSize = "0.1";
        texts.FrameInterval = "0,04";
        texts.Exposure = "0,04";
        texts.Bead = BoxTexts{"300", "0,5", "2e-3", "5", "5"};
        const RenderSettings s = ReadRenderTexts(texts);
        QCOMPARE(s.Beads, 0);
        QCOMPARE(s.Width, 64);
        QCOMPARE(s.Height, 32);
        QCOMPARE(s.DriftPxPerFrame, -0.25);
        QCOMPARE(s.PixelSizeUm, 0.1);
        QCOMPARE(s.ExposureS, 0.04);
        QCOMPARE(s.DiffusionUm2PerS, ModelDiffusion(Parameters{300, 0.5, 2e-3, 5, 5}) * 1e12);

        texts.Exposure = "0,05";
        try {
            ReadRenderTexts(texts);
            QFAIL("an exposure longer than the interval was taken");
        } catch (const SettingsError& error) {
            QCOMPARE(error.Settings(), std::vector<Setting>{Setting::Exposure});
            QCOMPARE(QString::fromStdString(error.Reason().Worded(SettingTitle)),
                     QString("экспозиция «0,05» с длиннее интервала между кадрами"));
        }
    }
};

QTEST_MAIN(TestRecordingRender)
#include "test_recording_render.moc"
