#include "lab/cli/options.h"

#include "lab/cli/setting_names.h"
#include "lab/settings/values.h"
#include "platform/convert.h"
#include "sim/fields.h"

#include <filesystem>
#include <system_error>
#include <utility>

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

// The options of --recording and of --render, each with its text.
struct TextOption {
    const char* Name;
    std::string LabOptions::RecordingOptionTexts::*Text;
    bool ForRender;
};
constexpr TextOption RecordingOptions[] = {
    {"--diameter", &LabOptions::RecordingOptionTexts::Diameter, false},
    {"--min-mass", &LabOptions::RecordingOptionTexts::MinMass, false},
    {"--search-range", &LabOptions::RecordingOptionTexts::SearchRange, false},
    {"--memory", &LabOptions::RecordingOptionTexts::Memory, false},
    {"--min-length", &LabOptions::RecordingOptionTexts::MinLength, false},
    {"--beads", &LabOptions::RecordingOptionTexts::Beads, true},
    {"--frames", &LabOptions::RecordingOptionTexts::Frames, true},
    {"--size", &LabOptions::RecordingOptionTexts::Size, true},
    {"--spot-width", &LabOptions::RecordingOptionTexts::SpotWidth, true},
    {"--photons", &LabOptions::RecordingOptionTexts::Photons, true},
    {"--background", &LabOptions::RecordingOptionTexts::Background, true},
    {"--read-noise", &LabOptions::RecordingOptionTexts::ReadNoise, true},
    {"--drift", &LabOptions::RecordingOptionTexts::Drift, true},
};

// Whether the option's text is kept as typed, empty for an option not given.
bool IsOptionalText(const std::string& option)
{
    for (const TextOption& candidate : RecordingOptions) {
        if (option == candidate.Name) {
            return true;
        }
    }
    return option == "--pixel-size" || option == "--frame-interval" || option == "--radius-tolerance" ||
           option == "--localisation-error" || option == "--exposure";
}

