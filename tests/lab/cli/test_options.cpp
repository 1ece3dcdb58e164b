#include "lab/cli/help.h"
#include "lab/cli/options.h"
#include "lab/cli/progress.h"
#include "lab/cli/setting_names.h"
#include "lab/cli/tracks_command.h"
#include "lab/engine/experiment.h"
#include "lab/engine/link.h"
#include "lab/engine/locate.h"
#include "lab/engine/render.h"
#include "lab/engine/track_steps.h"
#include "lab/settings/tracks_settings.h"
#include "sim/fields.h"

#include <QtTest>

#include <cmath>
#include <string>
#include <vector>

using namespace altavan;

namespace {

// The options in one line, to compare a whole parse at once.
QString Describe(const LabOptions& options)
{
    const BoxTexts& t = options.Texts;
    return QString::fromStdString(t.Temperature + "|" + t.ParticleRadius + "|" + t.Viscosity + "|" + t.Interval + "|" +
                                  t.Scale) +
           QStringLiteral(" particles=%1 moves=%2 seed=%3 walls=%4 threads=%5")
               .arg(options.Particles)
               .arg(options.Moves)
               .arg(options.Seed ? QString::number(*options.Seed) : QStringLiteral("clock"))
               .arg(options.Walls)
               .arg(options.Threads) +
           QStringLiteral(" table=%1 trajectories=%2 msd=%3 json=%4 help=%5 version=%6")
               .arg(QString::fromStdString(options.Table), QString::fromStdString(options.Trajectories),
                    QString::fromStdString(options.Msd))
               .arg(options.Json)
               .arg(options.Help)
               .arg(options.Version);
}

std::vector<std::string> Arguments(const QStringList& args)
{
    std::vector<std::string> out;
    for (const QString& arg : args) {
        out.push_back(arg.toStdString());
    }
    return out;
}

} // namespace

// The command line's options without running the program: what each parse gives, the errors
// it raises as OptionError (also those of the checks it shares with the window), and --help.
class TestOptions : public QObject {
    Q_OBJECT

private slots:
    void Parses_data();
    void Parses();
    void Rejects_data();
    void Rejects();
    void SourcesTakeTheirOptions_data();
    void SourcesTakeTheirOptions();
    void ParametersNameTheOption_data();
    void ParametersNameTheOption();
    void ModelIsChosen_data();
    void ModelIsChosen();
    void CalibrationEitherWay_data();
    void CalibrationEitherWay();
    void HelpGivesTheDefaults();
    void ProgressHasTheDecimalComma();
};

void TestOptions::Parses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    const QString rest = " table= trajectories= msd= json=0 help=0 version=0";
    QTest::newRow("defaults") << QStringList{}
                              << "500|0,35|1e-3|5|5 particles=100 moves=1000 seed=clock walls=1 threads=0" + rest;
    QTest::newRow("values after = and as the next argument")
        << QStringList{"--temperature=300", "--radius", "0.5", "--viscosity=2e-3", "--interval", "7", "--scale=3"}
        << "300|0.5|2e-3|7|3 particles=100 moves=1000 seed=clock walls=1 threads=0" + rest;
    // A value that looks like an option still reaches the parameter's own check.
    QTest::newRow("negative temperature as a value")
        << QStringList{"--temperature", "-5"} << "-5|0,35|1e-3|5|5 particles=100 moves=1000 seed=clock walls=1 threads=0" + rest;
    QTest::newRow("size, seed bounds, walls, threads")
        << QStringList{"--particles", "7", "--moves=1", "--seed", "18446744073709551615", "--no-walls", "--threads", "1024"}
        << "500|0,35|1e-3|5|5 particles=7 moves=1 seed=18446744073709551615 walls=0 threads=1024" + rest;
    // Counts take a leading plus and blanks around, as every number of the lab's own settings.
    QTest::newRow("counts with a plus and blanks")
        << QStringList{"--particles", "+7", "--seed", " 3 "}
        << "500|0,35|1e-3|5|5 particles=7 moves=1000 seed=3 walls=1 threads=0" + rest;
    QTest::newRow("seed 0") << QStringList{"--seed=0"}
                            << "500|0,35|1e-3|5|5 particles=100 moves=1000 seed=0 walls=1 threads=0" + rest;
    QTest::newRow("largest run") << QStringList{"--particles", "10000", "--moves", "100000000"}
                                 << "500|0,35|1e-3|5|5 particles=10000 moves=100000000 seed=clock walls=1 threads=0" + rest;
    QTest::newRow("table as JSON")
        << QStringList{"--table", "t.doc", "--json", "--radius", "1"}
        << "500|1|1e-3|5|5 particles=100 moves=1000 seed=clock walls=1 threads=0 table=t.doc trajectories= msd= "
           "json=1 help=0 version=0";
    QTest::newRow("trajectories to standard output")
        << QStringList{"--trajectories", "-", "--msd", "m.csv"}
        << "500|0,35|1e-3|5|5 particles=100 moves=1000 seed=clock walls=1 threads=0 table= trajectories=- msd=m.csv "
           "json=0 help=0 version=0";
    QTest::newRow("help and version")
        << QStringList{"-h", "--version"}
        << "500|0,35|1e-3|5|5 particles=100 moves=1000 seed=clock walls=1 threads=0 table= trajectories= msd= "
           "json=0 help=1 version=1";
}

