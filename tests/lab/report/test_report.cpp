#include "lab/cli/setting_names.h"
#include "lab/report/experiment_report.h"
#include "lab/report/tracks_report.h"
#include "support/parameters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <QRegularExpression>

#include <clocale>
#include <cmath>
#include <limits>

using namespace altavan;

Q_DECLARE_METATYPE(Summary)
Q_DECLARE_METATYPE(ReportSource)

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The figures of a large experiment, rounded as its summary shows them.
Summary ExperimentFigures()
{
    Summary summary;
    summary.Count = 774419;
    summary.MeanSquareStepUm2 = 30.99612;
    summary.Diffusion = 1.03320e-12;
    // With walls at the defaults: no lag for a slope.
    summary.PlateauUm2 = 68.68166666666667;
    summary.SlopeLags = 0;
    summary.DiffusionFromSlope = NaN;
    summary.Boltzmann = 1.36330e-23;
    summary.BoltzmannError = 8.9e-28;
    summary.BoltzmannLow = 1.36310e-23;
    summary.BoltzmannHigh = 1.36350e-23;
    summary.Avogadro = 6.09850e23;
    summary.DeviationInErrors = -187.2;
    summary.DeviationFromModelInErrors = 0.135;
    summary.ModelMeanSquareStepUm2 = 30.9949;
    summary.ModelBoltzmann = 1.36318e-23;
    summary.ChiSquare = 8.6801;
    summary.ChiSquareDegrees = 7;
    summary.ChiSquareP = 0.2762;
    summary.StepCounts = {{76, 96802}, {83, 96803}};
    summary.Msd = {MsdPoint{0, 0, 0, 1000}, MsdPoint{5, 30.9, 31.0, 1000}};
    return summary;
}

