#include "lab/cli/options.h"

#include "lab/engine/settings.h"
#include "platform/convert.h"
#include "sim/fields.h"

#include <filesystem>
#include <system_error>

namespace altavan {

namespace {

constexpr int64_t MaxThreads = 1024;

// Whether two output names lead to one file: the same path once links and "." or ".." are
// resolved, or two names of one existing file (hard links). Standard output is no file.
bool SameOutputFile(const std::string& first, const std::string& second)
{
    if (first.empty() || second.empty() || first == "-" || second == "-") {
        return false;
    }
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path a = fs::u8path(first);
    const fs::path b = fs::u8path(second);
    if (fs::equivalent(a, b, error)) {
        return true;
    }
    const auto resolved = [](const fs::path& path) {
        std::error_code failure;
        fs::path absolute = fs::absolute(path, failure).lexically_normal();
        // A link to a file not yet made leads to where that file will be; a loop stops.
        for (int links = 0; links < 40 && fs::is_symlink(absolute, failure); ++links) {
            absolute = (absolute.parent_path() / fs::read_symlink(absolute, failure)).lexically_normal();
        }
        const fs::path canonical = fs::weakly_canonical(absolute, failure);
        return failure ? absolute : canonical;
    };
    return resolved(a) == resolved(b);
}

// The walk a --model text names; raises OptionError for another.
WalkModel ModelValue(const std::string& option, const std::string& text)
{
    if (text == "program") {
        return WalkModel::Program;
    }
    if (text == "brownian") {
        return WalkModel::Brownian;
    }
    throw OptionError(option + ": «" + text + "» — нет такой модели; возможны program и brownian");
}

// ParseOptions, raising the engine's SettingsError for a bad count or seed.
LabOptions ReadOptions(const std::vector<std::string>& args)
{
    LabOptions options;
    // The first option given that only an experiment uses, as typed; the first of them that
    // tracks do not use; the first that only tracks use.
    std::string experimentOnly;
    std::string notForTracks;
    std::string tracksOnly;
    bool scaleGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::optional<std::string> inlineValue;
        if (option.rfind("--", 0) == 0) {
            const std::size_t equals = option.find('=');
            if (equals != std::string::npos) {
                inlineValue = option.substr(equals + 1);
                option.erase(equals);
            }
        }
        // The option's value: after "=", or the next argument whatever it looks like, so that
        // "--temperature -5" reaches the conversion.
        auto value = [&]() -> std::string {
            if (inlineValue) {
                return *inlineValue;
            }
            if (i + 1 >= args.size()) {
                throw OptionError(option + ": нужно значение");
            }
            return args[++i];
        };
        // A switch takes no value.
        auto flag = [&]() {
            if (inlineValue) {
                throw OptionError(option + ": значения не принимает");
            }
            return true;
        };
        const bool onlyForExperiment = option == "--particles" || option == "--moves" || option == "--threads" ||
                                       option == "--seed" || option == "--no-walls" || option == "--model" ||
                                       option == "--localisation-error" || option == "--exposure";
        if (onlyForExperiment && experimentOnly.empty()) {
            experimentOnly = option;
        }
        // The bootstrap of tracks takes a seed too, and a camera's exposure is theirs as well.
        if (onlyForExperiment && option != "--seed" && option != "--exposure" && notForTracks.empty()) {
            notForTracks = option;
        }
        const bool onlyForTracks = option == "--pixel-size" || option == "--frame-interval" ||
                                   option == "--radius-tolerance" || option == "--no-drift";
        if (onlyForTracks && tracksOnly.empty()) {
            tracksOnly = option;
        }
        if (option == "--temperature") {
            options.Texts.Temperature = value();
            options.TemperatureGiven = true;
        } else if (option == "--radius") {
            options.Texts.ParticleRadius = value();
            options.RadiusGiven = true;
        } else if (option == "--viscosity") {
            options.Texts.Viscosity = value();
            options.ViscosityGiven = true;
        } else if (option == "--interval") {
            options.Texts.Interval = value();
            options.IntervalGiven = true;
        } else if (option == "--scale") {
            options.Texts.Scale = value();
            scaleGiven = true;
        } else if (option == "--particles") {
            options.Particles = PositiveCount(option, value(), MaxParticles);
        } else if (option == "--moves") {
            options.Moves = PositiveCount(option, value(), MaxMoves);
        } else if (option == "--threads") {
            options.Threads = static_cast<int>(PositiveCount(option, value(), MaxThreads));
        } else if (option == "--seed") {
            options.Seed = SeedValue(option, value());
        } else if (option == "--model") {
            options.Model = ModelValue(option, value());
        } else if (option == "--localisation-error") {
            options.LocalisationErrorText = value();
        } else if (option == "--exposure") {
            options.ExposureText = value();
        } else if (option == "--no-walls") {
            options.Walls = !flag();
        } else if (option == "--table") {
            options.Table = value();
            if (options.Table.empty()) {
                throw OptionError("--table: нужно имя файла");
            }
        } else if (option == "--tracks") {
            options.Tracks = value();
            if (options.Tracks.empty()) {
                throw OptionError("--tracks: нужно имя файла");
            }
        } else if (option == "--pixel-size") {
            options.PixelSizeText = value();
        } else if (option == "--frame-interval") {
            options.FrameIntervalText = value();
        } else if (option == "--radius-tolerance") {
            options.RadiusToleranceText = value();
        } else if (option == "--no-drift") {
            options.RemoveDrift = !flag();
        } else if (option == "--trajectories") {
            options.Trajectories = value();
            if (options.Trajectories.empty()) {
                throw OptionError("--trajectories: нужно имя файла");
            }
        } else if (option == "--msd") {
            options.Msd = value();
            if (options.Msd.empty()) {
                throw OptionError("--msd: нужно имя файла");
            }
        } else if (option == "--json") {
            options.Json = flag();
        } else if (option == "--help" || option == "-h") {
            options.Help = flag();
        } else if (option == "--version") {
            options.Version = flag();
        } else {
            throw OptionError("неизвестный параметр «" + args[i] + "» (список: --help)");
        }
    }
    if (!options.Tracks.empty()) {
        if (!options.Table.empty()) {
            throw OptionError("--table: не используется с --tracks: обрабатывается что-то одно");
        }
        if (options.IntervalGiven || scaleGiven) {
            throw OptionError(std::string(options.IntervalGiven ? "--interval" : "--scale") +
                              ": не используется с --tracks: интервал задаёт --frame-interval, размер пикселя — "
                              "--pixel-size");
        }
        if (!notForTracks.empty()) {
            throw OptionError(notForTracks + ": не используется с --tracks: треки — уже записанный опыт");
        }
        if (!options.Trajectories.empty()) {
            throw OptionError("--trajectories: не используется с --tracks: треки и так в файле");
        }
    } else if (!tracksOnly.empty()) {
        throw OptionError(tracksOnly + ": только вместе с --tracks");
    }
    if (!options.Table.empty()) {
        if (options.IntervalGiven) {
            throw OptionError("--interval: не используется с --table: интервал берётся из заголовка таблицы");
        }
        if (!experimentOnly.empty()) {
            throw OptionError(experimentOnly + ": не используется с --table: таблица — уже записанный опыт");
        }
        if (!options.Trajectories.empty() || !options.Msd.empty()) {
            throw OptionError(std::string(options.Trajectories.empty() ? "--msd" : "--trajectories") +
                              ": у таблицы нет траекторий; без --table проводится опыт");
        }
    }
    // The program's walk has no camera; tracks came from one.
    const bool camera = !options.LocalisationErrorText.empty() || !options.ExposureText.empty();
    if (camera && options.Model != WalkModel::Brownian && options.Tracks.empty()) {
        throw OptionError(std::string(options.LocalisationErrorText.empty() ? "--exposure" : "--localisation-error") +
                          ": только с --model brownian: в модели программы камеры нет");
    }
    if (options.Trajectories == "-" && options.Msd == "-") {
        throw OptionError("--msd: в стандартный вывод можно направить только один из файлов --trajectories и --msd");
    }
    if (SameOutputFile(options.Trajectories, options.Msd)) {
        throw OptionError("--msd: тот же файл, что и у --trajectories («" + options.Msd + "»); нужны два разных файла");
    }
    CheckRunSize("--particles", options.Particles, options.Moves);
    return options;
}

} // namespace

