// The lab's boxes as a user types into them: each kind of quantity takes its characters and
// drops the rest, backspace deletes, and Enter moves on without typing anything.

#include "lab/window/boxes.h"
#include "support/typing.h"

#include <QPushButton>
#include <QtTest>

using namespace altavan;

Q_DECLARE_METATYPE(altavan::Quantity)

class TestBoxes : public QObject {
    Q_OBJECT

private slots:
    void KindTakesItsKeys_data()
    {
        QTest::addColumn<Quantity>("kind");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("count: digits alone") << Quantity::Count << "-1,2.5e+3 x" << "1253";
        QTest::newRow("seed: digits alone") << Quantity::Seed << "18446744073709551615-" << "18446744073709551615";
        // The lab reads a decimal point as a comma: a point dropped would make "0.5" read as 5.
        QTest::newRow("positive: comma or point") << Quantity::Positive << "0.5,25e-" << "0.5,25";
        QTest::newRow("non-negative: no sign") << Quantity::NonNegative << "-0,25" << "0,25";
        QTest::newRow("signed: the drift's minus") << Quantity::Signed << "-0.3e+" << "-0.3";
        QTest::newRow("exponent: a viscosity") << Quantity::Exponent << "1.5e-3E" << "1.5e-3";
        // The Cyrillic е, on the key of the Latin t, is no exponent.
        QTest::newRow("exponent: Cyrillic е dropped") << Quantity::Exponent << "1е-3" << "1-3";
        QTest::newRow("letters dropped") << Quantity::Count << "1ё2Яz" << "12";
        QTest::newRow("backspace deletes") << Quantity::Positive << "12\b,5" << "1,5";
        // The search range: a number, or the word for the range found from the steps.
        QTest::newRow("range: a number") << Quantity::PositiveOrAuto << "7.5,2e-" << "7.5,2";
        QTest::newRow("range: авто, АВТО and auto") << Quantity::PositiveOrAuto << "авто АВТО auto ёя" << "автоАВТОauto";
        // The main program's parameter boxes, as they are there: the radius without a point.
        QTest::newRow("program temperature") << Quantity::ProgramTemperature << "293,5" << "2935";
        QTest::newRow("program radius: comma alone") << Quantity::ProgramRadius << "0.35" << "035";
        QTest::newRow("program viscosity") << Quantity::ProgramViscosity << "1.5e-3" << "15e-3";
        QTest::newRow("program interval") << Quantity::ProgramInterval << "5.0" << "50";
        QTest::newRow("program scale") << Quantity::ProgramScale << "-5" << "5";
    }
    void KindTakesItsKeys()
    {
        QFETCH(Quantity, kind);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QWidget page;
        QuantityBox* box = MakeBox(kind, QStringLiteral("box"), QString(), QString(), &page);
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        box->setFocus(Qt::OtherFocusReason);
        // Each key as the keyboard sends it; backspace as its own key.
        const QStringList parts = keys.split(QLatin1Char('\b'));
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0) {
                QTest::keyClick(box, Qt::Key_Backspace);
            }
            Type(box, parts[i]);
        }
        QCOMPARE(box->text(), text);
    }

    // Enter goes to the next control as Tab would, past one disabled, and types nothing; a box
    // led by LeadEnter goes where it was led.
    void EnterMovesOn()
    {
        QWidget page;
        QuantityBox* first = MakeBox(Quantity::Count, QStringLiteral("first"), QString(), QStringLiteral("12"), &page);
        QuantityBox* off = MakeBox(Quantity::Count, QStringLiteral("off"), QString(), QString(), &page);
        QuantityBox* second = MakeBox(Quantity::Count, QStringLiteral("second"), QString(), QStringLiteral("34"), &page);
        auto* button = new QPushButton(QStringLiteral("Запустить"), &page);
        off->setEnabled(false);
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));

        first->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(first, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), second);
        QCOMPARE(first->text(), QStringLiteral("12"));
        // Arriving by Enter selects the text, so that typing replaces it.
        QCOMPARE(second->selectedText(), QStringLiteral("34"));
        QTest::keyClick(second, Qt::Key_Enter);
        QCOMPARE(QApplication::focusWidget(), button);

        LeadEnter({first, button});
        first->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(first, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), button);
        QCOMPARE(first->text(), QStringLiteral("12"));
    }
};

QTEST_MAIN(TestBoxes)
#include "test_boxes.moc"