// The figures of a Brownian experiment of 20 particles without walls, rounded as its summary shows them.
Summary BrownianFigures()
{
    Summary summary;
    summary.Model = WalkModel::Brownian;
    summary.Count = 50000;
    summary.MeanSquareStepUm2 = 20.95;
    summary.Diffusion = 1.0475e-12;
    summary.PlateauUm2 = NaN;
    summary.SlopeLags = 2500;
    summary.SlopeMaxLagSeconds = 12500;
    summary.DiffusionFromSlope = 1.031e-12;
    summary.DiffusionFromSlopeError = 2.5e-14;
    summary.DiffusionFromSlopeLow = 0.9787e-12;
    summary.DiffusionFromSlopeHigh = 1.0833e-12;
    summary.Boltzmann = 1.3821e-23;
    summary.BoltzmannError = 6.2e-27;
    summary.BoltzmannLow = 1.3809e-23;
    summary.BoltzmannHigh = 1.3833e-23;
    summary.Avogadro = 6.0155e23;
    summary.DeviationInErrors = 0.339;
    summary.DeviationFromModelInErrors = 0.339;
    summary.ModelMeanSquareStepUm2 = 20.9177;
    summary.ModelBoltzmann = 1.38e-23;
    summary.ChiSquare = 7.31;
    summary.ChiSquareDegrees = 9;
    summary.ChiSquareP = 0.605;
    for (int j = 0; j < 10; ++j) {
        summary.LengthBins.push_back(LengthBin{j * 0.5, j < 9 ? (j + 1) * 0.5 : std::numeric_limits<double>::infinity(), 5000 + j});
    }
    summary.Msd = {MsdPoint{0, 0, 0, 20}, MsdPoint{5, 20.9, 20.92, 20}};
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
    "Модель: как в программе — каждый шаг длиной около √(6Dt), в плоскости\n"
    "Параметры: T = 500 К, a = 0,35 мкм, η = 0,001 Па·с, t = 5 с, масштаб 5\n"
    "Длин шагов: n = 774 419\n"
    "Средний квадрат шага: ⟨L²⟩ = 30,9961 мкм²\n"
    "Коэффициент диффузии: D̂ = ⟨L²⟩/(6t) = 1,0332·10⁻¹² м²/с\n"
    "  по наклону среднего квадрата смещения: нет оценки — стенки удерживают частицу уже с τ = 5 с: линия "
    "модели 6Dτ там 31 мкм², не ниже десятой доли плато стенок (6,87 мкм²), а наклон нужен хотя бы по двум "
    "лагам ниже неё\n"
    "Плато стенок: s²/6 = 68,7 мкм², s = 20,3 мкм — сторона квадрата, доступного центру частицы между стенками\n"
    "Постоянная Больцмана: k̂ = πηa⟨L²⟩/(Tt) = 1,36330·10⁻²³ ± 8,9·10⁻²⁸ Дж/К\n"
    "  95 % доверительный интервал: 1,36310·10⁻²³ … 1,36350·10⁻²³ Дж/К\n"
    "Число Авогадро: N̂_A = R/k̂ = 6,0985·10²³ моль⁻¹\n"
    "Модель (восемь равновероятных длин): ⟨L²⟩ = 30,9949 мкм², k = 1,36318·10⁻²³ Дж/К\n"
    "Отклонение от k модели в стандартных ошибках: +0,135 (95 % интервал должен покрывать k модели)\n"
    "Систематическая погрешность модели (шаг округлён до целых пикселей) против k = 1,38·10⁻²³ Дж/К: −1,22 %\n"
    "Отклонение от k = 1,38·10⁻²³ Дж/К в стандартных ошибках: −187\n"
    "χ² = 8,68, степеней свободы 7, p = 0,276: длины шагов согласуются с моделью\n"
    "Плоские треки: шаг этой модели несёт в плоскости трёхмерный средний квадрат 6Dt; прочитанные как треки "
    "под микроскопом (⟨Δr²⟩ = 4Dτ), они дают D = ⟨L²⟩/(4t) = 1,5498·10⁻¹² м²/с — в 1,5 раза больше\n";

const char* const ExpectedBrownianText =
    "Опыт: частиц 20, перемещений каждой 2 500, стенки нет, зерно 3, 0,0729 с\n"
    "Модель: броуновская — перемещения по x и y гауссовы с дисперсией 2Dt, D = kT/(6πηa) (проекция "
    "трёхмерного движения на плоскость, как его видит микроскоп)\n"
    "Параметры: T = 500 К, a = 0,35 мкм, η = 0,001 Па·с, t = 5 с, масштаб 5\n"
    "Перемещений: n = 50 000\n"
    "Средний квадрат перемещения: ⟨Δr²⟩ = 20,95 мкм²\n"
    "Коэффициент диффузии: D̂ = ⟨Δr²⟩/(4t) = 1,0475·10⁻¹² м²/с\n"
    "  по наклону среднего квадрата смещения (4Dτ, лагов 2 500 до τ = 12500 с): 1,031·10⁻¹² ± 2,5·10⁻¹⁴ м²/с\n"
    "    95 % доверительный интервал: 9,787·10⁻¹³ … 1,083·10⁻¹² м²/с\n"
    "    частиц меньше 100: наклоны отдельных частиц распределены несимметрично, и интервал покрывает D реже, "
    "чем в 95 % опытов\n"
    "Постоянная Больцмана: k̂ = 6πηaD̂/T = 1,3821·10⁻²³ ± 6,2·10⁻²⁷ Дж/К\n"
    "  95 % доверительный интервал: 1,3809·10⁻²³ … 1,3833·10⁻²³ Дж/К\n"
    "Число Авогадро: N̂_A = R/k̂ = 6,0155·10²³ моль⁻¹\n"
    "Модель: ⟨Δr²⟩ = 4Dt = 20,9177 мкм², D = 1,0459·10⁻¹² м²/с, k = 1,3800·10⁻²³ Дж/К, систематической "
    "погрешности у модели нет\n"
    "Отклонение от k модели в стандартных ошибках: +0,339 (95 % интервал должен покрывать k модели)\n"
    "χ² по 10 равновероятным интервалам распределения Рэлея = 7,31, степеней свободы 9, p = 0,605: длины "
    "шагов согласуются с моделью\n"
    "Модель программы кладёт в каждый плоский шаг трёхмерный средний квадрат 6Dt: её треки, прочитанные как "
    "треки под микроскопом (4Dτ), дают D в 1,5 раза больше\n";

// Reads back a number as the summary prints it: a decimal comma, a minus sign, a power of ten in
// superscript digits.
double ReadNumber(QString text)
{
    static const QString superscripts = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    text.replace(QStringLiteral(","), QStringLiteral(".")).replace(QStringLiteral("−"), QStringLiteral("-"));
    const int power = text.indexOf(QStringLiteral("·10"));
    if (power < 0) {
        return text.toDouble();
    }
    QString exponent;
    for (const QChar ch : text.mid(power + 3)) {
        exponent += ch == QChar(0x207B) ? QChar('-') : QChar(char16_t(u'0' + superscripts.indexOf(ch)));
    }
    return text.left(power).toDouble() * std::pow(10.0, exponent.toInt());
}

} // namespace

