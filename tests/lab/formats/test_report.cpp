#include "lab/formats/report.h"
#include "support/parameters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <clocale>
#include <cmath>
#include <limits>

using namespace altavan;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The figures of a large experiment, rounded as its summary shows them.
Summary ExperimentFigures()
{
    Summary summary;
    summary.Count = 774419;
    summary.MeanSquareStepUm2 = 30.99612;
    summary.Diffusion = 1.03320e-12;
    summary.DiffusionFromSlope = 3.40831e-13;
    summary.Boltzmann = 1.36330e-23;
    summary.BoltzmannError = 8.9e-28;
    summary.BoltzmannLow = 1.36310e-23;
    summary.BoltzmannHigh = 1.36350e-23;
    summary.Avogadro = 6.09850e23;
    summary.DeviationInErrors = -187.2;
    summary.ModelMeanSquareStepUm2 = 30.9949;
    summary.ModelBoltzmann = 1.36318e-23;
    summary.ChiSquare = 8.6801;
    summary.ChiSquareDegrees = 7;
    summary.ChiSquareP = 0.2762;
    summary.StepCounts = {{76, 96802}, {83, 96803}};
    summary.Msd = {MsdPoint{0, 0, 0, 1000}, MsdPoint{5, 30.9, 31.0, 1000}};
    return summary;
}

ReportSource ExperimentSourceOf(uint64_t seed)
{
    ExperimentSettings settings;
    settings.Params = DefaultParameters();
    settings.Particles = 1000;
    settings.Moves = 1000;
    settings.Seed = seed;
    return ExperimentSource(settings, 0.07291);
}

const char* const ExpectedExperimentText =
    "Опыт: частиц 1 000, перемещений каждой 1 000, стенки есть, зерно 1, 0,0729 с\n"
    "Параметры: T = 500 К, a = 0,35 мкм, η = 0,001 Па·с, t = 5 с, масштаб 5\n"
    "Длин шагов: n = 774 419\n"
    "Средний квадрат шага: ⟨L²⟩ = 30,9961 мкм²\n"
    "Коэффициент диффузии: D̂ = ⟨L²⟩/(6t) = 1,0332·10⁻¹² м²/с\n"
    "  по наклону среднего квадрата смещения: 3,4083·10⁻¹³ м²/с\n"
    "Постоянная Больцмана: k̂ = πηa⟨L²⟩/(Tt) = 1,3633·10⁻²³ ± 8,9·10⁻²⁸ Дж/К\n"
    "  95 % доверительный интервал: 1,3631·10⁻²³ … 1,3635·10⁻²³ Дж/К\n"
    "Число Авогадро: N̂_A = R/k̂ = 6,0985·10²³ моль⁻¹\n"
    "Отклонение от k = 1,38·10⁻²³ Дж/К в стандартных ошибках: −187\n"
    "Модель (восемь равновероятных длин): ⟨L²⟩ = 30,9949 мкм², k = 1,3632·10⁻²³ Дж/К, смещение −1,22 %\n"
    "χ² = 8,68, степеней свободы 7, p = 0,276: длины шагов согласуются с моделью\n";

} // namespace

// The summary as text and as JSON: the figures with their units, the decimal comma and the
// powers of ten, the same in a Russian locale; JSON that a parser reads back whole.
class TestReport : public QObject {
    Q_OBJECT

private slots:
    void ExperimentText();
    void TableText();
    void ZeroFigures();
    void Verdicts_data();
    void Verdicts();
    void JsonReadsBack();
    void WarnsWhereRoundingDominates_data();
    void WarnsWhereRoundingDominates();
};

void TestReport::ExperimentText()
{
    QCOMPARE(QString::fromStdString(SummaryText(ExperimentFigures(), ExperimentSourceOf(1))),
             QString::fromUtf8(ExpectedExperimentText));
    // The window sets the user's locale; its decimal mark must not leak into the figures.
    if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr) {
        QSKIP("ru_RU.UTF-8 is not installed");
    }
    const std::string text = SummaryText(ExperimentFigures(), ExperimentSourceOf(1));
    std::setlocale(LC_ALL, "C");
    const QStringList lines = QString::fromStdString(text).split('\n');
    const QStringList expected = QString::fromUtf8(ExpectedExperimentText).split('\n');
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines[i].toUtf8().constData(), expected[i].toUtf8().constData());
    }
}

