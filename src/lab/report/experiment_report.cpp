#include "lab/report/experiment_report.h"

#include "lab/report/csv.h"
#include "lab/report/figures_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace altavan {

namespace {

// A signed number, "+" shown.
std::string Signed(double value, int digits)
{
    const std::string text = Number(value, digits);
    return value > 0 ? "+" + text : text;
}

// Significant digits that show a value to a tenth of `spread` (a half-width or a standard
// error) or finer, so that values that differ by a fraction of the spread print differently;
// five where the spread says nothing.
int DigitsFor(double value, double spread)
{
    if (!std::isfinite(value) || value == 0 || !std::isfinite(spread) || spread <= 0) {
        return 5;
    }
    const double digits = std::floor(std::log10(std::fabs(value))) - std::floor(std::log10(spread)) + 2;
    return static_cast<int>(std::clamp(digits, 3.0, 17.0));
}

// The lines of D̂ from the MSD's slope: the estimate with its interval, or why there is none.
std::string SlopeLines(const Summary& summary)
{
    const std::string line = summary.Model == WalkModel::Brownian ? "4Dτ" : "6Dτ";
    std::string out = "  по наклону среднего квадрата смещения";
    if (!std::isnan(summary.DiffusionFromSlope)) {
        const int digits = DigitsFor(summary.DiffusionFromSlope, summary.DiffusionFromSlopeHigh - summary.DiffusionFromSlope);
        out += " (" + line + ", лагов " + Count(summary.SlopeLags) + " до τ = " + Number(summary.SlopeMaxLagSeconds, 6) +
               " с" + (std::isfinite(summary.PlateauUm2) ? ", где линия модели ниже десятой доли плато стенок" : "") +
               "): " + Number(summary.DiffusionFromSlope, digits) + " ± " + Number(summary.DiffusionFromSlopeError, 2) +
               " м²/с\n";
        out += "    95 % доверительный интервал: " + Number(summary.DiffusionFromSlopeLow, digits) + " … " +
               Number(summary.DiffusionFromSlopeHigh, digits) + " м²/с\n";
        if (summary.Msd.front().Particles < SlopeIntervalParticles) {
            out += "    частиц меньше " + Count(SlopeIntervalParticles) +
                   ": наклоны отдельных частиц распределены несимметрично, и интервал покрывает D реже, чем в 95 % "
                   "опытов\n";
        }
        return out;
    }
    const std::size_t first = std::size_t(summary.SlopeLags) + 1;
    if (std::isfinite(summary.PlateauUm2) && first < summary.Msd.size()) {
        const MsdPoint& confined = summary.Msd[first];
        return out + ": нет оценки — стенки удерживают частицу уже с τ = " + Number(confined.LagSeconds, 6) +
               " с: линия модели " + line + " там " + Number(confined.ModelUm2, 3) +
               " мкм², не ниже десятой доли плато стенок (" + Number(summary.PlateauUm2 / 10, 3) +
               " мкм²), а наклон нужен хотя бы по двум лагам ниже неё\n";
    }
    return out + ": нет оценки — нужны хотя бы два лага\n";
}

} // namespace

double ModelBias(const Summary& summary)
{
    return summary.ModelBoltzmann / BoltzmannConstant - 1;
}

bool RoundingDominates(const Summary& summary)
{
    return std::fabs(ModelBias(summary)) > RoundingBiasLimit;
}

std::string ChiSquareVerdict(double p)
{
    if (std::isnan(p)) {
        return "не применяется";
    }
    if (p >= 0.05) {
        return "длины шагов согласуются с моделью";
    }
    if (p >= 0.001) {
        return "длины шагов расходятся с моделью на уровне 5 %";
    }
    return "длины шагов не согласуются с моделью";
}

ReportSource ExperimentSource(const ExperimentSettings& settings, double seconds)
{
    ReportSource source;
    source.Params = settings.Params;
    source.Particles = settings.Particles;
    source.Moves = settings.Moves;
    source.Seed = settings.Seed;
    source.Walls = settings.Walls;
    source.LocalisationErrorUm = settings.LocalisationErrorUm;
    source.ExposureSeconds = settings.ExposureSeconds;
    source.Seconds = seconds;
    return source;
}

