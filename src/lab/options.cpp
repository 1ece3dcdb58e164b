#include "lab/options.h"

#include "platform/convert.h"
#include "platform/errors.h"

#include <charconv>

namespace altavan {

namespace {

constexpr int64_t MaxThreads = 1024;

} // namespace

int64_t PositiveCount(const std::string& option, const std::string& text, int64_t maximum)
{
    int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec == std::errc::invalid_argument || result.ptr != text.data() + text.size()) {
        throw OptionError(option + ": '" + text + "' is not a valid integer value");
    }
    if (result.ec == std::errc::result_out_of_range || value < 1 || value > maximum) {
        throw OptionError(option + ": '" + text + "' is out of range (1 .. " + std::to_string(maximum) + ")");
    }
    return value;
}

uint64_t SeedValue(const std::string& option, const std::string& text)
{
    uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec == std::errc::invalid_argument || result.ptr != text.data() + text.size()) {
        throw OptionError(option + ": '" + text + "' is not a valid integer value");
    }
    if (result.ec == std::errc::result_out_of_range) {
        throw OptionError(option + ": '" + text + "' is out of range (0 .. 18446744073709551615)");
    }
    return value;
}

void CheckRunSize(const std::string& option, int64_t particles, int64_t moves)
{
    if (particles > MaxParticles / moves) {
        throw OptionError(option + ": " + std::to_string(particles) + " particles of " + std::to_string(moves) +
                          " moves are too many moves for one run");
    }
}

namespace {

// Converts one text as ReadParameters does, naming the option in the error.
template <typename Convert>
auto Converted(const std::string& option, Convert convert)
{
    try {
        return convert();
    } catch (const PlatformError& error) {
        throw OptionError(option + ": " + error.what());
    }
}

} // namespace

LabOptions ParseOptions(const std::vector<std::string>& args)
{
    LabOptions options;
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
                throw OptionError(option + ": a value is needed");
            }
            return args[++i];
        };
        // A switch takes no value.
        auto flag = [&]() {
            if (inlineValue) {
                throw OptionError(option + ": takes no value");
            }
            return true;
        };
        if (option == "--temperature") {
            options.Texts.Temperature = value();
        } else if (option == "--radius") {
            options.Texts.ParticleRadius = value();
        } else if (option == "--viscosity") {
            options.Texts.Viscosity = value();
        } else if (option == "--interval") {
            options.Texts.Interval = value();
            options.IntervalGiven = true;
        } else if (option == "--scale") {
            options.Texts.Scale = value();
        } else if (option == "--particles") {
            options.Particles = PositiveCount(option, value(), MaxParticles);
        } else if (option == "--moves") {
            options.Moves = PositiveCount(option, value(), MaxMoves);
        } else if (option == "--threads") {
            options.Threads = static_cast<int>(PositiveCount(option, value(), MaxThreads));
        } else if (option == "--seed") {
            options.Seed = SeedValue(option, value());
        } else if (option == "--no-walls") {
            options.Walls = !flag();
        } else if (option == "--table") {
            options.Table = value();
            if (options.Table.empty()) {
                throw OptionError("--table: a file name is needed");
            }
        } else if (option == "--trajectories") {
            options.Trajectories = value();
            if (options.Trajectories.empty()) {
                throw OptionError("--trajectories: a file name is needed");
            }
        } else if (option == "--msd") {
            options.Msd = value();
            if (options.Msd.empty()) {
                throw OptionError("--msd: a file name is needed");
            }
        } else if (option == "--json") {
            options.Json = flag();
        } else if (option == "--help" || option == "-h") {
            options.Help = flag();
        } else if (option == "--version") {
            options.Version = flag();
        } else {
            throw OptionError("unknown option '" + args[i] + "' (see --help)");
        }
    }
    if (!options.Table.empty()) {
        if (options.IntervalGiven) {
            throw OptionError("--interval: not used with --table, whose heading gives the interval");
        }
        if (!options.Trajectories.empty() || !options.Msd.empty()) {
            throw OptionError(std::string(options.Trajectories.empty() ? "--msd" : "--trajectories") +
                              ": a table has no trajectories; leave out --table to run an experiment");
        }
    }
    if (options.Trajectories == "-" && options.Msd == "-") {
        throw OptionError("--msd: only one of --trajectories and --msd can go to standard output");
    }
    CheckRunSize("--particles", options.Particles, options.Moves);
    return options;
}

