#include "app/application.h"
#include "app/controls.h"
#include "app/form1.h"
#include "platform/errors.h"
#include "platform/messagebox.h"
#include "sim/walk.h"
#include "sim_support.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

using namespace altavan;

namespace {

const QString EmptyBoxText = QStringLiteral("Проверьте, правильно ли вы ввели данные?");
const QString ZeroBoxText = QStringLiteral("Вы ввели не допустимое значение! Попробуйте еще раз.");
const QString Build = QStringLiteral("Построить");
const QString Stop = QStringLiteral("Стоп");

// Seeds 1, 2, 3, ... for the re-seeds of a run.
RandomGenerator CountingGenerator()
{
    auto next = std::make_shared<uint32_t>(0);
    return RandomGenerator([next] { return ++*next; });
}

} // namespace

class TestRun : public QObject {
    Q_OBJECT

private:
    TForm1* Form = nullptr;
    QStringList Boxes;
    bool ConfirmAnswer = false;
    std::vector<int64_t> Pauses;
    // What happens at each pause of a run, after the pause is noted.
    std::function<void()> OnPause;

    // At the pause after `moves` moves (0: the start pause), `action` runs inside the run.
    void At(size_t moves, const std::function<void()>& action)
    {
        OnPause = [this, moves, action] {
            if (Pauses.size() == moves + 1)
                action();
        };
    }

    void SetBoxes(const QStringList& texts)
    {
        EditBox* boxes[] = {Form->Edit1, Form->Edit2, Form->Edit3, Form->Edit4, Form->Edit5};
        for (int i = 0; i < 5; ++i)
            boxes[i]->setText(texts[i]);
    }

private slots:
    void initTestCase() { ConfigureApplication(); }

    void init()
    {
        Boxes.clear();
        Pauses.clear();
        OnPause = nullptr;
        ConfirmAnswer = false;
        SetBoxInterceptor([this](BoxKind kind, const QString&, const QString& text) {
            Boxes << QStringLiteral("%1|%2").arg(int(kind)).arg(text);
            return ConfirmAnswer;
        });
        Form = new TForm1;
        Form->Simulation.Generator() = CountingGenerator();
        Form->PauseHook = [this](int64_t ms) {
            Pauses.push_back(ms);
            if (OnPause)
                OnPause();
            // A run the test forgot to stop must not go on for ever.
            if (Pauses.size() > 1000)
                Form->SetRunning(false);
        };
        Form->show();
        QVERIFY(QTest::qWaitForWindowActive(Form));
    }

    void cleanup()
    {
        delete Form;
        SetBoxInterceptor({});
    }

    void runDrawsTheWalkStepByStep();
    void secondStartBeginsAfresh();
    void checksComeFirst_data();
    void checksComeFirst();
    void checksAlsoGuardTheStopPress();
    void failedStartOrRunReturnsToIdle_data();
    void failedStartOrRunReturnsToIdle();
    void handlersEndRealPausesAtOnce_data();
    void handlersEndRealPausesAtOnce();
    void clearWhileIdleDrawsFreshPicture();
    void startNestedInPauseEndsOuterRun();
};

void TestRun::runDrawsTheWalkStepByStep()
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
    QVERIFY(Boxes.isEmpty());
}

void TestRun::secondStartBeginsAfresh()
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

void TestRun::checksComeFirst_data()
{
    // Which texts give which warning is the run's own table (test_run_core); here, what the
    // window shows for each of the two.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("warning");
    QTest::newRow("empty viscosity") << QStringList{"500", "0,35", "", "5", "5"} << EmptyBoxText;
    QTest::newRow("interval 0") << QStringList{"500", "0,35", "1e-3", "0", "5"} << ZeroBoxText;
}

void TestRun::checksComeFirst()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, warning);
    SetBoxes(texts);
    Form->Simulation.Drawing().DrawParticle(40, 40, 5);
    const std::vector<Rgb> before = Form->Simulation.Drawing().Particle().Pixels();
    Form->Button1->click();
    QCOMPARE(Boxes, QStringList{QStringLiteral("%1|%2").arg(int(BoxKind::Warning)).arg(warning)});
    QVERIFY(Pauses.empty());
    QVERIFY(!Form->IsRunning());
    QCOMPARE(Form->Button1->text(), Build);
    QCOMPARE(Form->Label15->text(), QStringLiteral("0"));
    QVERIFY(Form->Simulation.Drawing().Particle().Pixels() == before);
}

void TestRun::checksAlsoGuardTheStopPress()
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
    QCOMPARE(Boxes, (QStringList{QStringLiteral("%1|%2").arg(int(BoxKind::Warning)).arg(EmptyBoxText),
                                 QStringLiteral("%1|%2").arg(int(BoxKind::Warning)).arg(ZeroBoxText)}));
    QCOMPARE(Pauses.size(), size_t(3));
    QVERIFY(!Form->IsRunning());
    QCOMPARE(Form->Button1->text(), Build);
}

void TestRun::failedStartOrRunReturnsToIdle_data()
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

void TestRun::failedStartOrRunReturnsToIdle()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, error);
    QFETCH(QString, counter);
    QFETCH(bool, fresh);
    SetBoxes(texts);
    Form->Simulation.Drawing().DrawParticle(40, 40, 5);
    Form->Button1->click();
    QCOMPARE(Boxes, QStringList{QStringLiteral("%1|%2").arg(int(BoxKind::Error)).arg(error)});
    QVERIFY(!Form->IsRunning());
    QCOMPARE(Form->Button1->text(), Build);
    QCOMPARE(Form->Label15->text(), counter);
    // The fields stay as the error left them: no particle once the fresh picture was drawn.
    QCOMPARE(ParticleBounds(Form->Simulation.Drawing()).isNull(), fresh);

    // The next press starts a run at once.
    Boxes.clear();
    Pauses.clear();
    SetBoxes({"500", "0,35", "1e-3", "5", "5"});
    At(1, [this] { Form->Button1->click(); });
    Form->Button1->click();
    QVERIFY(Boxes.isEmpty());
    QCOMPARE(Pauses.size(), size_t(2));
    QCOMPARE(Form->Label15->text(), QStringLiteral("1"));
}

void TestRun::handlersEndRealPausesAtOnce_data()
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

void TestRun::handlersEndRealPausesAtOnce()
{
    QFETCH(QString, interval);
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(bool, cleared);
    Form->PauseHook = nullptr;
    Form->Edit4->setText(interval);
    PushButton* press = button == "Button1" ? Form->Button1 : button == "Button2" ? Form->Button2 : Form->Button3;
    // The press lands in the first step pause: after the 500 ms start pause.
    QTimer::singleShot(900, Form, [press] { press->click(); });
    QElapsedTimer elapsed;
    elapsed.start();
    Form->Button1->click();
    const qint64 took = elapsed.elapsed();
    QVERIFY2(took >= 800 && took < 2000, qPrintable(QString::number(took)));
    QVERIFY(!Form->IsRunning());
    QCOMPARE(Form->Button1->text(), caption);
    // One move was made, and nothing is drawn after the handler ran.
    QCOMPARE(Form->Simulation.MoveCount(), 2);
    QCOMPARE(AllOf(Form->Simulation.Drawing().Particle(), Black), cleared);
    QCOMPARE(Form->Label15->text(), cleared ? QStringLiteral("0") : QStringLiteral("1"));
    QCOMPARE(Boxes.size(), button == "Button2" ? 1 : 0);
}

void TestRun::clearWhileIdleDrawsFreshPicture()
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
    QVERIFY(Boxes.isEmpty());
}

void TestRun::startNestedInPauseEndsOuterRun()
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
