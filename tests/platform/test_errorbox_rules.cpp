/*
 * Checks two string rules used for an error message box. ApplicationTitle turns an executable path
 * into a title, and ErrorBoxText decides whether a message gets a closing period. Each row gives
 * the input and the exact expected output. Strings pass through std::string as UTF-8, so the
 * Cyrillic rows test multi-byte letters.
 */
#include "platform/errorbox_rules.h"

#include <QtTest>

using namespace altavan;

class TestErrorBoxRules : public QObject {
    Q_OBJECT

private slots:
    void ApplicationTitle_data();
    void ApplicationTitle();
    void ErrorBoxText_data();
    void ErrorBoxText();
};

void TestErrorBoxRules::ApplicationTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    // The title is the last component after either kind of slash, cut at its first point, with
    // every character after the first lowered. For example, "/opt/ALTAVAN" becomes "ALTAVAN", then
    // "A" + "ltavan".
    QTest::newRow("installed program, first character kept as it is") << "/usr/bin/altavan" << "altavan";
    QTest::newRow("capital first character") << "/opt/x/Altavan" << "Altavan";
    QTest::newRow("upper case name") << "/opt/ALTAVAN" << "Altavan";
    QTest::newRow("everything from the first point dropped") << "/x/My.Prog.exe" << "My";
    QTest::newRow("Windows folders") << "C:\\Program Files\\Brown\\BROWN.EXE" << "Brown";
    QTest::newRow("mixed separators") << "C:\\a/b\\Sim.exe" << "Sim";
    QTest::newRow("no folder") << "Tool" << "Tool";
    // Only the characters after the first are lowered, and the first keeps its case: "aBC" becomes
    // "abc".
    QTest::newRow("lower first character stays lower") << "/bin/aBC" << "abc";
    // The point is cut only in the last component, so a point in a folder name has no effect.
    QTest::newRow("point in a folder name") << "/home/user.name/App" << "App";
    QTest::newRow("Cyrillic name") << "/x/ЧАСТИЦА.exe" << "Частица";
    QTest::newRow("Cyrillic Ё") << "/x/ЁЛКА" << "Ёлка";
    QTest::newRow("digits and underscore") << "/x/Prog_2A.bin" << "Prog_2a";
    // A name starting with a point, a trailing separator and an empty path all leave nothing
    // before the cut, so the title is empty.
    QTest::newRow("name starting with a point") << "/x/.hidden" << "";
    QTest::newRow("folder only") << "/x/" << "";
    QTest::newRow("empty") << "" << "";
}

void TestErrorBoxRules::ApplicationTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(QString::fromStdString(altavan::ApplicationTitle(path.toStdString())), title);
}

void TestErrorBoxRules::ErrorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    // The rule looks only at the last character. ')', ',', '-', '.', quote and space end the text
    // as it is, but '/' and digits get a period, so neighbouring codes in the 39 to 49 range do
    // not all behave alike.
    QTest::newRow("letter gets a period") << "abc" << "abc.";
    QTest::newRow("period stays") << "abc." << "abc.";
    QTest::newRow("closing parenthesis (41) stays") << "abc)" << "abc)";
    QTest::newRow("comma (44) stays") << "a," << "a,";
    QTest::newRow("hyphen (45) stays") << "a-" << "a-";
    QTest::newRow("slash (47) gets a period") << "a/" << "a/.";
    QTest::newRow("digit (49) gets a period") << "1" << "1.";
    QTest::newRow("quote (39) stays") << "'x'" << "'x'";
    QTest::newRow("space (32) stays") << "x " << "x ";
    // An empty message gets no period.
    QTest::newRow("empty stays empty") << "" << "";
    QTest::newRow("conversion error")
        << "'abc' is not a valid integer value" << "'abc' is not a valid integer value.";
    QTest::newRow("floating point error")
        << "Floating point division by zero" << "Floating point division by zero.";
    // The last byte of a UTF-8 Cyrillic letter is above 127, and the letter must still get a
    // period just like a Latin one.
    QTest::newRow("Cyrillic letter gets a period") << "Ошибка" << "Ошибка.";
}

void TestErrorBoxRules::ErrorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(altavan::ErrorBoxText(message.toStdString())), text);
}

QTEST_GUILESS_MAIN(TestErrorBoxRules)
#include "test_errorbox_rules.moc"
