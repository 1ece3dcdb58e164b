#include "app/application.h"
#include "platform/controls.h"
#include "app/form1.h"
#include "support/main_window.h"
#include "support/typing.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>

using namespace altavan;

class TestInput : public QObject, public MainWindowFixture {
    Q_OBJECT

private:
    EditBox* Box(int number) const
    {
        return QList<EditBox*>{Form->Edit1, Form->Edit2, Form->Edit3, Form->Edit4, Form->Edit5}[number - 1];
    }

private slots:
    void initTestCase() { ConfigureApplication(); }

    void init() { QVERIFY(Open()); }

    void cleanup() { Close(); }

    void Filter_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        const QString digits = "0123456789";
        for (int box = 1; box <= 5; ++box) {
            for (QChar digit : digits)
                QTest::addRow("Edit%d digit %c", box, digit.toLatin1()) << box << QString(digit) << true;
            QTest::addRow("Edit%d comma", box) << box << "," << (box == 2 || box == 3);
            QTest::addRow("Edit%d minus", box) << box << "-" << (box == 3);
            QTest::addRow("Edit%d small e", box) << box << "e" << (box == 3);
            QTest::addRow("Edit%d point", box) << box << "." << false;
            QTest::addRow("Edit%d plus", box) << box << "+" << false;
            QTest::addRow("Edit%d space", box) << box << " " << false;
            QTest::addRow("Edit%d capital E", box) << box << "E" << false;
            QTest::addRow("Edit%d cyrillic ie", box) << box << QStringLiteral("е") << false;
            QTest::addRow("Edit%d letter", box) << box << "a" << false;
            QTest::addRow("Edit%d escape", box) << box << "\x1b" << false;
            QTest::addRow("Edit%d ctrl+b", box) << box << "\x02" << false;
            QTest::addRow("Edit%d outside 1251", box) << box << QStringLiteral("€") << false;
            QTest::addRow("Edit%d chinese", box) << box << QStringLiteral("中") << false;
        }
    }

    void Filter()
    {
        QFETCH(int, box);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        EditBox* edit = Box(box);
        edit->setFocus(Qt::MouseFocusReason);
        edit->setText("12");
        edit->setCursorPosition(1);
        Type(edit, typed);
        QCOMPARE(edit->text(), accepted ? "1" + typed + "2" : QStringLiteral("12"));
    }

    void TypingAWholeValue()
    {
        Form->Edit3->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(Form->Edit3, "1E+e-,3.x");
        QCOMPARE(Form->Edit3->text(), QStringLiteral("1e-,3"));
    }

    void EditingKeys()
    {
        EditBox* edit = Form->Edit1;
        edit->setFocus(Qt::MouseFocusReason);
        edit->setText("1234");
        edit->setCursorPosition(4);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("123"));
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(edit->text(), QStringLiteral("23"));
        QTest::keyClick(edit, Qt::Key_Right);
        QTest::keyClick(edit, Qt::Key_5);
        QCOMPARE(edit->text(), QStringLiteral("253"));
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Left);
        QTest::keyClick(edit, Qt::Key_Escape);
        QTest::keyClick(edit, Qt::Key_7);
        QCOMPARE(edit->text(), QStringLiteral("2573"));
        QVERIFY(edit->hasFocus());
    }

    void ModifiedEnterAndBackspaceDoNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier);
        QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << int(Qt::AltModifier);
        QTest::newRow("Ctrl+Enter on the keypad") << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier);
        QTest::newRow("Ctrl+Backspace") << int(Qt::Key_Backspace) << int(Qt::ControlModifier);
    }

    void ModifiedEnterAndBackspaceDoNothing()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        for (int number = 1; number <= 5; ++number) {
            EditBox* edit = Box(number);
            edit->setFocus(Qt::MouseFocusReason);
            edit->setText("12 34");
            edit->setCursorPosition(5);
            QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(mods));
            QCOMPARE(QApplication::focusWidget(), edit);
            QCOMPARE(edit->text(), QStringLiteral("12 34"));
        }
    }

    void InputMethodTextPassesTheFilter_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("committed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Edit1 digits among letters") << 1 << QStringLiteral("4é5x") << QStringLiteral("1452");
        QTest::newRow("Edit2 comma kept, point dropped") << 2 << QStringLiteral("3,5.") << QStringLiteral("13,52");
        QTest::newRow("Edit3 e and minus kept") << 3 << QStringLiteral("Ee-ё") << QStringLiteral("1e-2");
        QTest::newRow("Edit5 a composed letter dropped") << 5 << QStringLiteral("ñ") << QStringLiteral("12");
    }

    void InputMethodTextPassesTheFilter()
    {
        QFETCH(int, box);
        QFETCH(QString, committed);
        QFETCH(QString, expected);
        EditBox* edit = Box(box);
        edit->setFocus(Qt::MouseFocusReason);
        edit->setText("12");
        edit->setCursorPosition(1);
        QInputMethodEvent event;
        event.setCommitString(committed);
        QApplication::sendEvent(edit, &event);
        QCOMPARE(edit->text(), expected);
        QCOMPARE(QApplication::focusWidget(), edit);
    }

    void EnterChainSelectsEachBox()
    {
        const QList<QWidget*> chain{Form->Edit2, Form->Edit3, Form->Edit4, Form->Edit5, Form->Button1};
        QWidget* current = Form->Edit1;
        for (QWidget* next : chain) {
            QTest::keyClick(current, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), next);
            if (auto* edit = qobject_cast<EditBox*>(next))
                QCOMPARE(edit->selectedText(), edit->text());
            current = next;
        }
        QCOMPARE(Form->Edit1->text(), QStringLiteral("500"));
        QCOMPARE(Form->Edit3->text(), QStringLiteral("1e-3"));
    }

    void MouseClickOnlyPlacesTheCaret()
    {
        Form->Button2->setFocus(Qt::OtherFocusReason);
        QTest::mouseClick(Form->Edit2, Qt::LeftButton, Qt::NoModifier, QPoint(60, 11));
        QVERIFY(Form->Edit2->hasFocus());
        QVERIFY(!Form->Edit2->hasSelectedText());
        Form->Button3->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(Form->Button3, Qt::Key_Tab);
        QVERIFY(Form->Edit1->hasFocus());
        QCOMPARE(Form->Edit1->selectedText(), QStringLiteral("500"));
    }

    void PasteInsertsAnyText()
    {
        QApplication::clipboard()->setText(QStringLiteral("abc 1.5 Ж"));
        Form->Edit4->setFocus(Qt::TabFocusReason);
        QTest::keyClick(Form->Edit4, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Form->Edit4->text(), QStringLiteral("abc 1.5 Ж"));
        QTest::keyClick(Form->Edit4, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(Form->Edit4->selectedText(), Form->Edit4->text());
        Form->Edit4->paste();
        QCOMPARE(Form->Edit4->text(), QStringLiteral("abc 1.5 Ж"));
    }

    // A paste longer than Qt's default limit of 32 767 characters stays whole, and the start
    // button's conversion error quotes all of it.
    void LongPasteStaysWhole()
    {
        const QString pasted(40000, QLatin1Char('7'));
        QApplication::clipboard()->setText(pasted);
        Form->Edit1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(Form->Edit1, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Form->Edit1->text(), pasted);
        QTest::keyClick(Form->Edit1, Qt::Key_End);
        QTest::keyClick(Form->Edit1, Qt::Key_1);
        QCOMPARE(Form->Edit1->text().size(), 40001);
        Form->Button1->click();
        QCOMPARE(Boxes.Seen, QStringList{"Error|'" + pasted + "1' is not a valid integer value."});
    }
};

QTEST_MAIN(TestInput)
#include "test_input.moc"