std::string SummaryText(const Summary& summary, const ReportSource& source)
{
    const Parameters& params = source.Params;
    const bool brownian = summary.Model == WalkModel::Brownian;
    std::string out;
    if (source.Table.empty()) {
        out += "Опыт: частиц " + Count(source.Particles) + ", перемещений каждой " + Count(source.Moves) +
               ", стенки " + (source.Walls ? "есть" : "нет") + ", зерно " + std::to_string(source.Seed) + ", " +
               Number(source.Seconds, 3) + " с\n";
    } else {
        out += "Таблица: " + source.Table + "\n";
    }
    out += brownian ? "Модель: броуновская — перемещения по x и y гауссовы с дисперсией 2Dt, D = kT/(6πηa) "
                      "(проекция трёхмерного движения на плоскость, как его видит микроскоп)\n"
                    : "Модель: как в программе — каждый шаг длиной около √(6Dt), в плоскости\n";
    out += "Параметры: T = " + std::to_string(params.Temperature) + " К, a = " + Number(params.ParticleRadius, 6) +
           " мкм, η = " + Number(params.Viscosity, 6) + " Па·с, t = " + std::to_string(params.Interval) +
           " с, масштаб " + std::to_string(params.Scale) + "\n";
    if (source.LocalisationErrorUm > 0 || source.ExposureSeconds > 0) {
        // What the camera adds to the recorded moves: 4σ² − 8RDt, R = t_E / (6t).
        const double sigma = source.LocalisationErrorUm;
        const double blur = source.ExposureSeconds / (6.0 * params.Interval);
        const double modelUm2 = 4 * ModelDiffusion(params) * 1e12 * params.Interval;
        const double recordedUm2 = modelUm2 + 4 * sigma * sigma - 2 * blur * modelUm2;
        out += "Камера: ошибка положения σ = " + Number(sigma, 4) + " мкм, выдержка t_E = " +
               Number(source.ExposureSeconds, 4) + " с; записанные положения дают ⟨Δr²⟩ = 4Dt + 4σ² − 8RDt (R = t_E/(6t)) = " +
               Number(recordedUm2, 6) + " мкм² вместо 4Dt = " + Number(modelUm2, 6) +
               " мкм², так что оценки ниже по перемещениям искажены камерой; её учитывает разбор треков: "
               "altavan-lab --tracks по файлу --trajectories\n";
    }
    if (brownian) {
        out += "Перемещений: n = " + Count(summary.Count) + "\n";
        out += "Средний квадрат перемещения: ⟨Δr²⟩ = " + Number(summary.MeanSquareStepUm2, 6) + " мкм²\n";
        out += "Коэффициент диффузии: D̂ = ⟨Δr²⟩/(4t) = " + Number(summary.Diffusion, 5) + " м²/с\n";
    } else {
        out += "Длин шагов: n = " + Count(summary.Count) + "\n";
        out += "Средний квадрат шага: ⟨L²⟩ = " + Number(summary.MeanSquareStepUm2, 6) + " мкм²\n";
        out += "Коэффициент диффузии: D̂ = ⟨L²⟩/(6t) = " + Number(summary.Diffusion, 5) + " м²/с\n";
    }
    if (!summary.Msd.empty()) {
        out += SlopeLines(summary);
    }
    if (std::isfinite(summary.PlateauUm2)) {
        out += "Плато стенок: s²/6 = " + Number(summary.PlateauUm2, 3) + " мкм², s = " +
               Number(std::sqrt(6 * summary.PlateauUm2), 3) +
               " мкм — сторона квадрата, доступного центру частицы между стенками\n";
    }
    // Digits enough to tell the interval's ends and the model's k apart.
    const int digits = DigitsFor(summary.Boltzmann, summary.BoltzmannHigh - summary.Boltzmann);
    out += std::string("Постоянная Больцмана: k̂ = ") + (brownian ? "6πηaD̂/T" : "πηa⟨L²⟩/(Tt)") + " = " +
           Number(summary.Boltzmann, digits) + " ± " + Number(summary.BoltzmannError, 2) + " Дж/К\n";
    out += "  95 % доверительный интервал: " + Number(summary.BoltzmannLow, digits) + " … " +
           Number(summary.BoltzmannHigh, digits) + " Дж/К\n";
    out += "Число Авогадро: N̂_A = R/k̂ = " + Number(summary.Avogadro, 5) + " моль⁻¹\n";
    if (brownian) {
        out += "Модель: ⟨Δr²⟩ = 4Dt = " + Number(summary.ModelMeanSquareStepUm2, 6) + " мкм², D = " +
               Number(ModelDiffusion(params), 5) + " м²/с, k = " + Number(summary.ModelBoltzmann, digits) +
               " Дж/К, систематической погрешности у модели нет\n";
        out += "Отклонение от k модели в стандартных ошибках: " + Signed(summary.DeviationFromModelInErrors, 3) +
               " (95 % интервал должен покрывать k модели)\n";
    } else {
        out += "Модель (восемь равновероятных длин): ⟨L²⟩ = " + Number(summary.ModelMeanSquareStepUm2, 6) +
               " мкм², k = " + Number(summary.ModelBoltzmann, digits) + " Дж/К\n";
        out += "Отклонение от k модели в стандартных ошибках: " + Signed(summary.DeviationFromModelInErrors, 3) +
               " (95 % интервал должен покрывать k модели)\n";
        out += "Систематическая погрешность модели (шаг округлён до целых пикселей) против k = " +
               Number(BoltzmannConstant, 3) + " Дж/К: " + Signed(ModelBias(summary) * 100, 3) + " %\n";
        out += "Отклонение от k = " + Number(BoltzmannConstant, 3) + " Дж/К в стандартных ошибках: " +
               Signed(summary.DeviationInErrors, 3) + "\n";
    }
    if (RoundingDominates(summary)) {
        out += "Внимание: систематическая погрешность модели больше " + Number(RoundingBiasLimit * 100, 2) +
               " %: при этих параметрах шаг округляется до целых пикселей так грубо, что оценки k и N_A "
               "показывают округление, а не физику; увеличьте масштаб\n";
    }
    if (std::isnan(summary.ChiSquareP)) {
        out += "χ²: " + ChiSquareVerdict(summary.ChiSquareP) +
               (source.Table.empty() ? "\n" : " (значения таблицы урезаны до сотых)\n");
    } else {
        out += std::string(brownian ? "χ² по " + std::to_string(summary.LengthBins.size()) +
                                          " равновероятным интервалам распределения Рэлея = "
                                    : "χ² = ") +
               Number(summary.ChiSquare, 4) + ", степеней свободы " + std::to_string(summary.ChiSquareDegrees) +
               ", p = " + Number(summary.ChiSquareP, 3) + ": " + ChiSquareVerdict(summary.ChiSquareP) + "\n";
    }
    if (brownian && source.Table.empty() && source.Walls) {
        out += "Стенки отражают частицу: у стенок перемещения укорачиваются, поэтому ⟨Δr²⟩ и оценки по нему "
               "занижены, а длины не следуют распределению Рэлея в точности\n";
    }
    // What separates the two models, for the class.
    if (brownian) {
        out += "Модель программы кладёт в каждый плоский шаг трёхмерный средний квадрат 6Dt: её треки, "
               "прочитанные как треки под микроскопом (4Dτ), дают D в 1,5 раза больше\n";
    } else {
        out += "Плоские треки: шаг этой модели несёт в плоскости трёхмерный средний квадрат 6Dt; прочитанные "
               "как треки под микроскопом (⟨Δr²⟩ = 4Dτ), они дают D = ⟨L²⟩/(4t) = " +
               Number(summary.Diffusion * 1.5, 5) + " м²/с — в 1,5 раза больше\n";
    }
    return out;
}

