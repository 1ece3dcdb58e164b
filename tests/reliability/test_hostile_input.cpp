#include "app/application.h"
#include "platform/controls.h"
#include "app/form1.h"
#include "platform/cp1251.h"
#include "results/table_text.h"
#include "support/main_window.h"

#include "draws.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextEdit>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace altavan;

namespace {

const QStringList FloatingPointTexts{QStringLiteral("Floating point division by zero."),
                                     QStringLiteral("Invalid floating point operation."),
                                     QStringLiteral("Floating point overflow.")};

// One piece of a hostile text: what a paste from anywhere could bring into a box.
QString Fragment(Draws& draws)
{
    switch (draws.Below(14)) {
    case 0:
    case 1:
        return draws.Digits(1 + draws.Below(6));
    case 2:
        return draws.Pick({",", ",,", ".", "..", ",."});
    case 3:
        return draws.Pick({"e", "E", "e-", "E+", "e+"}) + draws.Digits(draws.Below(5));
    case 4:
        return draws.Pick({"-", "+", "--", "+-", "-+"});
    case 5:
        // Blanks: space, tab, no-break space.
        return draws.Pick({" ", "  ", "\t", QStringLiteral("\u00A0")});
    case 6:
        return draws.Chance(25) ? draws.Digits(1000 + draws.Below(3000)) : draws.Digits(10 + draws.Below(40));
    case 7:
        return draws.Pick({"a", "abc", "x", "0x1F", "$FF", "NaN", "inf", "INF", "Z", "q1"});
    case 8:
        // Cyrillic, with the letters that look like e and E.
        return draws.Pick({"абв", "Ё", "е", "Е", "пять", "ЖЫ"});
    case 9:
        // Characters that code page 1251 does not have, digits of other scripts among them.
        return draws.Pick({"中", "😀", "Ā", "ℵ", "\u0301", "１２", "٣", "\u200B", "\uFFFD", "Ω"});
    case 10:
        return draws.Pick({"0", "00", "0,0", "-0", "+0", "0e0", "0,"});
    case 11:
        return draws.Pick({"1e4000", "1e400", "1e-400", "1e308", "2147483647", "2147483648", "-2147483648", "9e9999"});
    case 12:
        return draws.Pick({"#", "%", "'", "\"", "\\", "{", "}", "/", ";", "&"});
    default:
        return QString();
    }
}

// A hostile text of a few pieces, sometimes empty.
QString HostileText(Draws& draws)
{
    QString text;
    const int pieces = draws.Below(5);
    for (int i = 0; i < pieces; ++i)
        text += Fragment(draws);
    return text;
}

// A text each box was made for, so that a case can get past its checks and run.
QString SaneText(Draws& draws, int box)
{
    switch (box) {
    case 0:
        return QString::number(1 + draws.Below(100000));
    case 1:
        return QString::number(draws.Below(1000)) + "," + draws.Digits(1 + draws.Below(2));
    case 2:
        return draws.Pick({"1", "2", "5", "9", "1,5"}) + "e-" + QString::number(draws.Below(7));
    default:
        return QString::number(1 + draws.Below(1000));
    }
}

// The five texts of one case. Most cases are partly sane, so that every box gets its turn at
// being the first bad one.
QStringList CaseTexts(Draws& draws)
{
    QStringList texts;
    for (int box = 0; box < 5; ++box)
        texts << SaneText(draws, box);
    const int profile = draws.Below(10);
    if (profile < 2)
        return texts;
    if (profile < 6) {
        texts[draws.Below(5)] = HostileText(draws);
        return texts;
    }
    for (int box = 0; box < 5; ++box) {
        if (draws.Chance(60))
            texts[box] = HostileText(draws);
    }
    return texts;
}

// Whether a box text certainly converts, certainly does not, or the test does not say.
enum class Verdict { Converts, Fails, Unknown };

// A character that no way of reading a number takes: a letter (apart from the ones a number
// may hold), a digit of another script, or a character outside code page 1251.
bool ForeignCharacter(const QString& text, const QString& allowedLetters)
{
    for (char32_t ch : text.toStdU32String()) {
        if (!EncodeCp1251(ch))
            return true;
        const QString one = QString::fromStdU32String(std::u32string(1, ch));
        if (ch > 0x7F && (one[0].isLetter() || one[0].isDigit()))
            return true;
        if (ch <= 0x7F && one[0].isLetter() && !allowedLetters.contains(one[0]))
            return true;
    }
    return false;
}

// What the integer conversion makes of a text.
Verdict IntegerVerdict(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    if (plain.match(text).hasMatch())
        return Verdict::Converts;
    if (text.isEmpty() || text.contains(',') || text.contains('.') || ForeignCharacter(text, "abcdefABCDEFxX"))
        return Verdict::Fails;
    return Verdict::Unknown;
}

// What the real conversion makes of a text.
Verdict RealVerdict(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[+-]?[0-9]{1,6}(,[0-9]{1,6})?([eE][+-]?[0-9]{1,2})?$"));
    if (plain.match(text).hasMatch())
        return Verdict::Converts;
    if (text.isEmpty() || ForeignCharacter(text, "eE"))
        return Verdict::Fails;
    return Verdict::Unknown;
}

// The value of a text that certainly converts.
double PlainValue(const QString& text)
{
    QString c = text;
    c.replace(',', '.');
    return c.toDouble();
}

// What a case may end in.
struct Allowed {
    QString Warning;          // the one warning, when the checks must refuse the press
    QSet<QString> Errors;     // error box texts that may come
    bool Run = false;         // a walk may run
    bool AnyFloatingPoint = false;
};

// The outcomes the texts allow. Boxes are converted in the order Edit1, Edit4, Edit2, Edit3, Edit5.
Allowed Expect(const QStringList& t)
{
    Allowed allowed;
    if (t[0].isEmpty() || t[1].isEmpty() || t[2].isEmpty() || t[3].isEmpty()) {
        allowed.Warning = EmptyBoxText;
        return allowed;
    }
    if (t[1] == "0" || t[2] == "0" || t[3] == "0") {
        allowed.Warning = ZeroBoxText;
        return allowed;
    }
    struct Box {
        int Index;
        bool Integer;
    };
    const Box order[] = {{0, true}, {3, true}, {1, false}, {2, false}, {4, true}};
    auto conversionText = [&](const Box& box) {
        return "'" + t[box.Index] + (box.Integer ? "' is not a valid integer value." : "' is not a valid floating point value.");
    };
    for (int i = 0; i < 5; ++i) {
        const Box& box = order[i];
        const Verdict verdict = box.Integer ? IntegerVerdict(t[box.Index]) : RealVerdict(t[box.Index]);
        if (verdict == Verdict::Converts)
            continue;
        if (verdict == Verdict::Fails) {
            allowed.Errors << conversionText(box);
            return allowed;
        }
        for (int j = i; j < 5; ++j)
            allowed.Errors << conversionText(order[j]);
        allowed.Run = true;
        allowed.AnyFloatingPoint = true;
        return allowed;
    }
    const double temperature = PlainValue(t[0]);
    const double radius = PlainValue(t[1]);
    const double viscosity = PlainValue(t[2]);
    const double interval = PlainValue(t[3]);
    const double scale = PlainValue(t[4]);
    const bool sane = temperature >= 1 && temperature <= 1e5 && radius >= 1e-3 && radius <= 1e3 &&
                      viscosity >= 1e-6 && viscosity <= 1e3 && interval >= 1 && interval <= 1000;
    if (sane && scale >= 1 && scale <= 1000) {
        allowed.Run = true;
    } else if (sane && scale == 0) {
        // The first value line divides by the scale.
        allowed.Errors << FloatingPointTexts[0] << FloatingPointTexts[1];
    } else {
        allowed.Run = true;
        allowed.AnyFloatingPoint = true;
    }
    return allowed;
}

// A short description of a case for failure messages.
QString Describe(int number, const QStringList& texts)
{
    QStringList quoted;
    for (const QString& text : texts)
        quoted << "\"" + (text.size() > 40 ? text.left(40) + "…(" + QString::number(text.size()) + ")" : text) + "\"";
    return QStringLiteral("case %1 [%2]").arg(number).arg(quoted.join(", "));
}

} // namespace

