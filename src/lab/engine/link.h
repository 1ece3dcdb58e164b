#pragma once

#include "lab/engine/locate.h"
#include "lab/engine/tracks.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace altavan {

// How beads found in successive frames are joined into tracks.
struct LinkSettings {
    // The largest move of a bead from one of its positions to the next, in pixels.
    double SearchRange = 5;
    // Frames a bead may go unseen and still continue its track.
    int Memory = 3;
    // The fewest positions of a track that is kept.
    int MinLength = 10;
};

// Beads too crowded within the search range to be linked; the message names the frame, in
// Russian.
class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One position of a linked bead, in pixels.
struct LinkedPoint {
    int64_t Frame = 0;
    double X = 0;
    double Y = 0;
    double Mass = 0;
};

// One bead's positions in frame order.
struct LinkedTrack {
    int64_t Id = 0;
    std::vector<LinkedPoint> Points;
};

// Joins the beads of each frame to the tracks alive in the frames before. Where several tracks
// compete for several beads within reach of each other, the links taken are those with the
// smallest total of squared moves, a track left without a link counting as a move of the full
// search range; a bead left over starts a new track.
class Linker {
public:
    // Raises std::invalid_argument for a search range that is not positive, a negative memory or
    // a minimum length below 1.
    explicit Linker(const LinkSettings& settings);
    // The beads of `frame`; frames come in increasing order (std::invalid_argument otherwise).
    // Raises LinkError when over a thousand tracks and beads are tied together in one group.
    void Add(int64_t frame, const std::vector<Feature>& features);
    // The tracks of at least MinLength positions, numbered from 0 in order of their first frame.
    std::vector<LinkedTrack> Finish();

private:
    // A track that may still continue: its index among Open and its last position.
    struct Alive {
        std::size_t Track = 0;
        double X = 0;
        double Y = 0;
        int64_t LastFrame = 0;
    };

    // Ends the tracks unseen for longer than the memory, keeping those long enough.
    void Retire(int64_t frame);

    LinkSettings Settings;
    int64_t LastFrame = -1;
    bool Started = false;
    std::vector<Alive> Living;
    // Tracks by the order they began; a retired short one is left empty.
    std::vector<LinkedTrack> Open;
};

// The linked tracks in micrometres, for the estimators; ids become their numbers as text.
std::vector<Track> ToTracks(const std::vector<LinkedTrack>& linked, double pixelSizeUm);

// The beads located in one frame, kept so that they can be linked again.
struct FrameFeatures {
    int64_t Frame = 0;
    std::vector<Feature> Features;
};

// The tracks of the frames (in increasing order) linked with `settings`.
std::vector<LinkedTrack> LinkFrames(const std::vector<FrameFeatures>& frames, const LinkSettings& settings);

// The distance from each bead to the nearest other bead of its frame, gathered frame by frame:
// how far a bead may move before linking it becomes a guess.
class NeighbourDistances {
public:
    void Add(const std::vector<Feature>& features);
    // Their median in pixels; NaN when no frame had two beads.
    double Median() const;

private:
    std::vector<float> Distances;
};

// Steps of a planar random walk whose components have the standard deviation s, seen only below
// the search range R: with u = R²/(2s²) a share e^(−u) of them is cut off, and the mean square
// of those left is 2s²·(1 − u·e^(−u)/(1 − e^(−u))).
struct CutSteps {
    // s in pixels; the share cut, e^(−u); and the bias the cut gives the steps' mean square (and
    // so D), −u·e^(−u)/(1 − e^(−u)).
    double DeviationPx = 0;
    double CutShare = 0;
    double Bias = 0;
};

// The mean square of the steps below R for s (the formula above), in px².
double TruncatedMeanSquare(double deviationPx, double rangePx);

// s, the share cut and the bias from the mean square of the steps below R: the formula above
// solved for s. A mean square of R²/2 or more (steps spread evenly over the disc, or wider) has
// no s: nearly all steps are cut (s infinite, share 1, bias −1); a zero one cuts none.
CutSteps FitCutSteps(double meanSquarePx2, double rangePx);

// The search range per step deviation that cuts a thousandth of the steps: e^(−u) = 1/1000 at
// R = √(2·ln 1000)·s ≈ 3,72·s.
constexpr double RangePerDeviation = 3.7169221888498383;
// The smallest search range found from the steps, in pixels: below it a missed frame's longer
// step and the position's own jitter would break the tracks of slow beads.
constexpr double SmallestAutoRangePx = 1;
// The linking passes at most, and the change of the range, relative, that ends them sooner.
constexpr int MaxRangePasses = 5;
constexpr double RangeTolerance = 0.01;

// What the search range was and what it cut.
struct SearchRangeReport {
    double RangePx = 0;
    // Whether it was found from the steps, and the linking passes that took.
    bool Auto = false;
    int Passes = 1;
    // The first guess of the passes, in pixels (NaN for a range given).
    double FirstGuessPx = std::numeric_limits<double>::quiet_NaN();
    // The fit (FitCutSteps) to the displacements between neighbouring frames of the tracks linked
    // at RangePx, the tracks of stuck beads (FindLeftOut) left out; and those displacements.
    CutSteps Cut;
    int64_t Steps = 0;
    // The median distance to a bead's nearest neighbour in its frame, px (NaN: none).
    double MedianNeighbourPx = std::numeric_limits<double>::quiet_NaN();
};

// The fit to the displacements between neighbouring frames of linked tracks at `rangePx`, the
// tracks of stuck beads left out: Cut and Steps of the report.
SearchRangeReport FitLinkedSteps(const std::vector<LinkedTrack>& tracks, double rangePx);

// Links the frames at the search range their steps call for: R = 3,72·s with s fitted to the
// steps of the tracks linked at the range before, again until R changes by less than 1 % or
// after five passes, the last linking kept. The first guess is the settings' range (the fixed
// default of old, 5 px), or half the median distance to the nearest bead (`medianNeighbourPx`)
// where that is less: a range that links slow beads with few false links, whose large steps
// would inflate s, and that stays mostly unambiguous in crowded frames; where it cuts the steps
// of fast beads, the fit allows for the cut and the next pass reaches further. R stays within a
// quarter and four times the range before, at least SmallestAutoRangePx and at most the median
// distance itself (beyond it a link is a guess). Nothing when `cancelled` became true. Raises
// LinkError as Linker does.
std::optional<std::vector<LinkedTrack>> LinkAutoRange(const std::vector<FrameFeatures>& frames,
                                                      const LinkSettings& settings, double medianNeighbourPx,
                                                      SearchRangeReport& report, const std::atomic<bool>& cancelled);

} // namespace altavan
