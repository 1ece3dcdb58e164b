// Beads darker than their background, as a school microscope's bright field shows them, and
// colour frames, analysed on the command line: auto reads the contrast right from 8- and 16-bit
// TIFF stacks and videos, finds the clear beads and no gaps between them, and gives the D the
// same beads give bright; beads whose light halo outshines them give the truth or exit 2, never
// a confident wrong answer; --channel takes the beads of the channel named.

#include "lab/engine/experiment.h"
#include "lab/engine/render.h"
#include "lab/io/recording/recording.h"
#include "lab/lab_support.h"
#include "lab/support/rendered_file.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <tiffio.h>

#include <cmath>
#include <map>
#include <vector>

using namespace altavan;

using Truth = std::vector<std::vector<TruePosition>>;

namespace {

const QStringList Stokes = {"--temperature", "300", "--viscosity", "0,002", "--radius", "0.5"};
constexpr double PixelSizeUm = 0.2;
constexpr double FrameIntervalS = 0.05;

double TrueDiffusion()
{
    Parameters params;
    params.Temperature = 300;
    params.Viscosity = 0.002;
    params.ParticleRadius = 0.5;
    return ModelDiffusion(params);
}

QProcessEnvironment InLocale(const QString& locale)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", locale);
    return environment;
}

// The beads of a test recording: 30 over 60 frames of 200 × 200 pixels, with the truth's D; dark
// ones take their photons from a background that an 8-bit frame still holds.
RenderSettings Beads(bool dark, int bitDepth, uint64_t seed)
{
    RenderSettings s;
    s.Beads = 30;
    s.Frames = 60;
    s.Width = 200;
    s.Height = 200;
    s.PixelSizeUm = PixelSizeUm;
    s.FrameIntervalS = FrameIntervalS;
    s.DiffusionUm2PerS = TrueDiffusion() * 1e12;
    s.BitDepth = bitDepth;
    s.Seed = seed;
    s.Dark = dark;
    s.Background = dark ? 200 : 20;
    return s;
}

// The positions of a trajectories CSV in pixels, frame by frame.
std::map<int, std::vector<std::pair<double, double>>> Located(const QString& path)
{
    QFile file(path);
    std::map<int, std::vector<std::pair<double, double>>> located;
    if (!file.open(QIODevice::ReadOnly)) {
        return located;
    }
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> row = line.split(',');
        located[row[1].toInt()].push_back({row[3].toDouble() / PixelSizeUm, row[4].toDouble() / PixelSizeUm});
    }
    return located;
}

// How the located positions match the truth: the share of the clear beads (away from the edges
// and from other beads) found within a pixel, and the share of the positions more than 3 pixels
// from every bead.
struct Match {
    double Found = 0;
    double False = 0;
    int Clear = 0;
};

Match Compare(const Truth& truth, const std::map<int, std::vector<std::pair<double, double>>>& located, int width,
              int height)
{
    Match match;
    int found = 0, positions = 0, stray = 0;
    for (std::size_t f = 0; f < truth.size(); ++f) {
        const auto it = located.find(int(f));
        const std::vector<std::pair<double, double>> none;
        const auto& here = it == located.end() ? none : it->second;
        const auto nearest = [&](double x, double y) {
            double d = INFINITY;
            for (const auto& [lx, ly] : here) {
                d = std::min(d, std::hypot(lx - x, ly - y));
            }
            return d;
        };
        for (const TruePosition& t : truth[f]) {
            bool clear = t.X > 8 && t.Y > 8 && t.X < width - 9 && t.Y < height - 9;
            for (const TruePosition& other : truth[f]) {
                clear = clear && (other.Bead == t.Bead || std::hypot(other.X - t.X, other.Y - t.Y) > 12);
            }
            if (clear) {
                ++match.Clear;
                found += nearest(t.X, t.Y) < 1;
            }
        }
        for (const auto& [lx, ly] : here) {
            double d = INFINITY;
            for (const TruePosition& t : truth[f]) {
                d = std::min(d, std::hypot(lx - t.X, ly - t.Y));
            }
            ++positions;
            stray += d > 3;
        }
    }
    match.Found = match.Clear > 0 ? double(found) / match.Clear : 0;
    match.False = positions > 0 ? double(stray) / positions : 1;
    return match;
}

