#include "app/application.h"
#include "platform/controls.h"
#include "app/form1.h"
#include "sim/walk.h"
#include "sim_support.h"
#include "support/main_window.h"

#include <QLabel>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <vector>

using namespace altavan;

class TestRun : public QObject, public MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { ConfigureApplication(); }

    void init()
    {
        QVERIFY(Open(CountingSeeds));
        RecordPauses();
    }

    void cleanup() { Close(); }

    void RunDrawsTheWalkStepByStep();
    void SecondStartBeginsAfresh();
    void ChecksComeFirst_data();
    void ChecksComeFirst();
    void ChecksAlsoGuardTheStopPress();
    void FailedStartOrRunReturnsToIdle_data();
    void FailedStartOrRunReturnsToIdle();
    void HandlersEndRealPausesAtOnce_data();
    void HandlersEndRealPausesAtOnce();
    void ClearWhileIdleDrawsFreshPicture();
    void StartNestedInPauseEndsOuterRun();
};

void TestRun::RunDrawsTheWalkStepByStep()
{
    // The same walk worked out on its own, to compare pictures with after every move.
    Fields reference;
    reference.ClearFields();
    reference.DrawGrid();
    RandomGenerator generator = CountingGenerator();
    const Parameters params = DefaultParameters();
    Walk walk;
    walk.Start(params, reference);
    walk.StartTrajectory(reference);
    int32_t moveCount = 1;
    std::vector<double> lengths;

    const size_t moves = 12;
    int mismatches = 0;
    QStringList counters;
    OnPause = [&] {
        counters << Form->Label15->text();
        if (Pauses.size() == 1) {
            QCOMPARE(Form->Button1->text(), Stop);
            QVERIFY(Form->IsRunning());
            QCOMPARE(ParticleBounds(Form->Simulation.Drawing()), QRect(QPoint(145, 145), QPoint(154, 154)));
            QCOMPARE(Form->Simulation.Drawing().Trajectory().PenColor(), Red);
            QCOMPARE(Form->Simulation.Drawing().Trajectory().PenX(), int64_t(150));
        } else {
            walk.Step(reference, generator, moveCount, [&](double length) { lengths.push_back(length); });
        }
        if (Form->Simulation.Drawing().Particle().Pixels() != reference.Particle().Pixels()
            || Form->Simulation.Drawing().Trajectory().Pixels() != reference.Trajectory().Pixels())
            ++mismatches;
        if (Pauses.size() == moves + 1)
            Form->Button1->click();
    };
    Form->Button1->click();

    QCOMPARE(mismatches, 0);
    QCOMPARE(Pauses.front(), int64_t(500));
    for (size_t i = 1; i < Pauses.size(); ++i)
        QCOMPARE(Pauses[i], int64_t(2500));
    QCOMPARE(Pauses.size(), moves + 1);
    // The counter reads 1 at the start and the number of each move while it is shown.
    QStringList expected;
    for (size_t i = 0; i <= moves; ++i)
        expected << QString::number(std::max<size_t>(i, 1));
    QCOMPARE(counters, expected);
    QVERIFY(!lengths.empty());
    for (double length : lengths)
        QVERIFY(length >= 76 && length <= 83);
    QCOMPARE(Form->Simulation.MoveCount(), int32_t(moves + 1));
    QCOMPARE(Form->Label15->text(), QString::number(moves));
    QCOMPARE(Form->Button1->text(), Build);
    QVERIFY(!Form->IsRunning());
    QVERIFY(Form->Edit1->hasFocus());
    QVERIFY(Boxes.Seen.isEmpty());
}

void TestRun::SecondStartBeginsAfresh()
{
    At(3, [this] { Form->Button1->click(); });
    Form->Button1->click();
    QCOMPARE(Form->Simulation.MoveCount(), 4);

    Pauses.clear();
    QStringList counters;
    OnPause = [&] {
        counters << Form->Label15->text();
        if (Pauses.size() == 1) {
            QCOMPARE(Form->Simulation.MoveCount(), 1);
            QCOMPARE(ParticleBounds(Form->Simulation.Drawing()), QRect(QPoint(145, 145), QPoint(154, 154)));
            // Only the new start dot is on the trajectory field: the old path is gone.
            const Canvas& trajectory = Form->Simulation.Drawing().Trajectory();
            QCOMPARE(FirstFreshPictureFault(trajectory, Black, QRect(147, 147, 6, 6)), QString());
            QCOMPARE(trajectory.Pixel(150, 150), Black);
            Form->Button1->click();
        }
    };
    Form->Button1->click();
    QCOMPARE(counters, QStringList{QStringLiteral("1")});
    QCOMPARE(Form->Label15->text(), QStringLiteral("1"));
    QVERIFY(!Form->IsRunning());
}

