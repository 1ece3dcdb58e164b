#include "lab/report/tracks_report.h"

#include "lab/report/csv.h"
#include "lab/report/figures_text.h"
#include "lab/engine/diagnostics.h"
#include "lab/engine/track_steps.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace altavan {

namespace {

// "value unit, 95 % интервал low … high unit"; a bound that is no bound (at or below 0, or no
// upper bound at all) said so; without the interval where there is none.
std::string WithInterval(const Estimate& estimate, double scale, const std::string& unit)
{
    std::string out = Number(estimate.Value * scale, 4) + " " + unit;
    const bool low = std::isfinite(estimate.Low);
    const bool high = std::isfinite(estimate.High);
    if (low && high) {
        out += ", 95 % интервал " + Number(estimate.Low * scale, 3) + " … " + Number(estimate.High * scale, 3) + " " + unit;
    } else if (high) {
        out += ", 95 % интервал: не больше " + Number(estimate.High * scale, 3) + " " + unit +
               " (нижней границы нет: интервал D доходит до нуля)";
    } else if (low) {
        out += ", 95 % интервал: не меньше " + Number(estimate.Low * scale, 3) + " " + unit + " (сверху не ограничен)";
    } else {
        out += " (интервала нет)";
    }
    return out;
}

// A relative share in per cent, "—" where it does not apply.
std::string ShareText(double share)
{
    return std::isfinite(share) ? "±" + Number(100 * share, 2) + " %" : "—";
}

// The parameters of k and what each source adds to its uncertainty.
std::string BudgetText(const TrackFigures& figures, const TracksSource& source, SettingNames names)
{
    const auto tolerance = [&](double value, int digits, const char* unit, Setting) {
        return value > 0 ? " ± " + Number(value, digits) + " " + unit : std::string();
    };
    std::string out = "Параметры: T = " + Number(source.TemperatureK, 6) + " К" +
                      tolerance(source.TemperatureToleranceK, 3, "К", Setting::TemperatureTolerance) + ", η = " +
                      Number(figures.ViscosityPaS, 5) + " Па·с" +
                      (source.ViscosityOfWater ? std::string(" (вода при T)")
                                               : tolerance(source.ViscosityTolerancePaS, 3, "Па·с", Setting::ViscosityTolerance)) +
                      ", a = " + Number(source.RadiusUm, 6) + " мкм" +
                      tolerance(source.RadiusToleranceUm, 4, "мкм", Setting::RadiusTolerance) + "\n";
    const UncertaintyBudget& b = figures.Budget;
    // A tolerance not given is named, so that the student sees what is left out.
    const auto given = [&](double share, double value, Setting setting) {
        return value > 0 ? ShareText(share) : "— допуск не задан (" + names(setting) + ")";
    };
    out += "Вклады в неопределённость k (половина 95 % интервала, отн.): статистика " + ShareText(b.Statistics) +
           ", температура " + given(b.Temperature, source.TemperatureToleranceK, Setting::TemperatureTolerance) +
           ", радиус " + given(b.Radius, source.RadiusToleranceUm, Setting::RadiusTolerance) + ", вязкость " +
           (source.ViscosityOfWater ? std::string("через температуру")
                                    : given(b.Viscosity, source.ViscosityTolerancePaS, Setting::ViscosityTolerance)) +
           (std::isfinite(b.Analysis) ? ", выбор анализа " + ShareText(b.Analysis) : std::string()) +
           "; интервалы k и N_A включают их все\n";
    return out;
}

// m² per µm².
constexpr double SquareMetres = 1e-12;

// The last frame a recording's analysis took.
int64_t LastFrameOf(const TracksSource& source)
{
    return source.Part.FirstFrame + source.Frames - 1;
}

// The part of a recording analysed, a line of its own when it is not the whole.
std::string PartText(const TracksSource& source)
{
    const RecordingPart& part = source.Part;
    std::string out;
    if (part.FirstFrame > 0 || part.LastFrame) {
        out += ", кадры " + std::to_string(part.FirstFrame) + " … " + std::to_string(LastFrameOf(source)) +
               " (номера с 0)";
    }
    if (const auto& r = part.Region) {
        out += ", область " + std::to_string(r->Width) + " × " + std::to_string(r->Height) + " пикселей с углом (" +
               std::to_string(r->X) + ", " + std::to_string(r->Y) + ")";
    }
    return out.empty() ? out : "Только часть записи: " + out.substr(2) + "\n";
}

// A share in per cent: "5,9 %".
std::string Percent(double share)
{
    return Number(100 * share, 2) + " %";
}

// The search range of a recording's tracks and what it cut.
std::string SearchRangeLine(const SearchRangeReport& range)
{
    std::string out = "Дальность поиска " + Number(range.RangePx, 4) + " пикс.";
    out += range.Auto ? " (подобрана по шагам: проходов связывания " + std::to_string(range.Passes) + ", первый с " +
                            Number(range.FirstGuessPx, 4) + " пикс.)"
                      : " (задана)";
    if (std::isfinite(range.Cut.CutShare)) {
        out += "; шагов длиннее неё по оценке " + Percent(range.Cut.CutShare) + ", сдвиг D от их потери " +
               Percent(range.Cut.Bias);
    }
    return out + "\n";
}

// The tracks the rule left out, or kept, and why.
std::string LeftOutLine(const TrackFigures& figures, const TracksSource& source, SettingNames names)
{
    if (figures.StuckTracks + figures.ShortTracks == 0) {
        return {};
    }
    const std::string which = "треки неподвижных бусин (прилипших к стеклу: их смещения слишком малы для остальных, "
                              "по χ² вероятность меньше " +
                              Number(StuckTail, 1) + ") — " + Count(figures.StuckTracks) + ", короткие (меньше " +
                              std::to_string(MinTestedSteps) + " смещений между соседними кадрами) — " +
                              Count(figures.ShortTracks);
    if (figures.StuckLeftOut) {
        return "Отброшены " + which + "; в оценках треков " + Count(figures.UsedTracks) + "; оставить их: " +
               names(Setting::KeepStuck) + "\n";
    }
    if (!source.LeaveOutStuck) {
        return "Оставлены в оценках " + which + " (" + names(Setting::KeepStuck) + ")\n";
    }
    return "Оставлены в оценках " + which + ": без них не осталось бы ни одного трека\n";
}

// The beads' contrast and where it came from, a line of the summary.
std::string ContrastLine(const TracksSource& source)
{
    const std::string contrast = source.Contrast == BeadContrast::Dark ? "Бусины тёмные на светлом фоне"
                                                                       : "Бусины светлые на тёмном фоне";
    if (!source.ContrastRead) {
        return contrast + " (задано)\n";
    }
    if (!source.ContrastRead->Decided) {
        return contrast + " (на первых кадрах нет пятен ярче или темнее шума — искались светлые)\n";
    }
    return contrast + " (определено по первым кадрам: " + ContrastWhy(*source.ContrastRead) + ")\n";
}

// The settings the JSON's warnings name, in words: the JSON does not know the interface.
std::string WordedName(Setting setting)
{
    switch (setting) {
    case Setting::MinMass:
        return "порог массы бусины";
    case Setting::MinLength:
        return "наименьшую длину трека";
    default:
        return "настройки";
    }
}

// D in m²/s to three digits.
std::string DiffusionText(double diffusionUm2PerS)
{
    return Number(diffusionUm2PerS * SquareMetres, 3) + " м²/с";
}

// The diagnostics' lines, each with what one population in pure diffusion gives, and the analysis
// choices' spread.
std::string DiagnosticsLines(const TrackFigures& figures)
{
    const DiffusionDiagnostics& d = figures.Diagnostics;
    std::string out = "Чистая ли диффузия одной популяции бусин:\n";
    out += "  рост MSD ∝ τ^α по шагам 1–" + std::to_string(DiagnosticLags) + ": α = " + Number(d.Alpha.Value, 3);
    if (std::isfinite(d.Alpha.Low)) {
        out += ", 99 % интервал " + Number(d.Alpha.Low, 3) + " … " + Number(d.Alpha.High, 3);
    }
    out += " (при чистой диффузии 1)\n";
    out += "  эксцесс смещений " + Number(d.KurtosisExcess, 3);
    if (d.SimulatedSets > 0) {
        out += " (при чистой диффузии около 0: у " + std::to_string(d.SimulatedSets) +
               " смоделированных наборов тех же треков от " + Number(d.KurtosisLow, 2) + " до " +
               Number(d.KurtosisHigh, 2) + ")";
    }
    out += "\n";
    if (std::isfinite(d.PerTrackP)) {
        out += "  разброс D по трекам против самой оценки при одном D (" + std::to_string(d.SimulatedSets) +
               " смоделированных наборов, Андерсон — Дарлинг): p = " + Number(d.PerTrackP, 2) + "\n";
    }
    if (std::isfinite(d.ChoicesLow)) {
        out += "Выбор анализа: порог массы и наименьшая длина трека вдвое меньше и больше дают D от " +
               DiffusionText(d.ChoicesLow) + " до " + DiffusionText(d.ChoicesHigh) + " (±" +
               Percent(ChoicesHalfWidth(figures)) + "; статистический интервал ±" +
               Percent(IntervalHalfWidth(figures)) + ")\n";
    }
    return out;
}

} // namespace

