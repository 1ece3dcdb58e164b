#include "app/application.h"
#include "app/controls.h"
#include "app/form1.h"
#include "platform/messagebox.h"
#include "results/table_text.h"
#include "sim_support.h"

#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <memory>

using namespace altavan;

namespace {

// Seeds 1, 2, 3, ... for the re-seeds of a run.
RandomGenerator CountingGenerator()
{
    auto next = std::make_shared<uint32_t>(0);
    return RandomGenerator([next] { return ++*next; });
}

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
class TestStartPause : public QObject {
    Q_OBJECT

private:
    TForm1* Form = nullptr;
    QStringList Boxes;

private slots:
    void initTestCase()
    {
        ConfigureApplication();
        SetBoxInterceptor([this](BoxKind, const QString&, const QString& text) {
            Boxes << text;
            return false;
        });
    }

    void init()
    {
        Boxes.clear();
        Form = new TForm1;
        Form->Simulation.Generator() = CountingGenerator();
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form));
    }

    void cleanup() { delete Form; }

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
        QCOMPARE(Form->Button1->text(), QStringLiteral("Построить"));
        QCOMPARE(Form->Simulation.MoveCount(), 2);
        const QString table = Form->RichEdit1->toPlainText();
        QVERIFY2(table.startsWith(QString::fromStdString(TableText("5", "")).replace('\r', '\n')), qPrintable(table));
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
        QVERIFY(Boxes.isEmpty());
    }
};

QTEST_MAIN(TestStartPause)
#include "test_start_pause.moc"