void TestOptions::Parses()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    QCOMPARE(Describe(ParseOptions(Arguments(args))), expected);
}

void TestOptions::ModelIsChosen_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("brownian");
    QTest::newRow("default") << QStringList{} << false;
    QTest::newRow("program") << QStringList{"--model=program"} << false;
    QTest::newRow("brownian") << QStringList{"--model", "brownian", "--no-walls"} << true;
}

// --model chooses the walk; the main program's is the default.
void TestOptions::ModelIsChosen()
{
    QFETCH(QStringList, args);
    QFETCH(bool, brownian);
    QCOMPARE(ParseOptions(Arguments(args)).Model == WalkModel::Brownian, brownian);
}

void TestOptions::CalibrationEitherWay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("as on the microscope") << QStringList{"--fps", "24", "--pixels-per-um", "2,85"}
                                          << "0.35087719298245612 µm 0.041666666666666664 s";
    QTest::newRow("a video's rate") << QStringList{"--fps", "23,976", "--pixel-size", "0.2"}
                                    << "0.20000000000000001 µm 0.041708375041708379 s";
    QTest::newRow("point and blanks") << QStringList{"--fps", " 25.0 ", "--pixels-per-um", "+5"}
                                      << "0.20000000000000001 µm 0.040000000000000001 s";
    QTest::newRow("as before") << QStringList{"--frame-interval", "0,04", "--pixel-size", "0,2"}
                               << "0.20000000000000001 µm 0.040000000000000001 s";
    QTest::newRow("rate 0") << QStringList{"--fps", "0", "--pixel-size", "0,2"} << "--fps: «0» — нужно число больше нуля";
    QTest::newRow("rate -1") << QStringList{"--fps", "-1", "--pixel-size", "0,2"}
                             << "--fps: «-1» — нужно число больше нуля";
    QTest::newRow("pixels per µm 0") << QStringList{"--fps", "24", "--pixels-per-um", "0"}
                                     << "--pixels-per-um: «0» — нужно число больше нуля";
    QTest::newRow("interval as a fraction") << QStringList{"--frame-interval", "1/24", "--pixel-size", "0,2"}
                                            << "--frame-interval: «1/24» — не число; дробь 1/N задайте числом N в --fps";
    QTest::newRow("pixel as a fraction") << QStringList{"--fps", "24", "--pixel-size", "1/2,85"}
                                         << "--pixel-size: «1/2,85» — не число; дробь 1/N задайте числом N в "
                                            "--pixels-per-um";
    QTest::newRow("rate as a fraction") << QStringList{"--fps", "1/24", "--pixel-size", "0,2"}
                                        << "--fps: «1/24» — не число";
    QTest::newRow("rate too small to invert") << QStringList{"--fps", "1e-320", "--pixel-size", "0,2"}
                                              << "--fps: «1e-320» — слишком близко к нулю";
    QTest::newRow("both intervals")
        << QStringList{"--frame-interval", "0,04", "--fps", "25", "--pixel-size", "0,2"}
        << "--frame-interval, --fps: задайте что-то одно: это одна величина в разных единицах";
    QTest::newRow("both pixel sizes")
        << QStringList{"--pixels-per-um", "5", "--fps", "25", "--pixel-size", "0,2"}
        << "--pixel-size, --pixels-per-um: задайте что-то одно: это одна величина в разных единицах";
    QTest::newRow("exposure within the rate's interval")
        << QStringList{"--fps", "25", "--pixel-size", "0,2", "--exposure", "0,05"}
        << "--exposure: экспозиция «0,05» с длиннее интервала между кадрами";
}