std::string RecordingGapsText(const RecordingGaps& gaps, int64_t declared, int64_t read)
{
    std::string out;
    // A cut that took only what follows the frames (an index, the cues) lost nothing.
    if (gaps.Cut && declared > read) {
        out = "запись оборвана: из " + Count(declared) + " кадров, объявленных в файле, прочитано " + Count(read);
    } else if (gaps.Cut && declared <= 0) {
        out = "запись оборвана: файл короче, чем объявлено в нём; прочитано целых кадров: " + Count(read);
    }
    if (gaps.Skipped > 0) {
        out += (out.empty() ? "" : "; ") + std::string("кадров повреждено и пропущено: ") + Count(gaps.Skipped);
        if (!gaps.Cut) {
            out += ", прочитано " + Count(read);
        }
    }
    return out;
}

TracksSource SourceOf(const std::string& path, const TracksFile& file, const TrackSetup& setup)
{
    TracksSource source;
    source.File = path;
    source.Layout = file.Layout;
    source.ProgramModel = file.ProgramModel;
    source.DistinctSteps = file.DistinctSteps;
    source.Unlinked = file.Unlinked;
    source.PixelSizeUm = setup.PixelSizeUm;
    source.IntervalFromFile = setup.IntervalFromFile;
    source.ExposureS = setup.Settings.ExposureS;
    source.Seed = setup.Settings.Seed;
    source.Replicates = setup.Settings.Replicates;
    source.TemperatureK = setup.Settings.TemperatureK;
    source.ViscosityPaS = setup.Settings.ViscosityPaS;
    source.RadiusUm = setup.Settings.RadiusUm;
    source.RadiusToleranceUm = setup.Settings.RadiusToleranceUm;
    source.TemperatureToleranceK = setup.Settings.TemperatureToleranceK;
    source.ViscosityTolerancePaS = setup.Settings.ViscosityTolerancePaS;
    source.ViscosityOfWater = setup.Settings.ViscosityOfWater;
    source.Missing = setup.Missing;
    source.LeaveOutStuck = setup.Settings.LeaveOutStuck;
    return source;
}

