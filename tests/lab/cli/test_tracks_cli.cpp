// altavan-lab --tracks as a student runs it: a file of the Python tracking library's layout
// gives D, k and N_A with intervals in the Russian summary (in the C and Russian locales), JSON
// and the MSD file; the program's own trajectories get their warning; other files are refused.

#include "lab/lab_support.h"
#include "lab/support/synthetic_tracks.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Synthetic beads written in the Python library's layout, positions in pixels of 0.1 µm, rows in
// frame order with extra columns; the truth is D = 0.25 µm²/s. With `stuck`, every fifth bead
// (from the first) is stuck to the glass: its first position with the localisation noise.
QString WritePythonLayout(const QString& folder, bool stuck = false)
{
    SyntheticTracks s;
    s.DriftX = 0.02;
    s.GapChance = 0.01;
    std::vector<altavan::Track> tracks = MakeTracks(s, 2024);
    if (stuck) {
        tracks = WithStuckBeads(tracks, s.LocalisationError, 5, 7);
    }
    QByteArray text = "frame,particle,y,x,mass,ep\n";
    for (const altavan::Track& track : tracks) {
        for (const altavan::TrackPoint& p : track.Points) {
            text += QByteArray::number(qlonglong(p.Frame)) + "," + QByteArray::fromStdString(track.Id) + "," +
                    QByteArray::number(p.YUm / 0.1, 'g', 10) + "," + QByteArray::number(p.XUm / 0.1, 'g', 10) +
                    ",512.5,0.03\n";
        }
    }
    const QString path = folder + (stuck ? "/stuck.csv" : "/beads.csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        return QString();
    }
    return path;
}

// The environment of a run in a locale.
QProcessEnvironment InLocale(const QString& locale)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", locale);
    return environment;
}

} // namespace

class TestTracksCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(Folder.isValid());
        Beads = WritePythonLayout(Folder.path());
        QVERIFY(!Beads.isEmpty());
    }

    // The summary in both locales: D, k and N_A each with its interval, decimal commas.
    void SummaryWithIntervals_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C.UTF-8";
        QTest::newRow("ru_RU") << "ru_RU.UTF-8";
    }
    void SummaryWithIntervals()
    {
        QFETCH(QString, locale);
        const LabResult run = RunLab({"--tracks", Beads, "--pixel-size", "0,1", "--frame-interval", "0.1",
                                      "--temperature", "293", "--viscosity", "0,001", "--radius", "0.5"},
                                     QString(), InLocale(locale));
        QCOMPARE(run.ExitCode, 0);
        const QString out = QString::fromUtf8(run.Out);
        for (const char* start : {"Коэффициент диффузии (ковариационная оценка): D̂ = ",
                                     "Постоянная Больцмана: k̂ = 6πηaD̂/T = ", "Число Авогадро: N̂_A = R/k̂ = "}) {
            const int at = out.indexOf(start);
            QVERIFY2(at >= 0, qPrintable(out));
            const QString line = out.mid(at, out.indexOf('\n', at) - at);
            QVERIFY2(line.contains(", 95 % интервал ") && line.contains(" … "), qPrintable(line));
            QVERIFY2(line.contains(QRegularExpression("\\d,\\d")) && !line.contains(QRegularExpression("\\d\\.\\d")),
                     qPrintable(line));
        }
        QVERIFY(out.contains("Интервалы: бутстреп по целым трекам"));
        QVERIFY(out.contains("Вклады в неопределённость k"));
        QVERIFY(out.contains("вязкость при температуре образца"));
    }

    // The JSON's figures: D near the truth inside its interval, k = 6πηaD/T, N_A = R/k, and
    // the radius tolerance widening k's interval only.
    void JsonFigures()
    {
        const QStringList base = {"--tracks", Beads, "--pixel-size", "0.1", "--frame-interval", "0.1",
                                  "--temperature", "293", "--viscosity", "0.001", "--radius", "0.5", "--json"};
        const LabResult run = RunLab(base);
        QCOMPARE(run.ExitCode, 0);
        const QJsonObject o = QJsonDocument::fromJson(run.Out).object();
        QCOMPARE(o["source"].toString(), QString("tracks"));
        QCOMPARE(o["estimator"].toString(), QString("cve"));
        QCOMPARE(o["tracks"].toInt(), 30);
        const double d = o["diffusion_m2_s"].toDouble();
        QVERIFY(o["diffusion_low_m2_s"].toDouble() < d && d < o["diffusion_high_m2_s"].toDouble());
        QVERIFY2(std::fabs(d / 0.25e-12 - 1) < 0.15, qPrintable(QString::number(d)));
        const double k = o["boltzmann_J_K"].toDouble();
        QVERIFY(std::fabs(k / (6 * M_PI * 1e-3 * 0.5e-6 * d / 293) - 1) < 1e-12);
        QVERIFY(std::fabs(o["avogadro_per_mol"].toDouble() * k / 8.314 - 1) < 1e-12);
        QVERIFY(o["drift_um"].toDouble() > 1);
        QVERIFY(std::isfinite(o["diffusion_msd_fit_m2_s"].toDouble()));
        QVERIFY(std::isfinite(o["localisation_error_um"].toDouble()));

        const LabResult wider = RunLab(base + QStringList{"--radius-tolerance", "0.05"});
        const QJsonObject w = QJsonDocument::fromJson(wider.Out).object();
        QCOMPARE(w["diffusion_low_m2_s"].toDouble(), o["diffusion_low_m2_s"].toDouble());
        QVERIFY(w["boltzmann_high_J_K"].toDouble() - w["boltzmann_low_J_K"].toDouble() >
                1.2 * (o["boltzmann_high_J_K"].toDouble() - o["boltzmann_low_J_K"].toDouble()));
    }

    // A fifth of the beads stuck to the glass: their tracks left out and counted, D near the
    // truth; --keep-stuck keeps them, and D falls by about a fifth.
    void StuckBeadsLeftOut()
    {
        const QString stuck = WritePythonLayout(Folder.path(), true);
        const QStringList base = {"--tracks", stuck, "--pixel-size", "0.1", "--frame-interval", "0.1"};
        const LabResult run = RunLab(base + QStringList{"--json"});
        QCOMPARE(run.ExitCode, 0);
        const QJsonObject o = QJsonDocument::fromJson(run.Out).object();
        QCOMPARE(o["tracks"].toInt(), 30);
        QCOMPARE(o["tracks_stuck"].toInt(), 6);
        QCOMPARE(o["tracks_used"].toInt(), 24);
        QVERIFY(o["stuck_left_out"].toBool());
        const double d = o["diffusion_m2_s"].toDouble();
        QVERIFY2(std::fabs(d / 0.25e-12 - 1) < 0.15, qPrintable(QString::number(d)));

        const LabResult kept = RunLab(base + QStringList{"--json", "--keep-stuck"});
        const QJsonObject k = QJsonDocument::fromJson(kept.Out).object();
        QCOMPARE(k["tracks_stuck"].toInt(), 6);
        QCOMPARE(k["tracks_used"].toInt(), 30);
        QVERIFY(!k["stuck_left_out"].toBool(true));
        QVERIFY2(k["diffusion_m2_s"].toDouble() < 0.9 * d, qPrintable(QString::number(k["diffusion_m2_s"].toDouble())));

        const QString text = QString::fromUtf8(RunLab(base).Out);
        QVERIFY2(text.contains("\nОтброшены треки неподвижных бусин") && text.contains("оставить их: --keep-stuck\n"),
                 qPrintable(text));
    }

    // Without T, η and a: D alone, and the summary names what is missing.
    void WithoutStokesParameters()
    {
        const LabResult run = RunLab({"--tracks", Beads, "--pixel-size", "0.1", "--frame-interval", "0.1", "--radius", "0.5"});
        QCOMPARE(run.ExitCode, 0);
        const QString out = QString::fromUtf8(run.Out);
        QVERIFY(out.contains("D̂ = "));
        QVERIFY(!out.contains("k̂ ="));
        QVERIFY2(out.contains("k и N_A не вычислены: не заданы --temperature, --viscosity"), qPrintable(out));
    }

    // --msd: the ensemble MSD with its counts and the fitted line; pairs fall as the lag grows.
    void MsdFile()
    {
        const QString msd = Folder.path() + "/msd.csv";
        const LabResult run = RunLab({"--tracks", Beads, "--pixel-size", "0.1", "--frame-interval", "0.1", "--msd", msd});
        QCOMPARE(run.ExitCode, 0);
        QFile file(msd);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        QCOMPARE(lines[0], QByteArray("lag_s,msd_um2,pairs,tracks,fit_um2,fit_low_um2,fit_high_um2"));
        const QList<QByteArray> first = lines[1].split(',');
        const QList<QByteArray> second = lines[2].split(',');
        QCOMPARE(first[0].toDouble(), 0.1);
        QVERIFY(first[2].toLongLong() > second[2].toLongLong());
        QCOMPARE(first[3].toInt(), 30);
        // 4DΔt + 4σ² − 8RDΔt with D = 0.25, σ = 0.05, R = 1/6.
        QVERIFY(std::fabs(first[1].toDouble() / (4 * 0.25 * 0.1 * (1 - 2.0 / 6) + 4 * 0.0025) - 1) < 0.1);
    }

    // The lab's trajectories of the program's walk: read in µm with their times, and warned.
    void ProgramTrajectoriesWarned()
    {
        const QString trajectories = Folder.path() + "/walk.csv";
        QCOMPARE(RunLab({"--particles", "20", "--moves", "200", "--seed", "5", "--trajectories", trajectories}).ExitCode, 0);
        const LabResult run = RunLab({"--tracks", trajectories});
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(QString::fromUtf8(run.Err).contains("траектории модели программы altavan"), run.Err.constData());
        QVERIFY(QString::fromUtf8(run.Out).contains("D получится в 1,5 раза больше"));
        QVERIFY(QString::fromUtf8(run.Out).contains("(по времени в файле)"));
    }

    // Refused with exit 2 and a Russian message naming the file or the option.
    void Refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("not tracks") << QStringList{"--tracks", "@/notes.txt", "--pixel-size", "1", "--frame-interval", "1"}
                                    << "@/notes.txt: не файл треков";
        QTest::newRow("missing") << QStringList{"--tracks", "@/none.csv"} << "@/none.csv: ";
        QTest::newRow("pixels without size") << QStringList{"--tracks", "@/beads.csv", "--frame-interval", "0.1"}
                                             << "--pixel-size: координаты в файле в пикселях";
        QTest::newRow("no interval") << QStringList{"--tracks", "@/beads.csv", "--pixel-size", "0.1"}
                                     << "--frame-interval: в файле нет времени кадров";
        QTest::newRow("long exposure") << QStringList{"--tracks", "@/beads.csv", "--pixel-size", "0.1", "--frame-interval",
                                                      "0.1", "--exposure", "0.2"}
                                       << "--exposure: экспозиция";
        QTest::newRow("experiment option") << QStringList{"--tracks", "@/beads.csv", "--particles", "5"}
                                           << "--particles: не используется с --tracks";
        QTest::newRow("model's interval") << QStringList{"--tracks", "@/beads.csv", "--interval", "2"}
                                          << "--interval: не используется с --tracks";
        QTest::newRow("tracks option alone") << QStringList{"--pixel-size", "0.1"} << "--pixel-size: только вместе с --tracks";
        QTest::newRow("temperature not whole") << QStringList{"--tracks", "@/beads.csv", "--pixel-size", "0.1",
                                                              "--frame-interval", "0.1", "--temperature", "293,5"}
                                               << "--temperature: «293,5» — не целое число";
        const QStringList beads = {"--tracks", "@/beads.csv", "--pixel-size", "0.1", "--frame-interval", "0.1"};
        QTest::newRow("water without T") << beads + QStringList{"--viscosity", "water"}
                                         << "--viscosity: вязкость воды берётся при температуре образца: задайте и --temperature";
        QTest::newRow("water above 100 °C") << beads + QStringList{"--viscosity", "water", "--temperature", "400"}
                                            << "--viscosity: вязкость воды известна только от 0 до 100 °C";
        QTest::newRow("water's tolerance") << beads + QStringList{"--viscosity", "water", "--temperature", "293",
                                                                  "--viscosity-tolerance", "1e-5"}
                                           << "--viscosity-tolerance: у вязкости воды свой допуск — через температуру";
        QTest::newRow("T's tolerance alone") << beads + QStringList{"--temperature-tolerance", "1"}
                                             << "--temperature-tolerance: нужна и сама температура, --temperature";
        QTest::newRow("η's tolerance too wide") << beads + QStringList{"--viscosity", "0.001", "--viscosity-tolerance", "0.001"}
                                                << "--viscosity-tolerance: допуск «0.001» не меньше вязкости";
    }

    // Beads too fast for their linking: no D, k or N_A printed, exit 2, the JSON still written
    // with nulls and the reasons; in text the reasons instead of the figures.
    void NoDiffusionRefused()
    {
        const QString path = Folder.path() + "/fast.csv";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(PixelTracksCsv(FalselyLinked(12, 60, 3), 0.1)));
        file.close();
        const QStringList base = {"--tracks", path, "--pixel-size", "0.1", "--frame-interval", "0.1", "--temperature",
                                  "293", "--viscosity", "water", "--radius", "0.5"};
        const LabResult json = RunLab(base + QStringList{"--json"});
        QCOMPARE(json.ExitCode, 2);
        QVERIFY(json.Err.contains("D не оценить"));
        const QJsonObject o = QJsonDocument::fromJson(json.Out).object();
        for (const char* key : {"diffusion_m2_s", "diffusion_low_m2_s", "boltzmann_J_K", "boltzmann_high_J_K",
                                "avogadro_per_mol", "avogadro_low_per_mol", "budget"}) {
            QVERIFY2(o[key].isNull(), key);
        }
        QVERIFY(!o["warnings"].toArray().isEmpty());
        QVERIFY(o["warnings"].toArray()[0].toString().contains("антикоррелированы"));
        const LabResult text = RunLab(base);
        QCOMPARE(text.ExitCode, 2);
        const QString out = QString::fromUtf8(text.Out);
        QVERIFY2(out.contains("Коэффициент диффузии по этим трекам не оценить") && !out.contains("k̂ ="), qPrintable(out));
    }

    // Water at T: η from the correlation in the JSON, its source named; T's tolerance in the budget.
    void WaterAtTemperature()
    {
        const LabResult run = RunLab({"--tracks", Beads, "--pixel-size", "0.1", "--frame-interval", "0.1", "--temperature",
                                      "298", "--temperature-tolerance", "1", "--viscosity", "water", "--radius", "0.5",
                                      "--json"});
        QCOMPARE(run.ExitCode, 0);
        const QJsonObject o = QJsonDocument::fromJson(run.Out).object();
        QCOMPARE(o["viscosity_source"].toString(), QString("water"));
        QVERIFY(std::fabs(o["viscosity_Pa_s"].toDouble() / 0.8904e-3 - 1) < 0.003);
        const QJsonObject budget = o["budget"].toObject();
        QVERIFY(budget["temperature"].toDouble() > 0.02);
        QVERIFY(budget["viscosity"].isNull() && budget["analysis"].isNull());
        QVERIFY(budget["statistics"].toDouble() > 0);
        QCOMPARE(o["few_tracks"].toBool(), false);
        QVERIFY(o["localisation_error_exposure0_um"].toDouble() < o["localisation_error_exposure_frame_um"].toDouble());
    }
    void Refused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QFile notes(Folder.path() + "/notes.txt");
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("Опыт 3: шарики 1 мкм, 25 кадров/с\n");
        notes.close();
        for (QString& arg : args) {
            arg.replace("@", Folder.path());
        }
        message.replace("@", Folder.path());
        const LabResult run = RunLab(args);
        QCOMPARE(run.ExitCode, 2);
        QVERIFY2(QString::fromUtf8(run.Err).startsWith("altavan-lab: " + message), run.Err.constData());
        QVERIFY(run.Out.isEmpty());
    }

private:
    QTemporaryDir Folder;
    QString Beads;
};

QTEST_GUILESS_MAIN(TestTracksCli)
#include "test_tracks_cli.moc"
