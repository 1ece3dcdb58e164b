// The run without a window: the checks of a press, the start and iteration order, and the state
// each failure leaves behind.
#include "results/value_text.h"
#include "sim/run.h"
#include "sim_support.h"
#include "support/seeds.h"
#include "support/thrown.h"

#include <QTest>

using namespace altavan;

namespace {

const std::string Comma = ",";

BoxTexts Texts(const QStringList& texts)
{
    return {texts[0].toStdString(), texts[1].toStdString(), texts[2].toStdString(), texts[3].toStdString(),
            texts[4].toStdString()};
}

// The default texts of the boxes.
BoxTexts DefaultTexts()
{
    return Texts({"500", "0,35", "1e-3", "5", "5"});
}

// A run with known seeds after `moves` moves with the default texts, stopped.
void RunMoves(Run& run, int moves)
{
    run.Generator() = CountingGenerator();
    run.Start(DefaultTexts(), Comma);
    run.BeginMoves();
    for (int i = 0; i < moves; ++i)
        run.Iterate(Comma);
    run.SetRunning(false);
}

} // namespace

Q_DECLARE_METATYPE(Warning)

class TestRunCore : public QObject {
    Q_OBJECT

private slots:
    void ChecksOfAPress_data();
    void ChecksOfAPress();
    void ParametersAreReadInBoxOrder();
    void StartBeginsAfresh();
    void EveryMoveCountsAndRecordsNewDirections();
    void FailuresLeaveTheStateOfTheirMoment_data();
    void FailuresLeaveTheStateOfTheirMoment();
};

void TestRunCore::ChecksOfAPress_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<Warning>("warning");
    QTest::newRow("default texts") << QStringList{"500", "0,35", "1e-3", "5", "5"} << Warning::None;
    QTest::newRow("empty temperature") << QStringList{"", "0,35", "1e-3", "5", "5"} << Warning::EmptyBox;
    QTest::newRow("empty radius") << QStringList{"500", "", "1e-3", "5", "5"} << Warning::EmptyBox;
    QTest::newRow("empty viscosity") << QStringList{"500", "0,35", "", "5", "5"} << Warning::EmptyBox;
    QTest::newRow("empty interval") << QStringList{"500", "0,35", "1e-3", "", "5"} << Warning::EmptyBox;
    QTest::newRow("empty scale is not checked") << QStringList{"500", "0,35", "1e-3", "5", ""} << Warning::None;
    QTest::newRow("empty box before a 0 box") << QStringList{"500", "0", "1e-3", "", "5"} << Warning::EmptyBox;
    QTest::newRow("radius 0") << QStringList{"500", "0", "1e-3", "5", "5"} << Warning::ZeroValue;
    QTest::newRow("viscosity 0") << QStringList{"500", "0,35", "0", "5", "5"} << Warning::ZeroValue;
    QTest::newRow("interval 0") << QStringList{"500", "0,35", "1e-3", "0", "5"} << Warning::ZeroValue;
    QTest::newRow("temperature and scale 0 pass") << QStringList{"0", "0,35", "1e-3", "5", "0"} << Warning::None;
    QTest::newRow("interval 00 passes") << QStringList{"500", "0,35", "1e-3", "00", "5"} << Warning::None;
    QTest::newRow("radius 0,0 passes") << QStringList{"500", "0,0", "1e-3", "5", "5"} << Warning::None;
    QTest::newRow("viscosity ' 0' passes") << QStringList{"500", "0,35", " 0", "5", "5"} << Warning::None;
}

void TestRunCore::ChecksOfAPress()
{
    QFETCH(QStringList, texts);
    QFETCH(Warning, warning);
    QCOMPARE(Run::Check(Texts(texts)), warning);
}