std::vector<std::string> SearchRangeWarnings(const TracksSource& source, SettingNames names)
{
    std::vector<std::string> warnings;
    if (!source.FromRecording) {
        return warnings;
    }
    const SearchRangeReport& range = source.Range;
    if (range.Cut.CutShare > CutShareWarned) {
        const std::string what = range.Auto ? "и подобранная дальность поиска отрезает " : "дальность поиска отрезает ";
        warnings.push_back(range.Cut.CutShare > 0.995
                               ? what + "почти все шаги: D сильно занижен"
                               : what + Percent(range.Cut.CutShare) + " шагов: D занижен примерно на " +
                                     Percent(-range.Cut.Bias));
        if (!range.Auto) {
            warnings.back() += "; попробуйте авто (auto) или дальность больше (" + names(Setting::SearchRange) + ")";
        }
    }
    if (range.RangePx > range.MedianNeighbourPx / 2) {
        warnings.push_back("дальность поиска " + Number(range.RangePx, 3) +
                           " пикс. больше половины медианного расстояния до ближайшей бусины (" +
                           Number(range.MedianNeighbourPx, 3) +
                           " пикс.): бусины тесны или быстры, и связывание в треки неоднозначно");
    }
    return warnings;
}

std::string ContrastWhy(const ContrastReading& reading)
{
    return "перевес ярких отклонений над тёмными после полосового фильтра " + Number(reading.Balance, 2) +
           " (от −1 у одних тёмных бусин до +1 у одних светлых; уверенно — от ±" + Number(ContrastMargin, 2) + ")";
}

