#include "lab/engine/link.h"

#include "lab/engine/track_steps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

namespace altavan {

namespace {

// The most tracks and beads in one group that the exact assignment takes (its time grows as the
// cube): more means a search range far beyond the beads' spacing.
constexpr std::size_t MaxGroup = 1000;

// The assignment of least total cost in a square matrix (Hungarian method with potentials,
// O(n³)): the column of each row.
std::vector<int> CheapestAssignment(const std::vector<std::vector<double>>& cost)
{
    const int n = int(cost.size());
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<double> u(std::size_t(n + 1), 0), v(std::size_t(n + 1), 0);
    std::vector<int> rowOf(std::size_t(n + 1), 0), way(std::size_t(n + 1), 0);
    for (int i = 1; i <= n; ++i) {
        rowOf[0] = i;
        int column = 0;
        std::vector<double> least(std::size_t(n + 1), infinity);
        std::vector<bool> used(std::size_t(n + 1), false);
        do {
            used[std::size_t(column)] = true;
            const int row = rowOf[std::size_t(column)];
            double delta = infinity;
            int nextColumn = 0;
            for (int j = 1; j <= n; ++j) {
                if (used[std::size_t(j)])
                    continue;
                const double reduced = cost[std::size_t(row - 1)][std::size_t(j - 1)] - u[std::size_t(row)] - v[std::size_t(j)];
                if (reduced < least[std::size_t(j)]) {
                    least[std::size_t(j)] = reduced;
                    way[std::size_t(j)] = column;
                }
                if (least[std::size_t(j)] < delta) {
                    delta = least[std::size_t(j)];
                    nextColumn = j;
                }
            }
            for (int j = 0; j <= n; ++j) {
                if (used[std::size_t(j)]) {
                    u[std::size_t(rowOf[std::size_t(j)])] += delta;
                    v[std::size_t(j)] -= delta;
                } else {
                    least[std::size_t(j)] -= delta;
                }
            }
            column = nextColumn;
        } while (rowOf[std::size_t(column)] != 0);
        do {
            const int previous = way[std::size_t(column)];
            rowOf[std::size_t(column)] = rowOf[std::size_t(previous)];
            column = previous;
        } while (column != 0);
    }
    std::vector<int> columnOf(std::size_t(n), -1);
    for (int j = 1; j <= n; ++j)
        columnOf[std::size_t(rowOf[std::size_t(j)] - 1)] = j - 1;
    return columnOf;
}

// Union–find over the tracks and beads of one frame.
struct Groups {
    std::vector<std::size_t> Parent;

    explicit Groups(std::size_t count) : Parent(count) { std::iota(Parent.begin(), Parent.end(), std::size_t(0)); }

    std::size_t Root(std::size_t i)
    {
        while (Parent[i] != i) {
            Parent[i] = Parent[Parent[i]];
            i = Parent[i];
        }
        return i;
    }