// Refuses an option given with a source it does not go with.
void RefuseWith(const std::string& option, const std::string& source, const std::string& why)
{
    if (!option.empty()) {
        throw OptionError(option + ": не используется с " + source + ": " + why);
    }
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
    // The first option given of --recording's own and of --render's own.
    std::string recordingOnly;
    std::string renderOnly;
    // The first given of the options a synthetic recording does not take.
    std::string notForRender;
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
            if (!inlineValue && i + 1 >= args.size()) {
                throw OptionError(option + ": нужно значение");
            }
            std::string text = inlineValue ? *inlineValue : args[++i];
            // The texts kept as typed mean "not given" when empty, so an empty value must not
            // reach them: "--search-range=" would silently fall back to the default.
            if (text.empty() && IsOptionalText(option)) {
                throw OptionError(option + ": значение не задано");
            }
            return text;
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
        if (notForRender.empty() && (option == "--particles" || option == "--moves" || option == "--threads" ||
                                     option == "--no-walls" || option == "--model" || option == "--localisation-error" ||
                                     option == "--radius-tolerance" || option == "--no-drift" || option == "--interval" ||
                                     option == "--scale" || option == "--trajectories" || option == "--msd" ||
                                     option == "--json")) {
            notForRender = option;
        }
        const TextOption* textOption = nullptr;
        for (const TextOption& candidate : RecordingOptions) {
            if (option == candidate.Name) {
                textOption = &candidate;
            }
        }
        if (textOption) {
            std::string& first = textOption->ForRender ? renderOnly : recordingOnly;
            if (first.empty()) {
                first = option;
            }
            options.RecordingTexts.*(textOption->Text) = value();
        } else if (option == "--recording" || option == "--render") {
            std::string& path = option == "--recording" ? options.Recording : options.Render;
            path = value();
            if (path.empty()) {
                throw OptionError(option + ": нужно имя файла");
            }
        } else if (option == "--temperature") {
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
            options.Particles = ReadCount(Setting::Particles, value(), 1, MaxParticles);
        } else if (option == "--moves") {
            options.Moves = ReadCount(Setting::Moves, value(), 1, MaxMoves);
        } else if (option == "--threads") {
            options.Threads = static_cast<int>(ReadCount(Setting::Threads, value(), 1, MaxThreads));
        } else if (option == "--seed") {
            options.Seed = SeedValue(Setting::Seed, value());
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
    // One source at a time: an experiment, a table, tracks, a recording, or a recording to make.
    const std::pair<const char*, const std::string*> sources[] = {
        {"--table", &options.Table}, {"--tracks", &options.Tracks}, {"--recording", &options.Recording},
        {"--render", &options.Render}};
    std::string source;
    for (const auto& [name, path] : sources) {
        if (path->empty()) {
            continue;
        }
        if (!source.empty()) {
            throw OptionError(std::string(name) + ": не используется с " + source + ": обрабатывается что-то одно");
        }
        source = name;
    }
    // A recording gives tracks: it takes their options, and its threads locate the beads.
    const bool recording = !options.Recording.empty();
    if (!options.Tracks.empty() || recording) {
        if (options.IntervalGiven || scaleGiven) {
            throw OptionError(std::string(options.IntervalGiven ? "--interval" : "--scale") + ": не используется с " +
                              source + ": интервал задаёт --frame-interval, размер пикселя — --pixel-size");
        }
        if (!notForTracks.empty() && !(recording && notForTracks == "--threads")) {
            throw OptionError(notForTracks + ": не используется с " + source + ": это уже записанный опыт");
        }
        if (!recording && !options.Trajectories.empty()) {
            throw OptionError("--trajectories: не используется с --tracks: треки и так в файле");
        }
    } else if (!tracksOnly.empty() && !(!options.Render.empty() && (tracksOnly == "--pixel-size" ||
                                                                     tracksOnly == "--frame-interval"))) {
        throw OptionError(tracksOnly + ": только вместе с --tracks или --recording");
    }
    if (!recording && !recordingOnly.empty()) {
        throw OptionError(recordingOnly + ": только вместе с --recording");
    }
    if (options.Render.empty() && !renderOnly.empty()) {
        throw OptionError(renderOnly + ": только вместе с --render");
    }
    if (!options.Render.empty()) {
        RefuseWith(notForRender, "--render", "у синтетической записи свои параметры (список: --help)");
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
    if (camera && options.Model != WalkModel::Brownian && source.empty()) {
        throw OptionError(std::string(options.LocalisationErrorText.empty() ? "--exposure" : "--localisation-error") +
                          ": только с --model brownian: в модели программы камеры нет");
    }
    if (options.Trajectories == "-" && options.Msd == "-") {
        throw OptionError("--msd: в стандартный вывод можно направить только один из файлов --trajectories и --msd");
    }
    if (SameOutputFile(options.Trajectories, options.Msd)) {
        throw OptionError("--msd: тот же файл, что и у --trajectories («" + options.Msd + "»); нужны два разных файла");
    }
    CheckRunSize(options.Particles, options.Moves);
    return options;
}

} // namespace

LabOptions ParseOptions(const std::vector<std::string>& args)
{
    try {
        return ReadOptions(args);
    } catch (const SettingsError& error) {
        throw OptionError(OptionMessage(error));
    }
}

Parameters ReadLabParameters(const BoxTexts& texts)
{
    try {
        return ReadParameterTexts(texts);
    } catch (const SettingsError& error) {
        throw OptionError(OptionMessage(error));
    }
}

std::string HelpText()
{
    // The defaults come from where they are set, so the text cannot drift from them.
    const std::string usage = "Использование: altavan-lab [параметры]\n"
                              "       altavan-lab FILE\n"
                              "\n"
                              "FILE без параметров — запись, файл треков или таблица, узнанные по содержимому:\n"
                              "на экране открывается окно с ним, без экрана он обрабатывается, как с --recording,\n"
                              "--tracks или --table.\n"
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
           "Запись микроскопа (--recording FILE вместо опыта): бусины находятся на каждом кадре,\n"
           "связываются в треки и обрабатываются, как треки выше (те же параметры и --trajectories)\n"
           "  --recording FILE    стопка TIFF (8 или 16 бит), папка или нумерованные кадры, видео\n"
           "                      (AVI, MP4, MOV, MKV); размер пикселя и интервал — из файла, если есть\n"
           "  --diameter PX       диаметр бусины, пикселей, нечётный (11)\n"
           "  --min-mass N        наименьшая суммарная яркость бусины (по умолчанию — выше\n"
           "                      пиков шума фона на первых кадрах)\n"
           "  --search-range PX   наибольшее смещение за кадр, пикселей (5)\n"
           "  --memory FRAMES     сколько кадров бусина может пропасть (3)\n"
           "  --min-length FRAMES наименьшая длина трека, положений (10)\n"
           "  --threads N         потоков поиска (по умолчанию все ядра); результат от него не зависит\n"
           "  --trajectories F    треки в CSV: particle,frame,t_s,x_um,y_um,mass\n"
           "\n"
           "Синтетическая запись (--render FILE: .tif — 16-битная стопка TIFF, .mkv или .avi —\n"
           "8-битное видео FFV1 без потерь; рядом FILE.truth.csv с истинными положениями):\n"
           "  --beads N           бусин (20)\n"
           "  --frames N          кадров (200)\n"
           "  --size WxH          размер кадра, пикселей (256x256)\n"
           "  --spot-width PX     стандартное отклонение пятна, пикселей (1,5)\n"
           "  --photons N         фотонов от бусины за кадр (2000)\n"
           "  --background N      фотонов фона на пиксель (20)\n"
           "  --read-noise N      шум считывания, отсчётов (2)\n"
           "  --drift PX          снос по x, пикселей за кадр (0)\n"
           "  --exposure S        экспозиция, с (0: мгновенные кадры)\n"
           "  --pixel-size UM     размер пикселя, мкм (0,2); --frame-interval S — интервал, с (0,02)\n"
           "  D — из --temperature, --viscosity, --radius; --seed N — зерно (по умолчанию от часов)\n"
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