std::vector<std::string> NoDiffusionReasons(const TrackFigures& figures, const TracksSource& source, SettingNames names)
{
    std::vector<std::string> reasons;
    if (!figures.NoDiffusion) {
        return reasons;
    }
    reasons.push_back("соседние смещения антикоррелированы (ρ = " + Number(figures.StepCorrelation, 3) +
                      ", у диффузии не меньше −1/2): в смещениях один шум — бусины не движутся или связаны ложно");
    if (figures.UsedTracks < FewTracks) {
        reasons.push_back("треков всего " + std::to_string(figures.UsedTracks) + ": их смещений мало для оценки");
    }
    if (source.FromRecording && source.Range.Cut.CutShare > CutShareWarned) {
        reasons.push_back("дальность поиска отрезает " + Percent(source.Range.Cut.CutShare) +
                          " шагов: быстрые бусины связаны с чужими точками (" + names(Setting::SearchRange) + ")");
    }
    if (figures.StuckTracks > 0 && !figures.StuckLeftOut) {
        reasons.push_back("в оценках остались неподвижные (прилипшие) бусины: " + Count(figures.StuckTracks));
    } else if (figures.StuckTracks > 0) {
        reasons.push_back("неподвижных бусин отброшено " + Count(figures.StuckTracks) +
                          ", и остальные, похоже, тоже стоят на месте");
    }
    if (!figures.DriftRemoved && figures.DriftUm > 0) {
        reasons.push_back("снос не вычтен (" + names(Setting::RemoveDrift) + ")");
    }
    return reasons;
}

std::vector<std::string> TracksJsonWarnings(const TrackFigures& figures, const TracksSource& source)
{
    std::vector<std::string> warnings = NoDiffusionReasons(figures, source, SettingTitle);
    if (figures.FewTracks) {
        warnings.push_back("треков меньше " + std::to_string(FewTracks) + ": интервал D по смещениям, не по трекам");
    }
    return warnings;
}