// The summary as text and as JSON: the figures with their units, the decimal comma and the
// powers of ten, the same in a Russian locale; JSON that a parser reads back whole.
class TestReport : public QObject {
    Q_OBJECT

private slots:
    void ExperimentText_data();
    void ExperimentText();
    void WallsLeaveNoSlopeEstimate();
    void CameraNamedWithWhatItAdds();
    void DigitsTellTheIntervalFromTheModel_data();
    void DigitsTellTheIntervalFromTheModel();
    void TableText();
    void ZeroFigures();
    void Verdicts_data();
    void Verdicts();
    void JsonReadsBack();
    void WarnsWhereRoundingDominates_data();
    void WarnsWhereRoundingDominates();
    void SearchRangeWorded_data();
    void SearchRangeWorded();
    void LeftOutTracksWorded_data();
    void LeftOutTracksWorded();
};

void TestReport::ExperimentText_data()
{
    QTest::addColumn<Summary>("summary");
    QTest::addColumn<ReportSource>("source");
    QTest::addColumn<QString>("expected");
    QTest::newRow("program's walk, walls") << ExperimentFigures() << ExperimentSourceOf(1)
                                           << QString::fromUtf8(ExpectedExperimentText);
    ReportSource brownian = ExperimentSourceOf(3);
    brownian.Particles = 20;
    brownian.Moves = 2500;
    brownian.Walls = false;
    QTest::newRow("Brownian, no walls, 20 particles") << BrownianFigures() << brownian
                                                       << QString::fromUtf8(ExpectedBrownianText);
}

void TestReport::ExperimentText()
{
    QFETCH(Summary, summary);
    QFETCH(ReportSource, source);
    QFETCH(QString, expected);
    // Line by line, so that a failure shows the line in full.
    const QStringList expectedLines = expected.split('\n');
    const auto compare = [&](const std::string& text) {
        const QStringList lines = QString::fromStdString(text).split('\n');
        QCOMPARE(lines.size(), expectedLines.size());
        for (int i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines[i].toUtf8().constData(), expectedLines[i].toUtf8().constData());
        }
    };
    compare(SummaryText(summary, source));
    if (QTest::currentTestFailed()) {
        return;
    }
    // The window sets the user's locale; its decimal mark must not leak into the figures.
    if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr) {
        QSKIP("ru_RU.UTF-8 is not installed");
    }
    const std::string text = SummaryText(summary, source);
    std::setlocale(LC_ALL, "C");
    compare(text);
}

