#include "app/application.h"
#include "app/controls.h"
#include "app/form1.h"
#include "platform/messagebox.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextEdit>

using namespace altavan;

class TestForm1 : public QObject {
    Q_OBJECT

private:
    TForm1* Form = nullptr;
    QStringList Boxes;

    void Press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(widget, key, mods);
    }

private slots:
    void initTestCase() { ConfigureApplication(); }

    void init()
    {
        Boxes.clear();
        SetBoxInterceptor([this](BoxKind, const QString& title, const QString& text) {
            Boxes << title + "|" + text;
            return false;
        });
        Form = new TForm1;
        // A run started by a key press ends at its first pause.
        Form->PauseHook = [this](int64_t) { Form->SetRunning(false); };
        Form->show();
        QVERIFY(QTest::qWaitForWindowActive(Form));
    }

    void cleanup()
    {
        delete Form;
        SetBoxInterceptor({});
    }

    void startUpLook()
    {
        QCOMPARE(Form->windowTitle(), QStringLiteral("Моделирование Альтавановского движения"));
        QCOMPARE(Form->pos(), QPoint(237, 116));
        QCOMPARE(Form->centralWidget()->size(), QSize(938, 574));
        QCOMPARE(Form->Button1->text(), QStringLiteral("Построить"));
        QCOMPARE(Form->Label15->text(), QStringLiteral("0"));
        QVERIFY(Form->RichEdit1->toPlainText().isEmpty());
        QVERIFY(Form->Edit1->hasFocus());
        QCOMPARE(Form->Edit1->selectedText(), QStringLiteral("500"));
        QVERIFY(!Form->Label6->isVisible());
    }

    void controlGeometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("Button1") << "Button1" << QRect(48, 176, 129, 30);
        QTest::newRow("Button3") << "Button3" << QRect(48, 216, 129, 33);
        QTest::newRow("Button4") << "Button4" << QRect(48, 256, 129, 33);
        QTest::newRow("Button2") << "Button2" << QRect(48, 296, 129, 30);
        QTest::newRow("RichEdit1") << "RichEdit1" << QRect(10, 336, 200, 226);
        QTest::newRow("Panel1") << "Panel1" << QRect(216, 168, 673, 370);
        QTest::newRow("Panel5") << "Panel5" << QRect(0, 0, 929, 153);
        QTest::newRow("Panel3") << "Panel3" << QRect(24, 48, 300, 300);
        QTest::newRow("Panel4") << "Panel4" << QRect(348, 48, 300, 300);
        QTest::newRow("PaintBox1") << "PaintBox1" << QRect(0, 0, 300, 300);
        QTest::newRow("Edit1") << "Edit1" << QRect(176, 48, 70, 23);
        QTest::newRow("Edit3") << "Edit3" << QRect(520, 48, 70, 23);
        QTest::newRow("Edit5") << "Edit5" << QRect(848, 48, 70, 23);
        QTest::newRow("Edit2") << "Edit2" << QRect(176, 112, 70, 23);
        QTest::newRow("Edit4") << "Edit4" << QRect(520, 112, 70, 23);
    }

    void controlGeometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        const QMap<QString, QWidget*> controls{
            {"Button1", Form->Button1}, {"Button2", Form->Button2}, {"Button3", Form->Button3},
            {"Button4", Form->Button4}, {"RichEdit1", Form->RichEdit1}, {"Panel1", Form->Panel1},
            {"Panel5", Form->Panel5}, {"Panel3", Form->Panel3}, {"Panel4", Form->Panel4},
            {"PaintBox1", Form->PaintBox1}, {"Edit1", Form->Edit1}, {"Edit2", Form->Edit2},
            {"Edit3", Form->Edit3}, {"Edit4", Form->Edit4}, {"Edit5", Form->Edit5}};
        QCOMPARE(controls.value(name)->geometry(), geometry);
    }

    void labelsAndHints()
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
        QCOMPARE(Form->Button2->toolTipDuration(), 2500);
        QCOMPARE(Form->Button1->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(Form->Button4->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(Form->Edit5->cursor().shape(), Qt::IBeamCursor);
        QCOMPARE(Form->Edit4->cursor().shape(), Qt::IBeamCursor);
        QCOMPARE(Form->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
    }

    void menuEntries()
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
        QCOMPARE(first, (QStringList{"Справка Вязкость (&doc)", "Справка Вязкость (&xls)", "Альтаван",
                                     "Квартонский", "Мерталь", "Запись в файл", "Выход"}));
        QStringList second;
        for (QAction* action : Form->N4->actions())
            second << action->text();
        QCOMPARE(second, (QStringList{"Инструкция", "Управление", "О программе"}));
        QVERIFY(!Form->N11->icon().isNull() && !Form->xls1->icon().isNull() && !Form->N8->icon().isNull());
        QVERIFY(Form->N7->icon().isNull());
    }

    void button1HintFollowsCaption()
    {
        QVERIFY(Form->Button1->toolTip().isEmpty());
        QTest::mouseMove(Form->Button1, QPoint(10, 10));
        QCOMPARE(Form->Button1->toolTip(), QStringLiteral("Нажмите,чтобы программы начала свою работу"));
        Form->Button1->setText(QStringLiteral("Стоп"));
        QTest::mouseMove(Form->Button1, QPoint(12, 12));
        QCOMPARE(Form->Button1->toolTip(), QStringLiteral("Нажмите,чтобы остановить работу программы"));
        Form->Button1->setText(QStringLiteral("Другое"));
        QTest::mouseMove(Form->Button1, QPoint(14, 12));
        QCOMPARE(Form->Button1->toolTip(), QStringLiteral("Нажмите,чтобы остановить работу программы"));
    }

    void tabCycle()
    {
        const QList<QWidget*> cycle{Form->Button1, Form->Button2, Form->Button3, Form->Edit1, Form->Edit3,
                                    Form->Edit2, Form->Edit4, Form->Edit5, Form->Button4, Form->RichEdit1};
        Form->Button1->setFocus(Qt::OtherFocusReason);
        for (int i = 1; i <= cycle.size(); ++i) {
            Press(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), cycle[i % cycle.size()]);
        }
        Press(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), cycle.last());
        QVERIFY(Form->RichEdit1->toPlainText().isEmpty());
    }

    void enterOnButtons()
    {
        QSignalSpy clicks1(Form->Button1, &QPushButton::clicked);
        QSignalSpy clicks4(Form->Button4, &QPushButton::clicked);
        Form->Button1->setFocus(Qt::OtherFocusReason);
        Press(Form->Button1, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(clicks1.size(), 0);
        QVERIFY(Form->Button1->hasFocus());
        Press(Form->Button1, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(clicks1.size(), 0);
        QVERIFY(Form->Button3->hasFocus());
        Form->Button1->setFocus(Qt::OtherFocusReason);
        Press(Form->Button1, Qt::Key_Return);
        QCOMPARE(clicks1.size(), 1);
        Form->Button4->setFocus(Qt::OtherFocusReason);
        Press(Form->Button4, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
        QCOMPARE(clicks4.size(), 0);
        QVERIFY(Form->Button2->hasFocus());
        Press(Form->Button2, Qt::Key_Return, Qt::ShiftModifier);
        QVERIFY(Form->Button2->hasFocus());
    }

    void exitAnsweredNo()
    {
        Form->Button2->setFocus(Qt::OtherFocusReason);
        Form->N3->trigger();
        QCOMPARE(Boxes, QStringList{"Confirm|Вы действительно хотите выйти из программы?"});
        QVERIFY(Form->isVisible());
        QVERIFY(!Form->IsRunning());
        QVERIFY(Form->Button2->hasFocus());
    }

    void exitAnsweredNoDuringARun()
    {
        Form->PauseHook = [this](int64_t) { Form->N3->trigger(); };
        Form->Button1->click();
        QVERIFY(!Form->IsRunning());
        QVERIFY(Form->isVisible());
        QCOMPARE(Form->Button1->text(), QStringLiteral("Построить"));
        QCOMPARE(Boxes, QStringList{"Confirm|Вы действительно хотите выйти из программы?"});
        QCOMPARE(Form->Label15->text(), QStringLiteral("1"));
    }

    void exitAnsweredYes()
    {
        SetBoxInterceptor([](BoxKind kind, const QString&, const QString&) { return kind == BoxKind::Confirmation; });
        Form->Button2->click();
        QVERIFY(!Form->isVisible());
    }
};

QTEST_MAIN(TestForm1)
#include "test_form1.moc"