    void Join(std::size_t a, std::size_t b) { Parent[Root(a)] = Root(b); }
};

} // namespace

Linker::Linker(const LinkSettings& settings) : Settings(settings)
{
    if (!(settings.SearchRange > 0) || !std::isfinite(settings.SearchRange))
        throw std::invalid_argument("the search range must be positive");
    if (settings.Memory < 0)
        throw std::invalid_argument("the memory must not be negative");
    if (settings.MinLength < 1)
        throw std::invalid_argument("the minimum length must be at least 1");
}

void Linker::Retire(int64_t frame)
{
    std::vector<Alive> still;
    for (const Alive& alive : Living) {
        if (frame - alive.LastFrame <= int64_t(Settings.Memory) + 1)
            still.push_back(alive);
        else if (Open[alive.Track].Points.size() < std::size_t(Settings.MinLength))
            Open[alive.Track].Points = {};
    }
    Living = std::move(still);
}

void Linker::Add(int64_t frame, const std::vector<Feature>& features)
{
    if (Started && frame <= LastFrame)
        throw std::invalid_argument("frames must come in increasing order");
    Started = true;
    LastFrame = frame;
    Retire(frame);

    // The beads by cells of the search range, to find each track's reachable beads.
    const double range = Settings.SearchRange;
    const auto cellOf = [&](double x, double y) {
        return std::make_pair(int64_t(std::floor(x / range)), int64_t(std::floor(y / range)));
    };
    const auto key = [](int64_t cx, int64_t cy) { return (uint64_t(cx) << 32) ^ uint64_t(uint32_t(cy)); };
    std::unordered_map<uint64_t, std::vector<std::size_t>> cells;
    for (std::size_t f = 0; f < features.size(); ++f) {
        const auto [cx, cy] = cellOf(features[f].X, features[f].Y);
        cells[key(cx, cy)].push_back(f);
    }

    // The reachable pairs, and the groups of tracks and beads they tie together (tracks first,
    // then beads, in one numbering).
    const std::size_t tracks = Living.size();
    std::vector<std::vector<std::pair<std::size_t, double>>> reach(tracks);
    Groups groups(tracks + features.size());
    for (std::size_t t = 0; t < tracks; ++t) {
        const auto [cx, cy] = cellOf(Living[t].X, Living[t].Y);
        for (int64_t y = cy - 1; y <= cy + 1; ++y)
            for (int64_t x = cx - 1; x <= cx + 1; ++x) {
                const auto cell = cells.find(key(x, y));
                if (cell == cells.end())
                    continue;
                for (const std::size_t f : cell->second) {
                    const double dx = features[f].X - Living[t].X;
                    const double dy = features[f].Y - Living[t].Y;
                    const double square = dx * dx + dy * dy;
                    if (square <= range * range) {
                        reach[t].emplace_back(f, square);
                        groups.Join(t, tracks + f);
                    }
                }
            }
        std::sort(reach[t].begin(), reach[t].end());
    }

    // Each group's links at the least total cost, the groups in order of their first track.
    std::vector<std::size_t> linkedTo(features.size(), tracks);
    std::vector<std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> members;
    std::unordered_map<std::size_t, std::size_t> groupOf;
    for (std::size_t t = 0; t < tracks; ++t) {
        if (reach[t].empty())
            continue;
        const auto [found, added] = groupOf.emplace(groups.Root(t), members.size());
        if (added)
            members.emplace_back();
        members[found->second].first.push_back(t);
    }
    for (std::size_t f = 0; f < features.size(); ++f) {
        const auto found = groupOf.find(groups.Root(tracks + f));
        if (found != groupOf.end())
            members[found->second].second.push_back(f);
    }
    for (const auto& [groupTracks, groupFeatures] : members) {
        if (groupTracks.size() == 1 && groupFeatures.size() == 1) {
            linkedTo[groupFeatures.front()] = groupTracks.front();
            continue;
        }
        // Rows: the tracks, then one "new track" row per bead; columns: the beads, then one
        // "no link" column per track.
        const std::size_t nt = groupTracks.size(), nf = groupFeatures.size(), n = nt + nf;
        if (n > MaxGroup)
            throw LinkError("Кадр " + std::to_string(frame) + ": " + std::to_string(nt) + " треков и " +
                            std::to_string(nf) +
                            " бусин в одной группе в пределах радиуса поиска друг от друга; уменьшите радиус "
                            "поиска или поднимите минимальную яркость бусин.");
        const double miss = range * range;
        const double barred = 2 * double(nt + 1) * miss + 1;
        std::vector<std::vector<double>> cost(n, std::vector<double>(n, 0));
        for (std::size_t i = 0; i < nt; ++i) {
            std::fill(cost[i].begin(), cost[i].begin() + std::ptrdiff_t(nf), barred);
            std::fill(cost[i].begin() + std::ptrdiff_t(nf), cost[i].end(), miss);
            for (const auto& [f, square] : reach[groupTracks[i]]) {
                const auto column = std::find(groupFeatures.begin(), groupFeatures.end(), f) - groupFeatures.begin();
                cost[i][std::size_t(column)] = square;
            }
        }
        const std::vector<int> columnOf = CheapestAssignment(cost);
        for (std::size_t i = 0; i < nt; ++i)
            if (std::size_t(columnOf[i]) < nf)
                linkedTo[groupFeatures[std::size_t(columnOf[i])]] = groupTracks[i];
    }

    for (std::size_t f = 0; f < features.size(); ++f) {
        const LinkedPoint point{frame, features[f].X, features[f].Y, features[f].Mass};
        if (linkedTo[f] < tracks) {
            Alive& alive = Living[linkedTo[f]];
            Open[alive.Track].Points.push_back(point);
            alive.X = point.X;
            alive.Y = point.Y;
            alive.LastFrame = frame;
        } else {
            Living.push_back({Open.size(), point.X, point.Y, frame});
            Open.push_back({0, {point}});
        }
    }
}

std::vector<LinkedTrack> Linker::Finish()
{
    std::vector<LinkedTrack> kept;
    for (LinkedTrack& track : Open) {
        if (track.Points.size() >= std::size_t(Settings.MinLength)) {
            track.Id = int64_t(kept.size());
            kept.push_back(std::move(track));
        }
    }
    Open.clear();
    Living.clear();
    Started = false;
    return kept;
}

std::vector<Track> ToTracks(const std::vector<LinkedTrack>& linked, double pixelSizeUm)
{
    std::vector<Track> tracks;
    tracks.reserve(linked.size());
    for (const LinkedTrack& one : linked) {
        Track track;
        track.Id = std::to_string(one.Id);
        track.Points.reserve(one.Points.size());
        for (const LinkedPoint& point : one.Points)
            track.Points.push_back({point.Frame, point.X * pixelSizeUm, point.Y * pixelSizeUm});
        tracks.push_back(std::move(track));
    }
    return tracks;
}

std::vector<LinkedTrack> LinkFrames(const std::vector<FrameFeatures>& frames, const LinkSettings& settings)
{
    Linker linker(settings);
    for (const FrameFeatures& frame : frames) {
        linker.Add(frame.Frame, frame.Features);
    }
    return linker.Finish();
}

void NeighbourDistances::Add(const std::vector<Feature>& features)
{
    const std::size_t n = features.size();
    if (n < 2) {
        return;
    }
    // Cells of about one bead each; a bead's nearest is searched ring by ring of cells outwards.
    double left = features[0].X, right = left, top = features[0].Y, bottom = top;
    for (const Feature& f : features) {
        left = std::min(left, f.X);
        right = std::max(right, f.X);
        top = std::min(top, f.Y);
        bottom = std::max(bottom, f.Y);
    }
    const double extent = std::max({right - left, bottom - top, 1e-9});
    const double cell = std::max(std::sqrt(std::max(right - left, 1.0) * std::max(bottom - top, 1.0) / double(n)),
                                 extent / double(n));
    const auto columns = int64_t(std::floor((right - left) / cell)) + 1;
    const auto rows = int64_t(std::floor((bottom - top) / cell)) + 1;
    const auto indexOf = [&](double x, double y) {
        return std::make_pair(std::min(columns - 1, int64_t((x - left) / cell)), std::min(rows - 1, int64_t((y - top) / cell)));
    };
    std::vector<std::vector<std::size_t>> cells(std::size_t(columns * rows));
    for (std::size_t i = 0; i < n; ++i) {
        const auto [cx, cy] = indexOf(features[i].X, features[i].Y);
        cells[std::size_t(cy * columns + cx)].push_back(i);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto [cx, cy] = indexOf(features[i].X, features[i].Y);
        double best = std::numeric_limits<double>::infinity();
        for (int64_t ring = 0;; ++ring) {
            for (int64_t y = cy - ring; y <= cy + ring; ++y) {
                if (y < 0 || y >= rows) {
                    continue;
                }
                const bool edge = y == cy - ring || y == cy + ring;
                for (int64_t x = cx - ring; x <= cx + ring; x += edge ? 1 : 2 * std::max<int64_t>(ring, 1)) {
                    if (x < 0 || x >= columns) {
                        continue;
                    }
                    for (const std::size_t j : cells[std::size_t(y * columns + x)]) {
                        if (j != i) {
                            best = std::min(best, std::hypot(features[j].X - features[i].X, features[j].Y - features[i].Y));
                        }
                    }
                }
            }
            // A bead beyond this ring is at least `ring` cells away.
            if (best <= double(ring) * cell || (ring >= columns && ring >= rows)) {
                break;
            }
        }
        Distances.push_back(float(best));
    }
}

double NeighbourDistances::Median() const
{
    if (Distances.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    std::vector<float> sorted = Distances;
    const auto middle = sorted.begin() + std::ptrdiff_t(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    if (sorted.size() % 2 == 1) {
        return double(*middle);
    }
    return (double(*middle) + double(*std::max_element(sorted.begin(), middle))) / 2;
}

namespace {

// The mean square of the steps below R over R², as a function of u = R²/(2s²):
// (1 − u/(e^u − 1))/u, falling from 1/2 at u = 0 towards 1/u.
double CutShape(double u)
{
    if (u < 1e-4) {
        return 0.5 - u / 12;
    }
    return (1 - u / std::expm1(u)) / u;
}

} // namespace

double TruncatedMeanSquare(double deviationPx, double rangePx)
{
    const double u = rangePx * rangePx / (2 * deviationPx * deviationPx);
    return rangePx * rangePx * CutShape(u);
}

CutSteps FitCutSteps(double meanSquarePx2, double rangePx)
{
    CutSteps cut;
    const double share = meanSquarePx2 / (rangePx * rangePx);
    if (!(share > 0)) {
        return cut;
    }
    if (share >= 0.5) {
        cut.DeviationPx = std::numeric_limits<double>::infinity();
        cut.CutShare = 1;
        cut.Bias = -1;
        return cut;
    }
    // CutShape falls with u: bisection on log u.
    double low = std::log(1e-12), high = std::log(1e12);
    for (int i = 0; i < 200 && high - low > 1e-13; ++i) {
        const double middle = (low + high) / 2;
        (CutShape(std::exp(middle)) > share ? low : high) = middle;
    }
    const double u = std::exp((low + high) / 2);
    cut.DeviationPx = rangePx / std::sqrt(2 * u);
    cut.CutShare = std::exp(-u);
    cut.Bias = -u / std::expm1(u);
    return cut;
}

SearchRangeReport FitLinkedSteps(const std::vector<LinkedTrack>& tracks, double rangePx)
{
    std::vector<TrackSquares> squares(tracks.size());
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const std::vector<LinkedPoint>& p = tracks[t].Points;
        for (std::size_t i = 1; i < p.size(); ++i) {
            if (p[i].Frame != p[i - 1].Frame + 1) {
                continue;
            }
            const double dx = p[i].X - p[i - 1].X, dy = p[i].Y - p[i - 1].Y;
            squares[t].Squares += dx * dx + dy * dy;
            ++squares[t].Steps;
            if (i + 1 < p.size() && p[i + 1].Frame == p[i].Frame + 1) {
                squares[t].Products += dx * (p[i + 1].X - p[i].X) + dy * (p[i + 1].Y - p[i].Y);
                ++squares[t].Pairs;
            }
        }
    }
    const LeftOutTracks left = FindLeftOut(squares, StepsReference::MedianTrack);
    double sum = 0;
    SearchRangeReport report;
    report.RangePx = rangePx;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        if (!left.Stuck[t]) {
            sum += squares[t].Squares;
            report.Steps += squares[t].Steps;
        }
    }
    if (report.Steps > 0) {
        report.Cut = FitCutSteps(sum / double(report.Steps), rangePx);
    } else {
        report.Cut.DeviationPx = std::numeric_limits<double>::quiet_NaN();
        report.Cut.CutShare = std::numeric_limits<double>::quiet_NaN();
        report.Cut.Bias = std::numeric_limits<double>::quiet_NaN();
    }
    return report;
}

std::optional<std::vector<LinkedTrack>> LinkAutoRange(const std::vector<FrameFeatures>& frames,
                                                      const LinkSettings& settings, double medianNeighbourPx,
                                                      SearchRangeReport& report, const std::atomic<bool>& cancelled)
{
    const bool spaced = std::isfinite(medianNeighbourPx) && medianNeighbourPx > 0;
    const double largest = spaced ? std::max(medianNeighbourPx, SmallestAutoRangePx) : std::numeric_limits<double>::infinity();
    LinkSettings link = settings;
    link.SearchRange =
        spaced ? std::max(std::min(settings.SearchRange, medianNeighbourPx / 2), SmallestAutoRangePx) : settings.SearchRange;
    const double firstGuess = link.SearchRange;
    std::vector<LinkedTrack> tracks;
    for (int pass = 1;; ++pass) {
        tracks = LinkFrames(frames, link);
        if (cancelled.load()) {
            return std::nullopt;
        }
        report = FitLinkedSteps(tracks, link.SearchRange);
        report.Passes = pass;
        const double range = link.SearchRange;
        double next = report.Steps > 0 && std::isfinite(report.Cut.DeviationPx)
                          ? RangePerDeviation * report.Cut.DeviationPx
                          : 4 * range;
        next = std::min({std::max({next, range / 4, SmallestAutoRangePx}), 4 * range, largest});
        if (pass == MaxRangePasses || std::fabs(next - range) < RangeTolerance * range) {
            break;
        }
        link.SearchRange = next;
    }
    report.Auto = true;
    report.FirstGuessPx = firstGuess;
    report.MedianNeighbourPx = medianNeighbourPx;
    return tracks;
}

} // namespace altavan