Parameters ReadParameterTexts(const BoxTexts& texts, const ParameterNames& names)
{
    switch (Run::Check(texts)) {
    case Warning::EmptyBox: {
        const std::string& option = texts.Temperature.empty()      ? names.Temperature
                                    : texts.ParticleRadius.empty() ? names.ParticleRadius
                                    : texts.Viscosity.empty()      ? names.Viscosity
                                                                   : names.Interval;
        throw OptionError(option + ": Проверьте, правильно ли вы ввели данные?");
    }
    case Warning::ZeroValue: {
        const std::string& option = texts.ParticleRadius == "0" ? names.ParticleRadius
                                    : texts.Viscosity == "0"    ? names.Viscosity
                                                                : names.Interval;
        throw OptionError(option + ": Вы ввели не допустимое значение! Попробуйте еще раз.");
    }
    case Warning::None:
        break;
    }

    // The order of the main program's ReadParameters, so the first failing text is reported.
    Parameters params;
    params.Temperature = Converted(names.Temperature, [&] { return StrToInt(texts.Temperature); });
    params.Interval = Converted(names.Interval, [&] { return StrToInt(texts.Interval); });
    params.ParticleRadius = Converted(names.ParticleRadius, [&] { return StrToFloat(texts.ParticleRadius, "."); });
    params.Viscosity = Converted(names.Viscosity, [&] { return StrToFloat(texts.Viscosity, "."); });
    params.Scale = Converted(names.Scale, [&] { return StrToInt(texts.Scale); });

    // The model's own faults, attributed to the option whose zero causes them; what remains
    // (a negative product under the root, an overflow) comes from the four together.
    const std::string culprit = params.ParticleRadius == 0 ? names.ParticleRadius
                                : params.Viscosity == 0    ? names.Viscosity
                                : params.Interval == 0     ? names.Interval
                                : params.Scale == 0        ? names.Scale
                                                           : names.Temperature + ", " + names.ParticleRadius + ", " +
                                                                 names.Viscosity + ", " + names.Interval;
    Converted(culprit, [&] {
        params.MeanStep();
        params.PixelRadius();
        // No run can use a zero interval, and the positions in µm divide by the scale.
        if (params.Interval == 0) {
            throw InvalidOpError();
        }
        if (params.Scale == 0) {
            throw ZeroDivideError();
        }
        return 0;
    });
    return params;
}

Parameters ReadLabParameters(const BoxTexts& texts)
{
    return ReadParameterTexts(texts, {"--temperature", "--radius", "--viscosity", "--interval", "--scale"});
}

std::string HelpText()
{
    return "Использование: altavan-lab [параметры]\n"
           "\n"
           "Моделирует броуновское движение многих частиц по модели программы altavan и оценивает\n"
           "по их шагам коэффициент диффузии, постоянную Больцмана и число Авогадро.\n"
           "С --table FILE вместо опыта обрабатывает таблицу, сохранённую программой altavan.\n"
           "\n"
           "Параметры модели (тексты как в полях программы, десятичная запятая или точка):\n"
           "  --temperature T     температура, К (500)\n"
           "  --radius A          радиус частицы, мкм (0,35)\n"
           "  --viscosity ETA     вязкость среды, Па·с (1e-3)\n"
           "  --interval T        интервал регистрации, с (5); для таблицы берётся из её заголовка\n"
           "  --scale S           масштаб: пиксель = 0,35 / S мкм (5)\n"
           "\n"
           "Опыт:\n"
           "  --particles N       число частиц (100)\n"
           "  --moves N           перемещений каждой частицы (1000)\n"
           "  --seed N            зерно 0 .. 18446744073709551615 (по умолчанию от часов)\n"
           "  --no-walls          без стенок поля 300 x 300 пикселей\n"
           "  --threads N         потоков (по умолчанию все ядра); результат от него не зависит\n"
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
