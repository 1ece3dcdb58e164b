#include "lab/formats/tracks_report.h"

#include "lab/formats/csv.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace altavan {

namespace {

// A number with `digits` significant digits, a comma as the decimal mark and a power of ten
// written ·10ⁿ; "—" for NaN.
std::string Comma(double value, int digits)
{
    if (!std::isfinite(value)) {
        return "—";
    }
    const double magnitude = std::fabs(value);
    const bool power = magnitude != 0 && (magnitude < 1e-3 || magnitude >= 1e6);
    char buffer[64];
    const auto printed = power ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1)
                               : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    std::string text(buffer, printed.ptr);
    std::string exponent;
    if (const std::size_t e = text.find('e'); e != std::string::npos) {
        exponent = std::to_string(std::stoi(text.substr(e + 1)));
        text.erase(e);
    }
    if (const std::size_t point = text.find('.'); point != std::string::npos) {
        text[point] = ',';
    }
    if (text[0] == '-') {
        text = "−" + text.substr(1);
    }
    if (exponent.empty()) {
        return text;
    }
    static const char* const superscripts[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string raised;
    for (const char ch : exponent) {
        raised += ch == '-' ? "⁻" : superscripts[ch - '0'];
    }
    return text + "·10" + raised;
}

// A count with its thousands set apart by spaces.
std::string Grouped(int64_t value)
{
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) {
            out += ' ';
        }
        out += digits[i];
    }
    return out;
}

// "value unit, 95 % интервал low … high unit", or without the interval where there is none.
std::string WithInterval(const Estimate& estimate, double scale, const std::string& unit)
{
    std::string out = Comma(estimate.Value * scale, 4) + " " + unit;
    if (std::isfinite(estimate.Low) && std::isfinite(estimate.High)) {
        out += ", 95 % интервал " + Comma(estimate.Low * scale, 3) + " … " + Comma(estimate.High * scale, 3) + " " + unit;
    } else {
        out += " (интервала нет: нужно не меньше двух треков)";
    }
    return out;
}

// A JSON number; NaN and infinities as null.
std::string Json(double value)
{
    return std::isfinite(value) ? NumberText(value) : "null";
}

// A JSON string of UTF-8 text.
std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (const char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (static_cast<unsigned char>(ch) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(ch)));
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// m² per µm².
constexpr double SquareMetres = 1e-12;

} // namespace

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
    source.Missing = setup.Missing;
    return source;
}

