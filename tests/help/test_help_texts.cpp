#include "help/help_texts.h"
#include "platform/cp1251.h"

#include <QTest>

using namespace altavan;

// The window texts mix scripts on purpose in a few places only; a Latin letter typed for a
// Cyrillic one (or the other way round) looks the same on the screen, so it is checked here.
class TestHelpTexts : public QObject {
    Q_OBJECT

private slots:
    void LatinLettersOnlyWhereIntended_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("latinLetters");
        const auto row = [](const char* name, const char* text, const char* latin) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromLatin1(latin);
        };
        row("instructions text", InstructionsText, "Tet");
        row("developer, activation", AboutDeveloper, "c");
        row("developer, creation", AboutDeveloperInitial, "");
        row("department", AboutDepartment, "");
        row("project kind", AboutProjectKind, "");
        row("project name", AboutProjectName, "");
        row("created, activation", AboutCreated, "");
        row("created, creation", AboutCreatedInitial, "");
        row("version", AboutVersion, "");
        row("supervisor, activation", AboutSupervisor, "");
        row("supervisor, creation", AboutSupervisorInitial, "");
        row("summary, activation", AboutSummary, "");
        row("summary, creation", AboutSummaryInitial, "");
        row("instructions heading", InstructionsHeading, "");
        row("wish", InstructionsWish, "");
        row("ok caption", OkCaption, "");
        row("ok hint", OkHint, "");
        row("instructions refusal", InstructionsRefusal, "");
        row("about refusal", AboutRefusal, "");
        row("about caption", AboutCaption, "");
        row("instructions caption", InstructionsCaption, "");
    }

    void LatinLettersOnlyWhereIntended()
    {
        QFETCH(QString, text);
        QFETCH(QString, latinLetters);
        QString found;
        for (QChar ch : text) {
            if (ch.unicode() < 128 && ch.isLetter())
                found += ch;
        }
        QCOMPARE(found, latinLetters);
    }

    void InstructionTextLines()
    {
        const QString text = QString::fromUtf8(InstructionsText);
        QCOMPARE(text.count(QLatin1Char('\r')), 18);
        QVERIFY(text.endsWith(QLatin1Char('\r')));
        QVERIFY(!text.contains(QLatin1Char('\n')));
        QVERIFY(text.contains(QStringLiteral(" T=500 К")));
        QVERIFY(text.contains(QStringLiteral("\r 1e-3 Пс*с")));
        QVERIFY(text.contains(QStringLiteral(" t=5 с")));
    }

    // Every text must be writable as the single-byte Cyrillic text the program's labels use.
    void TextsFitTheCyrillicCodePage()
    {
        for (const char* text : {InstructionsText, AboutDeveloper, AboutSupervisor, AboutSummary, AboutCreated,
                                 AboutProjectName, InstructionsRefusal, AboutRefusal, OkCaption, OkHint}) {
            for (char32_t ch : Utf8ToUtf32(text))
                QVERIFY2(EncodeCp1251(ch).has_value(), text);
        }
    }
};

QTEST_APPLESS_MAIN(TestHelpTexts)
#include "test_help_texts.moc"
