// altavan-lab --render and --recording as a student runs them: a synthetic TIFF stack and a
// video, analysed from the command line with the minimum mass chosen by the program, give D and
// k whose intervals hold the truth; drift is found and taken out; the video and the same 8-bit
// frames in a TIFF stack give the same tracks; part of a recording, calibrated as a microscope
// writes it, gives the beads of that part alone; files that are not recordings, and missing or
// bad settings, are refused with exit 2.

#include "lab/engine/experiment.h"
#include "lab/io/recording/recording.h"
#include "lab/lab_support.h"
#include "lab/support/grey_tiff.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <unistd.h>

namespace {

// The beads' parameters on every run, and the D and k they give.
const QStringList Stokes = {"--temperature", "300", "--viscosity", "0,002", "--radius", "0.5"};
// A minimum mass given: a bead gives 1500 or 2000 photons; noise in the background sums to
// under 300.
const QStringList MinMass = {"--min-mass", "400"};
constexpr double TrueBoltzmann = 1.380649e-23;

double TrueDiffusion()
{
    altavan::Parameters params;
    params.Temperature = 300;
    params.Viscosity = 0.002;
    params.ParticleRadius = 0.5;
    return altavan::ModelDiffusion(params);
}

// The environment of a run in a locale.
QProcessEnvironment InLocale(const QString& locale)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", locale);
    return environment;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An 8-bit ImageJ stack of `frames` pages of 512 × 512 with one directory, whose pages after the
// first follow it as one block: a hole in the file, so that a recording far too long to analyse
// in a test's time costs no disk.
void WriteLongStack(const QString& path, int64_t frames)
{
    constexpr uint32_t Side = 512;
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    QVERIFY(tiff != nullptr);
    const std::string description =
        "ImageJ=1.54f\nimages=" + std::to_string(frames) + "\nframes=" + std::to_string(frames) + "\n";
    GreyPageTags(tiff, Side, Side);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, Side);
    TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
    std::vector<uint8_t> page(std::size_t{Side} * Side, 0);
    QVERIFY(TIFFWriteEncodedStrip(tiff, 0, page.data(), static_cast<tmsize_t>(page.size())) >= 0);
    QVERIFY(TIFFWriteDirectory(tiff));
    TIFFClose(tiff);
    // libtiff puts the first page's samples right after the 8-byte header.
    std::filesystem::resize_file(path.toStdString(), 8 + static_cast<uintmax_t>(frames) * page.size());
}

// A TIFF of one 8192 × 8192 page deflated in a single strip, which the reader decodes in bands
// of rows.
void WriteLargePage(const QString& path)
{
    constexpr uint32_t Side = 8192;
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    QVERIFY(tiff != nullptr);
    GreyPageTags(tiff, Side, Side);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, 1);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, Side);
    std::vector<uint8_t> page(std::size_t{Side} * Side);
    for (std::size_t i = 0; i < page.size(); ++i) {
        page[i] = static_cast<uint8_t>(20 + ((i % Side) ^ (i / Side)) % 16);
    }
    QVERIFY(TIFFWriteEncodedStrip(tiff, 0, page.data(), static_cast<tmsize_t>(page.size())) >= 0);
    QVERIFY(TIFFWriteDirectory(tiff));
    TIFFClose(tiff);
}

} // namespace

class TestRecordingCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(Folder.isValid());
        // 25 beads over 150 frames, with drift and blur in the stack; the video without. One seed
        // each: the interval's coverage over many seeds is test_recording_truth's. (The video's
        // seed 23 gave an interval of D ending 1,3 % below the truth once the search range was
        // found from the steps; seeds 31 to 36 all hold it.)
        const QStringList common = Stokes + QStringList{"--beads", "25", "--frames", "150", "--size", "200x200",
                                                        "--pixel-size", "0.2", "--frame-interval", "0.05"};
        const LabResult tiff = RunLab(QStringList{"--render", Path("beads.tif"), "--seed", "21", "--drift", "0,3",
                                                  "--exposure", "0.02"} + common);
        QVERIFY2(tiff.ExitCode == 0, tiff.Err.constData());
        QVERIFY(QFile::exists(Path("beads.tif.truth.csv")));
        const LabResult video = RunLab(QStringList{"--render", Path("beads.mkv"), "--seed", "31",
                                                   "--photons", "1500", "--background", "10"} + common);
        QVERIFY2(video.ExitCode == 0, video.Err.constData());
    }

    // The truth beside a recording: one row per bead and frame, positions in µm and px.
    void TruthBeside()
    {
        const QList<QByteArray> lines = ReadAll(Path("beads.tif.truth.csv")).trimmed().split('\n');
        QCOMPARE(lines[0], QByteArray("particle,frame,t_s,x_um,y_um,x_px,y_px"));
        QCOMPARE(lines.size(), 1 + 25 * 150);
        const QList<QByteArray> row = lines[26].split(',');
        QCOMPARE(row[1].toInt(), 1);
        QCOMPARE(row[2].toDouble(), 0.05);
        QVERIFY(std::fabs(row[3].toDouble() - 0.2 * row[5].toDouble()) < 1e-9);
    }

    // The stack's pixel size and interval come from the file itself; D, k and the drift match
    // the truth, with the recording's counts and the minimum mass chosen in the JSON.
    void TiffStackGivesTruth()
    {
        // Under a Russian locale: the file's pixel size goes on as text, with a point.
        const LabResult run = RunLab(QStringList{"--recording", Path("beads.tif"), "--exposure", "0.02", "--json",
                                                 "--trajectories", Path("tracks.csv")} + Stokes,
                                     QString(), InLocale("ru_RU.UTF-8"));
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        const QJsonObject o = QJsonDocument::fromJson(run.Out).object();
        QCOMPARE(o["source"].toString(), QString("recording"));
        QCOMPARE(o["frames"].toInt(), 150);
        QCOMPARE(o["pixel_size_um"].toDouble(), 0.2);
        QCOMPARE(o["frame_interval_s"].toDouble(), 0.05);
        // Above the noise peaks' masses, well below the beads'.
        QVERIFY(o["min_mass_auto"].toBool());
        QVERIFY2(o["min_mass"].toDouble() > 100 && o["min_mass"].toDouble() < 500,
                 qPrintable(QString::number(o["min_mass"].toDouble())));
        // Every bead inside the field is found once, bar a few touching another, and no noise
        // peak; the drift takes some out of the field.
        int inside = 0;
        for (const QByteArray& line : ReadAll(Path("beads.tif.truth.csv")).trimmed().split('\n').mid(1)) {
            const QList<QByteArray> row = line.split(',');
            const double x = row[5].toDouble(), y = row[6].toDouble();
            inside += x >= 6 && x <= 193 && y >= 6 && y <= 193;
        }
        const int localisations = o["localisations"].toInt();
        QVERIFY2(localisations > 0.85 * inside && localisations <= inside,
                 qPrintable(QString("%1 of %2").arg(localisations).arg(inside)));
        CheckCovers(o, "diffusion", TrueDiffusion());
        CheckCovers(o, "boltzmann", TrueBoltzmann);
        // 0.3 px a frame over 149 frames, 0.2 µm a pixel.
        QVERIFY2(std::fabs(o["drift_um"].toDouble() / (0.3 * 149 * 0.2) - 1) < 0.05,
                 qPrintable(QString::number(o["drift_um"].toDouble())));
        const QList<QByteArray> lines = ReadAll(Path("tracks.csv")).trimmed().split('\n');
        QCOMPARE(lines[0], QByteArray("particle,frame,t_s,x_um,y_um,mass"));
        QVERIFY(lines.size() > 0.8 * inside);
    }

    // Without the drift's removal the same stack's D is far too large: the drift was there. The
    // minimum mass given is the one used.
    void DriftLeftInInflatesD()
    {
        const LabResult run = RunLab(QStringList{"--recording", Path("beads.tif"), "--exposure", "0.02", "--json",
                                                 "--no-drift"} + Stokes + MinMass);
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        const QJsonObject o = QJsonDocument::fromJson(run.Out).object();
        QVERIFY(o["diffusion_low_m2_s"].toDouble() > TrueDiffusion());
        QCOMPARE(o["min_mass"].toDouble(), 400.0);
        QCOMPARE(o["min_mass_auto"].toBool(), false);
    }

    // A video: its frame rate is taken for the interval with a warning, the pixel size must be
    // given; D and k within their intervals; the Russian summary, with the minimum mass chosen,
    // in both locales.
    void VideoGivesTruth_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C.UTF-8";
        QTest::newRow("ru_RU") << "ru_RU.UTF-8";
    }
    void VideoGivesTruth()
    {
        QFETCH(QString, locale);
        const QStringList args = QStringList{"--recording", Path("beads.mkv"), "--pixel-size", "0.2", "--exposure", "0"} + Stokes;
        const LabResult run = RunLab(args + QStringList{"--json"}, QString(), InLocale(locale));
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        QVERIFY2(QString::fromUtf8(run.Err).contains("частоты кадров видео"), run.Err.constData());
        const QJsonObject o = QJsonDocument::fromJson(run.Out).object();
        QVERIFY(std::fabs(o["frame_interval_s"].toDouble() / 0.05 - 1) < 1e-6);
        CheckCovers(o, "diffusion", TrueDiffusion());
        CheckCovers(o, "boltzmann", TrueBoltzmann);
        const LabResult text = RunLab(args, QString(), InLocale(locale));
        QCOMPARE(text.ExitCode, 0);
        const QString out = QString::fromUtf8(text.Out);
        QVERIFY2(out.startsWith("Запись: " + Path("beads.mkv") + " (видео), кадров 150, найдено бусин "), qPrintable(out));
        const QRegularExpression floor("\nПорог массы бусины (\\d+)(?:,\\d+)? \\(выбран выше пиков шума фона первых кадров\\)\n");
        const QRegularExpressionMatch match = floor.match(out);
        QVERIFY2(match.hasMatch(), qPrintable(out));
        QVERIFY(match.captured(1).toInt() > 50 && match.captured(1).toInt() < 500);
        QVERIFY(out.contains("Постоянная Больцмана: k̂ = "));
    }

    // The video's 8-bit frames copied into a TIFF stack give the same tracks to the last digit,
    // the minimum mass chosen from the same frames.
    void VideoAndTiffSameTracks()
    {
        {
            auto reader = altavan::RecordingReader::Open(Path("beads.mkv").toStdString());
            const altavan::RecordingInfo info = reader->Info();
            auto writer = altavan::RecordingWriter::Create(Path("copy.tif").toStdString(), info.Width, info.Height, 8,
                                                           0.2, 0.05);
            altavan::Frame frame;
            while (reader->Next(frame)) {
                QCOMPARE(frame.BitDepth, 8);
                writer->Add(frame);
            }
            writer->Finish();
        }
        for (const char* name : {"beads.mkv", "copy.tif"}) {
            const LabResult run = RunLab(QStringList{"--recording", Path(name), "--pixel-size", "0.2", "--frame-interval",
                                                     "0.05", "--trajectories", Path(QString(name) + ".tracks.csv")});
            QVERIFY2(run.ExitCode == 0, run.Err.constData());
        }
        const QByteArray video = ReadAll(Path("beads.mkv.tracks.csv"));
        QVERIFY(video.count('\n') > 1000);
        QCOMPARE(ReadAll(Path("copy.tif.tracks.csv")), video);
    }

    // Frames 30 … 89 in a region of the stack, its calibration given as 20 frames a second and 5
    // pixels a µm (the file's own, the other way round), under a Russian locale: only those frames
    // are analysed; every position is of the whole frame, inside the region and on a true bead
    // (within a pixel, bar two beads touching each other); the beads well inside are found bar a
    // few; the summary and the JSON name the part.
    void PartOfTheRecording()
    {
        const QStringList args = QStringList{"--recording", Path("beads.tif"), "--fps", "20,0", "--pixels-per-um", "5",
                                             "--exposure", "0.02", "--first-frame", "30", "--last-frame", "89",
                                             "--roi", "40,50,120,100", "--trajectories", Path("part.csv")} +
                                 MinMass + Stokes;
        const LabResult run = RunLab(args + QStringList{"--json"}, QString(), InLocale("ru_RU.UTF-8"));
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        const QJsonObject o = QJsonDocument::fromJson(run.Out).object();
        QCOMPARE(o["frames"].toInt(), 60);
        QCOMPARE(o["first_frame"].toInt(), 30);
        QCOMPARE(o["last_frame"].toInt(), 89);
        QCOMPARE(o["roi"].toArray(), (QJsonArray{40, 50, 120, 100}));
        QCOMPARE(o["pixel_size_um"].toDouble(), 0.2);
        QCOMPARE(o["frame_interval_s"].toDouble(), 0.05);

        // The true positions in pixels by frame; those inside the region, and those well inside.
        QHash<int, QList<QPointF>> truth;
        int within = 0;
        int wellWithin = 0;
        for (const QByteArray& line : ReadAll(Path("beads.tif.truth.csv")).trimmed().split('\n').mid(1)) {
            const QList<QByteArray> row = line.split(',');
            const int frame = row[1].toInt();
            const double x = row[5].toDouble(), y = row[6].toDouble();
            truth[frame] << QPointF(x, y);
            if (frame >= 30 && frame <= 89) {
                within += x >= 40 && x < 160 && y >= 50 && y < 150;
                wellWithin += x >= 46 && x <= 153 && y >= 56 && y <= 143;
            }
        }
        const int localisations = o["localisations"].toInt();
        QVERIFY2(localisations > 0.85 * wellWithin && localisations <= within,
                 qPrintable(QString("%1 of %2 (%3)").arg(localisations).arg(wellWithin).arg(within)));
        const QList<QByteArray> rows = ReadAll(Path("part.csv")).trimmed().split('\n').mid(1);
        QVERIFY(rows.size() > 0.7 * wellWithin);
        int onBead = 0;
        for (const QByteArray& line : rows) {
            const QList<QByteArray> row = line.split(',');
            const int frame = row[1].toInt();
            const double x = row[3].toDouble() / 0.2, y = row[4].toDouble() / 0.2;
            QVERIFY2(frame >= 30 && frame <= 89, line.constData());
            QVERIFY2(std::fabs(row[2].toDouble() - 0.05 * frame) < 1e-9, line.constData());
            QVERIFY2(x >= 40 && x < 160 && y >= 50 && y < 150, line.constData());
            double nearest = INFINITY;
            for (const QPointF& bead : truth[frame]) {
                nearest = std::min(nearest, std::hypot(bead.x() - x, bead.y() - y));
            }
            QVERIFY2(nearest < 3, line.constData());
            onBead += nearest < 1;
        }
        QVERIFY2(onBead > 0.95 * rows.size(), qPrintable(QString("%1 of %2").arg(onBead).arg(rows.size())));

        const LabResult text = RunLab(args, QString(), InLocale("ru_RU.UTF-8"));
        QCOMPARE(text.ExitCode, 0);
        const QString out = QString::fromUtf8(text.Out);
        QVERIFY2(out.startsWith("Запись: " + Path("beads.tif") + " (TIFF), кадров 60, найдено бусин "), qPrintable(out));
        QVERIFY2(out.contains("\nТолько часть записи: кадры 30 … 89 (номера с 0), область 120 × 100 пикселей с углом "
                              "(40, 50)\n"),
                 qPrintable(out));
    }

    // Refused with exit 2 and a Russian message naming the file or the option.
    void Refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a recording") << QStringList{"--recording", "@/notes.tif", "--pixel-size", "0.2"} << "@/notes.tif";
        QTest::newRow("missing") << QStringList{"--recording", "@/none.tif"} << "@/none.tif";
        QTest::newRow("video without pixel size") << QStringList{"--recording", "@/beads.mkv"} << "--pixel-size: ";
        QTest::newRow("even diameter") << QStringList{"--recording", "@/beads.tif", "--diameter", "10"} << "--diameter: ";
        QTest::newRow("locating option alone") << QStringList{"--search-range", "4"} << "--search-range: только вместе с --recording";
        QTest::newRow("render option alone") << QStringList{"--photons", "100"} << "--photons: только вместе с --render";
        QTest::newRow("two sources") << QStringList{"--recording", "@/beads.tif", "--tracks", "@/notes.tif"} << "--";
        QTest::newRow("render's unknown format") << QStringList{"--render", "@/beads.png"} << "--render: ";
        QTest::newRow("render's bad size") << QStringList{"--render", "@/x.tif", "--size", "200"} << "--size: ";
        QTest::newRow("render's exposure") << QStringList{"--render", "@/x.tif", "--exposure", "1"} << "--exposure: ";
        QTest::newRow("both intervals") << QStringList{"--recording", "@/beads.tif", "--fps", "20", "--frame-interval", "0,05"}
                                        << "--frame-interval, --fps: задайте что-то одно";
        QTest::newRow("video's pixel the other way round, 0")
            << QStringList{"--recording", "@/beads.mkv", "--pixels-per-um", "0"} << "--pixels-per-um: «0» — нужно число больше нуля";
        const QString frames = " нет: в записи всего 150 кадров, номера 0 … 149\n";
        QTest::newRow("first beyond the end") << QStringList{"--recording", "@/beads.tif", "--first-frame", "150"}
                                              << "--first-frame: кадра 150" + frames;
        QTest::newRow("last beyond the end") << QStringList{"--recording", "@/beads.mkv", "--pixel-size", "0.2",
                                                            "--frame-interval", "0.05", "--last-frame", "1000"}
                                             << "--last-frame: кадра 1000" + frames;
        QTest::newRow("last before first") << QStringList{"--recording", "@/beads.tif", "--first-frame", "20",
                                                          "--last-frame", "10"}
                                           << "--first-frame, --last-frame: последний кадр 10 раньше первого 20\n";
        QTest::newRow("region outside") << QStringList{"--recording", "@/beads.tif", "--roi", "150,150,60,10"}
                                        << "--roi: область 150,150,60,10 выходит за кадр 200 × 200 пикселей";
        QTest::newRow("region of zero width") << QStringList{"--recording", "@/beads.tif", "--roi", "10,10,0,20"}
                                              << "--roi: «10,10,0,20» — ширина и высота области не меньше 1 пикселя\n";
    }
    void Refused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QFile notes(Path("notes.tif"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("Опыт 3: шарики 1 мкм, 25 кадров/с\n");
        notes.close();
        for (QString& arg : args)
            arg.replace("@", Folder.path());
        message.replace("@", Folder.path());
        const LabResult run = RunLab(args);
        QCOMPARE(run.ExitCode, 2);
        QVERIFY2(QString::fromUtf8(run.Err).startsWith("altavan-lab: " + message), run.Err.constData());
        QVERIFY(!QFile::exists(Path("x.tif")));
    }

    // An output that would write over an input, or over another output, is refused with exit 2
    // before anything is written, whatever name leads to the file: the same one, another
    // spelling, a symbolic or a hard link, a picture of a recording's folder; every file is left
    // as it was.
    void OutputOverAnInputRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QString distinct = "»); нужны два разных файла";
        const QString recording = "--trajectories: тот же файл, что и у --recording («";
        QTest::newRow("recording's name") << QStringList{"--recording", "in.tif", "--trajectories", "in.tif"}
                                          << recording + "in.tif" + distinct;
        QTest::newRow("recording spelt ./") << QStringList{"--recording", "in.tif", "--trajectories", "./sub/../in.tif"}
                                            << recording + "./sub/../in.tif" + distinct;
        QTest::newRow("link to the recording")
            << QStringList{"--recording", "in.tif", "--msd", "link.tif"}
            << "--msd: тот же файл, что и у --recording («link.tif" + distinct;
        QTest::newRow("hard link to the recording") << QStringList{"--recording", "hard.tif", "--trajectories", "in.tif"}
                                                    << recording + "in.tif" + distinct;
        QTest::newRow("a frame of the folder")
            << QStringList{"--recording", "frames", "--trajectories", "frames/f2.tif"}
            << "--trajectories: тот же файл, что и один из кадров --recording («frames/f2.tif" + distinct;
        QTest::newRow("a frame through a link to the folder")
            << QStringList{"--recording", "frames", "--msd", "sub/frames/f1.tif"}
            << "--msd: тот же файл, что и один из кадров --recording («sub/frames/f1.tif" + distinct;
        QTest::newRow("tracks as --msd") << QStringList{"--tracks", "t.csv", "--msd", "t.csv"}
                                         << "--msd: тот же файл, что и у --tracks («t.csv" + distinct;
        QTest::newRow("hard link to the tracks") << QStringList{"--tracks", "t.csv", "--msd", "t-hard.csv"}
                                                 << "--msd: тот же файл, что и у --tracks («t-hard.csv" + distinct;
        QTest::newRow("render's truth linked to it")
            << QStringList{"--render", "r.tif"}
            << "--render (истинные положения): тот же файл, что и у --render («r.tif.truth.csv" + distinct;
    }
    void OutputOverAnInputRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Files the program would analyse and write its outputs from, were they not refused: the
        // beads' stack, its first frames as a folder of pictures, and tracks that give an MSD.
        QVERIFY(QFile::copy(Path("beads.tif"), dir.filePath("in.tif")));
        QVERIFY(QDir(dir.path()).mkpath("sub") && QDir(dir.path()).mkpath("frames"));
        {
            auto reader = altavan::RecordingReader::Open(Path("beads.tif").toStdString());
            altavan::Frame frame;
            for (int i = 0; i < 20 && reader->Next(frame); ++i) {
                const QString name = dir.filePath(QString("frames/f%1.tif").arg(i + 1));
                auto writer = altavan::RecordingWriter::Create(name.toStdString(), frame.Width, frame.Height, 16, 0.2, 0.05);
                writer->Add(frame);
                writer->Finish();
            }
        }
        QFile tracks(dir.filePath("t.csv"));
        QVERIFY(tracks.open(QIODevice::WriteOnly));
        tracks.write("particle,frame,x,y\n");
        for (int particle = 0; particle < 10; ++particle) {
            for (int frame = 0; frame < 30; ++frame) {
                tracks.write(QString("%1,%2,%3,%4\n").arg(particle).arg(frame)
                                 .arg(20 * particle + (frame * 7 + particle * 3) % 5).arg(10 + (frame * 3 + particle) % 4)
                                 .toLatin1());
            }
        }
        tracks.close();
        QVERIFY(QFile::link("in.tif", dir.filePath("link.tif")));
        QVERIFY(QFile::link("../frames", dir.filePath("sub/frames")));
        QVERIFY(QFile::link("r.tif", dir.filePath("r.tif.truth.csv")));
        for (const char* pair : {"in.tif hard.tif", "t.csv t-hard.csv"}) {
            const QStringList names = QString(pair).split(' ');
            QCOMPARE(::link(dir.filePath(names[0]).toLocal8Bit().constData(), dir.filePath(names[1]).toLocal8Bit().constData()), 0);
        }
        const auto contents = [&] {
            QStringList files;
            QDirIterator entries(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                                 QDirIterator::Subdirectories);
            while (entries.hasNext()) {
                const QString path = entries.next();
                files << path + " " + QString::fromLatin1(ReadAll(path).toBase64());
            }
            files.sort();
            return files;
        };
        const QStringList before = contents();
        const LabResult run = RunLab(args + QStringList{"--pixel-size", "0.2", "--frame-interval", "0.05"}, dir.path());
        QCOMPARE(QString::fromUtf8(run.Err), "altavan-lab: " + message + "\n");
        QCOMPARE(run.ExitCode, 2);
        QCOMPARE(run.Out, QByteArray());
        QCOMPARE(contents(), before);
    }

    // A name that FFmpeg would take for a protocol is the file of that name: read (the same tracks
    // as the video under its own name), never standard input, which holds other bytes, nor the
    // file a "concat:" or "file:" prefix names (absent here); given alone, it is that file too.
    // A recording made under such a name is written there.
    void ProtocolNamesAreFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("pipe") << "pipe:0.mkv";
        QTest::newRow("concat") << "concat:beads.mkv";
        QTest::newRow("file") << "file:beads.mkv";
    }
    void ProtocolNamesAreFiles()
    {
        QFETCH(QString, name);
        QTemporaryDir hostile;
        QVERIFY(hostile.isValid());
        QVERIFY(QFile::copy(Path("beads.mkv"), hostile.filePath(name)));
        const QString other = hostile.filePath("stdin.txt");
        QFile input(other);
        QVERIFY(input.open(QIODevice::WriteOnly));
        input.write(QByteArray("not a video\n").repeated(1000));
        input.close();
        const QStringList calibration = {"--pixel-size", "0.2", "--frame-interval", "0.05"};
        const LabResult reference = RunLab(QStringList{"--recording", Path("beads.mkv"), "--trajectories",
                                                       hostile.filePath("reference.csv")} + calibration);
        QVERIFY2(reference.ExitCode == 0, reference.Err.constData());
        const LabResult run = RunLab(QStringList{"--recording", name, "--trajectories", "tracks.csv"} + calibration,
                                     hostile.path(), QProcessEnvironment::systemEnvironment(), other);
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        QVERIFY(run.Out.startsWith("Запись: " + name.toUtf8() + " (видео), кадров 150"));
        QCOMPARE(ReadAll(hostile.filePath("tracks.csv")), ReadAll(hostile.filePath("reference.csv")));

        // Alone, without a pixel size: refused as that video, as --recording refuses it.
        const LabResult alone = RunLab({name}, hostile.path(), HeadlessEnvironment(), other);
        const LabResult given = RunLab({"--recording", name}, hostile.path(), HeadlessEnvironment(), other);
        QCOMPARE(alone.ExitCode, 2);
        QCOMPARE(alone.Err, given.Err);
        QVERIFY2(alone.Err.startsWith("altavan-lab: --pixel-size: в записи нет размера пикселя"), alone.Err.constData());

        const QString made = "pipe:1" + name.mid(name.indexOf(':') + 1);
        const LabResult render = RunLab({"--render", made, "--beads", "2", "--frames", "3", "--size", "32x32", "--seed", "1"},
                                        hostile.path());
        QVERIFY2(render.ExitCode == 0, render.Err.constData());
        QVERIFY(QFileInfo(hostile.filePath(made)).size() > 0);
        QVERIFY(QFile::exists(hostile.filePath(made + ".truth.csv")));
    }

    // A signal while a recording is made stops it with 128 + the signal's number and leaves
    // neither the recording nor its truth behind.
    void InterruptLeavesNoFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("signal");
        QTest::newRow("TIFF, Ctrl+C") << "long.tif" << int(SIGINT);
        QTest::newRow("video, SIGTERM") << "long.mkv" << int(SIGTERM);
    }
    void InterruptLeavesNoFile()
    {
        QFETCH(QString, name);
        QFETCH(int, signal);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Stopped while the true positions are being written under their temporary name.
        CheckInterrupted(dir, {"--render", name, "--frames", "1000000", "--size", "64x64"}, "." + name + ".truth.csv.",
                         signal, {});
    }

    // A signal during the analysis of a recording stops it with 128 + the signal's number and
    // leaves neither the tracks nor the MSD file behind: between the frames of a long stack, and
    // inside the one large frame of another, which is cut off while it is decoded or located.
    void InterruptAnalysisLeavesNoFile_data()
    {
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("signal");
        QTest::newRow("stack, Ctrl+C") << false << int(SIGINT);
        QTest::newRow("stack, SIGTERM") << false << int(SIGTERM);
        QTest::newRow("large frame, Ctrl+C") << true << int(SIGINT);
        QTest::newRow("large frame, SIGTERM") << true << int(SIGTERM);
    }
    void InterruptAnalysisLeavesNoFile()
    {
        QFETCH(bool, large);
        QFETCH(int, signal);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        if (large) {
            // Seconds of decoding and locating in one frame, never finished before the signal.
            WriteLargePage(dir.filePath("long.tif"));
        } else {
            // 100 000 frames: minutes of work, never finished before the signal.
            WriteLongStack(dir.filePath("long.tif"), 100000);
        }
        // The outputs are opened under their temporary names just before the frames are read.
        CheckInterrupted(dir,
                         QStringList{"--recording", "long.tif", "--pixel-size", "0.2", "--frame-interval", "0.05",
                                     "--trajectories", "tracks.csv", "--msd", "msd.csv"} + MinMass,
                         ".msd.csv.", signal, {"long.tif"});
    }

    // A video cut short in copying is analysed up to the cut, never silently: the warning on
    // standard error and in the summary names the frames the file declares and those read, and
    // the JSON counts them.
    void CutVideoWarned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("AVI") << "cut.avi";
        QTest::newRow("MKV") << "cut.mkv";
    }
    void CutVideoWarned()
    {
        QFETCH(QString, name);
        const QString path = Path(name);
        const LabResult render = RunLab(QStringList{"--render", path, "--beads", "6", "--frames", "40", "--size",
                                                    "64x64", "--seed", "5"} + Stokes);
        QVERIFY2(render.ExitCode == 0, render.Err.constData());
        std::filesystem::resize_file(path.toStdString(), std::filesystem::file_size(path.toStdString()) * 3 / 4);
        const QStringList args = QStringList{"--recording", path, "--pixel-size", "0.2", "--frame-interval", "0.05"};
        const LabResult json = RunLab(args + QStringList{"--json"});
        QCOMPARE(json.ExitCode, 0);
        const QJsonObject o = QJsonDocument::fromJson(json.Out).object();
        const int frames = o.value("frames").toInt();
        QVERIFY2(frames > 20 && frames < 40, json.Out.constData());
        QCOMPARE(o.value("frames_declared").toInt(), 40);
        QCOMPARE(o.value("recording_cut").toBool(), true);
        const QString warning = QStringLiteral("запись оборвана: из 40 кадров, объявленных в файле, прочитано %1").arg(frames);
        QVERIFY2(QString::fromUtf8(json.Err).contains("altavan-lab: " + path + ": " + warning), json.Err.constData());
        const LabResult text = RunLab(args);
        QCOMPARE(text.ExitCode, 0);
        QVERIFY2(QString::fromUtf8(text.Out).contains("\nВнимание: " + warning + " — "), text.Out.constData());
    }

    // A recording without a frame says so plainly, not as beads found on no frame.
    void RecordingWithoutFrames()
    {
        const QString path = Path("empty.avi");
        altavan::RecordingWriter::Create(path.toStdString(), 32, 32, 8, 0.2, 0.05)->Finish();
        const LabResult run = RunLab(QStringList{"--recording", path, "--pixel-size", "0.2", "--frame-interval", "0.05"});
        QCOMPARE(run.ExitCode, 2);
        QCOMPARE(QString::fromUtf8(run.Err), "altavan-lab: " + path + ": в записи нет ни одного кадра\n");
    }

    // Fast beads, 2,1 px per axis a frame: by default the search range is found from their
    // steps, cuts about 0,1 % of them and D comes out near the truth; the old 5 px cuts some 6 %,
    // D about a fifth low, and the program warns, naming the option. Beads packed closer than
    // about twice the range get the warning of ambiguous links.
    void SearchRangeFromTheSteps()
    {
        const QString fast = Path("fast.tif");
        // 2DΔt = (2,1 · 0,2 µm)² at D = 0,2196 µm²/s.
        const QString interval = "0,4016";
        const LabResult render = RunLab(QStringList{"--render", fast, "--seed", "5", "--beads", "15", "--frames", "150",
                                                    "--size", "200x200", "--frame-interval", interval} + Stokes);
        QVERIFY2(render.ExitCode == 0, render.Err.constData());
        const QStringList args = QStringList{"--recording", fast, "--exposure", "0", "--json"} + Stokes;
        const LabResult found = RunLab(args);
        QVERIFY2(found.ExitCode == 0 && found.Err.isEmpty(), found.Err.constData());
        const QJsonObject f = QJsonDocument::fromJson(found.Out).object();
        QVERIFY(f["search_range_auto"].toBool());
        QVERIFY2(std::fabs(f["search_range_px"].toDouble() / (3.72 * 2.1) - 1) < 0.08,
                 qPrintable(QString::number(f["search_range_px"].toDouble())));
        QVERIFY(f["steps_cut_fraction"].toDouble() < 0.005);
        const double d = f["diffusion_m2_s"].toDouble();
        QVERIFY2(std::fabs(d / TrueDiffusion() - 1) < 0.1, qPrintable(QString::number(d)));

        const LabResult given = RunLab(args + QStringList{"--search-range", "5"});
        QCOMPARE(given.ExitCode, 0);
        const QJsonObject g = QJsonDocument::fromJson(given.Out).object();
        QVERIFY(!g["search_range_auto"].toBool(true));
        QCOMPARE(g["search_range_px"].toDouble(), 5.0);
        QVERIFY(g["steps_cut_fraction"].toDouble() > 0.03);
        QVERIFY2(g["diffusion_m2_s"].toDouble() < 0.9 * d, qPrintable(QString::number(g["diffusion_m2_s"].toDouble())));
        QVERIFY2(QString::fromUtf8(given.Err).contains(QRegularExpression(
                     "^altavan-lab: " + QRegularExpression::escape(fast) +
                     ": дальность поиска отрезает \\d,\\d % шагов: D занижен примерно на \\d+ %; попробуйте авто \\(auto\\) "
                     "или дальность больше \\(--search-range\\)\n$")),
                 given.Err.constData());

        const QString crowded = Path("crowded_fast.tif");
        QCOMPARE(RunLab(QStringList{"--render", crowded, "--seed", "6", "--beads", "40", "--frames", "40", "--size",
                                    "100x100", "--frame-interval", interval} + Stokes)
                     .ExitCode,
                 0);
        const LabResult crowd = RunLab(QStringList{"--recording", crowded, "--exposure", "0"} + Stokes);
        QCOMPARE(crowd.ExitCode, 0);
        QVERIFY2(QString::fromUtf8(crowd.Err).contains("больше половины медианного расстояния до ближайшей бусины"),
                 crowd.Err.constData());
        QVERIFY(QString::fromUtf8(crowd.Out).contains("\nВнимание: дальность поиска "));
    }

    // Beads packed so densely that a search range over the whole field ties every track and bead
    // into one group too large to link: refused with exit 2, the file and the frame named, and
    // no tracks file left.
    void CrowdedBeadsRefused()
    {
        // A grid of 23 × 23 sharp spots 5 px apart, twice: 529 tracks and 529 beads in frame 1.
        const QString path = Path("crowded.tif");
        {
            auto writer = altavan::RecordingWriter::Create(path.toStdString(), 120, 120, 8, 0.2, 0.05);
            altavan::Frame frame;
            frame.Width = 120;
            frame.Height = 120;
            frame.BitDepth = 8;
            frame.Pixels.assign(120 * 120, 0);
            for (int gy = 0; gy < 23; ++gy)
                for (int gx = 0; gx < 23; ++gx)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            frame.Pixels[std::size_t(5 + 5 * gy + dy) * 120 + std::size_t(5 + 5 * gx + dx)] =
                                dx == 0 && dy == 0 ? 200 : 60;
            for (int i = 0; i < 2; ++i) {
                frame.Index = i;
                writer->Add(frame);
            }
            writer->Finish();
        }
        const LabResult run = RunLab(QStringList{"--recording", path, "--diameter", "3", "--search-range", "200",
                                                 "--min-mass", "1", "--trajectories", Path("crowded.tracks.csv")});
        QCOMPARE(run.ExitCode, 2);
        QVERIFY2(QString::fromUtf8(run.Err).startsWith("altavan-lab: " + path + ": Кадр 1: 529 треков и 529 бусин "),
                 run.Err.constData());
        QVERIFY(!QFile::exists(Path("crowded.tracks.csv")));
    }