// The pixel's size and the interval as the tracks take them from the options, given either way
// round (read the same under a Russian locale: the test runs in both).
void TestOptions::CalibrationEitherWay()
{
    QFETCH(QStringList, args);
    QFETCH(QString, outcome);
    const LabOptions options = ParseOptions(Arguments(QStringList{"--tracks", "t.csv"} + args));
    try {
        const TrackSetup setup = ReadTrackTexts(TrackTextsOfOptions(options), false, std::nan(""));
        QCOMPARE(QString::number(setup.PixelSizeUm, 'g', 17) + " µm " +
                     QString::number(setup.Settings.FrameIntervalS, 'g', 17) + " s",
                 outcome);
    } catch (const SettingsError& error) {
        QCOMPARE(QString::fromStdString(OptionMessage(error)), outcome);
    }
}

void TestOptions::Rejects_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("switch with a value") << QStringList{"--json=yes"} << "--json: значения не принимает";
    QTest::newRow("no-walls with a value") << QStringList{"--no-walls=1"} << "--no-walls: значения не принимает";
    QTest::newRow("value missing at the end") << QStringList{"--seed", "1", "--table"} << "--table: нужно значение";
    QTest::newRow("empty table name") << QStringList{"--table="} << "--table: нужно имя файла";
    QTest::newRow("empty trajectories name") << QStringList{"--trajectories", ""} << "--trajectories: нужно имя файла";
    QTest::newRow("both to standard output")
        << QStringList{"--trajectories", "-", "--msd", "-"}
        << "--msd: в стандартный вывод можно направить только один из файлов --trajectories и --msd";
    QTest::newRow("MSD of a table")
        << QStringList{"--table", "t.doc", "--msd", "m.csv"}
        << "--msd: у таблицы нет траекторий; без --table проводится опыт";
    QTest::newRow("trajectories of a table")
        << QStringList{"--trajectories", "t.csv", "--table", "t.doc"}
        << "--trajectories: у таблицы нет траекторий; без --table проводится опыт";
    // The checks shared with the window raise their own error, turned into the option's.
    QTest::newRow("too many moves in all")
        << QStringList{"--particles", "10001", "--moves", "100000000"}
        << "--particles: 10001 частиц по 100000000 перемещений — слишком много для одного опыта (не больше "
           "1000000000000 перемещений всего)";
    QTest::newRow("moves beyond the bound")
        << QStringList{"--moves", "100000001"} << "--moves: «100000001» вне пределов 1 … 100000000";
    QTest::newRow("seed with a point") << QStringList{"--seed", "1.0"} << "--seed: «1.0» — не целое число от 0 до 18446744073709551615";
    QTest::newRow("threads 0") << QStringList{"--threads", "0"} << "--threads: «0» вне пределов 1 … 1024";
    // An empty value is refused by name, never taken for the default.
    QTest::newRow("model without a name") << QStringList{"--model="} << "--model: «» — нет такой модели; возможны program и brownian";
    QTest::newRow("empty search range") << QStringList{"--recording", "r.tif", "--search-range="}
                                        << "--search-range: значение не задано";
    QTest::newRow("empty diameter") << QStringList{"--recording", "r.tif", "--diameter", ""}
                                    << "--diameter: значение не задано";
    QTest::newRow("empty memory") << QStringList{"--recording", "r.tif", "--memory="} << "--memory: значение не задано";
    QTest::newRow("empty minimum length") << QStringList{"--recording", "r.tif", "--min-length="}
                                          << "--min-length: значение не задано";
    QTest::newRow("empty pixel size") << QStringList{"--tracks", "t.csv", "--pixel-size="}
                                      << "--pixel-size: значение не задано";
    QTest::newRow("empty exposure") << QStringList{"--tracks", "t.csv", "--exposure="}
                                    << "--exposure: значение не задано";
    QTest::newRow("empty frame rate") << QStringList{"--tracks", "t.csv", "--fps="} << "--fps: значение не задано";
    QTest::newRow("empty region") << QStringList{"--recording", "r.tif", "--roi", ""} << "--roi: значение не задано";
    QTest::newRow("a lone dash") << QStringList{"-"} << "неизвестный параметр «-» (список: --help)";
    // A recording and a synthetic one each take their own options, and one source at a time.
    QTest::newRow("two sources") << QStringList{"--tracks", "t.csv", "--recording", "r.tif"}
                                 << "--recording: не используется с --tracks: обрабатывается что-то одно";
    QTest::newRow("render with a table") << QStringList{"--render", "r.tif", "--table", "t.doc"}
                                         << "--render: не используется с --table: обрабатывается что-то одно";
    QTest::newRow("locating without a recording") << QStringList{"--tracks", "t.csv", "--diameter", "9"}
                                                  << "--diameter: только вместе с --recording";
    QTest::newRow("rendering option elsewhere") << QStringList{"--recording", "r.tif", "--beads", "9"}
                                                << "--beads: только вместе с --render";
    QTest::newRow("experiment option with a recording") << QStringList{"--recording", "r.tif", "--moves", "9"}
                                                        << "--moves: не используется с --recording: это уже записанный опыт";
    QTest::newRow("outputs of a synthetic recording") << QStringList{"--render", "r.tif", "--json"}
                                                      << "--json: не используется с --render: у синтетической записи "
                                                         "свои параметры (список: --help)";
    QTest::newRow("frames of tracks") << QStringList{"--tracks", "t.csv", "--first-frame", "3"}
                                      << "--first-frame: только вместе с --recording";
    QTest::newRow("region of a synthetic recording") << QStringList{"--render", "r.tif", "--roi", "0,0,9,9"}
                                                     << "--roi: только вместе с --recording";
    QTest::newRow("frame rate of an experiment") << QStringList{"--fps", "24"}
                                                 << "--fps: только вместе с --tracks или --recording";
    QTest::newRow("drift's removal when rendering") << QStringList{"--render", "r.tif", "--no-drift"}
                                                    << "--no-drift: только вместе с --tracks или --recording";
    QTest::newRow("stuck beads kept in an experiment") << QStringList{"--keep-stuck"}
                                                       << "--keep-stuck: только вместе с --tracks или --recording";
    // The table of options: each kind of rule once. An option's own conflict names the source...
    QTest::newRow("scale with a recording")
        << QStringList{"--recording", "r.tif", "--scale", "2"}
        << "--scale: не используется с --recording: интервал задаёт --frame-interval, размер пикселя — --pixel-size";
    // ...a conflict with a value holds only for that value...
    QTest::newRow("exposure on the program's walk")
        << QStringList{"--exposure", "1", "--no-walls"} << "--exposure: только с --model brownian: в модели программы камеры нет";
    // ...and of several options a source does not take, the first typed is named, whatever rule
    // refuses it: one a render takes does not hide one it does not.
    QTest::newRow("first refused option as typed")
        << QStringList{"--tracks", "t.csv", "--diameter", "9", "--particles", "5"} << "--diameter: только вместе с --recording";
    QTest::newRow("render's own option before one it does not take")
        << QStringList{"--render", "r.tif", "--pixel-size", "0,1", "--no-drift"}
        << "--no-drift: только вместе с --tracks или --recording";
}