std::vector<std::string> DiffusionWarnings(const TrackFigures& figures, SettingNames names)
{
    const DiffusionDiagnostics& d = figures.Diagnostics;
    std::vector<std::string> warnings;
    if (AlphaFails(d)) {
        warnings.push_back(
            d.Alpha.High < 1
                ? "MSD растёт медленнее τ (α = " + Number(d.Alpha.Value, 3) +
                      " < 1): похоже на субдиффузию — бусины в геле или вязкоупругой среде, застревающие или "
                      "прилипающие бусины; D тогда зависит от шага по времени"
                : "MSD растёт быстрее τ (α = " + Number(d.Alpha.Value, 3) +
                      " > 1): похоже на оставшийся снос или течение в образце (направленное движение); D завышен");
    }
    if (KurtosisFails(d)) {
        warnings.push_back(
            d.KurtosisExcess > d.KurtosisHigh
                ? "у смещений тяжёлые хвосты (эксцесс " + Number(d.KurtosisExcess, 3) + ", ожидалось " +
                      Number(d.KurtosisLow, 2) + " … " + Number(d.KurtosisHigh, 2) +
                      "): похоже на смесь бусин — слипшиеся, прилипшие или вне фокуса — или на ложные связи в "
                      "треках (шум, не тот контраст бусин)"
                : "у смещений лёгкие хвосты (эксцесс " + Number(d.KurtosisExcess, 3) + ", ожидалось " +
                      Number(d.KurtosisLow, 2) + " … " + Number(d.KurtosisHigh, 2) +
                      "): длинные шаги потеряны (мала дальность поиска) или остался неравномерный снос");
    }
    if (PerTrackFails(d)) {
        warnings.push_back("D разных треков различаются больше, чем даёт сама оценка при одном D (p = " +
                           Number(d.PerTrackP, 2) +
                           "): бусины разные — смесь размеров, слипшиеся, прилипшие или вне фокуса; D̂ — среднее "
                           "по смеси");
    }
    if (ChoicesHalfWidth(figures) > IntervalHalfWidth(figures)) {
        warnings.push_back("выбор анализа сдвигает D сильнее статистического интервала (±" +
                           Percent(ChoicesHalfWidth(figures)) + " против ±" + Percent(IntervalHalfWidth(figures)) +
                           "): часть найденных бусин, вероятно, не те — тусклые, вне фокуса или шум; проверьте " +
                           names(Setting::MinMass) + " и " + names(Setting::MinLength) +
                           ", интервал D занижен");
    }
    return warnings;
}

double ChoicesHalfWidth(const TrackFigures& figures)
{
    const DiffusionDiagnostics& d = figures.Diagnostics;
    return (d.ChoicesHigh - d.ChoicesLow) / (2 * figures.Diffusion.Value);
}

double IntervalHalfWidth(const TrackFigures& figures)
{
    return (figures.Diffusion.High - figures.Diffusion.Low) / (2 * figures.Diffusion.Value);
}

