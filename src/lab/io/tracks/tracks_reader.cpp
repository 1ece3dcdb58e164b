#include "lab/io/tracks/tracks_reader.h"

#include "lab/io/input_file.h"
#include "platform/convert.h"
#include "platform/errors.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <unordered_map>

namespace altavan {

namespace {

// Larger files are not tracks a lab records.
constexpr std::uintmax_t MaxTracksBytes = 256u << 20;

// A frame number beyond this is not whole in a double.
constexpr double MaxFrame = 9007199254740992.0;

// Lines of extra header that the spot export puts after its column names.
constexpr int TrackMateExtraLines = 3;

// A field as a message quotes it: at most 40 bytes, cut at a character's start.
std::string Shown(const std::string& text)
{
    if (text.size() <= 40) {
        return text;
    }
    std::size_t end = 40;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end) + "…";
}

// The fields of a line split at `separator`; double quotes group a field and "" is a quote.
std::vector<std::string> Fields(const std::string& line, char separator)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (ch == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (ch == separator && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += ch;
        }
    }
    for (std::string& field : fields) {
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        while (!field.empty() && blank(field.back())) {
            field.pop_back();
        }
        std::size_t begin = 0;
        while (begin < field.size() && blank(field[begin])) {
            ++begin;
        }
        field.erase(0, begin);
    }
    return fields;
}

