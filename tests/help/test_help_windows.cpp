#include "app/application.h"
#include "platform/controls.h"
#include "app/form1.h"
#include "help/form2.h"
#include "help/form3.h"
#include "help/help_texts.h"
#include "platform/canvas.h"
#include "support/main_window.h"
#include "support/real_box.h"
#include "support/real_menu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using namespace altavan;

namespace {

// The few pixels that tell a fresh picture from a drawn-over one.
bool FieldsAreFresh(const Fields& fields)
{
    const Canvas& particle = fields.Particle();
    const Canvas& trajectory = fields.Trajectory();
    return particle.Pixel(150, 150) == Black && particle.Pixel(5, 5) == Black && trajectory.Pixel(150, 150) == Grey &&
           trajectory.Pixel(152, 152) == White && trajectory.Pixel(15, 7) == Grey && trajectory.Pixel(7, 15) == Grey &&
           trajectory.PenX() == 300 && trajectory.PenY() == 300 && trajectory.PenColor() == Grey;
}

// Draws over both fields the way a run does, so a repaint is visible.
void Scribble(Fields& fields)
{
    fields.DrawParticle(152, 152, 20);
    fields.StartTrajectory(100, 100);
    fields.MarkTrajectoryPoint(100, 100);
    fields.ExtendTrajectory(200, 160);
    fields.MarkTrajectoryPoint(152, 152);
}

} // namespace

class TestHelpWindows : public QObject, public MainWindowFixture {
    Q_OBJECT

private:
    // Sends a close request the way the window system does (title bar, Alt+F4): to the
    // platform window, which hands the widget a spontaneous close event.
    static void CloseFromTitleBar(QWidget* window)
    {
        QCloseEvent close;
        QApplication::sendEvent(window->windowHandle(), &close);
    }

    static QWidget* Window(const QString& which)
    {
        return which == QLatin1String("about") ? static_cast<QWidget*>(Form2) : static_cast<QWidget*>(Form3);
    }

    static QPushButton* OkOf(const QString& which)
    {
        return which == QLatin1String("about") ? Form2->Button1 : Form3->Button1;
    }

    // One row for each help window.
    static void AddWindowRows()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("about") << "about";
        QTest::newRow("instructions") << "instructions";
    }

    static void OpenWindow(const QString& which)
    {
        if (which == QLatin1String("about"))
            Form1->N6Click();
        else
            Form1->N2Click();
    }