void TestOptions::Rejects()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    try {
        ParseOptions(Arguments(args));
        QFAIL("no OptionError");
    } catch (const OptionError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

void TestOptions::SourcesTakeTheirOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("experiment")
        << QStringList{"--temperature", "300", "--radius", "1", "--viscosity", "1e-3", "--interval", "2", "--scale", "3",
                       "--particles", "5", "--moves", "5", "--threads", "2", "--seed", "1", "--model", "brownian",
                       "--no-walls", "--localisation-error", "0,1", "--exposure", "1", "--trajectories", "t.csv",
                       "--msd", "m.csv", "--json", "--help", "--version"};
    QTest::newRow("table") << QStringList{"--table", "t.doc", "--temperature", "300", "--radius", "1", "--viscosity",
                                          "1e-3", "--scale", "3", "--json"};
    QTest::newRow("tracks") << QStringList{"--tracks", "t.csv", "--temperature", "300", "--radius", "1", "--viscosity",
                                           "1e-3", "--seed", "1", "--exposure", "0,01", "--pixel-size", "0,1",
                                           "--frame-interval", "0,1", "--radius-tolerance", "0,01", "--no-drift",
                                           "--keep-stuck", "--msd", "m.csv", "--json"};
    QTest::newRow("recording") << QStringList{"--recording", "r.tif", "--threads", "2", "--seed", "1", "--exposure",
                                              "0,01", "--pixel-size", "0,1", "--frame-interval", "0,1",
                                              "--radius-tolerance", "0,01", "--no-drift", "--keep-stuck", "--diameter", "9",
                                              "--min-mass", "10", "--search-range", "auto", "--memory", "2",
                                              "--min-length", "5", "--trajectories", "t.csv", "--msd", "m.csv", "--json",
                                              "--first-frame", "2", "--last-frame", "9", "--roi", "1,2,30,40"};
    QTest::newRow("calibration the other way round")
        << QStringList{"--recording", "r.tif", "--pixels-per-um", "2,85", "--fps", "24"};
    QTest::newRow("tracks' calibration the other way round")
        << QStringList{"--tracks", "t.csv", "--pixels-per-um", "2,85", "--fps", "24"};
    QTest::newRow("render's calibration the other way round")
        << QStringList{"--render", "r.tif", "--pixels-per-um", "5", "--fps", "20"};
    QTest::newRow("render") << QStringList{"--render", "r.tif", "--temperature", "300", "--radius", "1", "--viscosity",
                                           "1e-3", "--seed", "1", "--exposure", "0,01", "--pixel-size", "0,1",
                                           "--frame-interval", "0,1", "--beads", "3", "--frames", "3", "--size", "9x9",
                                           "--spot-width", "1", "--photons", "10", "--background", "1", "--read-noise",
                                           "1", "--drift", "0,5"};
}

