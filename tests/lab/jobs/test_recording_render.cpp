// A synthetic recording written to its file: read back frame for frame as the renderer drew it,
// its truth beside it, the progress counting frames, and a cancel or a refusal leaving nothing.

#include "lab/engine/experiment.h"
#include "lab/settings/render_settings.h"
#include "lab/io/output_file.h"
#include "lab/io/recording/recording.h"
#include "lab/jobs/recording_render.h"
#include "platform/files.h"
#include "support/as_nobody.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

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

// Every file in a folder, the temporary ones, pipes and dangling links too.
QStringList Files(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

const std::atomic<bool> Never{false};

// Renders `settings` into `path`; the error's message, empty when both files were written.
std::string Render(const std::string& path, const RenderSettings& settings = Small())
{
    try {
        RenderRecordingFile(settings, path, [](int64_t) {}, Never);
    } catch (const RecordingError& error) {
        return error.what();
    } catch (const OutputError& error) {
        return error.what();
    }
    return std::string();
}

// The count of frames in the recording at `path`, or -1 when it does not read.
int FramesIn(const QString& path)
{
    try {
        const std::unique_ptr<RecordingReader> reader = RecordingReader::Open(path.toStdString());
        Frame frame;
        int frames = 0;
        while (reader->Next(frame)) {
            ++frames;
        }
        return frames;
    } catch (const RecordingError&) {
        return -1;
    }
}

// The status of the path itself (a link not followed).
struct stat Status(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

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

    // A cancel before the first frame or in the middle leaves neither file, nor a temporary one,
    // and earlier files as they were; the frames heard stop where it came.
    void CancelLeavesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("earlier");
        QTest::newRow("TIFF, at once") << "beads.tif" << 0 << false;
        QTest::newRow("TIFF, midway") << "beads.tif" << 3 << false;
        QTest::newRow("video, midway") << "beads.mkv" << 3 << false;
        QTest::newRow("TIFF over an earlier one, midway") << "beads.tif" << 3 << true;
        QTest::newRow("video over an earlier one, midway") << "beads.mkv" << 3 << true;
    }
    void CancelLeavesNothing()
    {
        QFETCH(QString, name);
        QFETCH(int, after);
        QFETCH(bool, earlier);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        QStringList names;
        if (earlier) {
            std::ofstream(path.toStdString()) << "old recording";
            std::ofstream(path.toStdString() + ".truth.csv") << "old truth";
            names = QStringList{name, name + ".truth.csv"};
        }
        std::atomic<bool> cancelled{after == 0};
        QList<qint64> heard;
        int whileWriting = 0;
        const auto progress = [&](int64_t done) {
            heard << done;
            if (done == after) {
                whileWriting = Files(folder.path()).size();
                cancelled.store(true);
            }
        };
        QVERIFY(!RenderRecordingFile(Small(), path.toStdString(), progress, cancelled));
        QCOMPARE(heard.size(), after);
        // The two new files were there while writing.
        QCOMPARE(whileWriting, after > 0 ? names.size() + 2 : 0);
        QCOMPARE(Files(folder.path()), names);
        if (earlier) {
            QCOMPARE(Content(path), QByteArray("old recording"));
            QCOMPARE(Content(path + ".truth.csv"), QByteArray("old truth"));
        }
    }

    // The new file's name cannot be guessed from the process's number and a count of the files
    // it made: the names of two renders in a row differ in most of their characters, not in a
    // count's last digit or two.
    void TemporaryNameUnguessable()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("beads.tif");
        const QString start = ".beads.tif.";
        QStringList seen;
        for (int render = 0; render < 2; ++render) {
            const auto progress = [&](int64_t done) {
                for (const QString& file : Files(folder.path())) {
                    if (done == 1 && file.startsWith(start) && !file.startsWith(start + "truth.csv")) {
                        seen << file.mid(start.size());
                    }
                }
            };
            QVERIFY(RenderRecordingFile(Small(), path.toStdString(), progress, Never));
        }
        QCOMPARE(seen.size(), 2);
        int differing = std::abs(seen[0].size() - seen[1].size());
        for (int i = 0; i < std::min(seen[0].size(), seen[1].size()); ++i) {
            differing += seen[0][i] != seen[1][i];
        }
        QVERIFY2(differing >= 8, qPrintable(seen.join(" and ")));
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

    // A recording is saved by the rules of every other output of the program: what the CSV
    // outputs refuse it refuses with their message, what they keep of a target it keeps, and a
    // link planted at a name it might choose for its new file redirects nothing.
    void FollowsTheSavingRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        for (const QString name : {"beads.tif", "beads.mkv"}) {
            const QByteArray row = name.toUtf8() + ", ";
            QTest::newRow(row + "planted links") << name << "planted" << QString();
            QTest::newRow(row + "second hard link") << name << "hard" << QString();
            QTest::newRow(row + "symbolic link") << name << "symbolic" << QString();
            QTest::newRow(row + "0600 kept") << name << "private" << QString();
            QTest::newRow(row + "read-only") << name << "read-only" << "нет прав доступа";
            QTest::newRow(row + "link to nothing") << name << "dangling" << "нет такого файла или папки";
            QTest::newRow(row + "folder") << name << "folder" << "это папка, а не файл";
            QTest::newRow(row + "pipe") << name << "pipe"
                                        << "запись пишется только в обычный файл, не в устройство и не в канал";
            QTest::newRow(row + "link to a pipe") << name << "link to pipe"
                                                  << "запись пишется только в обычный файл, не в устройство и не в канал";
        }
    }
    void FollowsTheSavingRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        const QString other = folder.filePath("other");
        const QByteArray local = QFile::encodeName(path);
        const QByteArray otherLocal = QFile::encodeName(other);
        std::ofstream(other.toStdString()) << "old content";
        QStringList names{name, "other"};
        if (kind == "planted") {
            // Every name this process would try first for the new file points at the victim.
            names = QStringList{"other"};
            for (int count = 0; count < 64; ++count) {
                const QString planted = QString(".%1.%2.%3.tmp").arg(name).arg(ProcessId()).arg(count);
                QCOMPARE(::symlink("other", QFile::encodeName(folder.filePath(planted)).constData()), 0);
                names << planted;
            }
            names << name;
        } else if (kind == "hard") {
            QCOMPARE(::link(otherLocal.constData(), local.constData()), 0);
        } else if (kind == "symbolic") {
            QCOMPARE(::symlink("other", local.constData()), 0);
        } else if (kind == "dangling") {
            QCOMPARE(::symlink("missing/other", local.constData()), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir(folder.path()).mkdir(name));
            names = QStringList{"other"};
        } else if (kind == "pipe") {
            QCOMPARE(::mkfifo(local.constData(), 0644), 0);
        } else if (kind == "link to pipe") {
            QCOMPARE(::unlink(otherLocal.constData()), 0);
            QCOMPARE(::mkfifo(otherLocal.constData(), 0644), 0);
            QCOMPARE(::symlink("other", local.constData()), 0);
        } else {
            std::ofstream(path.toStdString()) << "old content";
            QCOMPARE(::chmod(local.constData(), kind == "private" ? 0600 : 0444), 0);
        }
        const struct stat before = Status(path);

        const QString error = QString::fromStdString(Render(path.toStdString()));
        if (reason.isEmpty()) {
            QCOMPARE(error, QString());
            QCOMPARE(FramesIn(path), 6);
            names << name + ".truth.csv";
        } else {
            QCOMPARE(error, "не удаётся создать файл «" + path + "»: " + reason);
        }
        if (kind == "planted" || kind == "read-only" || kind == "dangling" || kind == "folder") {
            QCOMPARE(Content(other), QByteArray("old content"));
        }
        if (kind == "read-only") {
            QCOMPARE(Content(path), QByteArray("old content"));
        }
        if (kind == "hard" || kind == "symbolic") {
            // Both names see the new recording; a link stays a link.
            QCOMPARE(Content(other), Content(path));
            QCOMPARE(S_ISLNK(Status(path).st_mode), kind == "symbolic");
            QCOMPARE(Status(other).st_nlink, nlink_t(kind == "hard" ? 2 : 1));
        }
        // What is at the name stays of its kind: a pipe a pipe, a link a link, and the
        // permissions as they were.
        if (before.st_mode != 0) {
            QCOMPARE(Status(path).st_mode, before.st_mode);
        }
        names.sort();
        QCOMPARE(Files(folder.path()), names);
    }

    // As an ordinary user, a recording goes where the system lets the user write, as the CSV
    // outputs do, and the files keep their owner.
    void OrdinaryUserWritesWhereTheSystemLetsThem_data()
    {
        OrdinaryUserCases();
    }
    void OrdinaryUserWritesWhereTheSystemLetsThem()
    {
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const QString path = folder.filePath("beads.tif");
        const QByteArray local = QFile::encodeName(path);
        for (const QString& file : {path, path + ".truth.csv"}) {
            std::ofstream(file.toStdString()) << "old content";
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(fileMode)), 0);
        }
        const QByteArray folderLocal = QFile::encodeName(folder.path());
        QCOMPARE(::chmod(folderLocal.constData(), mode_t(folderMode)), 0);

        QString skipped;
        const QString error = AsNobody([&] { return Render(path.toStdString()); }, skipped);
        QCOMPARE(::chmod(folderLocal.constData(), 0700), 0);
        if (!skipped.isEmpty()) {
            QSKIP(qPrintable(skipped));
        }
        if (reason.isEmpty()) {
            QCOMPARE(error, QString());
            QCOMPARE(FramesIn(path), 6);
        } else {
            // The truth's file is opened first and refused the same way.
            QCOMPARE(error, "не удаётся создать файл «" + path + ".truth.csv»: нет прав доступа");
            QCOMPARE(Content(path), QByteArray("old content"));
        }
        QCOMPARE(Status(path).st_uid, uid_t(::geteuid()));
        QCOMPARE(Files(folder.path()).join(' '), QString("beads.tif beads.tif.truth.csv"));
    }

    // Another user's recording, in a folder where the user may make files, is refused itself
    // (its truth would be the user's own file) and stays as it was, with no new file left.
    void AnothersRecordingRefused()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("beads.tif");
        std::ofstream(path.toStdString()) << "old content";
        const QByteArray folderLocal = QFile::encodeName(folder.path());
        QCOMPARE(::chmod(folderLocal.constData(), 0777), 0);

        QString skipped;
        const QString error = AsNobody([&] { return Render(path.toStdString()); }, skipped);
        QCOMPARE(::chmod(folderLocal.constData(), 0700), 0);
        if (!skipped.isEmpty()) {
            QSKIP(qPrintable(skipped));
        }
        QCOMPARE(error, "не удаётся создать файл «" + path + "»: нет прав доступа");
        QCOMPARE(Content(path), QByteArray("old content"));
        QCOMPARE(Status(path).st_uid, uid_t(::geteuid()));
        QCOMPARE(Files(folder.path()), QStringList{"beads.tif"});
    }

    // The recording and its truth take their places together: when the system refuses a file
    // past a size (as a full disk would), the earlier recording and truth stay, or a new recording
    // goes again, whichever of the two failed. A recording that fails says the system's reason.
    void TogetherOrNeither_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<bool>("truthFails");
        QTest::newRow("TIFF over an earlier one, truth fails") << "beads.tif" << true << true;
        QTest::newRow("video over an earlier one, truth fails") << "beads.mkv" << true << true;
        QTest::newRow("TIFF, new, truth fails") << "beads.tif" << false << true;
        QTest::newRow("TIFF over an earlier one, recording fails") << "beads.tif" << true << false;
        QTest::newRow("video over an earlier one, recording fails") << "beads.mkv" << true << false;
        QTest::newRow("video, new, recording fails") << "beads.mkv" << false << false;
    }
    void TogetherOrNeither()
    {
        QFETCH(QString, name);
        QFETCH(bool, earlier);
        QFETCH(bool, truthFails);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        const QString truth = path + ".truth.csv";
        QStringList names;
        if (earlier) {
            std::ofstream(path.toStdString()) << "old recording";
            std::ofstream(truth.toStdString()) << "old truth";
            names = QStringList{name, name + ".truth.csv"};
        }
        RenderSettings settings = Small();
        if (truthFails) {
            // A small recording of many beads: its truth is the larger file.
            settings.Width = 16;
            settings.Height = 16;
            settings.Frames = 3;
            settings.Beads = 3000;
        } else {
            // Noise that no lossless coding squeezes under the limit; a truth of a few rows.
            settings.Width = 128;
            settings.Height = 128;
            settings.Background = 100;
            settings.ReadNoise = 10;
        }
        std::string error;
        QVERIFY(WithFileSizeLimit(truthFails ? 64 * 1024 : 16 * 1024,
                                  [&] { error = Render(path.toStdString(), settings); }));

        QString expected = path + (name.endsWith(".tif") ? ": запись не удалась" : ": запись видео не удалась") +
                           ": файл слишком велик";
        if (truthFails) {
            expected = "не удаётся записать файл «" + truth + "»: файл слишком велик" +
                       (earlier ? "; прежняя запись «" + path + "» оставлена" : "; новая запись «" + path + "» удалена");
        }
        QCOMPARE(QString::fromStdString(error), expected);
        QCOMPARE(Content(path), QByteArray(earlier ? "old recording" : "<missing>"));
        QCOMPARE(Content(truth), QByteArray(earlier ? "old truth" : "<missing>"));
        QCOMPARE(Files(folder.path()), names);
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