std::string TracksSummaryText(const TrackFigures& figures, const TracksSource& source)
{
    std::string out = "Треки: " + source.File + " (" + LayoutName(source.Layout) + ")\n";
    if (source.ProgramModel) {
        out += "Внимание: это траектории модели программы altavan (длин шагов всего " +
               std::to_string(source.DistinctSteps) +
               "): её шаг — не плоское броуновское движение, за шаг ⟨L²⟩ = 6Dt, и D получится в 1,5 раза больше\n";
    }
    out += "Треков " + Grouped(figures.Tracks) + ": от " + Grouped(figures.ShortestTrack) + " до " +
           Grouped(figures.LongestTrack) + " точек, в среднем " + Comma(figures.MeanTrackLength, 4) +
           "; кусков между пропусками кадров " + Grouped(figures.Pieces) + ", смещений " +
           Grouped(figures.Displacements) + "\n";
    if (source.Unlinked > 0) {
        out += "Точек без трека пропущено: " + Grouped(source.Unlinked) + "\n";
    }
    out += std::string("Пиксель ") +
           (std::isnan(source.PixelSizeUm) ? "— (координаты в файле в мкм)" : Comma(source.PixelSizeUm, 6) + " мкм") +
           ", интервал между кадрами " + Comma(figures.FrameIntervalS, 6) + " с" +
           (source.IntervalFromFile ? " (по времени в файле)" : "") + ", экспозиция " + Comma(source.ExposureS, 6) +
           " с, R = t_E/(6Δt) = " + Comma(figures.BlurCoefficient, 4) + "\n";
    out += "Снос за запись: " + Comma(figures.DriftUm, 4) + " мкм (x " + Comma(figures.DriftXUm, 4) + ", y " +
           Comma(figures.DriftYUm, 4) + ")" +
           (figures.DriftRemoved ? ", вычтен; оценки поправлены на (N − 1)/N\n" : ", не вычтен (--no-drift)\n");
    out += "Ошибка локализации: σ̂ = " + WithInterval(figures.LocalisationError, 1, "мкм") + "\n";
    out += "Коэффициент диффузии (ковариационная оценка): D̂ = " +
           WithInterval(figures.Diffusion, SquareMetres, "м²/с") + "\n";
    out += "  для сравнения, подгонка MSD = 4Dτ + 4σ² − 8RDΔt по первым " + std::to_string(figures.FitLags) +
           " шагам: D̂ = " + WithInterval(figures.DiffusionMsdFit, SquareMetres, "м²/с") + "\n";
    if (std::isnan(figures.Boltzmann.Value)) {
        std::string missing;
        for (const std::string& option : source.Missing) {
            missing += (missing.empty() ? "" : ", ") + option;
        }
        out += "k и N_A не вычислены: не заданы " + missing +
               " (у настоящих шариков значений по умолчанию нет)\n";
    } else {
        out += "Параметры: T = " + Comma(source.TemperatureK, 6) + " К, η = " + Comma(source.ViscosityPaS, 6) +
               " Па·с, a = " + Comma(source.RadiusUm, 6) + " мкм";
        out += source.RadiusToleranceUm > 0 ? " ± " + Comma(source.RadiusToleranceUm, 4) + " мкм (включено в интервал k)\n"
                                            : "\n";
        out += "Постоянная Больцмана: k̂ = 6πηaD̂/T = " + WithInterval(figures.Boltzmann, 1, "Дж/К") + "\n";
        out += "Число Авогадро: N̂_A = R/k̂ = " + WithInterval(figures.Avogadro, 1, "моль⁻¹") + "\n";
    }
    out += "Интервалы только статистические: бутстреп по целым трекам (" + Grouped(source.Replicates) +
           " выборок, зерно " + std::to_string(source.Seed) + ")";
    if (figures.UsedTracks < FewTracks) {
        out += "; треков всего " + std::to_string(figures.UsedTracks) + " — по ним интервал занижен";
    }
    out += "\nНастоящее k сильнее всего смещают: допуск радиуса шариков" +
           std::string(source.RadiusToleranceUm > 0 ? " (учтён)" : " (--radius-tolerance)") +
           ", вязкость при температуре образца, близость стекла (у поверхности D меньше)\n";
    return out;
}

std::string TracksSummaryJson(const TrackFigures& figures, const TracksSource& source)
{
    std::string out = "{\n";
    const auto field = [&](const char* key, const std::string& value) {
        out += std::string("  \"") + key + "\": " + value + ",\n";
    };
    field("source", "\"tracks\"");
    field("file", JsonText(source.File));
    field("tracks", std::to_string(figures.Tracks));
    field("pieces", std::to_string(figures.Pieces));
    field("displacements", std::to_string(figures.Displacements));
    field("pixel_size_um", Json(source.PixelSizeUm));
    field("frame_interval_s", Json(figures.FrameIntervalS));
    field("exposure_s", Json(source.ExposureS));
    field("blur_coefficient", Json(figures.BlurCoefficient));
    field("drift_um", Json(figures.DriftUm));
    field("drift_removed", figures.DriftRemoved ? "true" : "false");
    field("diffusion_m2_s", Json(figures.Diffusion.Value * SquareMetres));
    field("diffusion_low_m2_s", Json(figures.Diffusion.Low * SquareMetres));
    field("diffusion_high_m2_s", Json(figures.Diffusion.High * SquareMetres));
    field("localisation_error_um", Json(figures.LocalisationError.Value));
    field("localisation_error_low_um", Json(figures.LocalisationError.Low));
    field("localisation_error_high_um", Json(figures.LocalisationError.High));
    field("diffusion_msd_fit_m2_s", Json(figures.DiffusionMsdFit.Value * SquareMetres));
    field("diffusion_msd_fit_low_m2_s", Json(figures.DiffusionMsdFit.Low * SquareMetres));
    field("diffusion_msd_fit_high_m2_s", Json(figures.DiffusionMsdFit.High * SquareMetres));
    field("msd_fit_lags", std::to_string(figures.FitLags));
    field("boltzmann_J_K", Json(figures.Boltzmann.Value));
    field("boltzmann_low_J_K", Json(figures.Boltzmann.Low));
    field("boltzmann_high_J_K", Json(figures.Boltzmann.High));
    field("avogadro_per_mol", Json(figures.Avogadro.Value));
    field("avogadro_low_per_mol", Json(figures.Avogadro.Low));
    field("avogadro_high_per_mol", Json(figures.Avogadro.High));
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