std::string SummaryJson(const Summary& summary, const ReportSource& source)
{
    const Parameters& params = source.Params;
    std::string out = "{\n";
    if (source.Table.empty()) {
        out += "  \"source\": \"experiment\",\n";
        out += "  \"particles\": " + std::to_string(source.Particles) + ",\n";
        out += "  \"moves\": " + std::to_string(source.Moves) + ",\n";
        out += "  \"seed\": " + std::to_string(source.Seed) + ",\n";
        out += std::string("  \"walls\": ") + (source.Walls ? "true" : "false") + ",\n";
        out += "  \"localisation_error_um\": " + JsonNumber(source.LocalisationErrorUm) + ",\n";
        out += "  \"exposure_s\": " + JsonNumber(source.ExposureSeconds) + ",\n";
        out += "  \"seconds\": " + JsonNumber(source.Seconds) + ",\n";
    } else {
        out += "  \"source\": \"table\",\n";
        out += "  \"table\": " + JsonString(source.Table) + ",\n";
    }
    out += std::string("  \"model\": ") + (summary.Model == WalkModel::Brownian ? "\"brownian\"" : "\"program\"") + ",\n";
    out += "  \"temperature_K\": " + std::to_string(params.Temperature) + ",\n";
    out += "  \"radius_um\": " + JsonNumber(params.ParticleRadius) + ",\n";
    out += "  \"viscosity_Pa_s\": " + JsonNumber(params.Viscosity) + ",\n";
    out += "  \"interval_s\": " + std::to_string(params.Interval) + ",\n";
    out += "  \"scale\": " + std::to_string(params.Scale) + ",\n";
    out += "  \"count\": " + std::to_string(summary.Count) + ",\n";
    out += "  \"mean_square_step_um2\": " + JsonNumber(summary.MeanSquareStepUm2) + ",\n";
    out += "  \"diffusion_m2_s\": " + JsonNumber(summary.Diffusion) + ",\n";
    if (!summary.Msd.empty()) {
        out += "  \"diffusion_from_msd_slope_m2_s\": " + JsonNumber(summary.DiffusionFromSlope) + ",\n";
        out += "  \"diffusion_from_msd_slope_error_m2_s\": " + JsonNumber(summary.DiffusionFromSlopeError) + ",\n";
        out += "  \"diffusion_from_msd_slope_low_m2_s\": " + JsonNumber(summary.DiffusionFromSlopeLow) + ",\n";
        out += "  \"diffusion_from_msd_slope_high_m2_s\": " + JsonNumber(summary.DiffusionFromSlopeHigh) + ",\n";
        out += "  \"msd_slope_lags\": " + std::to_string(summary.SlopeLags) + ",\n";
        out += "  \"msd_slope_max_lag_s\": " + JsonNumber(summary.SlopeMaxLagSeconds) + ",\n";
    }
    out += "  \"plateau_um2\": " + JsonNumber(summary.PlateauUm2) + ",\n";
    out += "  \"boltzmann_J_K\": " + JsonNumber(summary.Boltzmann) + ",\n";
    out += "  \"boltzmann_error_J_K\": " + JsonNumber(summary.BoltzmannError) + ",\n";
    out += "  \"boltzmann_low_J_K\": " + JsonNumber(summary.BoltzmannLow) + ",\n";
    out += "  \"boltzmann_high_J_K\": " + JsonNumber(summary.BoltzmannHigh) + ",\n";
    out += "  \"avogadro_per_mol\": " + JsonNumber(summary.Avogadro) + ",\n";
    out += "  \"deviation_in_errors\": " + JsonNumber(summary.DeviationInErrors) + ",\n";
    out += "  \"deviation_from_model_in_errors\": " + JsonNumber(summary.DeviationFromModelInErrors) + ",\n";
    out += "  \"model_mean_square_step_um2\": " + JsonNumber(summary.ModelMeanSquareStepUm2) + ",\n";
    out += "  \"model_boltzmann_J_K\": " + JsonNumber(summary.ModelBoltzmann) + ",\n";
    out += std::string("  \"rounding_dominates\": ") + (RoundingDominates(summary) ? "true" : "false") + ",\n";
    out += "  \"chi_square\": " + JsonNumber(summary.ChiSquare) + ",\n";
    out += "  \"chi_square_degrees\": " + std::to_string(summary.ChiSquareDegrees) + ",\n";
    out += "  \"chi_square_p\": " + JsonNumber(summary.ChiSquareP) + ",\n";
    out += "  \"step_counts_px\": {";
    bool first = true;
    for (const auto& [length, count] : summary.StepCounts) {
        out += std::string(first ? "" : ", ") + "\"" + std::to_string(length) + "\": " + std::to_string(count);
        first = false;
    }
    out += "},\n  \"length_bins_um\": [";
    first = true;
    for (const LengthBin& bin : summary.LengthBins) {
        out += std::string(first ? "" : ", ") + "{\"low\": " + JsonNumber(bin.LowUm) + ", \"high\": " +
               JsonNumber(bin.HighUm) + ", \"observed\": " + std::to_string(bin.Observed) + "}";
        first = false;
    }
    out += "]\n}\n";
    return out;
}

} // namespace altavan