// With walls and the default parameters the model's line is above a tenth of the plateau from
// the first lag on: a real experiment prints no D̂ from the slope, says why and gives the plateau;
// the JSON has no slope figures. A Brownian run within the walls says the same of its 4Dτ and
// that the reflections shorten its moves.
void TestReport::WallsLeaveNoSlopeEstimate()
{
    ExperimentSettings settings;
    settings.Params = DefaultParameters();
    settings.Particles = 50;
    settings.Moves = 200;
    settings.Seed = 5;
    Statistics statistics(settings.Params, settings.Moves, settings.Model, settings.Walls);
    QVERIFY(Experiment(settings).Run([&](const ParticlePath& path) { statistics.Add(path); }));
    const Summary summary = statistics.Result();
    const QString text = QString::fromStdString(SummaryText(summary, ExperimentSource(settings, 0.1)));
    QVERIFY2(text.contains(QStringLiteral("\n  по наклону среднего квадрата смещения: нет оценки — стенки удерживают "
                                          "частицу уже с τ = 5 с: линия модели 6Dτ там 31 мкм², не ниже десятой доли "
                                          "плато стенок (6,87 мкм²)")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("\nПлато стенок: s²/6 = 68,7 мкм², s = 20,3 мкм")));
    QVERIFY(!text.contains(QStringLiteral("по наклону среднего квадрата смещения (")));
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(SummaryJson(summary, ExperimentSource(settings, 0.1)))).object();
    QVERIFY(json["diffusion_from_msd_slope_m2_s"].isNull() && json["diffusion_from_msd_slope_low_m2_s"].isNull());
    QCOMPARE(json["msd_slope_lags"].toInt(-1), 0);
    QCOMPARE(json["plateau_um2"].toDouble(), 290.0 * 290.0 / 6 * 0.07 * 0.07);

    settings.Model = WalkModel::Brownian;
    Statistics brownian(settings.Params, 2, settings.Model, settings.Walls);
    brownian.Add(ParticlePath{0, 0, {150, 160, 155}, {150, 150, 160}, {10, std::hypot(5.0, 10.0)}});
    const QString brownianText = QString::fromStdString(SummaryText(brownian.Result(), ExperimentSource(settings, 0.1)));
    QVERIFY2(brownianText.contains(QStringLiteral("нет оценки — стенки удерживают частицу уже с τ = 5 с: линия модели "
                                                  "4Dτ там 20,9 мкм²")),
             qPrintable(brownianText));
    QVERIFY(brownianText.contains(QStringLiteral("\nСтенки отражают частицу: у стенок перемещения укорачиваются")));
}

// A Brownian run seen through a camera: the summary names it and the mean square its recorded
// moves should give, 4Dt + 4σ² − 8RDt, which the run's moves do give (within their error); the
// JSON carries the camera.
void TestReport::CameraNamedWithWhatItAdds()
{
    ExperimentSettings settings;
    settings.Params = DefaultParameters();
    settings.Particles = 200;
    settings.Moves = 100;
    settings.Seed = 11;
    settings.Walls = false;
    settings.Model = WalkModel::Brownian;
    settings.LocalisationErrorUm = 0.5;
    settings.ExposureSeconds = 2;
    Statistics statistics(settings.Params, settings.Moves, settings.Model, settings.Walls);
    QVERIFY(Experiment(settings).Run([&](const ParticlePath& path) { statistics.Add(path); }));
    const Summary summary = statistics.Result();
    const ReportSource source = ExperimentSource(settings, 0.1);
    const QString text = QString::fromStdString(SummaryText(summary, source));
    const QRegularExpression line(QStringLiteral(
        "\nКамера: ошибка положения σ = 0,5 мкм, выдержка t_E = 2 с; записанные положения дают ⟨Δr²⟩ = "
        "4Dt \\+ 4σ² − 8RDt \\(R = t_E/\\(6t\\)\\) = ([0-9,]+) мкм² вместо 4Dt = ([0-9,]+) мкм²"));
    const QRegularExpressionMatch match = line.match(text);
    QVERIFY2(match.hasMatch(), qPrintable(text));
    const auto number = [](const QString& comma) { return QString(comma).replace(',', '.').toDouble(); };
    // D = kT/(6πηa) and the camera's terms, worked out here.
    const double d = 1.38e-23 * 500 / (6 * M_PI * 1e-3 * 0.35e-6) * 1e12;
    const double free = 4 * d * 5;
    const double recorded = free + 4 * 0.25 - 8 * (2.0 / 30) * d * 5;
    QVERIFY(std::fabs(number(match.captured(2)) / free - 1) < 1e-5);
    QVERIFY(std::fabs(number(match.captured(1)) / recorded - 1) < 1e-5);
    // k̂'s relative error is that of the mean square.
    const double error = summary.BoltzmannError / summary.Boltzmann * summary.MeanSquareStepUm2;
    QVERIFY2(std::fabs(summary.MeanSquareStepUm2 - recorded) < 4 * error,
             qPrintable(QStringLiteral("%1 against %2 ± %3").arg(summary.MeanSquareStepUm2).arg(recorded).arg(error)));
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(SummaryJson(summary, source))).object();
    QCOMPARE(json["localisation_error_um"].toDouble(), 0.5);
    QCOMPARE(json["exposure_s"].toDouble(), 2.0);
}