// A table has no MSD and no χ² (its values are cut to hundredths): the lines say so.
void TestReport::TableText()
{
    Summary summary = ExperimentFigures();
    summary.Msd.clear();
    summary.ChiSquare = NaN;
    summary.ChiSquareP = NaN;
    ReportSource source;
    source.Params = DefaultParameters();
    source.Table = "/home/student/таблица.doc";
    const QStringList lines = QString::fromStdString(SummaryText(summary, source)).split('\n');
    QCOMPARE(lines.first(), QStringLiteral("Таблица: /home/student/таблица.doc"));
    QVERIFY(!lines.join('\n').contains(QStringLiteral("по наклону")));
    QCOMPARE(lines[lines.size() - 2], QStringLiteral("χ²: не применяется (значения таблицы урезаны до сотых)"));
}

// A table of equal values has no spread: its error and the deviation print as zero.
void TestReport::ZeroFigures()
{
    const Summary summary = Statistics::OfTable(DefaultParameters(), {5.0, 5.0, 5.0});
    QVERIFY(summary.BoltzmannError == 0);
    ReportSource source;
    source.Params = DefaultParameters();
    source.Table = "equal.doc";
    const QString text = QString::fromStdString(SummaryText(summary, source));
    QVERIFY2(text.contains(QStringLiteral(" ± 0 Дж/К\n")), qPrintable(text));
}

void TestReport::Verdicts_data()
{
    QTest::addColumn<double>("p");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("agrees") << 0.276 << "длины шагов согласуются с моделью";
    QTest::newRow("at 5 %") << 0.05 << "длины шагов согласуются с моделью";
    QTest::newRow("below 5 %") << 0.049 << "длины шагов расходятся с моделью на уровне 5 %";
    QTest::newRow("at 0.1 %") << 0.001 << "длины шагов расходятся с моделью на уровне 5 %";
    QTest::newRow("below 0.1 %") << 1e-9 << "длины шагов не согласуются с моделью";
    QTest::newRow("not applicable") << NaN << "не применяется";
}

void TestReport::Verdicts()
{
    QFETCH(double, p);
    QFETCH(QString, verdict);
    QCOMPARE(QString::fromStdString(ChiSquareVerdict(p)), verdict);
}

// Full precision, NaN as null, a 64-bit seed kept exact, a file name with quotes, a backslash
// and a control character escaped.
void TestReport::JsonReadsBack()
{
    const std::string experiment = SummaryJson(ExperimentFigures(), ExperimentSourceOf(18446744073709551615ull));
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(experiment), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object["source"].toString(), QStringLiteral("experiment"));
    QCOMPARE(object["boltzmann_J_K"].toDouble(), 1.36330e-23);
    QCOMPARE(object["mean_square_step_um2"].toDouble(), 30.99612);
    QCOMPARE(object["step_counts_px"].toObject()["83"].toInt(), 96803);
    QVERIFY(QByteArray::fromStdString(experiment).contains("\"seed\": 18446744073709551615,"));

    Summary table = ExperimentFigures();
    table.ChiSquareP = NaN;
    ReportSource source;
    source.Params = DefaultParameters();
    source.Table = "C:\\опыт \"1\"\t.doc";
    const QJsonObject read = QJsonDocument::fromJson(QByteArray::fromStdString(SummaryJson(table, source)), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(read["table"].toString(), QString::fromStdString(source.Table));
    QVERIFY(read["chi_square_p"].isNull());
    QVERIFY(!read.contains("seed"));
}

void TestReport::WarnsWhereRoundingDominates_data()
{
    QTest::addColumn<double>("bias");
    QTest::addColumn<bool>("warned");
    QTest::newRow("scale 1, viscosity 1: +2047 %") << 20.47 << true;
    QTest::newRow("defaults: −1,22 %") << -0.0122 << false;
    QTest::newRow("just within +10 %") << 0.0999 << false;
    QTest::newRow("−11 %") << -0.11 << true;
}

// Where the model's rounding to whole pixels moves its k by more than 10 %, the summary, the
// JSON (and the window's panel, which shows the summary) say so beside the χ² verdict.
void TestReport::WarnsWhereRoundingDominates()
{
    QFETCH(double, bias);
    QFETCH(bool, warned);
    Summary summary = ExperimentFigures();
    summary.ModelBoltzmann = 1.38e-23 * (1 + bias);
    const QString text = QString::fromStdString(SummaryText(summary, ExperimentSourceOf(1)));
    QCOMPARE(text.contains(QStringLiteral("Внимание: смещение модели больше 10 %: при этих параметрах шаг "
                                          "округляется до целых пикселей")),
             warned);
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(SummaryJson(summary, ExperimentSourceOf(1)))).object();
    QCOMPARE(json["rounding_dominates"].toBool(!warned), warned);
}

QTEST_GUILESS_MAIN(TestReport)
#include "test_report.moc"