void TestRun::ChecksComeFirst_data()
{
    // Which texts give which warning is the run's own table (test_run_core); here, what the
    // window shows for each of the two.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("warning");
    QTest::newRow("empty viscosity") << QStringList{"500", "0,35", "", "5", "5"} << EmptyBoxText;
    QTest::newRow("interval 0") << QStringList{"500", "0,35", "1e-3", "0", "5"} << ZeroBoxText;
}

void TestRun::ChecksComeFirst()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, warning);
    SetTexts(texts);
    Form->Simulation.Drawing().DrawParticle(40, 40, 5);
    const std::vector<Rgb> before = Form->Simulation.Drawing().Particle().Pixels();
    Form->Button1->click();
    QCOMPARE(Boxes.Seen, QStringList{"Warning|" + warning});
    QVERIFY(Pauses.empty());
    QVERIFY(!Form->IsRunning());
    QCOMPARE(Form->Button1->text(), Build);
    QCOMPARE(Form->Label15->text(), QStringLiteral("0"));
    QVERIFY(Form->Simulation.Drawing().Particle().Pixels() == before);
}

void TestRun::ChecksAlsoGuardTheStopPress()
{
    At(2, [this] {
        Form->Edit3->setText(QString());
        Form->Button1->click();
        Form->Edit3->setText(QStringLiteral("1e-3"));
        Form->Edit4->setText(QStringLiteral("0"));
        Form->Button1->click();
        QVERIFY(Form->IsRunning());
        QCOMPARE(Form->Button1->text(), Stop);
        Form->Edit4->setText(QStringLiteral("5"));
        Form->Button1->click();
    });
    Form->Button1->click();
    QCOMPARE(Boxes.Seen, (QStringList{"Warning|" + EmptyBoxText, "Warning|" + ZeroBoxText}));
    QCOMPARE(Pauses.size(), size_t(3));
    QVERIFY(!Form->IsRunning());
    QCOMPARE(Form->Button1->text(), Build);
}

void TestRun::FailedStartOrRunReturnsToIdle_data()
{
    // The run's failure table with the state each error leaves is in test_run_core; here, one
    // case of each stage the window shows differently.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("counter");
    // Whether the error came after the fresh picture was drawn.
    QTest::addColumn<bool>("fresh");
    QTest::newRow("empty scale") << QStringList{"500", "0,35", "1e-3", "5", ""}
                                 << "'' is not a valid integer value." << "0" << false;
    QTest::newRow("radius not a number") << QStringList{"500", "0,3,5", "1e-3", "5", "5"}
                                         << "'0,3,5' is not a valid floating point value." << "0" << false;
    QTest::newRow("radius 0,0") << QStringList{"500", "0,0", "1e-3", "5", "5"}
                                << "Floating point division by zero." << "0" << false;
    QTest::newRow("interval 00") << QStringList{"500", "0,35", "1e-3", "00", "5"}
                                 << "Invalid floating point operation." << "0" << true;
    QTest::newRow("scale 0: in the first move") << QStringList{"500", "0,35", "1e-3", "5", "0"}
                                                << "Floating point division by zero." << "1" << true;
}

void TestRun::FailedStartOrRunReturnsToIdle()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, error);
    QFETCH(QString, counter);
    QFETCH(bool, fresh);
    SetTexts(texts);
    Form->Simulation.Drawing().DrawParticle(40, 40, 5);
    Form->Button1->click();
    QCOMPARE(Boxes.Seen, QStringList{"Error|" + error});
    QVERIFY(!Form->IsRunning());
    QCOMPARE(Form->Button1->text(), Build);
    QCOMPARE(Form->Label15->text(), counter);
    // The fields stay as the error left them: no particle once the fresh picture was drawn.
    QCOMPARE(ParticleBounds(Form->Simulation.Drawing()).isNull(), fresh);

    // The next press starts a run at once.
    Boxes.Clear();
    Pauses.clear();
    SetTexts({"500", "0,35", "1e-3", "5", "5"});
    At(1, [this] { Form->Button1->click(); });
    Form->Button1->click();
    QVERIFY(Boxes.Seen.isEmpty());
    QCOMPARE(Pauses.size(), size_t(2));
    QCOMPARE(Form->Label15->text(), QStringLiteral("1"));
}