void TestRunCore::ParametersAreReadInBoxOrder()
{
    Run run;
    run.ReadParameters(Texts({"300", "0,5", "2e-3", "7", "3"}), Comma);
    QCOMPARE(run.Params().Temperature, 300);
    QCOMPARE(run.Params().ParticleRadius, 0.5);
    QCOMPARE(run.Params().Viscosity, 2e-3);
    QCOMPARE(run.Params().Interval, 7);
    QCOMPARE(run.Params().Scale, 3);
    QCOMPARE(run.MoveCount(), 1);
    // The regional separator is taken besides the comma.
    run.ReadParameters(Texts({"300", "0.25", "2e-3", "7", "3"}), ".");
    QCOMPARE(run.Params().ParticleRadius, 0.25);

    // Temperature, interval and radius come before the viscosity, which fails; the rest stays.
    RunMoves(run, 8);
    QCOMPARE(run.MoveCount(), 9);
    QCOMPARE(ErrorText([&] { run.ReadParameters(Texts({"400", "0,75", "1e", "6", "2"}), Comma); }),
             QStringLiteral("'1e' is not a valid floating point value"));
    QCOMPARE(run.Params().Temperature, 400);
    QCOMPARE(run.Params().Interval, 6);
    QCOMPARE(run.Params().ParticleRadius, 0.75);
    QCOMPARE(run.Params().Viscosity, 1e-3);
    QCOMPARE(run.Params().Scale, 5);
    QCOMPARE(run.MoveCount(), 9);
}

void TestRunCore::StartBeginsAfresh()
{
    // A run stopped after a move that ended at a wall.
    Run run;
    RunMoves(run, 0);
    run.SetRunning(true);
    for (int i = 0; i < 100 && !run.Particle().Bounced; ++i)
        run.Iterate(Comma);
    run.SetRunning(false);
    QVERIFY(run.Particle().Bounced);
    QVERIFY(run.Values().LineCount() > 0);
    QVERIFY(run.DisplacementIndex() > 1);

    run.Start(DefaultTexts(), Comma);
    QVERIFY(run.IsRunning());
    QCOMPARE(run.MoveCount(), 1);
    QCOMPARE(run.Params().MeanStep(), DefaultParameters().MeanStep());
    QCOMPARE(run.Values().LineCount(), size_t(0));
    QCOMPARE(run.Values().Text(), std::string());
    // Only the particle at the centre and the start dot are on the fresh picture.
    QCOMPARE(run.Particle().PositionX, 150.0);
    QCOMPARE(run.Particle().PositionY, 150.0);
    QCOMPARE(ParticleBounds(run.Drawing()), QRect(QPoint(145, 145), QPoint(154, 154)));
    QCOMPARE(FirstFreshPictureFault(run.Drawing().Trajectory(), Black, QRect(147, 147, 6, 6)), QString());
    QCOMPARE(run.Drawing().Trajectory().Pixel(150, 150), Black);
    QCOMPARE(run.Drawing().Trajectory().PenColor(), Red);
    QCOMPARE(run.Drawing().Trajectory().PenX(), int64_t(150));

    // The slot index starts again only after the start pause, and the first move draws a new
    // direction whatever the last run's move met.
    QVERIFY(run.DisplacementIndex() > 1);
    run.BeginMoves();
    QCOMPARE(run.DisplacementIndex(), 1);
    QVERIFY(!run.Particle().Bounced);
    run.Iterate(Comma);
    QCOMPARE(run.Values().LineCount(), size_t(1));
    QCOMPARE(run.MoveCount(), 2);
}

void TestRunCore::EveryMoveCountsAndRecordsNewDirections()
{
    Run run;
    run.Generator() = CountingGenerator();
    run.Start(DefaultTexts(), Comma);
    run.BeginMoves();

    // The same walk worked out on its own, to compare pictures with after every move.
    Fields reference;
    RandomGenerator generator = CountingGenerator();
    Walk walk;
    walk.Start(DefaultParameters(), reference);
    walk.StartTrajectory(reference);
    int32_t moveCount = 1;

    int replays = 0;
    int newDirections = 0;
    for (int32_t move = 1; move <= 300; ++move) {
        const bool replay = run.Particle().Bounced;
        const size_t lines = run.Values().LineCount();
        const uint32_t seed = run.Generator().Seed();
        run.Iterate(move % 2 ? Comma : ".");
        walk.Step(reference, generator, moveCount, [](double) {});
        QCOMPARE(run.MoveCount(), move + 1);
        QVERIFY(run.IsRunning());
        QCOMPARE(run.DisplacementIndex(), int32_t(run.Values().LineCount()) + 1);
        if (replay) {
            ++replays;
            QCOMPARE(run.Values().LineCount(), lines);
            QCOMPARE(run.Generator().Seed(), seed);
        } else {
            ++newDirections;
            QCOMPARE(run.Values().LineCount(), lines + 1);
            QCOMPARE(run.Values().Displacement(int32_t(lines) + 1), run.Particle().StepLength);
            const std::string line = ValueLine(run.Particle().StepLength, 5, move % 2 ? Comma : ".");
            QVERIFY(run.Values().Text().size() >= line.size());
            QCOMPARE(run.Values().Text().substr(run.Values().Text().size() - line.size()), line);
        }
        QCOMPARE(run.Particle().PositionX, walk.PositionX);
        QCOMPARE(run.Particle().PositionY, walk.PositionY);
        QVERIFY(run.Drawing().Particle().Pixels() == reference.Particle().Pixels());
        QVERIFY(run.Drawing().Trajectory().Pixels() == reference.Trajectory().Pixels());
    }
    QVERIFY(replays > 0);
    QVERIFY(newDirections > 0);
}