LabOptions ParseOptions(const std::vector<std::string>& args)
{
    try {
        return ReadOptions(args);
    } catch (const SettingsError& error) {
        throw OptionError(error.what());
    }
}

Parameters ReadLabParameters(const BoxTexts& texts)
{
    try {
        return ReadParameterTexts(texts, {"--temperature", "--radius", "--viscosity", "--interval", "--scale"});
    } catch (const SettingsError& error) {
        throw OptionError(error.what());
    }
}

std::string HelpText()
{
    // The defaults come from where they are set, so the text cannot drift from them.
    const std::string usage = "Использование: altavan-lab [параметры]\n"
                              "\n"
                              "Моделирует броуновское движение многих частиц по модели программы altavan или как\n"
                              "броуновское движение в плоскости и оценивает по их шагам коэффициент диффузии,\n"
                              "постоянную Больцмана и число Авогадро.\n"
                              "С --table FILE вместо опыта обрабатывает таблицу, сохранённую программой altavan.\n"
                              "\n"
                              "Параметры модели (тексты как в полях программы, десятичная запятая или точка):\n";
    return usage + "  --temperature T     температура, К (" + DefaultBoxTexts.Temperature + ")\n"
           "  --radius A          радиус частицы, мкм (" + DefaultBoxTexts.ParticleRadius + ")\n"
           "  --viscosity ETA     вязкость среды, Па·с (" + DefaultBoxTexts.Viscosity + ")\n"
           "  --interval T        интервал регистрации, с (" + DefaultBoxTexts.Interval +
           "); для таблицы берётся из её заголовка\n"
           "  --scale S           масштаб: пиксель = " + FloatToStr(MicrometresPerPixel, ",") + " / S мкм (" +
           DefaultBoxTexts.Scale + ")\n"
           "\n"
           "Опыт:\n"
           "  --particles N       число частиц (" + std::to_string(DefaultParticles) + ")\n"
           "  --moves N           перемещений каждой частицы (" + std::to_string(DefaultMoves) + ")\n"
           "  --seed N            зерно 0 .. 18446744073709551615 (по умолчанию от часов)\n"
           "  --model M           program — шаги программы altavan (по умолчанию); brownian — смещения\n"
           "                      по x и по y нормальны с дисперсией 2Dt, стенки отражают как зеркало\n"
           "  --localisation-error UM\n"
           "                      с brownian: к каждому записанному положению добавляется нормальная\n"
           "                      ошибка с этим стандартным отклонением по каждой оси, мкм (0)\n"
           "  --exposure S        с brownian и --no-walls: выдержка камеры, с (0 … интервал); записанное\n"
           "                      положение — среднее пути за выдержку, кончающуюся в момент кадра (0)\n"
           "  --no-walls          без стенок поля " + std::to_string(Fields::Size) + " x " +
           std::to_string(Fields::Size) + " пикселей\n"
           "  --threads N         потоков (по умолчанию все ядра); результат от него не зависит\n"
           "\n"
           "Треки настоящих шариков (--tracks FILE вместо опыта):\n"
           "  --tracks FILE       CSV треков: x,y,frame,particle; TrackMate (TRACK_ID, POSITION_X,\n"
           "                      POSITION_Y, FRAME); траектории altavan-lab\n"
           "  --pixel-size UM     размер пикселя, мкм (координаты в пикселях)\n"
           "  --frame-interval S  интервал между кадрами, с (если в файле нет времени)\n"
           "  --exposure S        экспозиция кадра, с (по умолчанию интервал между кадрами)\n"
           "  --no-drift          не вычитать общий снос\n"
           "  --radius-tolerance UM  допуск радиуса шариков, мкм: входит в интервал k\n"
           "  --seed N            зерно бутстрепа (по умолчанию 1)\n"
           "  T, a и η для k и N_A — --temperature, --radius, --viscosity (без них только D)\n"
           "  --msd F             с --tracks: lag_s,msd_um2,pairs,tracks,fit_um2,fit_low_um2,fit_high_um2\n"
           "\n"
           "Вывод:\n"
           "  --table FILE        обработать сохранённую таблицу (RTF, DOCX, ODT или текст)\n"
           "  --trajectories F    траектории в CSV: particle,frame,t_s,x_um,y_um,step_um\n"
           "  --msd F             средний квадрат смещения в CSV: lag_s,msd_um2,model_um2,particles\n"
           "                      (\"-\" вместо имени файла: стандартный вывод; сводка тогда\n"
           "                      выводится в стандартный поток ошибок)\n"
           "  --json              сводка в JSON\n"
           "  --help, --version\n"
           "\n"
           "Коды выхода: 0 готово, 1 ошибка записи, 2 неверные данные, 130 прервано (Ctrl+C).\n";
}

} // namespace altavan
