#include "lab/engine/link.h"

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

} // namespace altavan
