/*
 * Qt Test cases for the main window opened by MainWindowFixture: its start-up look, control
 * geometry, labels, hints, cursors, menu entries, tab order, Enter handling, the exit question and
 * the boxes the start button raises. init opens a fresh window for each test and cleanup closes
 * it. Pauses are recorded, and by default the first one clears the running flag, so any run a test
 * starts ends there. Boxes are either answered by the fixture's recorder (Seen, Titles, Answer),
 * or, after Boxes.Remove, appear for real and are answered with the key passed to AnswerNextBox.
 */
#include "app/application.h"
#include "platform/controls.h"
#include "app/form1.h"
#include "platform/qt_translations.h"
#include "support/main_window.h"
#include "support/real_box.h"
#include "support/real_menu.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextEdit>

using namespace altavan;

class TestForm1 : public QObject, public MainWindowFixture {
    Q_OBJECT

private:
    void Press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(widget, key, mods);
    }

private slots:
    void initTestCase()
    {
        // With Qt's Russian texts loaded, as the program loads them: the boxes below must keep
        // their literal titles and buttons.
        QVERIFY(LoadQtRussianTranslations(*qApp));
        // The translations are loaded first, so the application is configured with Qt's Russian
        // texts already in place.
        ConfigureApplication();
    }

    void init()
    {
        QVERIFY(Open());
        // A run started by a key press ends at its first pause.
        RecordPauses();
        // With the flag cleared at the start pause, RunLoop's while condition fails at once: no
        // move is made and the counter stays at the 1 that ReadParameters set.
        OnPause = [this] { Form->SetRunning(false); };
    }

    void cleanup()
    {
        Close();
        // ExitQuestionIsARealBox may install GnomeButtonStyle for one row; the application is
        // configured again so the next test does not inherit that style.
        if (dynamic_cast<GnomeButtonStyle*>(QApplication::style()))
            ConfigureApplication();
    }

    void StartUpLook()
    {
        QCOMPARE(Form->windowTitle(), QStringLiteral("Моделирование Альтавановского движения"));
        QCOMPARE(Form->pos(), QPoint(237, 116));
        QCOMPARE(Form->centralWidget()->size(), QSize(938, 574));
        QCOMPARE(Form->Button1->text(), Build);
        QCOMPARE(Form->Label15->text(), QStringLiteral("0"));
        QVERIFY(Form->RichEdit1->toPlainText().isEmpty());
        QVERIFY(Form->Edit1->hasFocus());
        QCOMPARE(Form->Edit1->selectedText(), QStringLiteral("500"));
        QVERIFY(!Form->Label6->isVisible());
    }

    void ControlGeometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        // Each rectangle is relative to the control's parent widget, which is what
        // QWidget::geometry reports.
        QTest::newRow("Button1") << "Button1" << QRect(48, 176, 129, 30);
        QTest::newRow("Button3") << "Button3" << QRect(48, 216, 129, 33);
        QTest::newRow("Button4") << "Button4" << QRect(48, 256, 129, 33);
        QTest::newRow("Button2") << "Button2" << QRect(48, 296, 129, 30);
        QTest::newRow("RichEdit1") << "RichEdit1" << QRect(10, 336, 200, 226);
        QTest::newRow("Panel1") << "Panel1" << QRect(216, 168, 673, 370);
        QTest::newRow("Panel5") << "Panel5" << QRect(0, 0, 929, 153);
        // These 300 × 300 rectangles match Fields::Size.
        QTest::newRow("Panel3") << "Panel3" << QRect(24, 48, 300, 300);
        QTest::newRow("Panel4") << "Panel4" << QRect(348, 48, 300, 300);
        QTest::newRow("PaintBox1") << "PaintBox1" << QRect(0, 0, 300, 300);
        QTest::newRow("Edit1") << "Edit1" << QRect(176, 48, 70, 23);
        QTest::newRow("Edit3") << "Edit3" << QRect(520, 48, 70, 23);
        QTest::newRow("Edit5") << "Edit5" << QRect(848, 48, 70, 23);
        QTest::newRow("Edit2") << "Edit2" << QRect(176, 112, 70, 23);
        QTest::newRow("Edit4") << "Edit4" << QRect(520, 112, 70, 23);
    }

    void ControlGeometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        const QMap<QString, QWidget*> controls{
            {"Button1", Form->Button1}, {"Button2", Form->Button2}, {"Button3", Form->Button3},
            {"Button4", Form->Button4}, {"RichEdit1", Form->RichEdit1}, {"Panel1", Form->Panel1},
            {"Panel5", Form->Panel5}, {"Panel3", Form->Panel3}, {"Panel4", Form->Panel4},
            {"PaintBox1", Form->PaintBox1}, {"Edit1", Form->Edit1}, {"Edit2", Form->Edit2},
            {"Edit3", Form->Edit3}, {"Edit4", Form->Edit4}, {"Edit5", Form->Edit5}};
        // QMap::value gives a null pointer for a name missing from the map, so every data row
        // needs an entry here.
        QCOMPARE(controls.value(name)->geometry(), geometry);
    }

    void LabelsAndHints()
    {
        QCOMPARE(Form->Label11->text(), QStringLiteral("Рабочее поле"));
        QCOMPARE(Form->Label17->text(), QStringLiteral("c"));
        QCOMPARE(Form->Label10->text(), QStringLiteral("с"));
        QCOMPARE(Form->Label16->pos(), QPoint(624, 40));
        QCOMPARE(Form->Label16->font().pixelSize(), 27);
        QVERIFY(Form->Label1->font().bold() && Form->Label1->font().italic());
        QCOMPARE(Form->Label2->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        QCOMPARE(Form->Button3->toolTip(), QStringLiteral("Очищает \"Рабочее поле\""));
        QCOMPARE(Form->Button2->toolTip(), QStringLiteral("Позволяет закрыть программу"));
        QCOMPARE(Form->Edit2->toolTip(), QStringLiteral("Радиус частицы "));
        // Both numbers are milliseconds: 2500 is how long Button2's tooltip stays up, and 500 is
        // the style's delay before any tooltip appears.
        QCOMPARE(Form->Button2->toolTipDuration(), 2500);
        QCOMPARE(Form->Button1->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(Form->Button4->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(Form->Edit5->cursor().shape(), Qt::IBeamCursor);
        QCOMPARE(Form->Edit4->cursor().shape(), Qt::IBeamCursor);
        QCOMPARE(Form->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
    }

    void MenuEntries()
    {
        const QList<QAction*> bar = Form->menuBar()->actions();
        QCOMPARE(bar.size(), 2);
        QCOMPARE(bar[0]->text(), QStringLiteral("Меню"));
        QCOMPARE(bar[1]->text(), QStringLiteral("Справка"));
        QStringList first;
        for (QAction* action : Form->N1->actions()) {
            first << action->text();
            QVERIFY(action->shortcut().isEmpty());
        }
        // The texts are compared in order; a separator action in the list would appear here as an
        // empty string.
        QCOMPARE(first, (QStringList{"Справка Вязкость (&doc)", "Справка Вязкость (&xls)", "Альтаван",
                                     "Квартонский", "Мерталь", "Запись в файл", "Выход"}));
        QStringList second;
        for (QAction* action : Form->N4->actions())
            second << action->text();
        QCOMPARE(second, (QStringList{"Инструкция", "Управление", "О программе"}));
        QVERIFY(!Form->N11->icon().isNull() && !Form->xls1->icon().isNull() && !Form->N8->icon().isNull());
        QVERIFY(Form->N7->icon().isNull());
    }

    void Button1HintFollowsCaption()
    {
        QVERIFY(Form->Button1->toolTip().isEmpty());
        // The tooltip is set on hover, not at start-up. Each move goes to a new point so that Qt
        // sees an actual movement and the hint is recomputed from the caption of the moment.
        QTest::mouseMove(Form->Button1, QPoint(10, 10));
        QCOMPARE(Form->Button1->toolTip(), QStringLiteral("Нажмите,чтобы программы начала свою работу"));
        Form->Button1->setText(QStringLiteral("Стоп"));
        QTest::mouseMove(Form->Button1, QPoint(12, 12));
        QCOMPARE(Form->Button1->toolTip(), QStringLiteral("Нажмите,чтобы остановить работу программы"));
        // Any caption other than the idle one gives the stop hint.
        Form->Button1->setText(QStringLiteral("Другое"));
        QTest::mouseMove(Form->Button1, QPoint(14, 12));
        QCOMPARE(Form->Button1->toolTip(), QStringLiteral("Нажмите,чтобы остановить работу программы"));
    }

    void TabCycle()
    {
        const QList<QWidget*> cycle{Form->Button1, Form->Button2, Form->Button3, Form->Edit1, Form->Edit3,
                                    Form->Edit2, Form->Edit4, Form->Edit5, Form->Button4, Form->RichEdit1};
        Form->Button1->setFocus(Qt::OtherFocusReason);
        // Ten Tab presses walk the cycle from Button1; on the last one i % size is 0, so the focus
        // is back on Button1. Shift+Tab then goes back to RichEdit1.
        for (int i = 1; i <= cycle.size(); ++i) {
            Press(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), cycle[i % cycle.size()]);
        }
        Press(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), cycle.last());
        // An empty RichEdit1 shows that the Tab presses moved the focus instead of being typed
        // into the text box.
        QVERIFY(Form->RichEdit1->toPlainText().isEmpty());
    }

    void EnterOnButtons()
    {
        QSignalSpy clicks1(Form->Button1, &QPushButton::clicked);
        QSignalSpy clicks4(Form->Button4, &QPushButton::clicked);
        Form->Button1->setFocus(Qt::OtherFocusReason);
        // With Ctrl, Return neither clicks nor moves the focus. With Shift it does not click, but
        // it moves the focus from Button1 to Button3 and from Button4 to Button2, and leaves it in
        // place on Button2.
        Press(Form->Button1, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(clicks1.size(), 0);
        QVERIFY(Form->Button1->hasFocus());
        Press(Form->Button1, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(clicks1.size(), 0);
        QVERIFY(Form->Button3->hasFocus());
        Form->Button1->setFocus(Qt::OtherFocusReason);
        // This press starts a run; the pause handler set in init stops it at the start pause, so
        // the test goes on.
        Press(Form->Button1, Qt::Key_Return);
        QCOMPARE(clicks1.size(), 1);
        Form->Button4->setFocus(Qt::OtherFocusReason);
        Press(Form->Button4, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
        QCOMPARE(clicks4.size(), 0);
        QVERIFY(Form->Button2->hasFocus());
        Press(Form->Button2, Qt::Key_Return, Qt::ShiftModifier);
        QVERIFY(Form->Button2->hasFocus());
    }

    void ExitAnsweredNo()
    {
        Form->Button2->setFocus(Qt::OtherFocusReason);
        Form->N3->trigger();
        // Without Boxes.Answer set, the question is recorded as title and text joined by '|'. The
        // window stays open and the focus stays on Button2.
        QCOMPARE(Boxes.Seen, QStringList{"Confirm|Вы действительно хотите выйти из программы?"});
        QCOMPARE(Boxes.Titles, QStringList{"Confirm"});
        QVERIFY(Form->isVisible());
        QVERIFY(!Form->IsRunning());
        QVERIFY(Form->Button2->hasFocus());
    }

    void MenuClosedByEscKeepsTheFocus_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::newRow("Меню") << "N1";
        QTest::newRow("Справка") << "N4";
    }

    // Opening a list of the menu bar and closing it again is no activation of the main window:
    // the caret stays in the box the user had clicked into and nothing gets selected.
    void MenuClosedByEscKeepsTheFocus()
    {
        QFETCH(QString, menu);
        QMenu* list = menu == QLatin1String("N1") ? Form->N1 : Form->N4;
        // A mouse click places the caret without selecting anything. The start-up focus, by
        // contrast, selects Edit1's whole text, and the empty-selection checks rely on that
        // difference.
        QTest::mouseClick(Form->Edit3, Qt::LeftButton);
        QVERIFY(Form->Edit3->hasFocus());
        QVERIFY(Form->Edit3->selectedText().isEmpty());
        QVERIFY(OpenFromMenuBar(Form, list));
        // Esc closes the list and leaves the bar highlighted; a second Esc leaves the bar.
        QTest::keyClick(list, Qt::Key_Escape);
        QTRY_VERIFY(!list->isVisible());
        QTest::keyClick(Form->menuBar(), Qt::Key_Escape);
        QVERIFY(FocusBackAfterMenu(Form));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form->Edit3));
        QVERIFY(Form->Edit3->selectedText().isEmpty());
    }

    void ExitQuestionIsARealBox_data()
    {
        QTest::addColumn<bool>("gnome");
        QTest::addColumn<int>("key");
        QTest::newRow("Esc") << false << int(Qt::Key_Escape);
        QTest::newRow("Esc, GNOME button layout") << true << int(Qt::Key_Escape);
        QTest::newRow("Enter") << false << int(Qt::Key_Return);
    }

    // The real question box: centred on the screen, "&Yes" then "&No" in one centred row also
    // where the desktop orders dialog buttons the other way; Enter answers Yes, Esc No, and after
    // No the focus is back on "Выход".
    void ExitQuestionIsARealBox()
    {
        QFETCH(bool, gnome);
        QFETCH(int, key);
        Boxes.Remove();
        // GnomeButtonStyle is installed for this row only; cleanup reconfigures the application
        // when it finds this style.
        if (gnome)
            QApplication::setStyle(new GnomeButtonStyle);
        Form->Button2->setFocus(Qt::TabFocusReason);
        // The answer is set up before the key press because the box is modal: keyClick returns
        // only after the box has been answered.
        const auto seen = AnswerNextBox(Qt::Key(key));
        QTest::keyClick(Form->Button2, Qt::Key_Return);
        QVERIFY(seen->Shown);
        QCOMPARE(seen->Title, QStringLiteral("Confirm"));
        QCOMPARE(seen->Text, QStringLiteral("Вы действительно хотите выйти из программы?"));
        QCOMPARE(seen->Buttons, (QStringList{"&Yes", "&No"}));
        QCOMPARE(seen->DefaultButton, QStringLiteral("&Yes"));
        // The button row may be off centre by up to 2 pixels, but the frame centre must match the
        // screen centre exactly.
        QVERIFY2(qAbs(seen->LeftGap - seen->RightGap) <= 2,
                 qPrintable(QStringLiteral("%1 left, %2 right").arg(seen->LeftGap).arg(seen->RightGap)));
        QCOMPARE(seen->FrameCentre, seen->ScreenCentre);
        // Return answers Yes and the window closes, so the focus check applies only after No.
        if (key == Qt::Key_Return) {
            QVERIFY(!Form->isVisible());
            return;
        }
        QVERIFY(Form->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form->Button2));
    }

    void BoxesFromTheStartButtonAreReal_data()
    {
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<QString>("viscosity");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // An empty Edit3 makes Check return EmptyBox before any run starts.
        QTest::newRow("warning") << "500" << "" << "Warning" << EmptyBoxText;
        // 'x' passes Check, since it is neither empty nor "0", and fails the first conversion in
        // ReadParameters. Button1Click then returns the form to idle and rethrows, and the error
        // box takes the executable's name as its title.
        QTest::newRow("default error box") << "x" << "1e-3" << "test_form1" << "'x' is not a valid integer value.";
    }

    // A warning and the default error box, both real: centred on the screen with their one
    // centred "OK"; once it is pressed the focus is back on the start button.
    void BoxesFromTheStartButtonAreReal()
    {
        QFETCH(QString, temperature);
        QFETCH(QString, viscosity);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Boxes.Remove();
        Form->Edit1->setText(temperature);
        Form->Edit3->setText(viscosity);
        Form->Button1->setFocus(Qt::TabFocusReason);
        const auto seen = AnswerNextBox(Qt::Key_Return);
        QTest::keyClick(Form->Button1, Qt::Key_Return);
        QVERIFY(seen->Shown);
        QCOMPARE(seen->Title, title);
        QCOMPARE(seen->Text, text);
        QCOMPARE(seen->Buttons, QStringList{"OK"});
        QVERIFY2(qAbs(seen->LeftGap - seen->RightGap) <= 2,
                 qPrintable(QStringLiteral("%1 left, %2 right").arg(seen->LeftGap).arg(seen->RightGap)));
        QCOMPARE(seen->FrameCentre, seen->ScreenCentre);
        // Begin had already set the running flag before the conversion failed; the catch in
        // Button1Click is what clears it.
        QVERIFY(!Form->IsRunning());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form->Button1));
    }

    void ExitAnsweredNoDuringARun()
    {
        // Here the start pause chooses the exit entry instead of stopping the run directly; the
        // asserts below require that answering No still leaves the run stopped with the idle
        // caption.
        OnPause = [this] { Form->N3->trigger(); };
        Form->Button1->click();
        QVERIFY(!Form->IsRunning());
        QVERIFY(Form->isVisible());
        QCOMPARE(Form->Button1->text(), Build);
        QCOMPARE(Boxes.Seen, QStringList{"Confirm|Вы действительно хотите выйти из программы?"});
        QCOMPARE(Boxes.Titles, QStringList{"Confirm"});
        // The counter shows 1, the value set by ReadParameters and shown before the start pause,
        // because no move was made.
        QCOMPARE(Form->Label15->text(), QStringLiteral("1"));
    }

    void ExitAnsweredYes()
    {
        // With the recorded answer set to Yes, Button2's exit question closes the window.
        Boxes.Answer = true;
        Form->Button2->click();
        QVERIFY(!Form->isVisible());
    }
};

// QTEST_MAIN supplies main and creates the QApplication the widgets need; the moc include provides
// the Q_OBJECT code for TestForm1.
QTEST_MAIN(TestForm1)
#include "test_form1.moc"