private:
    QString Path(const QString& name) const { return Folder.path() + "/" + name; }

    // Runs the program with `args` in `dir`, sends it `signal` once a hidden file whose name
    // starts with `temporary` has appeared, and checks that it stopped as interrupted with only
    // the files `left` in the folder.
    static void CheckInterrupted(const QTemporaryDir& dir, const QStringList& args, const QString& temporary,
                                 int signal, const QStringList& left)
    {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(ALTAVAN_LAB_PROGRAM), args);
        QVERIFY(process.waitForStarted());
        const auto started = [&] {
            for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
                if (name.startsWith(temporary))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(started(), 30000);
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + signal);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()), "altavan-lab: прервано, файлы не записаны\n");
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), left);
    }

    // The JSON's estimate `name` has its 95 % interval around the truth.
    static void CheckCovers(const QJsonObject& o, const QString& name, double truth)
    {
        const QString unit = name == "diffusion" ? "_m2_s" : "_J_K";
        const double low = o[name + "_low" + unit].toDouble(), high = o[name + "_high" + unit].toDouble();
        QVERIFY2(low < truth && truth < high, qPrintable(QString("%1: %2 … %3, truth %4").arg(name).arg(low).arg(high).arg(truth)));
    }

    QTemporaryDir Folder;
};

QTEST_GUILESS_MAIN(TestRecordingCli)
#include "test_recording_cli.moc"