// Every option a source uses goes with it: the table refuses nothing it should take.
void TestOptions::SourcesTakeTheirOptions()
{
    QFETCH(QStringList, args);
    try {
        ParseOptions(Arguments(args));
    } catch (const OptionError& error) {
        QFAIL(error.what());
    }
}

void TestOptions::ParametersNameTheOption_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty viscosity") << QStringList{"500", "0,35", "", "5", "5"}
                                     << "--viscosity: Проверьте, правильно ли вы ввели данные?";
    QTest::newRow("bare zero interval") << QStringList{"500", "0,35", "1e-3", "0", "5"}
                                        << "--interval: Вы ввели не допустимое значение! Попробуйте еще раз.";
    // Read in the main program's order: the interval's fault comes before the radius's.
    QTest::newRow("first failing text in the program's order")
        << QStringList{"500", "x", "1e-3", "y", "5"} << "--interval: «y» — не целое число";
    QTest::newRow("interval 00") << QStringList{"500", "0,35", "1e-3", "00", "5"}
                                 << "--interval: значение должно быть больше нуля, а не «00»";
}

void TestOptions::ParametersNameTheOption()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, message);
    const BoxTexts boxes{texts[0].toStdString(), texts[1].toStdString(), texts[2].toStdString(),
                         texts[3].toStdString(), texts[4].toStdString()};
    try {
        ReadLabParameters(boxes);
        QFAIL("no OptionError");
    } catch (const OptionError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

// --help states the defaults the options really have.
void TestOptions::HelpGivesTheDefaults()
{
    const QString help = QString::fromStdString(HelpText());
    const LabOptions defaults = ParseOptions({});
    for (const std::string& text : {defaults.Texts.Temperature, defaults.Texts.ParticleRadius, defaults.Texts.Viscosity}) {
        QVERIFY2(help.contains("(" + QString::fromStdString(text) + ")"), qPrintable(help));
    }
    QVERIFY(help.contains(QStringLiteral("число частиц (%1)").arg(defaults.Particles)));
    QVERIFY(help.contains(QStringLiteral("перемещений каждой частицы (%1)").arg(defaults.Moves)));
    QVERIFY(help.contains(QStringLiteral("поля %1 x %1 пикселей").arg(Fields::Size)));

    // The other defaults as their settings hold them, with a decimal comma.
    const auto number = [](double value) { return QString::number(value, 'g', 6).replace('.', ','); };
    const ExperimentSettings experiment;
    const LocateSettings locate;
    const LinkSettings link;
    const RenderSettings render;
    const QString shown[] = {
        "по каждой оси, мкм (" + number(experiment.LocalisationErrorUm) + ")\n",
        "в момент кадра (" + number(experiment.ExposureSeconds) + ")\n",
        QStringLiteral("зерно бутстрепа (по умолчанию %1)\n").arg(DefaultTrackSeed),
        QStringLiteral("--diameter PX       диаметр бусины, пикселей, нечётный (%1)\n").arg(locate.Diameter),
        "--search-range PX   наибольшее смещение за кадр, пикселей, или auto (по умолчанию): 3,72\n",
        QStringLiteral("короткие, меньше %1 смещений между соседними кадрами").arg(MinTestedSteps),
        QStringLiteral("--memory FRAMES     сколько кадров бусина может пропасть (%1)\n").arg(link.Memory),
        QStringLiteral("--min-length FRAMES наименьшая длина трека, положений (%1)\n").arg(link.MinLength),
        QStringLiteral("--beads N           бусин (%1)\n").arg(render.Beads),
        QStringLiteral("--frames N          кадров (%1)\n").arg(render.Frames),
        QStringLiteral("--size WxH          размер кадра, пикселей (%1x%2)\n").arg(render.Width).arg(render.Height),
        "--spot-width PX     стандартное отклонение пятна, пикселей (" + number(render.SpotWidthPx) + ")\n",
        "--photons N         фотонов от бусины за кадр (" + number(render.Photons) + ")\n",
        "--background N      фотонов фона на пиксель (" + number(render.Background) + ")\n",
        "--read-noise N      шум считывания, отсчётов (" + number(render.ReadNoise) + ")\n",
        "--drift PX          снос по x, пикселей за кадр (" + number(render.DriftPxPerFrame) + ")\n",
        "--exposure S        экспозиция, с (" + number(render.ExposureS) + ": мгновенные кадры)\n",
        "размер пикселя, мкм (" + number(render.PixelSizeUm) + "); --frame-interval S — интервал, с (" +
            number(render.FrameIntervalS) + ")\n",
    };
    for (const QString& line : shown) {
        QVERIFY2(help.contains(line), qPrintable(line));
    }
}

// The progress line is Russian: a decimal comma in whatever locale the program runs.
void TestOptions::ProgressHasTheDecimalComma()
{
    QCOMPARE(QString::fromStdString(ProgressText(399000000, 1000000000, 10.0)),
             QStringLiteral(" 39,9 %, 39,9 млн перемещений/с, осталось 15 с"));
    QCOMPARE(QString::fromStdString(ProgressText(1000, 1000, 0.5)),
             QStringLiteral("100,0 %, 0,002 млн перемещений/с, осталось 0 с"));
}

QTEST_GUILESS_MAIN(TestOptions)
#include "test_options.moc"