std::string TracksSummaryText(const TrackFigures& figures, const TracksSource& source, SettingNames names)
{
    std::string out = source.FromRecording
                          ? "Запись: " + source.File + " (" + source.RecordingKind + "), кадров " + Count(source.Frames) +
                                ", найдено бусин " + Count(source.Localisations) + "\nПорог массы бусины " +
                                Number(source.MinMass, 4) +
                                (source.MinMassAuto ? " (выбран выше пиков шума фона первых кадров)\n" : " (задан)\n") +
                                ContrastLine(source) + PartText(source)
                          : "Треки: " + source.File + " (" + LayoutName(source.Layout) + ")\n";
    if (const std::string gaps = RecordingGapsText(source.Gaps, source.FramesDeclared, source.Frames); !gaps.empty()) {
        out += "Внимание: " + gaps + " — всё ниже только по прочитанным кадрам\n";
    }
    if (source.FromRecording) {
        out += SearchRangeLine(source.Range);
        for (const std::string& warning : SearchRangeWarnings(source, names)) {
            out += "Внимание: " + warning + "\n";
        }
    }
    if (source.ProgramModel) {
        out += "Внимание: это траектории модели программы altavan (длин шагов всего " +
               std::to_string(source.DistinctSteps) +
               "): её шаг — не плоское броуновское движение, за шаг ⟨L²⟩ = 6Dt, и D получится в 1,5 раза больше\n";
    }
    out += "Треков " + Count(figures.Tracks) + ": от " + Count(figures.ShortestTrack) + " до " +
           Count(figures.LongestTrack) + " точек, в среднем " + Number(figures.MeanTrackLength, 4) +
           "; кусков между пропусками кадров " + Count(figures.Pieces) + ", смещений " +
           Count(figures.Displacements) + "\n";
    if (source.Unlinked > 0) {
        out += "Точек без трека пропущено: " + Count(source.Unlinked) + "\n";
    }
    out += LeftOutLine(figures, source, names);
    out += std::string("Пиксель ") +
           (std::isnan(source.PixelSizeUm) ? "— (координаты в файле в мкм)" : Number(source.PixelSizeUm, 6) + " мкм") +
           ", интервал между кадрами " + Number(figures.FrameIntervalS, 6) + " с" +
           (source.IntervalFromFile ? " (по времени в файле)" : "") + ", экспозиция " + Number(source.ExposureS, 6) +
           " с, R = t_E/(6Δt) = " + Number(figures.BlurCoefficient, 4) + "\n";
    out += "Снос за запись: " + Number(figures.DriftUm, 4) + " мкм (x " + Number(figures.DriftXUm, 4) + ", y " +
           Number(figures.DriftYUm, 4) + ")" +
           (figures.DriftRemoved ? ", вычтен; оценки поправлены на (N − 1)/N\n"
                                 : ", не вычтен (" + names(Setting::RemoveDrift) + ")\n");
    if (std::isfinite(figures.LocalisationErrorExposure0)) {
        out += "Ошибка локализации (экспозиция не задана): σ̂ = " + Number(figures.LocalisationErrorExposure0, 4) + " мкм при мгновенных кадрах, " +
               Number(figures.LocalisationErrorExposureFrame, 4) + " мкм при экспозиции во весь кадр\n";
    } else {
        out += "Ошибка локализации: σ̂ = " + WithInterval(figures.LocalisationError, 1, "мкм") + "\n";
    }
    if (figures.NoDiffusion) {
        out += "Коэффициент диффузии по этим трекам не оценить: ковариационная оценка вышла не больше нуля\n";
        for (const std::string& reason : NoDiffusionReasons(figures, source, names)) {
            out += "  — " + reason + "\n";
        }
        out += "k и N_A не вычислены: нет D\n";
        return out;
    }
    out += "Коэффициент диффузии (ковариационная оценка): D̂ = " +
           WithInterval(figures.Diffusion, SquareMetres, "м²/с") + "\n";
    out += "  для сравнения, подгонка MSD = 4Dτ + 4σ² − 8RDΔt по первым " + std::to_string(figures.FitLags) +
           " шагам: D̂ = " +
           (std::isfinite(figures.DiffusionMsdFit.Value) ? WithInterval(figures.DiffusionMsdFit, SquareMetres, "м²/с")
                                                         : std::string("не больше нуля — не оценка")) +
           "\n";
    if (std::isnan(figures.Boltzmann.Value)) {
        out += "k и N_A не вычислены: не заданы " + SettingsText::Naming(source.Missing).Worded(names) +
               " (у настоящих шариков значений по умолчанию нет)\n";
    } else {
        out += BudgetText(figures, source, names);
        out += "Постоянная Больцмана: k̂ = 6πηaD̂/T = " + WithInterval(figures.Boltzmann, 1, "Дж/К") + "\n";
        out += "Число Авогадро: N̂_A = R/k̂ = " + WithInterval(figures.Avogadro, 1, "моль⁻¹") + "\n";
    }
    out += DiagnosticsLines(figures);
    for (const std::string& warning : DiffusionWarnings(figures, names)) {
        out += "Внимание: " + warning + "\n";
    }
    if (figures.DiffusionInterval == IntervalSource::Steps) {
        out += "Интервал D — по смещениям (дисперсия оценки при чистой диффузии): треков всего " +
               std::to_string(figures.UsedTracks) + ", для бутстрепа по трекам нужно не меньше " +
               std::to_string(FewTracks) + "; остальные интервалы — бутстреп по целым трекам (" +
               Count(source.Replicates) + " выборок, зерно " + std::to_string(source.Seed) + "), по ним занижены";
    } else {
        out += "Интервалы: бутстреп по целым трекам (" + Count(source.Replicates) + " выборок, зерно " +
               std::to_string(source.Seed) + "), расширенный на их число (√(n/(n − 1))·t/z)";
    }
    out += "\nНастоящее k смещают и: вязкость при температуре образца (у воды около 2,5 % на 1 К: возьмите вязкость "
           "воды при T), близость стекла (у поверхности D меньше)\n";
    return out;
}

