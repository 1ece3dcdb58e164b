#include "app/application.h"
#include "platform/controls.h"
#include "app/form1.h"
#include "results/table_text.h"
#include "sim_support.h"
#include "support/main_window.h"

#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

using namespace altavan;

namespace {

// Clicks the middle of `widget` through the X server 0.1 s from now, as the user's mouse would:
// the click waits in the window system's queue like real input.
bool ClickSoon(QWidget* widget)
{
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return QProcess::startDetached(QStringLiteral("xdotool"),
                                   {"sleep", "0.1", "mousemove", QString::number(at.x()), QString::number(at.y()),
                                    "click", "1"});
}

} // namespace

// A click during a run's start pause, delivered through a real display.
class TestStartPause : public QObject, public MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { ConfigureApplication(); }

    void init() { QVERIFY(Open(CountingSeeds | ExposedIsEnough)); }

    void cleanup() { Close(); }

    void InputWaitsForTheFirstMove_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::newRow("Стоп") << false;
        QTest::newRow("Очистить") << true;
    }

    // The click is handled after the first move: one move is made and shown with its table,
    // and the trajectory pen is black as every drawn move leaves it.
    void InputWaitsForTheFirstMove()
    {
        QFETCH(bool, clear);
        QVERIFY(ClickSoon(clear ? static_cast<QWidget*>(Form->Button3) : Form->Button1));
        Form->Button1->click();

        QVERIFY(!Form->IsRunning());
        QCOMPARE(Form->Button1->text(), Build);
        QCOMPARE(Form->Simulation.MoveCount(), 2);
        const QString table = Form->RichEdit1->toPlainText();
        QVERIFY2(table.startsWith(Shown(TableText("5", ""))), qPrintable(table));
        QCOMPARE(Form->RichEdit1->document()->blockCount(), 6);
        QVERIFY(table.section('\n', 4, 4).startsWith("  "));
        if (clear) {
            QCOMPARE(Form->Label15->text(), QStringLiteral("0"));
            QVERIFY(AllOf(Form->Simulation.Drawing().Particle(), Black));
            QCOMPARE(FirstFreshPictureFault(Form->Simulation.Drawing().Trajectory(), Black), QString());
        } else {
            QCOMPARE(Form->Label15->text(), QStringLiteral("1"));
            QVERIFY(!AllOf(Form->Simulation.Drawing().Particle(), Black));
            QCOMPARE(Form->Simulation.Drawing().Trajectory().PenColor(), Black);
        }
        QVERIFY(Boxes.Seen.isEmpty());
    }
};

QTEST_MAIN(TestStartPause)
#include "test_start_pause.moc"