void TestReport::DigitsTellTheIntervalFromTheModel_data()
{
    QTest::addColumn<double>("halfWidth");
    QTest::newRow("wide: 1e-24") << 1e-24;
    QTest::newRow("10⁶ lengths: 2e-27") << 2e-27;
    QTest::newRow("narrow: 3e-30") << 3e-30;
    QTest::newRow("narrower still: 1e-33") << 1e-33;
}

// Whatever the interval's width, k̂, its ends and the model's k print with digits enough that a
// model's k a third of the half-width inside the interval reads back inside it, and the ends
// read back within a tenth of the half-width.
void TestReport::DigitsTellTheIntervalFromTheModel()
{
    QFETCH(double, halfWidth);
    Summary summary = ExperimentFigures();
    summary.Boltzmann = 1.3633012345678e-23;
    summary.BoltzmannError = halfWidth / 1.96;
    summary.BoltzmannLow = summary.Boltzmann - halfWidth;
    summary.BoltzmannHigh = summary.Boltzmann + halfWidth;
    summary.ModelBoltzmann = summary.BoltzmannHigh - halfWidth / 3;
    const QString text = QString::fromStdString(SummaryText(summary, ExperimentSourceOf(1)));
    const QRegularExpression interval(QStringLiteral("интервал: (\\S+) … (\\S+) Дж/К"));
    const QRegularExpression model(QStringLiteral("мкм², k = (\\S+) Дж/К"));
    const QRegularExpressionMatch ends = interval.match(text);
    const QRegularExpressionMatch modelK = model.match(text);
    QVERIFY2(ends.hasMatch() && modelK.hasMatch(), qPrintable(text));
    const double low = ReadNumber(ends.captured(1));
    const double high = ReadNumber(ends.captured(2));
    const double k = ReadNumber(modelK.captured(1));
    QVERIFY2(std::fabs(low - summary.BoltzmannLow) <= halfWidth / 10 && std::fabs(high - summary.BoltzmannHigh) <= halfWidth / 10,
             qPrintable(text));
    QVERIFY2(low < k && k < high, qPrintable(text));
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
    QVERIFY(lines.contains(QStringLiteral("χ²: не применяется (значения таблицы урезаны до сотых)")));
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
    QCOMPARE(object["model"].toString(), QStringLiteral("program"));
    QCOMPARE(object["deviation_in_errors"].toDouble(), -187.2);
    QCOMPARE(object["deviation_from_model_in_errors"].toDouble(), 0.135);
    QCOMPARE(object["plateau_um2"].toDouble(), 68.68166666666667);
    QVERIFY(object["diffusion_from_msd_slope_m2_s"].isNull());
    QVERIFY(object["length_bins_um"].toArray().isEmpty());

    // The Brownian model fills the same keys, and its bins of equal probability the last one open.
    const QJsonObject brownian =
        QJsonDocument::fromJson(QByteArray::fromStdString(SummaryJson(BrownianFigures(), ExperimentSourceOf(3))), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(brownian["model"].toString(), QStringLiteral("brownian"));
    QCOMPARE(brownian["diffusion_m2_s"].toDouble(), 1.0475e-12);
    QCOMPARE(brownian["boltzmann_J_K"].toDouble(), 1.3821e-23);
    QCOMPARE(brownian["boltzmann_low_J_K"].toDouble(), 1.3809e-23);
    QCOMPARE(brownian["boltzmann_high_J_K"].toDouble(), 1.3833e-23);
    QCOMPARE(brownian["avogadro_per_mol"].toDouble(), 6.0155e23);
    QCOMPARE(brownian["diffusion_from_msd_slope_m2_s"].toDouble(), 1.031e-12);
    QCOMPARE(brownian["diffusion_from_msd_slope_error_m2_s"].toDouble(), 2.5e-14);
    QCOMPARE(brownian["diffusion_from_msd_slope_low_m2_s"].toDouble(), 0.9787e-12);
    QCOMPARE(brownian["diffusion_from_msd_slope_high_m2_s"].toDouble(), 1.0833e-12);
    QCOMPARE(brownian["msd_slope_lags"].toInt(), 2500);
    QCOMPARE(brownian["msd_slope_max_lag_s"].toDouble(), 12500.0);
    QVERIFY(brownian["plateau_um2"].isNull());
    const QJsonArray bins = brownian["length_bins_um"].toArray();
    QCOMPARE(bins.size(), 10);
    QCOMPARE(bins[1].toObject()["low"].toDouble(), 0.5);
    QCOMPARE(bins[1].toObject()["high"].toDouble(), 1.0);
    QCOMPARE(bins[9].toObject()["observed"].toInt(), 5009);
    QVERIFY(bins[9].toObject()["high"].isNull());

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
    QCOMPARE(text.contains(QStringLiteral("Внимание: систематическая погрешность модели больше 10 %: при этих параметрах шаг "
                                          "округляется до целых пикселей")),
             warned);
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(SummaryJson(summary, ExperimentSourceOf(1)))).object();
    QCOMPARE(json["rounding_dominates"].toBool(!warned), warned);
}