void TestRunCore::FailuresLeaveTheStateOfTheirMoment_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("error");
    // Whether the error comes in the first move rather than in the start.
    QTest::addColumn<bool>("inMove");
    // The move counter afterwards: a conversion error leaves the one of the run before.
    QTest::addColumn<int>("moveCount");
    // Whether the fields show the fresh picture without a particle, or still the run before.
    QTest::addColumn<bool>("fresh");
    QTest::newRow("empty scale") << QStringList{"500", "0,35", "1e-3", "5", ""}
                                 << "'' is not a valid integer value" << false << 4 << false;
    QTest::newRow("temperature not a number") << QStringList{"5a", "0,35", "1e-3", "5", "5"}
                                              << "'5a' is not a valid integer value" << false << 4 << false;
    QTest::newRow("interval too large") << QStringList{"500", "0,35", "1e-3", "2147483648", "5"}
                                        << "'2147483648' is not a valid integer value" << false << 4 << false;
    QTest::newRow("radius not a number") << QStringList{"500", "0,3,5", "1e-3", "5", "5"}
                                         << "'0,3,5' is not a valid floating point value" << false << 4 << false;
    QTest::newRow("radius 0,0") << QStringList{"500", "0,0", "1e-3", "5", "5"}
                                << "Floating point division by zero" << false << 1 << false;
    QTest::newRow("radius 0,0 and temperature 0") << QStringList{"0", "0,0", "1e-3", "5", "5"}
                                                  << "Invalid floating point operation" << false << 1 << false;
    QTest::newRow("negative viscosity") << QStringList{"500", "0,35", "-1e-3", "5", "5"}
                                        << "Invalid floating point operation" << false << 1 << false;
    QTest::newRow("interval 00") << QStringList{"500", "0,35", "1e-3", "00", "5"}
                                 << "Invalid floating point operation" << false << 1 << true;
    QTest::newRow("scale 0: in the first move") << QStringList{"500", "0,35", "1e-3", "5", "0"}
                                                << "Floating point division by zero" << true << 1 << false;
}

void TestRunCore::FailuresLeaveTheStateOfTheirMoment()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, error);
    QFETCH(bool, inMove);
    QFETCH(int, moveCount);
    QFETCH(bool, fresh);
    Run run;
    RunMoves(run, 3);
    const std::vector<Rgb> particle = run.Drawing().Particle().Pixels();
    const std::vector<Rgb> trajectory = run.Drawing().Trajectory().Pixels();

    if (inMove) {
        // The first seed gives a step other than 0, which would fail as 0 / 0 instead.
        run.Generator() = CountingGenerator();
        run.Start(Texts(texts), Comma);
        run.BeginMoves();
        QCOMPARE(ErrorText([&] { run.Iterate(Comma); }), error);
        // Slot 1 holds the step, but no line was added, the index and the particle stay.
        QCOMPARE(run.Values().Displacement(1), run.Particle().StepLength);
        QCOMPARE(run.DisplacementIndex(), 1);
        QCOMPARE(run.Particle().PositionX, 150.0);
        QCOMPARE(run.Particle().PositionY, 150.0);
    } else {
        QCOMPARE(ErrorText([&] { run.Start(Texts(texts), Comma); }), error);
    }
    // The run leaves going back to idle to the window.
    QVERIFY(run.IsRunning());
    QCOMPARE(run.MoveCount(), moveCount);
    QCOMPARE(run.Values().LineCount(), size_t(0));
    if (fresh) {
        QVERIFY(AllOf(run.Drawing().Particle(), Black));
        QCOMPARE(FirstFreshPictureFault(run.Drawing().Trajectory(), Black), QString());
    } else if (!inMove) {
        QVERIFY(run.Drawing().Particle().Pixels() == particle);
        QVERIFY(run.Drawing().Trajectory().Pixels() == trajectory);
    }
}

QTEST_MAIN(TestRunCore)
#include "test_run_core.moc"