private slots:
    void initTestCase() { ConfigureApplication(); }

    void init() { QVERIFY(Open(HelpWindows)); }

    void cleanup() { Close(); }

    void CreatedHidden()
    {
        QVERIFY(!Form2->isVisible());
        QVERIFY(!Form3->isVisible());
        QCOMPARE(Form2->windowTitle(), QStringLiteral("О программе"));
        QCOMPARE(Form2->size(), QSize(436, 557));
        QCOMPARE(Form2->pos(), QPoint(147, 145));
        QCOMPARE(Form3->windowTitle(), QStringLiteral("С чего начать"));
        QCOMPARE(Form3->size(), QSize(475, 566));
        QCOMPARE(Form3->pos(), QPoint(235, 66));
        QCOMPARE(Form2->Label6->text(), QStringLiteral("Разработчик:   Ольтравина"));
        QCOMPARE(Form2->Label7->text(), QStringLiteral("Научный руководитель: Квестанов"));
        QCOMPARE(Form2->Label8->text(), QStringLiteral("Программа моделирует "));
        QCOMPARE(Form2->Label4->text(), QStringLiteral("Проект создан в среде Арвента "));
        QVERIFY(Form3->Label2->text().isEmpty());
    }

    void BorderIcons()
    {
        const Qt::WindowFlags about = Form2->windowFlags();
        QVERIFY(about.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(!about.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!about.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!about.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!about.testFlag(Qt::WindowMaximizeButtonHint));
        const Qt::WindowFlags instructions = Form3->windowFlags();
        QVERIFY(instructions.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(instructions.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(instructions.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!instructions.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!instructions.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(Form2->minimumSize(), Form2->maximumSize());
        QCOMPARE(Form3->minimumSize(), Form3->maximumSize());
    }

    void OkButtons_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("about") << "about" << QRect(176, 520, 55, 30);
        QTest::newRow("instructions") << "instructions" << QRect(184, 520, 55, 30);
    }

    void OkButtons()
    {
        QFETCH(QString, which);
        QFETCH(QRect, geometry);
        QPushButton* ok = OkOf(which);
        QCOMPARE(ok->text(), QStringLiteral("ОК"));
        QCOMPARE(ok->geometry(), geometry);
        QCOMPARE(ok->toolTip(), QStringLiteral("Закрыть приложение"));
        QCOMPARE(ok->cursor().shape(), Qt::PointingHandCursor);
        for (QWidget* child : Window(which)->findChildren<QWidget*>())
            QCOMPARE(child->focusPolicy() != Qt::NoFocus, child == ok);
    }

    void AboutActivation()
    {
        Form1->N6Click();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        QCOMPARE(Form2->frameGeometry().size(), QSize(444, 600));
        QCOMPARE(Form2->Label6->text(), Shown(AboutDeveloper));
        QCOMPARE(Form2->Label7->text(), Shown(AboutSupervisor));
        QCOMPARE(Form2->Label8->text(), Shown(AboutSummary));
        QCOMPARE(Form2->Label4->text(), Shown(AboutCreated));
        QCOMPARE(Form2->Label4->text(), QStringLiteral("Проект создан в среде Арвента в 2009 году\nс изменениями 2022 год"));
        QCOMPARE(Form2->Label3->text(), QStringLiteral("\"Альтавановское движение\""));
        QCOMPARE(QApplication::focusWidget(), Form2->Button1);
        // Labels grow with their texts: the four-line developer caption is four lines high.
        QVERIFY(Form2->Label6->height() >= 4 * Form2->Label6->fontMetrics().height());
        QCOMPARE(Form2->Label3->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    }

    void InstructionsActivation()
    {
        Form1->N2Click();
        QVERIFY(QTest::qWaitForWindowActive(Form3));
        QCOMPARE(Form3->Label2->text(), Shown(InstructionsText));
        QCOMPARE(Form3->Label2->text().count(QLatin1Char('\n')), 18);
        QCOMPARE(Form3->size(), QSize(475, 566));
        QCOMPARE(Form3->Label1->text(), QStringLiteral("Правила работы с программой"));
        QCOMPARE(Form3->Label3->text(), QStringLiteral("Желаем Вам успехов!"));
        QCOMPARE(Form3->Label3->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(QApplication::focusWidget(), Form3->Button1);
    }

    void LabelsFitTheirTexts_data() { AddWindowRows(); }

    // Building the hidden windows leaves the labels unsized; showing sizes every one of them,
    // those that keep their creation texts as well as those given new texts on activation.
    void LabelsFitTheirTexts()
    {
        QFETCH(QString, which);
        QWidget* window = Window(which);
        OpenWindow(which);
        QVERIFY(QTest::qWaitForWindowActive(window));
        const QList<QLabel*> labels = window->findChildren<QLabel*>();
        QVERIFY(labels.size() >= 3);
        for (QLabel* label : labels) {
            QVERIFY2(label->size() == label->sizeHint(), qPrintable(label->text()));
            QVERIFY(label->text().isEmpty() || label->height() >= label->fontMetrics().height());
        }
    }

    void SecondRequestReactivates_data() { AddWindowRows(); }

    void SecondRequestReactivates()
    {
        QFETCH(QString, which);
        QWidget* window = Window(which);
        OpenWindow(which);
        QVERIFY(QTest::qWaitForWindowActive(window));
        const int windows = QApplication::topLevelWidgets().size();
        if (which == QLatin1String("about"))
            Form2->setFixedSize(300, 300);
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form1->Edit1));
        OpenWindow(which);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(window->isVisible());
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);
        QCOMPARE(QApplication::focusWidget(), OkOf(which));
        if (which == QLatin1String("about"))
            QCOMPARE(Form2->frameGeometry().size(), QSize(444, 600));
        QVERIFY(Boxes.Seen.isEmpty());
    }

    void RefusedWhileRunning_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("text");
        QTest::newRow("about") << "about"
                               << "Чтобы просмотреть файл \"О программе\" остановите работу приложения нажав на "
                                  "кнопку \"стоп\".";
        QTest::newRow("instructions") << "instructions"
                                      << "Чтобы просмотреть файл \"С чего начать\" остановите работу приложения "
                                         "нажав на кнопку \"стоп\".";
    }

    void RefusedWhileRunning()
    {
        QFETCH(QString, which);
        QFETCH(QString, text);
        Form1->SetRunning(true);
        OpenWindow(which);
        QCOMPARE(Boxes.Seen, QStringList{"Warning|" + text});
        QCOMPARE(Boxes.Titles, QStringList{"Warning"});
        QVERIFY(!Window(which)->isVisible());
        QVERIFY(Form1->IsRunning());
        QVERIFY(QApplication::activeWindow() == Form1);
    }

    void RefusalFromTheRealMenu_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("about") << "about" << "О программе"
                               << "Чтобы просмотреть файл \"О программе\" остановите работу приложения нажав на "
                                  "кнопку \"стоп\".";
        QTest::newRow("instructions") << "instructions" << "Инструкция"
                                      << "Чтобы просмотреть файл \"С чего начать\" остановите работу приложения "
                                         "нажав на кнопку \"стоп\".";
    }

    // During a run an entry chosen with the mouse in the real menu is refused by a real warning
    // box centred on the screen; afterwards the caret is where the user had put it.
    void RefusalFromTheRealMenu()
    {
        QFETCH(QString, which);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        Boxes.Remove();
        Form1->SetRunning(true);
        QTest::mouseClick(Form1->Edit3, Qt::LeftButton);
        QVERIFY(OpenFromMenuBar(Form1, Form1->N4));
        QAction* entry = nullptr;
        for (QAction* action : Form1->N4->actions()) {
            if (action->text() == caption)
                entry = action;
        }
        QVERIFY(entry);
        const auto seen = AnswerNextBox(Qt::Key_Return);
        QTest::mouseClick(Form1->N4, Qt::LeftButton, Qt::NoModifier, Form1->N4->actionGeometry(entry).center());
        QVERIFY(seen->Shown);
        QCOMPARE(seen->Title, QStringLiteral("Warning"));
        QCOMPARE(seen->Text, text);
        QCOMPARE(seen->Buttons, QStringList{"OK"});
        QCOMPARE(seen->FrameCentre, seen->ScreenCentre);
        QVERIFY(!Window(which)->isVisible());
        QVERIFY(Form1->IsRunning());
        QVERIFY(FocusBackAfterMenu(Form1));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form1->Edit3));
        QVERIFY(Form1->Edit3->selectedText().isEmpty());
    }

    void OkRepaintsAndCloses_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("key");
        QTest::newRow("about, click") << "about" << 0;
        QTest::newRow("about, Enter") << "about" << int(Qt::Key_Return);
        QTest::newRow("about, Space") << "about" << int(Qt::Key_Space);
        QTest::newRow("instructions, click") << "instructions" << 0;
        QTest::newRow("instructions, Enter") << "instructions" << int(Qt::Key_Return);
        QTest::newRow("instructions, Space") << "instructions" << int(Qt::Key_Space);
    }

    // "ОК" gives the main window its fresh fields and closes; the run, the counter and the
    // results stay as they were, and the focus goes back into the first parameter box.
    void OkRepaintsAndCloses()
    {
        QFETCH(QString, which);
        QFETCH(int, key);
        QWidget* window = Window(which);
        Form1->Button2->setFocus();
        OpenWindow(which);
        QVERIFY(QTest::qWaitForWindowActive(window));
        Form1->SetRunning(true);
        Scribble(Form1->Simulation.Drawing());
        QVERIFY(!FieldsAreFresh(Form1->Simulation.Drawing()));
        Form1->ReadParameters();
        Form1->Label15->setText(QStringLiteral("6"));
        Form1->RichEdit1->setPlainText(QStringLiteral("Таблица 1.\n  5,6"));

        if (key == 0)
            QTest::mouseClick(OkOf(which), Qt::LeftButton);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));

        QVERIFY(!window->isVisible());
        QVERIFY(FieldsAreFresh(Form1->Simulation.Drawing()));
        QVERIFY(Form1->IsRunning());
        QCOMPARE(Form1->Simulation.MoveCount(), 1);
        QCOMPARE(Form1->Label15->text(), QStringLiteral("6"));
        QCOMPARE(Form1->RichEdit1->toPlainText(), QStringLiteral("Таблица 1.\n  5,6"));
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form1->Edit1));
        QVERIFY(Boxes.Seen.isEmpty());
    }

    void TitleBarCloseOfInstructionsOnlyHides()
    {
        Form1->Button2->setFocus();
        Form1->N2Click();
        QVERIFY(QTest::qWaitForWindowActive(Form3));
        Scribble(Form1->Simulation.Drawing());
        const std::vector<Rgb> particle = Form1->Simulation.Drawing().Particle().Pixels();
        const std::vector<Rgb> trajectory = Form1->Simulation.Drawing().Trajectory().Pixels();
        CloseFromTitleBar(Form3);
        QVERIFY(!Form3->isVisible());
        QVERIFY(Form1->Simulation.Drawing().Particle().Pixels() == particle);
        QVERIFY(Form1->Simulation.Drawing().Trajectory().Pixels() == trajectory);
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form1->Edit1));
    }

    void AboutRefusesTheWindowSystemsClose()
    {
        Form1->N6Click();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        CloseFromTitleBar(Form2);
        QVERIFY(Form2->isVisible());
        // The program's own close when the application ends is not refused.
        QVERIFY(Form2->close());
        QVERIFY(!Form2->isVisible());
    }

    // A real run: both entries are refused inside its pause, the Instructions window opened
    // before the start closes with its "ОК" under the run, and the run goes on afterwards.
    void DuringARealRun()
    {
        Form1->N2Click();
        QVERIFY(QTest::qWaitForWindowActive(Form3));
        bool freshAfterOk = false;
        RecordPauses();
        OnPause = [&] {
            if (Pauses.size() == 2) {
                Form1->N6Click();
                Form1->N2Click();
                QTest::mouseClick(Form3->Button1, Qt::LeftButton);
                freshAfterOk = FieldsAreFresh(Form1->Simulation.Drawing());
            }
            if (Pauses.size() == 4)
                Form1->SetRunning(false);
        };
        Form1->Button1->click();
        QCOMPARE(Pauses.size(), size_t(4));
        QCOMPARE(Form1->Simulation.MoveCount(), 4);
        QVERIFY(freshAfterOk);
        QCOMPARE(Boxes.Seen.size(), 2);
        QVERIFY(Boxes.Seen[0].endsWith(QStringLiteral("файл \"О программе\" остановите работу приложения нажав на кнопку \"стоп\".")));
        QVERIFY(Boxes.Seen[1].endsWith(QStringLiteral("файл \"С чего начать\" остановите работу приложения нажав на кнопку \"стоп\".")));
        QVERIFY(!Form2->isVisible());
        QVERIFY(!Form3->isVisible());
    }

    // A window opened before a run started stays usable: its "ОК" repaints under the run.
    void WindowOpenedBeforeARunWorksDuringIt()
    {
        Form1->N2Click();
        QVERIFY(QTest::qWaitForWindowActive(Form3));
        Form1->SetRunning(true);
        Form1->N2Click();
        QCOMPARE(Boxes.Seen.size(), 1);
        QVERIFY(Form3->isVisible());
        Scribble(Form1->Simulation.Drawing());
        QTest::mouseClick(Form3->Button1, Qt::LeftButton);
        QVERIFY(FieldsAreFresh(Form1->Simulation.Drawing()));
        QVERIFY(Form1->IsRunning());
    }
};

QTEST_MAIN(TestHelpWindows)
#include "test_help_windows.moc"