void TestReport::SearchRangeWorded_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<double>("range");
    QTest::addColumn<double>("share");
    QTest::addColumn<double>("bias");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<QStringList>("lines");
    const QString given = QStringLiteral("; попробуйте авто (auto) или дальность больше (--search-range)");
    QTest::newRow("given, cutting 5,9 %")
        << false << 5.0 << 0.0587 << -0.1769 << 25.0
        << QStringList{"Дальность поиска 5 пикс. (задана); шагов длиннее неё по оценке 5,9 %, сдвиг D от их потери −18 %",
                       "Внимание: дальность поиска отрезает 5,9 % шагов: D занижен примерно на 18 %" + given};
    QTest::newRow("given, cutting nearly all")
        << false << 2.0 << 1.0 << -1.0 << 25.0
        << QStringList{"Дальность поиска 2 пикс. (задана); шагов длиннее неё по оценке 100 %, сдвиг D от их потери −100 %",
                       "Внимание: дальность поиска отрезает почти все шаги: D сильно занижен" + given};
    QTest::newRow("found, crowded")
        << true << 7.8 << 0.001 << -0.0069 << 12.0
        << QStringList{"Дальность поиска 7,8 пикс. (подобрана по шагам: проходов связывания 3, первый с 5 пикс.); шагов "
                       "длиннее неё по оценке 0,1 %, сдвиг D от их потери −0,69 %",
                       "Внимание: дальность поиска 7,8 пикс. больше половины медианного расстояния до ближайшей бусины (12 "
                       "пикс.): бусины тесны или быстры, и связывание в треки неоднозначно"};
    QTest::newRow("found, capped at the spacing")
        << true << 6.0 << 0.02 << -0.08 << 6.0
        << QStringList{"Внимание: и подобранная дальность поиска отрезает 2 % шагов: D занижен примерно на 8 %",
                       "Внимание: дальность поиска 6 пикс. больше половины"};
    QTest::newRow("found, nothing to warn of") << true << 7.8 << 0.001 << -0.0069 << 40.0 << QStringList{};
}