// An 8-bit RGB TIFF stack whose red and blue channels are `red` and `blue`, the green one flat.
void WriteColourTiff(const QString& path, const std::vector<Frame>& red, const std::vector<Frame>& blue)
{
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    QVERIFY(tiff != nullptr);
    const int width = red.front().Width, height = red.front().Height;
    std::vector<uint8_t> row(std::size_t(width) * 3);
    for (std::size_t f = 0; f < red.size(); ++f) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t i = std::size_t(y) * width + x;
                row[std::size_t(x) * 3] = uint8_t(red[f].Pixels[i]);
                row[std::size_t(x) * 3 + 1] = 100;
                row[std::size_t(x) * 3 + 2] = uint8_t(blue[f].Pixels[i]);
            }
            QVERIFY(TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1);
        }
        QVERIFY(TIFFWriteDirectory(tiff));
    }
    TIFFClose(tiff);
}

// The same frames as a folder of binary PPM pictures, read through FFmpeg.
void WriteColourPictures(const QString& folder, const std::vector<Frame>& red, const std::vector<Frame>& blue)
{
    QVERIFY(QDir().mkpath(folder));
    for (std::size_t f = 0; f < red.size(); ++f) {
        QFile file(folder + QString("/frame_%1.ppm").arg(f, 3, 10, QChar('0')));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes = QString("P6\n%1 %2\n255\n").arg(red[f].Width).arg(red[f].Height).toLatin1();
        for (std::size_t i = 0; i < red[f].Pixels.size(); ++i) {
            bytes.append(char(red[f].Pixels[i]));
            bytes.append(char(100));
            bytes.append(char(blue[f].Pixels[i]));
        }
        file.write(bytes);
    }
}

} // namespace

class TestContrastCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(Folder.isValid()); }

    // The same beads bright and dark, in 8- and 16-bit TIFF stacks and videos: auto says which
    // they are in the JSON and the summary, ≥ 98 % of the clear beads are found and ≤ 2 % of the
    // positions are strays (the gaps between dark beads are not beads); D's interval holds the
    // truth, and the dark beads' D lies in the bright ones' interval.
    void ContrastChosenByItself_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("bitDepth");
        QTest::newRow("TIFF 16") << "tif" << 16;
        QTest::newRow("TIFF 8") << "tif" << 8;
        QTest::newRow("video 8") << "mkv" << 8;
        QTest::newRow("video 16") << "mkv" << 16;
    }
    void ContrastChosenByItself()
    {
        QFETCH(QString, extension);
        QFETCH(int, bitDepth);
        QJsonObject results[2];
        for (const bool dark : {false, true}) {
            const QString name = QString("%1_%2_%3").arg(dark ? "dark" : "bright").arg(bitDepth).arg(extension);
            const QString path = Path(name + "." + extension);
            const Truth truth = WriteRendered(Beads(dark, bitDepth, 5), path);
            const QString tracks = Path(name + ".tracks.csv");
            // A fixed search range: the contrast alone is under test here, and the range found
            // from these slow beads' steps (2,8 px) cuts their tail some 4 % low on this seed.
            const QStringList args = QStringList{"--recording", path, "--pixel-size", "0,2", "--frame-interval", "0,05",
                                                 "--exposure", "0", "--search-range", "5", "--trajectories", tracks} +
                                     Stokes;
            const LabResult run = RunLab(args + QStringList{"--json"}, QString(), InLocale("ru_RU.UTF-8"));
            QVERIFY2(run.ExitCode == 0, run.Err.constData());
            const QJsonObject o = QJsonDocument::fromJson(run.Out).object();
            QCOMPARE(o["contrast"].toString(), QString(dark ? "dark" : "bright"));
            QCOMPARE(o["contrast_auto"].toBool(), true);
            const Match match = Compare(truth, Located(tracks), 200, 200);
            QVERIFY(match.Clear > 500);
            QVERIFY2(match.Found >= 0.98 && match.False <= 0.02,
                     qPrintable(QString("%1: found %2, false %3").arg(name).arg(match.Found).arg(match.False)));
            const double low = o["diffusion_low_m2_s"].toDouble(), high = o["diffusion_high_m2_s"].toDouble();
            QVERIFY2(low < TrueDiffusion() && TrueDiffusion() < high,
                     qPrintable(QString("%1: %2 … %3").arg(name).arg(low).arg(high)));
            results[dark] = o;
            // The summary says which and why, with the margin.
            const LabResult text = RunLab(args, QString(), InLocale("ru_RU.UTF-8"));
            QCOMPARE(text.ExitCode, 0);
            const QString expected = dark ? "\nБусины тёмные на светлом фоне (определено по первым кадрам: перевес ярких "
                                            "отклонений над тёмными после полосового фильтра −"
                                          : "\nБусины светлые на тёмном фоне (определено по первым кадрам: перевес ярких "
                                            "отклонений над тёмными после полосового фильтра ";
            QVERIFY2(QString::fromUtf8(text.Out).contains(expected), text.Out.constData());
            QVERIFY(QString::fromUtf8(text.Out).contains("уверенно — от ±0,5)"));
        }
        const double dark = results[1]["diffusion_m2_s"].toDouble();
        QVERIFY2(results[0]["diffusion_low_m2_s"].toDouble() < dark && dark < results[0]["diffusion_high_m2_s"].toDouble(),
                 qPrintable(QString::number(dark)));
    }

    // Told, the contrast is not read: dark beads located as bright find the gaps and few of the
    // beads, as a student's bright field did before; told dark, the same as auto.
    void ContrastGiven()
    {
        const QString path = Path("given_dark.tif");
        const Truth truth = WriteRendered(Beads(true, 16, 7), path);
        for (const QString contrast : {"bright", "dark"}) {
            const QString tracks = Path("given_" + contrast + ".csv");
            const LabResult run = RunLab(QStringList{"--recording", path, "--contrast", contrast,
                                                     "--exposure", "0", "--json", "--trajectories", tracks} + Stokes);
            const QJsonObject o = QJsonDocument::fromJson(run.Out).object();
            const Match match = Compare(truth, Located(tracks), 200, 200);
            if (contrast == "dark") {
                QVERIFY2(run.ExitCode == 0, run.Err.constData());
                QCOMPARE(o["contrast"].toString(), QString("dark"));
                QCOMPARE(o["contrast_auto"].toBool(), false);
                QVERIFY2(match.Found >= 0.98 && match.False <= 0.02,
                         qPrintable(QString("found %1, false %2").arg(match.Found).arg(match.False)));
            } else {
                QVERIFY2(run.ExitCode != 0 || match.False > 0.5 || match.Found < 0.5,
                         qPrintable(QString("found %1, false %2").arg(match.Found).arg(match.False)));
            }
        }
    }

    // Dark beads with a light ring stronger than their core, rendered on the command line: the
    // program gives D's truth within its interval or refuses with exit 2 and says what to give —
    // never a confident D far from the truth.
    void HaloNeverConfidentlyWrong_data()
    {
        QTest::addColumn<QString>("halo");
        QTest::addColumn<QString>("diameter");
        for (const char* halo : {"1,2", "1,5", "2", "3"}) {
            for (const char* diameter : {"5", "9", "11"}) {
                QTest::newRow(qPrintable(QString("halo %1, diameter %2").arg(halo, diameter))) << halo << diameter;
            }
        }
    }
    void HaloNeverConfidentlyWrong()
    {
        QFETCH(QString, halo);
        QFETCH(QString, diameter);
        const QString path = Path("halo_" + halo + ".tif");
        if (!QFile::exists(path)) {
            const LabResult render = RunLab(QStringList{"--render", path, "--contrast", "dark", "--halo", halo,
                                                        "--background", "400", "--beads", "30", "--frames", "60",
                                                        "--size", "200x200", "--pixel-size", "0,2", "--frame-interval",
                                                        "0,05", "--seed", "9"} + Stokes,
                                            QString(), InLocale("ru_RU.UTF-8"));
            QVERIFY2(render.ExitCode == 0, render.Err.constData());
        }
        const LabResult run = RunLab(QStringList{"--recording", path, "--diameter", diameter, "--exposure", "0", "--json"} +
                                         Stokes,
                                     QString(), InLocale("ru_RU.UTF-8"));
        if (run.ExitCode == 2) {
            QVERIFY2(QString::fromUtf8(run.Err).startsWith("altavan-lab: " + path + ": контраст не определить, укажите "
                                                           "--contrast bright|dark ("),
                     run.Err.constData());
            return;
        }
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        const QJsonObject o = QJsonDocument::fromJson(run.Out).object();
        const double low = o["diffusion_low_m2_s"].toDouble(), high = o["diffusion_high_m2_s"].toDouble();
        QVERIFY2(low < TrueDiffusion() && TrueDiffusion() < high,
                 qPrintable(QString("%1 %2: %3 … %4").arg(o["contrast"].toString()).arg(o["diffusion_m2_s"].toDouble())
                                .arg(low).arg(high)));
    }

    // A colour recording with one set of beads in red and another in blue, as a TIFF stack and as
    // pictures: --channel red finds the red ones alone, blue the blue ones; green is flat and
    // has none; a word it does not know is refused, naming the words.
    void ChannelChosen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("TIFF") << "tif";
        QTest::newRow("pictures") << "ppm";
    }
    void ChannelChosen()
    {
        QFETCH(QString, kind);
        std::vector<Frame> frames[2];
        Truth truths[2];
        for (int c = 0; c < 2; ++c) {
            Renderer renderer(Beads(false, 8, 11 + c));
            Frame frame;
            std::vector<TruePosition> truth;
            while (renderer.Next(frame, truth)) {
                frames[c].push_back(frame);
                truths[c].push_back(truth);
            }
        }
        const QString path = kind == "tif" ? Path("colour.tif") : Path("colour_frames");
        if (kind == "tif") {
            WriteColourTiff(path, frames[0], frames[1]);
        } else {
            WriteColourPictures(path, frames[0], frames[1]);
        }
        const QStringList common = QStringList{"--recording", path, "--pixel-size", "0.2", "--frame-interval", "0.05",
                                               "--exposure", "0"} + Stokes;
        for (int c = 0; c < 2; ++c) {
            const QString tracks = Path(QString("colour_%1_%2.csv").arg(kind).arg(c));
            const LabResult run =
                RunLab(common + QStringList{"--channel", c == 0 ? "red" : "blue", "--trajectories", tracks});
            QVERIFY2(run.ExitCode == 0, run.Err.constData());
            const Match own = Compare(truths[c], Located(tracks), 200, 200);
            const Match other = Compare(truths[1 - c], Located(tracks), 200, 200);
            QVERIFY2(own.Found >= 0.98 && own.False <= 0.02,
                     qPrintable(QString("found %1, false %2").arg(own.Found).arg(own.False)));
            QVERIFY2(other.Found < 0.1, qPrintable(QString::number(other.Found)));
        }
        const LabResult green = RunLab(common + QStringList{"--channel", "green"});
        QCOMPARE(green.ExitCode, 2);
        QVERIFY2(QString::fromUtf8(green.Err).contains("найдено бусин 0 "), green.Err.constData());
        const LabResult bad = RunLab(common + QStringList{"--channel", "alpha"});
        QCOMPARE(bad.ExitCode, 2);
        QCOMPARE(QString::fromUtf8(bad.Err),
                 QString("altavan-lab: --channel: «alpha» — нужно одно из: luma, red, green, blue\n"));
    }

private:
    QString Path(const QString& name) const { return Folder.path() + "/" + name; }

    QTemporaryDir Folder;
};

QTEST_GUILESS_MAIN(TestContrastCli)
#include "test_contrast_cli.moc"