void TestRun::HandlersEndRealPausesAtOnce_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("Стоп") << "5" << "Button1" << Build << false;
    QTest::newRow("Очистить") << "5" << "Button3" << Build << true;
    QTest::newRow("Выход answered No") << "5" << "Button2" << Build << false;
    QTest::newRow("Стоп in a pause of 31 years") << "2000000000" << "Button1" << Build << false;
}

void TestRun::HandlersEndRealPausesAtOnce()
{
    QFETCH(QString, interval);
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(bool, cleared);
    Form->PauseHook = nullptr;
    Form->Edit4->setText(interval);
    PushButton* press = button == "Button1" ? Form->Button1 : button == "Button2" ? Form->Button2 : Form->Button3;
    // The press lands in the first step pause: the first move is made and the run goes on.
    // The poll goes on ticking; a tick inside that pause after the press (at the event loop
    // level of the press) means the pause was not cut.
    int pressLevel = -1;
    QString counterAtPress;
    bool pauseWentOn = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, Form, [&] {
        const int level = QThread::currentThread()->loopLevel();
        if (pressLevel >= 0) {
            pauseWentOn = pauseWentOn || level >= pressLevel;
        } else if (Form->IsRunning() && Form->Simulation.MoveCount() == 2) {
            pressLevel = level;
            counterAtPress = Form->Label15->text();
            press->click();
        }
    });
    poll.start();
    Form->Button1->click();
    poll.stop();
    QCOMPARE(counterAtPress, QStringLiteral("1"));
    QVERIFY(!pauseWentOn);
    QVERIFY(!Form->IsRunning());
    QCOMPARE(Form->Button1->text(), caption);
    // One move was made, and nothing is drawn after the handler ran.
    QCOMPARE(Form->Simulation.MoveCount(), 2);
    QCOMPARE(AllOf(Form->Simulation.Drawing().Particle(), Black), cleared);
    QCOMPARE(Form->Label15->text(), cleared ? QStringLiteral("0") : QStringLiteral("1"));
    QCOMPARE(Boxes.Seen.size(), button == "Button2" ? 1 : 0);
}

void TestRun::ClearWhileIdleDrawsFreshPicture()
{
    At(4, [this] { Form->Button1->click(); });
    Form->Button1->click();
    QVERIFY(!AllOf(Form->Simulation.Drawing().Particle(), Black));
    const int32_t moveCount = Form->Simulation.MoveCount();
    Form->Button3->click();
    QVERIFY(AllOf(Form->Simulation.Drawing().Particle(), Black));
    // A run leaves the trajectory pen black, which the new outline shows at the right and bottom.
    QCOMPARE(FirstFreshPictureFault(Form->Simulation.Drawing().Trajectory(), Black), QString());
    QCOMPARE(Form->Label15->text(), QStringLiteral("0"));
    QCOMPARE(Form->Button1->text(), Build);
    QCOMPARE(Form->Simulation.MoveCount(), moveCount);
    QVERIFY(Boxes.Seen.isEmpty());
}

void TestRun::StartNestedInPauseEndsOuterRun()
{
    // Stop and a new start reach the window during one pause: the new run goes on inside the
    // old one, and the old one ends after it without drawing anything more.
    std::vector<Rgb> innerParticle;
    std::vector<Rgb> innerTrajectory;
    OnPause = [&] {
        if (Pauses.size() == 3) {
            Form->Button1->click();
            Form->Button1->click();
        } else if (Pauses.size() == 6) {
            Form->Button1->click();
            innerParticle = Form->Simulation.Drawing().Particle().Pixels();
            innerTrajectory = Form->Simulation.Drawing().Trajectory().Pixels();
        }
    };
    Form->Button1->click();
    QCOMPARE(Pauses.size(), size_t(6));
    QCOMPARE(Pauses[3], int64_t(500));
    QCOMPARE(Form->Simulation.MoveCount(), 3);
    QCOMPARE(Form->Label15->text(), QStringLiteral("2"));
    QVERIFY(Form->Simulation.Drawing().Particle().Pixels() == innerParticle);
    QVERIFY(Form->Simulation.Drawing().Trajectory().Pixels() == innerTrajectory);
    QVERIFY(!Form->IsRunning());
    QCOMPARE(Form->Button1->text(), Build);
}

QTEST_MAIN(TestRun)
#include "test_run.moc"