std::string TracksSummaryJson(const TrackFigures& figures, const TracksSource& source)
{
    std::string out = "{\n";
    const auto field = [&](const char* key, const std::string& value) {
        out += std::string("  \"") + key + "\": " + value + ",\n";
    };
    field("source", source.FromRecording ? "\"recording\"" : "\"tracks\"");
    field("file", JsonString(source.File));
    if (source.FromRecording) {
        field("frames", std::to_string(source.Frames));
        field("localisations", std::to_string(source.Localisations));
        field("min_mass", JsonNumber(source.MinMass));
        field("min_mass_auto", source.MinMassAuto ? "true" : "false");
        field("contrast", source.Contrast == BeadContrast::Dark ? "\"dark\"" : "\"bright\"");
        field("contrast_auto", source.ContrastRead ? "true" : "false");
        field("first_frame", std::to_string(source.Part.FirstFrame));
        field("last_frame", std::to_string(LastFrameOf(source)));
        const auto& r = source.Part.Region;
        field("roi", r ? "[" + std::to_string(r->X) + ", " + std::to_string(r->Y) + ", " + std::to_string(r->Width) +
                             ", " + std::to_string(r->Height) + "]"
                       : "null");
        // Only for a recording that lost frames, so that a whole one's summary stays as it was.
        if (!RecordingGapsText(source.Gaps, source.FramesDeclared, source.Frames).empty()) {
            field("frames_declared", source.FramesDeclared > 0 ? std::to_string(source.FramesDeclared) : "null");
            field("frames_skipped", std::to_string(source.Gaps.Skipped));
            field("recording_cut", source.Gaps.Cut ? "true" : "false");
        }
        field("search_range_px", JsonNumber(source.Range.RangePx));
        field("search_range_auto", source.Range.Auto ? "true" : "false");
        field("search_range_passes", std::to_string(source.Range.Passes));
        field("steps_cut_fraction", JsonNumber(source.Range.Cut.CutShare));
        field("steps_cut_bias", JsonNumber(source.Range.Cut.Bias));
        field("median_neighbour_px", JsonNumber(source.Range.MedianNeighbourPx));
    }
    field("tracks", std::to_string(figures.Tracks));
    field("tracks_used", std::to_string(figures.UsedTracks));
    field("tracks_stuck", std::to_string(figures.StuckTracks));
    field("tracks_short", std::to_string(figures.ShortTracks));
    field("stuck_left_out", figures.StuckLeftOut ? "true" : "false");
    field("pieces", std::to_string(figures.Pieces));
    field("displacements", std::to_string(figures.Displacements));
    field("pixel_size_um", JsonNumber(source.PixelSizeUm));
    field("frame_interval_s", JsonNumber(figures.FrameIntervalS));
    field("exposure_s", JsonNumber(source.ExposureS));
    field("blur_coefficient", JsonNumber(figures.BlurCoefficient));
    field("drift_um", JsonNumber(figures.DriftUm));
    field("drift_removed", figures.DriftRemoved ? "true" : "false");
    field("diffusion_m2_s", JsonNumber(figures.Diffusion.Value * SquareMetres));
    field("diffusion_low_m2_s", JsonNumber(figures.Diffusion.Low * SquareMetres));
    field("diffusion_high_m2_s", JsonNumber(figures.Diffusion.High * SquareMetres));
    field("localisation_error_um", JsonNumber(figures.LocalisationError.Value));
    field("localisation_error_low_um", JsonNumber(figures.LocalisationError.Low));
    field("localisation_error_high_um", JsonNumber(figures.LocalisationError.High));
    field("diffusion_msd_fit_m2_s", JsonNumber(figures.DiffusionMsdFit.Value * SquareMetres));
    field("diffusion_msd_fit_low_m2_s", JsonNumber(figures.DiffusionMsdFit.Low * SquareMetres));
    field("diffusion_msd_fit_high_m2_s", JsonNumber(figures.DiffusionMsdFit.High * SquareMetres));
    field("msd_fit_lags", std::to_string(figures.FitLags));
    field("localisation_error_exposure0_um", JsonNumber(figures.LocalisationErrorExposure0));
    field("localisation_error_exposure_frame_um", JsonNumber(figures.LocalisationErrorExposureFrame));
    field("few_tracks", figures.FewTracks ? "true" : "false");
    field("diffusion_interval", figures.DiffusionInterval == IntervalSource::Bootstrap ? "\"bootstrap\""
                                : figures.DiffusionInterval == IntervalSource::Steps   ? "\"steps\""
                                                                                       : "null");
    field("temperature_K", JsonNumber(source.TemperatureK));
    field("temperature_tolerance_K", JsonNumber(source.TemperatureToleranceK));
    field("viscosity_Pa_s", JsonNumber(figures.ViscosityPaS));
    field("viscosity_source", std::isnan(figures.ViscosityPaS) ? "null"
                              : source.ViscosityOfWater        ? "\"water\""
                                                               : "\"given\"");
    field("viscosity_tolerance_Pa_s", JsonNumber(source.ViscosityTolerancePaS));
    field("radius_um", JsonNumber(source.RadiusUm));
    field("radius_tolerance_um", JsonNumber(source.RadiusToleranceUm));
    field("boltzmann_J_K", JsonNumber(figures.Boltzmann.Value));
    field("boltzmann_low_J_K", JsonNumber(figures.Boltzmann.Low));
    field("boltzmann_high_J_K", JsonNumber(figures.Boltzmann.High));
    field("avogadro_per_mol", JsonNumber(figures.Avogadro.Value));
    field("avogadro_low_per_mol", JsonNumber(figures.Avogadro.Low));
    field("avogadro_high_per_mol", JsonNumber(figures.Avogadro.High));
    const UncertaintyBudget& b = figures.Budget;
    const bool budget = std::isfinite(figures.Boltzmann.Value);
    field("budget", budget ? "{\"statistics\": " + JsonNumber(b.Statistics) + ", \"temperature\": " +
                                 JsonNumber(b.Temperature) + ", \"radius\": " + JsonNumber(b.Radius) +
                                 ", \"viscosity\": " + JsonNumber(b.Viscosity) + ", \"analysis\": " +
                                 JsonNumber(b.Analysis) + "}"
                           : "null");
    const DiffusionDiagnostics& d = figures.Diagnostics;
    field("alpha", JsonNumber(d.Alpha.Value));
    field("alpha_low", JsonNumber(d.Alpha.Low));
    field("alpha_high", JsonNumber(d.Alpha.High));
    field("kurtosis_excess", JsonNumber(d.KurtosisExcess));
    field("kurtosis_expected_low", JsonNumber(d.KurtosisLow));
    field("kurtosis_expected_high", JsonNumber(d.KurtosisHigh));
    field("per_track_p", JsonNumber(d.PerTrackP));
    if (source.FromRecording) {
        field("diffusion_choices_low_m2_s", JsonNumber(d.ChoicesLow * SquareMetres));
        field("diffusion_choices_high_m2_s", JsonNumber(d.ChoicesHigh * SquareMetres));
        field("diffusion_choices_half_width", JsonNumber(ChoicesHalfWidth(figures)));
    }
    std::vector<std::string> said = TracksJsonWarnings(figures, source);
    for (std::string& warning : DiffusionWarnings(figures, WordedName)) {
        said.push_back(std::move(warning));
    }
    std::string warnings;
    for (const std::string& warning : said) {
        warnings += (warnings.empty() ? "" : ", ") + JsonString(warning);
    }
    field("warnings", "[" + warnings + "]");
    field("seed", std::to_string(source.Seed));
    field("program_model", source.ProgramModel ? "true" : "false");
    out += "  \"estimator\": \"cve\"\n}\n";
    return out;
}

std::string TracksMsdCsv(const TrackFigures& figures)
{
    std::string out = "lag_s,msd_um2,pairs,tracks,fit_um2,fit_low_um2,fit_high_um2\n";
    for (const TrackMsdPoint& point : figures.Msd) {
        out += NumberText(point.LagSeconds) + ',' + NumberText(point.MeanSquareUm2) + ',' + std::to_string(point.Pairs) +
               ',' + std::to_string(point.Tracks) + ',' + NumberText(point.FitUm2) + ',' + NumberText(point.FitLowUm2) +
               ',' + NumberText(point.FitHighUm2) + '\n';
    }
    return out;
}

} // namespace altavan