// A recording's summary says what its search range cut and warns of a range cutting more than
// 1 % of the steps, naming the option, and of one beyond half the beads' spacing; the JSON has
// the figures.
void TestReport::SearchRangeWorded()
{
    QFETCH(bool, automatic);
    QFETCH(double, range);
    QFETCH(double, share);
    QFETCH(double, bias);
    QFETCH(double, spacing);
    QFETCH(QStringList, lines);
    TracksSource source;
    source.FromRecording = true;
    source.File = "beads.tif";
    source.Range.RangePx = range;
    source.Range.Auto = automatic;
    source.Range.Passes = automatic ? 3 : 1;
    source.Range.FirstGuessPx = automatic ? 5 : NaN;
    source.Range.Cut = {2.1, share, bias};
    source.Range.MedianNeighbourPx = spacing;
    const TrackFigures figures;
    const QString text = QString::fromStdString(TracksSummaryText(figures, source, OptionName));
    for (const QString& line : lines) {
        QVERIFY2(text.contains("\n" + line), qPrintable(text));
    }
    QCOMPARE(text.count("Внимание: "), int(lines.filter("Внимание: ").size()));
    QCOMPARE(int(SearchRangeWarnings(source, OptionName).size()), int(lines.filter("Внимание: ").size()));
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(TracksSummaryJson(figures, source))).object();
    QCOMPARE(json["search_range_px"].toDouble(), range);
    QCOMPARE(json["search_range_auto"].toBool(!automatic), automatic);
    QCOMPARE(json["steps_cut_fraction"].toDouble(), share);
    QCOMPARE(json["median_neighbour_px"].toDouble(), spacing);
}

void TestReport::LeftOutTracksWorded_data()
{
    QTest::addColumn<int>("stuck");
    QTest::addColumn<int>("shorter");
    QTest::addColumn<bool>("leftOut");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("line");
    const QString which = QStringLiteral("треки неподвижных бусин (прилипших к стеклу: их смещения слишком малы для "
                                         "остальных, по χ² вероятность меньше 1·10⁻⁶) — 6, короткие (меньше 5 смещений "
                                         "между соседними кадрами) — 2");
    QTest::newRow("left out") << 6 << 2 << true << true
                              << "Отброшены " + which + "; в оценках треков 22; оставить их: --keep-stuck";
    QTest::newRow("kept as asked") << 6 << 2 << false << false << "Оставлены в оценках " + which + " (--keep-stuck)";
    QTest::newRow("kept, else none left") << 6 << 2 << false << true
                                          << "Оставлены в оценках " + which + ": без них не осталось бы ни одного трека";
    QTest::newRow("none of either") << 0 << 0 << true << true << QString();
}

// The summary counts the tracks of stuck beads and the short ones and says whether they were
// left out; the JSON counts them too, for tracks and recordings alike.
void TestReport::LeftOutTracksWorded()
{
    QFETCH(int, stuck);
    QFETCH(int, shorter);
    QFETCH(bool, leftOut);
    QFETCH(bool, asked);
    QFETCH(QString, line);
    TrackFigures figures;
    figures.Tracks = 30;
    figures.UsedTracks = leftOut ? 30 - stuck - shorter : 30;
    figures.StuckTracks = stuck;
    figures.ShortTracks = shorter;
    figures.StuckLeftOut = leftOut;
    TracksSource source;
    source.File = "tracks.csv";
    source.LeaveOutStuck = asked;
    const QString text = QString::fromStdString(TracksSummaryText(figures, source, OptionName));
    if (line.isEmpty()) {
        QVERIFY(!text.contains("неподвижных"));
    } else {
        QVERIFY2(text.contains("\n" + line + "\n"), qPrintable(text));
    }
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(TracksSummaryJson(figures, source))).object();
    QCOMPARE(json["tracks_stuck"].toInt(-1), stuck);
    QCOMPARE(json["tracks_short"].toInt(-1), shorter);
    QCOMPARE(json["tracks_used"].toInt(-1), int(figures.UsedTracks));
    QCOMPARE(json["stuck_left_out"].toBool(!leftOut), leftOut);
    QVERIFY(!json.contains("search_range_px"));
}

QTEST_GUILESS_MAIN(TestReport)
#include "test_report.moc"