class TestHostileInput : public QObject, public MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ConfigureApplication();
        QVERIFY(Open());
        // Known seeds, so that every case draws the same step as in the last run of the test.
        Form->Simulation.Generator() = RandomGenerator([seed = uint32_t(0)]() mutable { return seed += 2654435761u; });
        // A run that does not stop is a fault: the limit ends it so the next cases still run.
        RecordPauses(2);
        // The first move is enough: "Стоп" after it, as the user would press it.
        At(1, [this] { Form->Button1->click(); });
    }

    void cleanupTestCase() { Close(); }

    void EveryPastedTextEndsInADefinedOutcome();
};

void TestHostileInput::EveryPastedTextEndsInADefinedOutcome()
{
    EditBox* edits[] = {Form->Edit1, Form->Edit2, Form->Edit3, Form->Edit4, Form->Edit5};
    const QString separator = QString::fromStdString(Form->DecimalSeparator());
    const QRegularExpression valueLine("^  [0-9]+(" + QRegularExpression::escape(separator) + "[0-9]{1,2})?$");
    Draws draws(20240607);
    QMap<QString, int> outcomes;
    QStringList failures;
    qint64 slowestMs = 0;
    const int cases = 10000;
    QElapsedTimer total;
    total.start();
    for (int number = 0; number < cases; ++number) {
        const QStringList texts = CaseTexts(draws);
        for (int box = 0; box < 5; ++box) {
            QGuiApplication::clipboard()->setText(texts[box]);
            edits[box]->selectAll();
            QTest::keyClick(edits[box], Qt::Key_V, Qt::ControlModifier);
        }
        QStringList seen;
        for (EditBox* edit : edits)
            seen << edit->text();
        auto fail = [&](const QString& why) { failures << Describe(number, texts) + ": " + why; };
        if (seen != texts) {
            fail("the paste changed the texts to " + Describe(number, seen));
            continue;
        }

        const Allowed allowed = Expect(texts);
        const QString counterBefore = Form->Label15->text();
        const int32_t moveCountBefore = Form->Simulation.MoveCount();
        Boxes.Clear();
        Pauses.clear();
        QElapsedTimer elapsed;
        elapsed.start();
        Form->Button1->click();
        slowestMs = std::max(slowestMs, elapsed.elapsed());

        if (Form->IsRunning() || Form->Button1->text() != Build) {
            fail("not idle afterwards: caption " + Form->Button1->text());
            continue;
        }
        if (Boxes.Seen.size() > 1) {
            fail("more than one box: " + Boxes.Seen.join(" / "));
            continue;
        }
        if (Boxes.Seen.isEmpty()) {
            outcomes["walk ran"]++;
            // Steps longer than the field put the particle far outside it, where drawing clips.
            if (allowed.Run && std::abs(Form->Simulation.Params().MeanStep()) > 1e6)
                outcomes["walk ran with steps beyond a million pixels"]++;
            const QString table = Form->RichEdit1->toPlainText();
            const QString heading = Shown(TableHeading(texts[3].toStdString()));
            const QStringList lines = table.mid(heading.size()).split('\n');
            if (!allowed.Run)
                fail("a walk ran where the texts do not allow one");
            else if (Pauses.size() != 2 || Pauses[0] != 500 || Pauses[1] != int64_t(Form->Simulation.Params().Interval) * 500)
                fail(QStringLiteral("%1 pauses").arg(Pauses.size()));
            else if (Form->Simulation.MoveCount() != 2 || Form->Label15->text() != "1")
                fail("counter " + Form->Label15->text() + " after one move");
            else if (!table.startsWith(heading) || lines.size() != 2 || !valueLine.match(lines[0]).hasMatch() ||
                     !lines[1].isEmpty())
                fail("table after one move: " + table.right(80));
            continue;
        }
        const QString kind = Boxes.Seen[0].section('|', 0, 0);
        const QString text = Boxes.Seen[0].section('|', 1);
        if (kind == "Warning") {
            outcomes["warning: " + text]++;
            if (text != allowed.Warning)
                fail("warning " + text + " where " + (allowed.Warning.isEmpty() ? "none" : allowed.Warning) + " was due");
            else if (!Pauses.empty() || Form->Label15->text() != counterBefore || Form->Simulation.MoveCount() != moveCountBefore)
                fail("a refused press changed the run's state");
        } else if (kind == "Error" && FloatingPointTexts.contains(text)) {
            outcomes["error: " + text]++;
            if (!allowed.AnyFloatingPoint && !allowed.Errors.contains(text))
                fail("floating-point error " + text + " where the texts do not allow it");
            else if (Pauses.size() > 1)
                fail(QStringLiteral("floating-point error after %1 pauses").arg(Pauses.size()));
        } else if (kind == "Error" && text.endsWith("' is not a valid integer value.")) {
            outcomes["error: not an integer"]++;
            if (!allowed.Errors.contains(text))
                fail("conversion error " + text.left(80) + " not due");
            else if (!Pauses.empty() || Form->Label15->text() != "0")
                fail("a failed conversion went on with the start");
        } else if (kind == "Error" && text.endsWith("' is not a valid floating point value.")) {
            outcomes["error: not a real"]++;
            if (!allowed.Errors.contains(text))
                fail("conversion error " + text.left(80) + " not due");
            else if (!Pauses.empty() || Form->Label15->text() != "0")
                fail("a failed conversion went on with the start");
        } else {
            fail("unexplained box " + Boxes.Seen[0].left(120));
        }
    }
    qInfo().noquote() << cases << "cases in" << total.elapsed() << "ms, slowest" << slowestMs << "ms";
    for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
        qInfo().noquote() << " " << it.value() << it.key();

    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 cases failed, first: %3")
                                                .arg(failures.size())
                                                .arg(cases)
                                                .arg(failures.mid(0, 5).join("\n  "))));
    // Every kind of outcome came up, so no class of fault went untried.
    for (const QString& key : {QStringLiteral("walk ran"), QStringLiteral("walk ran with steps beyond a million pixels"),
                               "warning: " + EmptyBoxText, "warning: " + ZeroBoxText,
                               QStringLiteral("error: not an integer"), QStringLiteral("error: not a real")})
        QVERIFY2(outcomes.value(key) > 0, qPrintable(key));
    int floatingPoint = 0;
    for (const QString& text : FloatingPointTexts)
        floatingPoint += outcomes.value("error: " + text);
    QVERIFY(floatingPoint > 0);
}

QTEST_MAIN(TestHostileInput)
#include "test_hostile_input.moc"
