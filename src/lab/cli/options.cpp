#include "lab/cli/options.h"

#include "lab/cli/setting_names.h"
#include "lab/io/recording/registry.h"
#include "lab/io/same_file.h"
#include "lab/jobs/recording_render.h"
#include "lab/settings/values.h"

#include <array>
#include <optional>

namespace altavan {

namespace {

constexpr int64_t MaxThreads = 1024;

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

// What the program works on: an experiment, or one file (a table, tracks, a recording, or a
// synthetic recording to make). Each option belongs to some of them.
enum Source : unsigned {
    ForExperiment = 1u << 0,
    ForTable = 1u << 1,
    ForTracks = 1u << 2,
    ForRecording = 1u << 3,
    ForRender = 1u << 4,
};
constexpr unsigned AnySource = ForExperiment | ForTable | ForTracks | ForRecording | ForRender;
// The sources that analyse what a microscope or the main program recorded.
constexpr unsigned Analyses = ForTable | ForTracks | ForRecording;

// The sources other than an experiment, in the order a second one is refused: the option that
// names the file, and why an experiment's option does not go with it.
struct SourceFile {
    Source Id;
    const char* Option;
    std::string LabOptions::*Path;
    const char* Why;
};
const SourceFile SourceFiles[] = {
    {ForTable, "--table", &LabOptions::Table, "таблица — уже записанный опыт"},
    {ForTracks, "--tracks", &LabOptions::Tracks, "это уже записанный опыт"},
    {ForRecording, "--recording", &LabOptions::Recording, "это уже записанный опыт"},
    {ForRender, "--render", &LabOptions::Render, "у синтетической записи свои параметры (список: --help)"},
};

// How an option's value is read.
enum class Kind {
    // No value.
    Switch,
    // A whole number from 1 to the option's maximum.
    Count,
    // A seed from 0 to 2^64 - 1.
    Seed,
    // program or brownian.
    Walk,
    // A parameter's text as the main program's box takes it, read with the other four later (an
    // empty one too, which the box refuses in its own words).
    BoxText,
    // A text kept as typed and read where it is used (a number, a size): empty means "not
    // given", so an empty value is refused rather than taken for the default.
    Text,
    // A file's name, never empty ("-": standard output where an output takes it).
    FileName,
};

// A value as its kind reads it.
struct Value {
    int64_t Count = 0;
    uint64_t Seed = 0;
    WalkModel Walk = WalkModel::Program;
    std::string Text;
};

// A refusal of an option with some sources for a reason of its own: the message after
// "OPTION: ", "{}" standing for the source's option; with `When`, only when it holds.
struct Conflict {
    unsigned With = 0;
    const char* Message = nullptr;
    bool (*When)(const LabOptions&) = nullptr;
};

// One option: its name, how its value is read, the sources it belongs to (given with another it
// is refused), where its value goes, a count's maximum, its conflicts and another name.
struct Option {
    const char* Name;
    Kind Type;
    unsigned Sources;
    void (*Store)(LabOptions&, const Value&);
    int64_t Maximum = 0;
    std::array<Conflict, 2> Conflicts = {};
    const char* OtherName = nullptr;
};

// Whether an experiment walks as the main program does.
bool ProgramWalk(const LabOptions& options)
{
    return options.Model != WalkModel::Brownian;
}

// Tracks have their own interval and pixel size; a table has steps, not paths; the program's
// walk has no camera.
constexpr const char* NotWithTracks =
    "не используется с {}: интервал задаёт --frame-interval, размер пикселя — --pixel-size";
constexpr const char* TableHasNoPaths = "у таблицы нет траекторий; без --table проводится опыт";
constexpr Conflict NeedsCamera{ForExperiment, "только с --model brownian: в модели программы камеры нет", ProgramWalk};
// The sources whose tracks are analysed.
constexpr unsigned TrackSources = ForTracks | ForRecording;

using O = LabOptions;
using V = Value;
const Option Options[] = {
    // The model's five parameters.
    {"--temperature", Kind::BoxText, AnySource,
     [](O& o, const V& v) { o.Texts.Temperature = v.Text; o.TemperatureGiven = true; }},
    {"--radius", Kind::BoxText, AnySource,
     [](O& o, const V& v) { o.Texts.ParticleRadius = v.Text; o.RadiusGiven = true; }},
    {"--viscosity", Kind::BoxText, AnySource,
     [](O& o, const V& v) { o.Texts.Viscosity = v.Text; o.ViscosityGiven = true; }},
    {"--interval", Kind::BoxText, ForExperiment,
     [](O& o, const V& v) { o.Texts.Interval = v.Text; o.IntervalGiven = true; }, 0,
     {{{ForTable, "не используется с --table: интервал берётся из заголовка таблицы"}, {TrackSources, NotWithTracks}}}},
    {"--scale", Kind::BoxText, ForExperiment | ForTable, [](O& o, const V& v) { o.Texts.Scale = v.Text; }, 0,
     {{{TrackSources, NotWithTracks}}}},
    // An experiment.
    {"--particles", Kind::Count, ForExperiment, [](O& o, const V& v) { o.Particles = v.Count; }, MaxParticles},
    {"--moves", Kind::Count, ForExperiment, [](O& o, const V& v) { o.Moves = v.Count; }, MaxMoves},
    {"--threads", Kind::Count, ForExperiment | ForRecording,
     [](O& o, const V& v) { o.Threads = static_cast<int>(v.Count); }, MaxThreads},
    // The bootstrap of tracks takes a seed too, and a camera's exposure is theirs as well.
    {"--seed", Kind::Seed, ForExperiment | TrackSources | ForRender, [](O& o, const V& v) { o.Seed = v.Seed; }},
    {"--model", Kind::Walk, ForExperiment, [](O& o, const V& v) { o.Model = v.Walk; }},
    {"--no-walls", Kind::Switch, ForExperiment, [](O& o, const V&) { o.Walls = false; }},
    {"--localisation-error", Kind::Text, ForExperiment, [](O& o, const V& v) { o.LocalisationErrorText = v.Text; }, 0,
     {{NeedsCamera}}},
    {"--exposure", Kind::Text, ForExperiment | TrackSources | ForRender,
     [](O& o, const V& v) { o.ExposureText = v.Text; }, 0, {{NeedsCamera}}},
    // Tracks, and the tracks of a recording.
    {"--tracks", Kind::FileName, ForTracks, [](O& o, const V& v) { o.Tracks = v.Text; }},
    {"--pixel-size", Kind::Text, TrackSources | ForRender, [](O& o, const V& v) { o.PixelSizeText = v.Text; }},
    {"--pixels-per-um", Kind::Text, TrackSources | ForRender, [](O& o, const V& v) { o.PixelsPerUmText = v.Text; }},
    {"--frame-interval", Kind::Text, TrackSources | ForRender,
     [](O& o, const V& v) { o.FrameIntervalText = v.Text; }},
    {"--fps", Kind::Text, TrackSources | ForRender, [](O& o, const V& v) { o.FrameRateText = v.Text; }},
    {"--radius-tolerance", Kind::Text, TrackSources, [](O& o, const V& v) { o.RadiusToleranceText = v.Text; }},
    {"--temperature-tolerance", Kind::Text, TrackSources,
     [](O& o, const V& v) { o.TemperatureToleranceText = v.Text; }},
    {"--viscosity-tolerance", Kind::Text, TrackSources, [](O& o, const V& v) { o.ViscosityToleranceText = v.Text; }},
    {"--no-drift", Kind::Switch, TrackSources, [](O& o, const V&) { o.RemoveDrift = false; }},
    {"--keep-stuck", Kind::Switch, TrackSources, [](O& o, const V&) { o.KeepStuck = true; }},
    // A recording's beads located and linked.
    {"--recording", Kind::FileName, ForRecording, [](O& o, const V& v) { o.Recording = v.Text; }},
    {"--diameter", Kind::Text, ForRecording, [](O& o, const V& v) { o.RecordingTexts.Diameter = v.Text; }},
    {"--min-mass", Kind::Text, ForRecording, [](O& o, const V& v) { o.RecordingTexts.MinMass = v.Text; }},
    {"--search-range", Kind::Text, ForRecording, [](O& o, const V& v) { o.RecordingTexts.SearchRange = v.Text; }},
    {"--memory", Kind::Text, ForRecording, [](O& o, const V& v) { o.RecordingTexts.Memory = v.Text; }},
    {"--min-length", Kind::Text, ForRecording, [](O& o, const V& v) { o.RecordingTexts.MinLength = v.Text; }},
    {"--first-frame", Kind::Text, ForRecording, [](O& o, const V& v) { o.RecordingTexts.FirstFrame = v.Text; }},
    {"--last-frame", Kind::Text, ForRecording, [](O& o, const V& v) { o.RecordingTexts.LastFrame = v.Text; }},
    {"--roi", Kind::Text, ForRecording, [](O& o, const V& v) { o.RecordingTexts.Roi = v.Text; }},
    // The beads' contrast is a synthetic recording's too.
    {"--contrast", Kind::Text, ForRecording | ForRender, [](O& o, const V& v) { o.RecordingTexts.Contrast = v.Text; }},
    {"--channel", Kind::Text, ForRecording, [](O& o, const V& v) { o.RecordingTexts.Channel = v.Text; }},
    // A synthetic recording.
    {"--render", Kind::FileName, ForRender, [](O& o, const V& v) { o.Render = v.Text; }},
    {"--beads", Kind::Text, ForRender, [](O& o, const V& v) { o.RecordingTexts.Beads = v.Text; }},
    {"--frames", Kind::Text, ForRender, [](O& o, const V& v) { o.RecordingTexts.Frames = v.Text; }},
    {"--size", Kind::Text, ForRender, [](O& o, const V& v) { o.RecordingTexts.Size = v.Text; }},
    {"--spot-width", Kind::Text, ForRender, [](O& o, const V& v) { o.RecordingTexts.SpotWidth = v.Text; }},
    {"--photons", Kind::Text, ForRender, [](O& o, const V& v) { o.RecordingTexts.Photons = v.Text; }},
    {"--background", Kind::Text, ForRender, [](O& o, const V& v) { o.RecordingTexts.Background = v.Text; }},
    {"--read-noise", Kind::Text, ForRender, [](O& o, const V& v) { o.RecordingTexts.ReadNoise = v.Text; }},
    {"--drift", Kind::Text, ForRender, [](O& o, const V& v) { o.RecordingTexts.Drift = v.Text; }},
    {"--halo", Kind::Text, ForRender, [](O& o, const V& v) { o.RecordingTexts.Halo = v.Text; }},
    // The outputs.
    {"--table", Kind::FileName, ForTable, [](O& o, const V& v) { o.Table = v.Text; }},
    {"--trajectories", Kind::FileName, ForExperiment | ForRecording,
     [](O& o, const V& v) { o.Trajectories = v.Text; }, 0,
     {{{ForTracks, "не используется с --tracks: треки и так в файле"}, {ForTable, TableHasNoPaths}}}},
    {"--msd", Kind::FileName, ForExperiment | TrackSources, [](O& o, const V& v) { o.Msd = v.Text; }, 0,
     {{{ForTable, TableHasNoPaths}}}},
    {"--json", Kind::Switch, ForExperiment | Analyses, [](O& o, const V&) { o.Json = true; }},
    {"--help", Kind::Switch, AnySource, [](O& o, const V&) { o.Help = true; }, 0, {}, "-h"},
    {"--version", Kind::Switch, AnySource, [](O& o, const V&) { o.Version = true; }},
};

// The setting an option reads, found by the option's name.
Setting OptionSetting(const std::string& name)
{
    for (int setting = 0; setting < SettingCount; ++setting) {
        if (OptionName(Setting(setting)) == name) {
            return Setting(setting);
        }
    }
    throw std::logic_error("no setting is read by " + name);
}

const Option* FindOption(const std::string& name)
{
    for (const Option& option : Options) {
        if (name == option.Name || (option.OtherName != nullptr && name == option.OtherName)) {
            return &option;
        }
    }
    return nullptr;
}

// The value of an option's text, read as its kind reads it; raises OptionError or SettingsError
// naming the option.
Value ReadValue(const Option& option, const std::string& name, const std::string& text)
{
    Value value;
    value.Text = text;
    switch (option.Type) {
    case Kind::Count:
        value.Count = ReadCount(OptionSetting(name), text, 1, option.Maximum);
        break;
    case Kind::Seed:
        value.Seed = SeedValue(Setting::Seed, text);
        break;
    case Kind::Walk:
        value.Walk = ModelValue(name, text);
        break;
    case Kind::Text:
        if (text.empty()) {
            throw OptionError(name + ": значение не задано");
        }
        break;
    case Kind::FileName:
        if (text.empty()) {
            throw OptionError(name + ": нужно имя файла");
        }
        break;
    case Kind::Switch:
    case Kind::BoxText:
        break;
    }
    return value;
}

// The sources in a mask as a message names them: "--tracks или --recording".
std::string SourceList(unsigned sources)
{
    std::string list;
    std::string last;
    for (const SourceFile& file : SourceFiles) {
        if ((sources & file.Id) == 0) {
            continue;
        }
        if (!last.empty()) {
            list += (list.empty() ? "" : ", ") + last;
        }
        last = file.Option;
    }
    return list.empty() ? last : list + " или " + last;
}

// The message of a conflict, with the source's option in place of "{}".
std::string ConflictMessage(const Option& option, const Conflict& conflict, const char* source)
{
    std::string message = conflict.Message;
    const std::size_t mark = message.find("{}");
    if (mark != std::string::npos) {
        message.replace(mark, 2, source);
    }
    return option.Name + std::string(": ") + message;
}

// Refuses the first option given (in the order typed) that the source does not take: by the
// option's own conflict with that source, else, for an option no experiment takes, by the
// sources that take it (the analyses that do, else the rest), else by the source's reason; then
// the first conflict that holds for the values given.
void CheckSource(const std::vector<const Option*>& given, const LabOptions& options, unsigned source,
                 const SourceFile* file)
{
    const char* name = file != nullptr ? file->Option : "";
    for (const Option* option : given) {
        if ((option->Sources & source) != 0) {
            continue;
        }
        for (const Conflict& conflict : option->Conflicts) {
            if ((conflict.With & source) != 0 && conflict.When == nullptr) {
                throw OptionError(ConflictMessage(*option, conflict, name));
            }
        }
        if ((option->Sources & ForExperiment) == 0) {
            const unsigned analyses = option->Sources & Analyses;
            throw OptionError(option->Name + std::string(": только вместе с ") +
                              SourceList(analyses != 0 ? analyses : option->Sources));
        }
        throw OptionError(option->Name + std::string(": не используется с ") + name + ": " + file->Why);
    }
    for (const Option* option : given) {
        for (const Conflict& conflict : option->Conflicts) {
            if ((conflict.With & source) != 0 && conflict.When != nullptr && conflict.When(options)) {
                throw OptionError(ConflictMessage(*option, conflict, name));
            }
        }
    }
}

// Refuses an output that would write over an input or an earlier output, before anything is
// opened: naming both options and the output as typed.
void CheckOutputsApart(const LabOptions& options)
{
    // A file that an option names.
    struct Named {
        const char* Option;
        std::string Name;
    };
    const Named inputs[] = {{"--recording", options.Recording}, {"--tracks", options.Tracks}, {"--table", options.Table}};
    const std::string truth = options.Render.empty() ? std::string() : TruthFileName(options.Render);
    const Named outputs[] = {{"--trajectories", options.Trajectories},
                             {"--msd", options.Msd},
                             {"--render", options.Render},
                             {"--render (истинные положения)", truth}};
    const auto refuse = [](const Named& output, const std::string& other) {
        throw OptionError(output.Option + std::string(": тот же файл, что и ") + other + " («" + output.Name +
                          "»); нужны два разных файла");
    };
    for (std::size_t i = 0; i < std::size(outputs); ++i) {
        for (const Named& input : inputs) {
            if (WritesOver(outputs[i].Name, input.Name)) {
                refuse(outputs[i], std::string("у ") + input.Option);
            }
        }
        // A recording's folder: each of its pictures is an input too.
        if (!options.Recording.empty() && WritesOverRecording(outputs[i].Name, options.Recording)) {
            refuse(outputs[i], "один из кадров --recording");
        }
        for (std::size_t earlier = 0; earlier < i; ++earlier) {
            if (WritesOver(outputs[i].Name, outputs[earlier].Name)) {
                refuse(outputs[i], std::string("у ") + outputs[earlier].Option);
            }
        }
    }
}

// ParseOptions, raising the engine's SettingsError for a bad count or seed.
LabOptions ReadOptions(const std::vector<std::string>& args)
{
    LabOptions options;
    // The options given, in the order typed.
    std::vector<const Option*> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (name.rfind("--", 0) == 0) {
            const std::size_t equals = name.find('=');
            if (equals != std::string::npos) {
                inlineValue = name.substr(equals + 1);
                name.erase(equals);
            }
        }
        const Option* option = FindOption(name);
        if (option == nullptr) {
            throw OptionError("неизвестный параметр «" + args[i] + "» (список: --help)");
        }
        Value value;
        if (option->Type == Kind::Switch) {
            if (inlineValue) {
                throw OptionError(name + ": значения не принимает");
            }
        } else {
            // After "=", or the next argument whatever it looks like, so that "--temperature -5"
            // reaches the conversion.
            if (!inlineValue && i + 1 >= args.size()) {
                throw OptionError(name + ": нужно значение");
            }
            value = ReadValue(*option, name, inlineValue ? *inlineValue : args[++i]);
        }
        option->Store(options, value);
        given.push_back(option);
    }
    // One source at a time: an experiment, a table, tracks, a recording, or a recording to make.
    unsigned source = ForExperiment;
    const SourceFile* file = nullptr;
    for (const SourceFile& candidate : SourceFiles) {
        if ((options.*candidate.Path).empty()) {
            continue;
        }
        if (file != nullptr) {
            throw OptionError(std::string(candidate.Option) + ": не используется с " + file->Option +
                              ": обрабатывается что-то одно");
        }
        file = &candidate;
        source = candidate.Id;
    }
    CheckSource(given, options, source, file);
    if (options.Trajectories == "-" && options.Msd == "-") {
        throw OptionError("--msd: в стандартный вывод можно направить только один из файлов --trajectories и --msd");
    }
    CheckOutputsApart(options);
    CheckRunSize(options.Particles, options.Moves);
    return options;
}

} // namespace

std::optional<std::string> Typed(const std::string& text)
{
    return Typed(text, !text.empty());
}

std::optional<std::string> Typed(const std::string& text, bool given)
{
    return given ? std::optional<std::string>(text) : std::nullopt;
}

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

} // namespace altavan