// The name lowered to ASCII small letters, for matching column names.
std::string Lowered(std::string text)
{
    for (char& ch : text) {
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return text;
}

// The column numbers a layout needs; -1 for a column it does without.
struct Columns {
    int Particle = -1;
    int Frame = -1;
    int X = -1;
    int Y = -1;
    int Time = -1;
    int Step = -1;
};

// A number of a field, point or comma as the decimal mark; false for anything else.
bool ReadNumber(const std::string& field, double& value)
{
    if (field.empty()) {
        return false;
    }
    try {
        value = StrToFloat(field, ".");
    } catch (const PlatformError&) {
        return false;
    }
    return std::isfinite(value);
}

// µm per unit of a unit in the spot export's units line ("(micron)", "(pixel)", "(nm)"); 0 for
// pixels, NaN for a unit it does not name.
double LengthUnit(std::string unit)
{
    unit = Lowered(unit);
    unit.erase(std::remove_if(unit.begin(), unit.end(), [](char c) { return c == '(' || c == ')' || c == ' '; }),
               unit.end());
    if (unit == "micron" || unit == "microns" || unit == "um" || unit == "µm" || unit == "μm") {
        return 1;
    }
    if (unit == "nm") {
        return 1e-3;
    }
    if (unit == "pixel" || unit == "pixels" || unit == "px") {
        return 0;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// Seconds per unit of a time unit in the units line; NaN for frames or a unit it does not name.
double TimeUnit(std::string unit)
{
    unit = Lowered(unit);
    unit.erase(std::remove_if(unit.begin(), unit.end(), [](char c) { return c == '(' || c == ')' || c == ' '; }),
               unit.end());
    if (unit == "sec" || unit == "s") {
        return 1;
    }
    if (unit == "ms") {
        return 1e-3;
    }
    if (unit == "min") {
        return 60;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// The frame interval the times of consecutive frames give, where both are known and their
// difference is a number; NaN without such times. Raises TracksError when they disagree by more
// than 0.1 %.
double IntervalFromTimes(const std::vector<std::vector<double>>& times, const std::vector<Track>& tracks,
                         const std::string& name)
{
    double sum = 0, low = std::numeric_limits<double>::infinity(), high = -low;
    int64_t count = 0;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const std::vector<TrackPoint>& points = tracks[t].Points;
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (points[i].Frame == points[i - 1].Frame + 1) {
                const double step = times[t][i] - times[t][i - 1];
                if (!std::isfinite(step)) {
                    continue;
                }
                sum += step;
                low = std::min(low, step);
                high = std::max(high, step);
                ++count;
            }
        }
    }
    if (count == 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double mean = sum / double(count);
    if (!(mean > 0) || !std::isfinite(mean) || high - low > 1e-3 * mean) {
        throw TracksError(name + ": время между соседними кадрами непостоянно (от " + FloatToStr(low, ",") + " до " +
                          FloatToStr(high, ",") + " с); укажите " + Naming(Setting::FrameInterval));
    }
    return mean;
}

// Lines without their ends; a byte-order mark dropped.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(at, end - at));
        at = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// The line of column names: the first that is neither empty nor a comment.
struct Header {
    // Its index; the number of lines when there is none.
    std::size_t Line = 0;
    char Separator = ',';
    // Column numbers by name in small letters.
    std::unordered_map<std::string, int> Column;
};

// The header of a file's lines, its columns named.
Header ReadHeader(const std::vector<std::string>& lines)
{
    Header header;
    while (header.Line < lines.size() && (lines[header.Line].empty() || lines[header.Line][0] == '#')) {
        ++header.Line;
    }
    if (header.Line == lines.size()) {
        return header;
    }
    const std::string& first = lines[header.Line];
    header.Separator = first.find(';') != std::string::npos    ? ';'
                       : first.find('\t') != std::string::npos ? '\t'
                                                               : ',';
    const std::vector<std::string> names = Fields(first, header.Separator);
    for (std::size_t i = 0; i < names.size(); ++i) {
        header.Column.emplace(Lowered(names[i]), static_cast<int>(i));
    }
    return header;
}

// The layout whose columns the header names; empty for none.
std::optional<TracksLayout> LayoutOf(const Header& header)
{
    const auto has = [&](std::initializer_list<const char*> wanted) {
        return std::all_of(wanted.begin(), wanted.end(), [&](const char* w) { return header.Column.count(w) > 0; });
    };
    if (has({"track_id", "position_x", "position_y", "frame"})) {
        return TracksLayout::TrackMate;
    }
    if (has({"particle", "frame", "x_um", "y_um"})) {
        return TracksLayout::Lab;
    }
    if (has({"x", "y", "frame", "particle"})) {
        return TracksLayout::Python;
    }
    return std::nullopt;
}

} // namespace

std::optional<TracksLayout> TracksLayoutOf(const std::string& text)
{
    if (text.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const std::vector<std::string> lines = SplitLines(text);
    const Header header = ReadHeader(lines);
    return header.Line < lines.size() ? LayoutOf(header) : std::nullopt;
}

std::string LayoutName(TracksLayout layout)
{
    switch (layout) {
    case TracksLayout::Python:
        return "x, y, frame, particle";
    case TracksLayout::TrackMate:
        return "TrackMate (TRACK_ID, POSITION_X, POSITION_Y, FRAME)";
    case TracksLayout::Lab:
        return "траектории altavan-lab";
    }
    return "";
}

TracksFile ParseTracks(const std::string& text, const std::string& name)
{
    const std::string expected = "; ожидались столбцы x, y, frame, particle, или TRACK_ID, POSITION_X, POSITION_Y, "
                                 "FRAME, или particle, frame, t_s, x_um, y_um";
    if (text.find('\0') != std::string::npos) {
        throw TracksError(name + ": не файл треков (двоичные данные)" + expected);
    }
    const std::vector<std::string> lines = SplitLines(text);
    const Header header = ReadHeader(lines);
    if (header.Line == lines.size()) {
        throw TracksError(name + ": не файл треков: файл пуст" + expected);
    }
    const std::optional<TracksLayout> layout = LayoutOf(header);
    if (!layout) {
        throw TracksError(name + ": не файл треков: в первой строке «" + Shown(lines[header.Line]) +
                          "» нет нужных столбцов" + expected);
    }
    const char separator = header.Separator;
    const auto columnOf = [&](const char* wanted) {
        const auto found = header.Column.find(wanted);
        return found == header.Column.end() ? -1 : found->second;
    };
    TracksFile file;
    file.Layout = *layout;
    Columns columns;
    double timeUnit = std::numeric_limits<double>::quiet_NaN();
    switch (*layout) {
    case TracksLayout::TrackMate:
        columns = {columnOf("track_id"), columnOf("frame"), columnOf("position_x"), columnOf("position_y"), columnOf("position_t"), -1};
        break;
    case TracksLayout::Lab:
        file.InMicrometres = true;
        // Seconds, where the file has its times.
        timeUnit = header.Column.count("t_s") > 0 ? 1 : timeUnit;
        columns = {columnOf("particle"), columnOf("frame"), columnOf("x_um"), columnOf("y_um"), columnOf("t_s"), columnOf("step_um")};
        break;
    case TracksLayout::Python:
        columns = {columnOf("particle"), columnOf("frame"), columnOf("x"), columnOf("y"), -1, -1};
        break;
    }
    const int needed = std::max({columns.Particle, columns.Frame, columns.X, columns.Y, columns.Time, columns.Step}) + 1;

    std::unordered_map<std::string, std::size_t> trackOf;
    std::vector<std::vector<double>> times;
    std::set<double> steps;
    int64_t stepValues = 0;
    bool unitsSeen = false;
    // µm per unit of the positions where the units line names them.
    double lengthUnit = 1;
    for (std::size_t l = header.Line + 1; l < lines.size(); ++l) {
        const std::string& line = lines[l];
        if (line.empty() || line.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        const std::vector<std::string> fields = Fields(line, separator);
        const std::string where = name + ": строка " + std::to_string(l + 1) + ": ";
        double frame = 0;
        const bool numericFrame = static_cast<int>(fields.size()) > columns.Frame && ReadNumber(fields[columns.Frame], frame);
        // The spot export's names, short names and units follow its header.
        if (file.Layout == TracksLayout::TrackMate && !numericFrame && l <= header.Line + TrackMateExtraLines) {
            if (static_cast<int>(fields.size()) > columns.X) {
                const double unit = LengthUnit(fields[columns.X]);
                if (!std::isnan(unit)) {
                    unitsSeen = true;
                    file.InMicrometres = unit > 0;
                    timeUnit = columns.Time >= 0 && static_cast<int>(fields.size()) > columns.Time
                                   ? TimeUnit(fields[columns.Time])
                                   : timeUnit;
                    lengthUnit = unit > 0 ? unit : 1;
                }
            }
            continue;
        }
        if (static_cast<int>(fields.size()) < needed) {
            throw TracksError(where + "столбцов " + std::to_string(fields.size()) + ", а нужно не меньше " +
                              std::to_string(needed));
        }
        const std::string& id = fields[columns.Particle];
        if (file.Layout == TracksLayout::TrackMate && (id.empty() || id == "None")) {
            ++file.Unlinked;
            continue;
        }
        double x = 0, y = 0, time = 0;
        if (!numericFrame || frame != std::floor(frame) || std::fabs(frame) > MaxFrame) {
            throw TracksError(where + "«" + Shown(fields[columns.Frame]) + "» — не номер кадра");
        }
        if (!ReadNumber(fields[columns.X], x)) {
            throw TracksError(where + "«" + Shown(fields[columns.X]) + "» — не координата x");
        }
        if (!ReadNumber(fields[columns.Y], y)) {
            throw TracksError(where + "«" + Shown(fields[columns.Y]) + "» — не координата y");
        }
        if (columns.Time >= 0 && !ReadNumber(fields[columns.Time], time)) {
            time = std::numeric_limits<double>::quiet_NaN();
        }
        if (columns.Step >= 0 && !fields[columns.Step].empty()) {
            double step = 0;
            if (ReadNumber(fields[columns.Step], step)) {
                ++stepValues;
                if (steps.size() <= 8) {
                    steps.insert(step);
                }
            }
        }
        const auto [found, added] = trackOf.emplace(id, file.Tracks.size());
        if (added) {
            file.Tracks.push_back({id, {}});
            times.emplace_back();
        }
        file.Tracks[found->second].Points.push_back({static_cast<int64_t>(frame), x, y});
        times[found->second].push_back(time);
    }
    if (file.Layout == TracksLayout::TrackMate && !unitsSeen) {
        // Without the units line the positions are taken as pixels, as the export's default.
        file.InMicrometres = false;
    }
    if (file.Tracks.empty()) {
        throw TracksError(name + ": в файле нет ни одной точки трека");
    }
    // Each track in frame order, a frame once.
    for (std::size_t t = 0; t < file.Tracks.size(); ++t) {
        Track& track = file.Tracks[t];
        std::vector<std::size_t> order(track.Points.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return track.Points[a].Frame < track.Points[b].Frame; });
        std::vector<TrackPoint> points;
        std::vector<double> sortedTimes;
        for (const std::size_t i : order) {
            if (!points.empty() && points.back().Frame == track.Points[i].Frame) {
                throw TracksError(name + ": в треке «" + Shown(track.Id) + "» кадр " +
                                  std::to_string(track.Points[i].Frame) + " встречается дважды");
            }
            points.push_back(track.Points[i]);
            sortedTimes.push_back(times[t][i]);
        }
        track.Points = std::move(points);
        times[t] = std::move(sortedTimes);
    }
    if (lengthUnit != 1) {
        ScaleTracks(file.Tracks, lengthUnit);
    }
    if (!std::isnan(timeUnit)) {
        const double interval = IntervalFromTimes(times, file.Tracks, name);
        file.FrameIntervalS = interval * timeUnit;
    }
    file.DistinctSteps = static_cast<int64_t>(steps.size());
    file.ProgramModel = !steps.empty() && steps.size() <= 8 && stepValues > static_cast<int64_t>(steps.size());
    return file;
}

TracksFile ReadTracksFile(const std::string& path)
{
    InputFile file = OpenInputAs<TracksError>(path);
    const TracksError tooLarge(path + ": файл больше 256 МиБ — это не файл треков лабораторной работы");
    if (file.Size() > MaxTracksBytes) {
        throw tooLarge;
    }
    std::string bytes;
    try {
        bytes = file.ReadAll(MaxTracksBytes);
    } catch (const InputError& error) {
        throw TracksError(error.what());
    }
    if (bytes.size() > MaxTracksBytes) {
        throw tooLarge;
    }
    return ParseTracks(bytes, path);
}

void ScaleTracks(std::vector<Track>& tracks, double micrometresPerUnit)
{
    for (Track& track : tracks) {
        for (TrackPoint& point : track.Points) {
            point.XUm *= micrometresPerUnit;
            point.YUm *= micrometresPerUnit;
        }
    }
}

} // namespace altavan
